// The installer's checks before its first change (see machine_check.h).
#include "setup/app/machine_check.h"

#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"

namespace setup {

namespace {

// The setup log the log library appends to, as its settings name it.
std::u16string SetupLogFile() {
  // When the settings file or its key is missing, the empty default makes n zero and the result
  // empty, which the caller takes as no log to check.
  WCHAR buf[MAX_PATH] = {};
  const DWORD n = GetPrivateProfileStringW(u"Log", u"file", u"", buf, MAX_PATH,
                                           ExePath(u"Resource/setuplog.ini").c_str());
  return std::u16string(buf, n);
}

}  // namespace

std::vector<kov::host::StoreTrouble> UnreadablePackageFiles(const std::vector<std::u16string>& files) {
  kov::host::StoreCheck check;
  check.files = files;
  return kov::host::UnusableStores(check);
}

// Every run checks all locks, the driver folder with its "3" folder, and the log file with its
// folder; removal adds whole reads of the registry, spooler, services and in-use lists, the INF
// files under the Windows "inf" folder, and the earlier findings.
std::vector<kov::host::StoreTrouble> UnusableMachineStores(bool removal) {
  kov::host::StoreCheck check;
  check.locked = kov::host::kAllStores;
  // The driver's files are staged in the driver folder before the spooler
  // copies them into its version folder ("3").
  if (const std::u16string drivers = GetDriverDir(); !drivers.empty())
    check.folders = {drivers, drivers + u"3"};
  if (const std::u16string log = SetupLogFile(); !log.empty()) {
    // Both separators are searched, since the settings may name the log with either; a bare file
    // name adds only the file and no folder.
    const std::size_t cut = log.find_last_of(u"\\/");
    if (cut != std::u16string::npos) check.folders.push_back(log.substr(0, cut));
    check.files.push_back(log);
  }
  if (removal) {
    check.readWhole = kov::host::kRegistry | kov::host::kSpooler | kov::host::kServices | kov::host::kInUse;
    if (const std::u16string windows = GetWindowsDir(); !windows.empty()) {
      check.filesBelow = {windows + u"\\inf"};
      check.filesBelowEnding = u".inf";
    }
    check.earlier = true;
  }
  return kov::host::UnusableStores(check);
}

// Readability is checked first, so a file that is there but unreadable is recorded and named
// through the store check rather than only failing here.
bool ReadPackageFile(const std::u16string& path, DWORD maxBytes, std::string* out) {
  out->clear();
  if (!UnreadablePackageFiles({path}).empty()) return false;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // A file larger than maxBytes, or whose size cannot be had, counts as unreadable rather than
  // being read in part.
  bool whole = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= maxBytes;
  if (whole) {
    out->resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file skips ReadFile and counts as read whole; otherwise one read must return every
    // byte. The size fits the DWORD cast because it is at most maxBytes.
    whole = out->empty() ||
            (ReadFile(file, out->data(), static_cast<DWORD>(out->size()), &got, nullptr) && got == out->size());
  }
  CloseHandle(file);
  // On any failure *out is left empty, so a caller never sees part of a file.
  if (!whole) out->clear();
  return whole;
}

}  // namespace setup
