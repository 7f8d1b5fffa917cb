// The plug-in's log around a job: the settings file and log library the host
// puts where the plug-in looks, the host's own log for a job with barcode
// fonts (the plug-in logs there which barcode fields it left out), and those
// refusals turned into the job's warnings.
#include "host/unidrv/job/job_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "host/machine/unreadable_files.h"
#include "host/unidrv/job/driver_install.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/file_copy.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/win.h"

namespace kovhost {
namespace {

// Where the host has the plug-in log a job with barcode fonts when the user
// asked for no log: the plug-in says there which barcode fields it left out.
constexpr char kBarcodeWatchFolder[] = "C:\\kovprint\\barcode-log";

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

bool HasBarcodeFonts(const std::vector<PageContents>& pages) {
  bool barcodes = false;
  for (const PageContents& page : pages)
    for (const TextRun& t : page.texts) barcodes = barcodes || (t.face.size() > 1 && t.face[0] == u'#');
  return barcodes;
}

// The barcode fields the plug-in logged as left out, by page (its page
// counter), from the log's lines from the job's start on.
std::vector<int> RefusalsPerPage(std::istream& in, size_t pages) {
  std::vector<int> refusals(pages, 0);
  int page = 0;
  std::string line;
  // The page counter as each language's hook logs it, and the lines of the
  // field builders that leave a field out.
  constexpr std::string_view kPageMarks[] = {"[OEMStartPage] page = ",
                                             "[OEMStartPage] Printer Driver CurPages = "};
  while (std::getline(in, line)) {
    bool pageLine = false;
    for (std::string_view mark : kPageMarks) {
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      page = std::atoi(line.c_str() + at + mark.size());
      pageLine = true;
    }
    if (!pageLine &&
        (line.find("[BuildBarcodeField]") != std::string::npos ||
         line.find("[SendKovaBarcodeField]") != std::string::npos) &&
        line.find("left out") != std::string::npos && page >= 1 &&
        static_cast<size_t>(page) <= pages)
      ++refusals[static_cast<size_t>(page - 1)];
  }
  return refusals;
}

// Whether a barcode run's data stands in the stream as a field's data. KOVZ:
// "^FD" (a QR field's "A," too) before the data, as typed or in ^FH's
// hexadecimal escapes; KOVA: the data ends its record.
bool InStream(const std::string& bytes, const std::string& data) {
  std::string escaped;
  for (unsigned char c : data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c == '~' || c == '^' || c == '\\' || c < 0x20 || c == 0x7F)
      escaped += {'\\', kHex[c >> 4], kHex[c & 15]};
    else
      escaped += static_cast<char>(c);
  }
  return bytes.find("^FD" + data) != std::string::npos || bytes.find("A," + data) != std::string::npos ||
         bytes.find("^FD" + escaped) != std::string::npos || bytes.find(data + "\r") != std::string::npos;
}

// The largest plug-in log read back: the log library rotates at 20 MiB.
constexpr uint64_t kMaxLogBytes = 64u << 20;

uintmax_t SizeOrZero(const std::filesystem::path& path) {
  struct stat st {};
  return kov::detail::StatStoreEntry(path.string(), &st) && S_ISREG(st.st_mode) ? static_cast<uintmax_t>(st.st_size)
                                                                                : 0;
}

// The log settings folder (a Windows path).
std::string LogSettingsFolder() {
  WCHAR docs[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, TRUE);
  return U8(docs) + "\\DrvLogSet";
}

// Where the settings a user had wait while the host's own log runs (a
// Windows path): written before the host's settings replace them and
// removed once they are back, so a run killed in between leaves them for
// the next job to put back. Empty: there were none.
std::string KeptSettingsFile() { return LogSettingsFolder() + "\\KeptDrvLogSet.ini"; }

// Whether the settings at settingsFile are the host's own, as a run before
// the kept file existed left them: its folder, and no picture dumps.
bool HostsOwnSettings(const std::string& settingsFile) {
  const std::u16string file = kov::Utf8ToUtf16(settingsFile);
  WCHAR path[MAX_PATH] = {}, dumps[16] = {};
  GetPrivateProfileStringW(u"DrvLog", u"logpath", u"", path, MAX_PATH, file.c_str());
  GetPrivateProfileStringW(u"DrvLog", u"bmpMaxCount", u"", dumps, 16, file.c_str());
  return kov::U16EqualNoCase(path, kov::Utf8ToUtf16(kBarcodeWatchFolder)) && std::u16string(dumps) == u"0";
}

// Puts the settings a user had back as they were (had false: there were
// none, and the file goes), then drops the kept copy; it stays while they
// could not be put back, so the next job tries again.
void PutBackSettings(bool had, const std::string& earlier) {
  const std::string settings = kov::HostPath(LogSettingsFile());
  const bool back = had ? kov::detail::WriteFileAtomic(settings, earlier)
                        : kov::detail::RemoveStoreFile(settings) || errno == ENOENT;
  if (back) kov::detail::RemoveStoreFile(kov::HostPath(KeptSettingsFile()));
}

// What a run killed while the host's own log ran left behind, undone: the
// user's settings back (or none, as there were), and the host's log folder
// gone. Run under the log lock, shared or not: while it is held no own log
// runs, so settings of the host's found then are a dead run's.
void UndoLeftOwnLog() {
  // A machine without the settings folder has nothing to undo (a machine
  // made for the job, one nobody logged on): looked at once.
  struct stat st {};
  if (!kov::detail::StatStoreEntry(kov::HostPath(LogSettingsFolder()), &st)) return;
  const std::string settings = kov::HostPath(LogSettingsFile()), kept = kov::HostPath(KeptSettingsFile());
  std::string earlier, why;
  if (kov::detail::ReadWholeFile(kept, &earlier, &why, kov::detail::kMaxSettingsFileBytes)) {
    PutBackSettings(!earlier.empty(), earlier);
  } else if (errno == ENOENT && kov::detail::StatStoreEntry(settings, &st) && HostsOwnSettings(LogSettingsFile())) {
    kov::detail::RemoveStoreFile(settings);
  } else {
    return;
  }
  kov::detail::RemoveStoreTree(kov::HostPath(kBarcodeWatchFolder));
}

}  // namespace

std::string LogSettingsFile() { return LogSettingsFolder() + "\\DrvLogSet.ini"; }

// Logging is configured by hand on a real machine; the host writes the same
// settings file and puts the log library where the plug-in looks.
void SetUpLog(const std::string& runtimeDir, const std::string& logFolder) {
  std::filesystem::path runtime(runtimeDir);
  const std::string setFolder = LogSettingsFolder();
  std::string arch = setFolder + (WideArchitecture() ? "\\x64" : "\\x86");
  kov::EnsureWindowsDirectory(arch);
  kov::EnsureWindowsDirectory(logFolder);
  // Other processes of a kept root may have the log library loaded: it is
  // replaced by a new file (a rename) and only when it changed, never
  // rewritten in place under their mapping.
  // A missing file counts as empty. Read only when the sizes agree.
  const std::filesystem::path library = runtime / "Quillet.dll";
  const std::string installed = kov::HostPath(arch + "\\Quillet.dll");
  const uintmax_t size = SizeOrZero(library);
  bool current = size == SizeOrZero(installed) && ReadFileBytes(library) == ReadFileBytes(installed);
  if (!current)
    current = size == 0 ? kov::detail::WriteFileAtomic(installed, "")
                        : kov::detail::CopyFileAtomic(library.string(), installed);
  if (!current) throw HostError("cannot install the log library into the machine root" + StoreTrouble());
  std::string ini = setFolder + "\\DrvLogSet.ini";
  if (logFolder == kBarcodeWatchFolder) {
    // The host's own log starts from clean settings: a user's limits (a
    // driver name, a date) must not switch it off. Theirs are put back
    // after the job.
    kov::detail::RemoveStoreFile(kov::HostPath(ini));
    WritePrivateProfileStringW(u"DrvLog", u"bmpMaxCount", u"0", kov::Utf8ToUtf16(ini).c_str());
  }
  // Wide: the narrow call would read the folder's UTF-8 as the machine's ANSI
  // code page (GBK on a Chinese machine).
  WritePrivateProfileStringW(u"DrvLog", u"logpath", kov::Utf8ToUtf16(logFolder).c_str(),
                             kov::Utf8ToUtf16(ini).c_str());
}

JobLog::JobLog(const std::vector<PageContents>& pages, const std::string& userFolder)
    : m_barcodes(HasBarcodeFonts(pages)),
      m_own(m_barcodes && userFolder.empty()),
      m_folder(m_own ? std::string(kBarcodeWatchFolder) : userFolder),
      m_lock("drvlog", m_folder.empty()) {
  // Before this job's plug-in reads the settings.
  UndoLeftOwnLog();
  if (!m_own) return;
  // Read with the bound the kept copy is read with after a kill.
  m_hadSettings = kov::detail::ReadWholeFile(kov::HostPath(LogSettingsFile()), &m_earlierSettings, nullptr,
                                             kov::detail::kMaxSettingsFileBytes);
  // A user's settings outlive a kill of this run: they wait in the kept
  // file until they are back. One that cannot be kept stops the job before
  // the settings change.
  kov::EnsureWindowsDirectory(LogSettingsFolder());
  if (!kov::detail::WriteFileAtomic(kov::HostPath(KeptSettingsFile()), m_hadSettings ? m_earlierSettings : ""))
    throw HostError("cannot keep the log settings in " + KeptSettingsFile() + ": " + std::strerror(errno) +
                    StoreTrouble());
}

JobLog::~JobLog() {
  if (!m_own) return;
  // The log goes, and settings a user left for logging are put back as they
  // were; the kept copy goes last, once they are, so a kill before leaves
  // the next job all to undo. Only regular files are removed: whatever else
  // stands at a name stays.
  if (!m_file.empty()) kov::detail::RemoveStoreFile(m_file);
  PutBackSettings(m_hadSettings, m_earlierSettings);
}

void JobLog::MarkStart(const std::u16string& driverName) {
  if (!m_barcodes) return;
  m_file = kov::HostPath(m_folder + "\\" + U8(driverName) + "\\DrvLog.log");
  m_start = SizeOrZero(m_file);
}

// Turns the plug-in's "left out" lines of barcode fields into warnings. The
// log names the page (its page counter) but not the field. A page's
// barcode-font runs whose data stands in the stream as a KOVZ field's data
// ("^FD" or a QR field's "A," before it) were printed; the others are the
// candidates, named one by one when they are as many as the refusals, else
// each refusal names them all.
void JobLog::ReportRefusals(const JobContents& job, const std::vector<uint8_t>& stream,
                            std::vector<std::string>* warnings) const {
  if (!m_barcodes) return;
  const std::string bytes(stream.begin(), stream.end());
  // The log as the plug-in left it: a regular file of a bounded size only,
  // so a FIFO or a device planted at its name cannot hold the job up.
  std::string log;
  if (!kov::detail::ReadRegularFile(m_file, kMaxLogBytes, 0, &log).empty() || log.size() < m_start) return;
  std::istringstream in(log.substr(static_cast<size_t>(m_start)));
  const std::vector<int> refusals = RefusalsPerPage(in, job.pages.size());
  for (size_t p = 0; p < job.pages.size(); ++p) {
    if (refusals[p] == 0) continue;
    std::vector<const TextRun*> runs, unseen;
    for (const TextRun& t : job.pages[p].texts) {
      if (t.face.size() <= 1 || t.face[0] != u'#') continue;
      runs.push_back(&t);
      if (!InStream(bytes, U8(t.text))) unseen.push_back(&t);
    }
    if (unseen.size() == static_cast<size_t>(refusals[p])) runs = unseen;
    const std::string section = "Page" + std::to_string(job.pages[p].number);
    if (runs.size() == static_cast<size_t>(refusals[p]) || runs.size() == 1) {
      for (const TextRun* t : runs)
        warnings->push_back(JobPlace(job.file, section, t->key) + ": barcode \"" +
                            U8(t->face.substr(1)) + "\" refused its data; field left out");
      continue;
    }
    std::string keys, faces;
    for (size_t i = 0; i < runs.size(); ++i) {
      const char* sep = i == 0 ? "" : i + 1 == runs.size() ? " or " : ", ";
      keys += sep + runs[i]->key;
      faces += std::string(sep) + "\"" + U8(runs[i]->face.substr(1)) + "\"";
    }
    for (int i = 0; i < refusals[p]; ++i)
      warnings->push_back(JobPlace(job.file, section, keys) + ": a barcode (" + faces +
                          ") refused its data; field left out");
  }
}

}  // namespace kovhost
