#include "platform/spooler/spooler.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/handles.h"
#include "platform/base/file_copy.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/strings.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spool_store.h"

namespace kov::detail {
namespace {
thread_local int t_withoutJobs = 0;
}  // namespace
PrinterRecordsWithoutJobs::PrinterRecordsWithoutJobs() { ++t_withoutJobs; }
PrinterRecordsWithoutJobs::~PrinterRecordsWithoutJobs() { --t_withoutJobs; }
bool PrinterRecordsWithoutJobs::Active() { return t_withoutJobs > 0; }

// Port check and Printers key of printer_list.cpp.
DWORD CheckNewPrinterPort(std::u16string_view port);
void PrinterOpened(const std::u16string& name);
void PrinterAdded(const std::u16string& name, const std::u16string& port, const std::u16string& driver);
void PrinterDeleted(const std::u16string& name);
// False (the error set) when the default could not be stored.
bool ApplyNewPrinterDevMode(HANDLE printer, const std::u16string& name);
}  // namespace kov::detail

namespace {

constexpr DWORD kDeleteAccess = 0x00010000;  // the standard DELETE right
// Smallest DEVMODE the spooler takes: the fields up to and including dmFields.
constexpr WORD kMinDevModeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// The text fields of a printer, by their names in printer.ini.
constexpr const char* kTextFields[] = {"Name",           "Share",    "Port",       "Driver",
                                       "Comment",        "Location", "SepFile",    "PrintProcessor",
                                       "Datatype",       "Parameters"};
constexpr const char* kNumberFields[] = {"Attributes", "Priority",  "DefaultPriority",
                                         "StartTime",  "UntilTime", "Status"};

struct PrinterRecord {
  std::map<std::string, std::u16string> text;  // by kTextFields
  std::map<std::string, DWORD> numbers;        // by kNumberFields
  std::vector<BYTE> devMode;                   // printer default (empty: none)
  std::vector<BYTE> userDevMode;               // the user's default (empty: none)
  // A DEVMODE file that was there but not taken (unreadable, damaged): kept
  // as it is by a save that has no new one for it.
  bool devModeUnread = false;
  bool userDevModeUnread = false;
};

struct PrinterObject : kov::detail::KernelObject {
  std::string folder;  // host folder of the printer
  DWORD access = 0;
  bool ClosedByCloseHandle() const override { return false; }
};

std::string PrintersFolder() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/spool/printers";
}

// False when the file is missing; *unread when it is there but cannot be read.
bool ReadBytes(const std::string& path, std::vector<BYTE>* out, bool* unread) {
  std::string data;
  out->clear();
  *unread = false;
  if (!kov::detail::ReadWholeFile(path, &data)) {
    *unread = errno != ENOENT;
    return false;
  }
  out->assign(data.begin(), data.end());
  return true;
}

bool WellFormedDevMode(const std::vector<BYTE>& image);

bool LoadPrinter(const std::string& folder, PrinterRecord* rec) {
  std::string ini;
  if (!kov::detail::ReadPrinterRecord(folder, &ini)) return false;
  kov::detail::ForEachRecordField(ini, [rec](const std::string& key, const std::string& value) {
    bool isNumber = false;
    for (const char* n : kNumberFields)
      if (key == n) isNumber = true;
    if (isNumber)
      rec->numbers[key] = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    else
      rec->text[key] = kov::Utf8ToUtf16(value);
  });
  ReadBytes(folder + "/devmode.bin", &rec->devMode, &rec->devModeUnread);
  ReadBytes(folder + "/devmode_user.bin", &rec->userDevMode, &rec->userDevModeUnread);
  // A stored image whose size fields disagree with its length (a truncated
  // or damaged file) would send readers past its end: treat it as none.
  const auto refuseDamaged = [&folder](const char* name, std::vector<BYTE>* image, bool* unread) {
    if (WellFormedDevMode(*image)) return;
    kov::detail::NoteUnreadable(folder + "/" + name,
                                "the stored DEVMODE is damaged (its sizes disagree with its length)");
    image->clear();
    *unread = true;
  };
  refuseDamaged("devmode.bin", &rec->devMode, &rec->devModeUnread);
  refuseDamaged("devmode_user.bin", &rec->userDevMode, &rec->userDevModeUnread);
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<BYTE>& data, bool unread) {
  if (data.empty() && unread) return true;  // nothing new to replace it with
  // No image: the stored one goes, through the file layer (a link or a
  // non-file at the name stays and is named).
  if (data.empty()) return kov::detail::RemoveStoreFile(path) || errno == ENOENT;
  return kov::detail::WriteFileAtomic(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool SavePrinter(const std::string& folder, const PrinterRecord& rec) {
  std::string ini;
  for (const char* f : kTextFields) {
    auto it = rec.text.find(f);
    ini += std::string(f) + "=" + (it == rec.text.end() ? "" : kov::Utf16ToUtf8(it->second)) + "\n";
  }
  for (const char* f : kNumberFields) {
    auto it = rec.numbers.find(f);
    ini += std::string(f) + "=" + std::to_string(it == rec.numbers.end() ? 0 : it->second) + "\n";
  }
  return kov::detail::WriteFileAtomic(folder + "/printer.ini", ini) &&
         WriteBytes(folder + "/devmode.bin", rec.devMode, rec.devModeUnread) &&
         WriteBytes(folder + "/devmode_user.bin", rec.userDevMode, rec.userDevModeUnread);
}

// The folder of the printer this process found or made last: a look-up
// reads its record first, and lists the printers only when that record is
// gone or names another printer (names are one a printer, so a record that
// names it is the printer's, whatever another process did meanwhile).
std::mutex g_lastFoundLock;
std::string g_lastFound;

void FoundPrinterAt(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_lastFoundLock);
  g_lastFound = folder;
}

// Whether the record in folder names the printer.
bool RecordNames(const std::string& folder, std::u16string_view name) {
  kov::detail::PrinterEntry entry;
  return kov::detail::ReadPrinterEntry(folder, &entry) && kov::U16EqualNoCase(entry.name, name);
}

// Folder of the printer with this name (without case), or empty. Only the
// printers' records are read, not their DEVMODEs.
std::string FindPrinter(std::u16string_view name) {
  std::string last;
  {
    std::lock_guard<std::mutex> guard(g_lastFoundLock);
    last = g_lastFound;
  }
  const std::string base = PrintersFolder();
  if (!base.empty() && last.rfind(base + "/", 0) == 0 && RecordNames(last, name)) return last;
  for (const kov::detail::PrinterEntry& p : kov::detail::ListPrinters())
    if (kov::U16EqualNoCase(p.name, name)) {
      FoundPrinterAt(p.folder);
      return p.folder;
    }
  return std::string();
}

// A new numbered folder for a printer.
std::string NewPrinterFolder() {
  const std::string base = PrintersFolder();
  if (base.empty() || !kov::detail::MakeDirs(base)) return std::string();
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string folder = base + "/" + std::to_string(n);
    if (kov::detail::MakeStoreFolder(folder)) return folder;
    if (errno != EEXIST) break;
  }
  return std::string();
}

bool HasControlChar(std::u16string_view s) {
  for (char16_t c : s)
    if (c < 0x20) return true;
  return false;
}

// Local printer names may not hold ',', '\' or '!' and are at most 220 long.
bool ValidPrinterName(std::u16string_view s) {
  return !s.empty() && s.size() <= 220 && !HasControlChar(s) &&
         s.find_first_of(u",\\!") == std::u16string_view::npos;
}

std::u16string Text(LPCWSTR s) { return std::u16string(s ? s : u"", kov::U16Len(s)); }

// A DEVMODE image from a caller's pointer: its own size fields say how long
// it is. Empty when the fields are not plausible.
bool CopyDevMode(const DEVMODEW* dm, std::vector<BYTE>* out) {
  if (dm == nullptr || dm->dmSize < kMinDevModeSize || dm->dmSize > sizeof(DEVMODEW)) return false;
  const std::size_t total = std::size_t{dm->dmSize} + dm->dmDriverExtra;
  const auto* bytes = reinterpret_cast<const BYTE*>(dm);
  out->assign(bytes, bytes + total);
  return true;
}

// An image whose size fields match its length (or none at all).
bool WellFormedDevMode(const std::vector<BYTE>& image) {
  if (image.empty()) return true;
  if (image.size() < kMinDevModeSize) return false;
  WORD size, extra;
  std::memcpy(&size, image.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, image.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  return size >= kMinDevModeSize && size <= sizeof(DEVMODEW) &&
         std::size_t{size} + extra == image.size();
}

std::shared_ptr<PrinterObject> FindPrinterHandle(HANDLE h) {
  auto p = kov::detail::FindHandleAs<PrinterObject>(h);
  if (!p || !kov::detail::IsDirectory(p->folder)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// Builds the returned buffer of a level: the record, its strings, then the
// DEVMODE last (8-byte aligned start), so the private part ends the buffer.
class InfoBuilder {
 public:
  InfoBuilder(std::size_t recordSize, std::size_t stringUnits, std::size_t devModeSize)
      : m_stringsAt(recordSize) {
    const std::size_t stringsEnd = recordSize + stringUnits * sizeof(WCHAR);
    m_devModeAt = devModeSize == 0 ? stringsEnd : (stringsEnd + 7) & ~std::size_t{7};
    m_size = m_devModeAt + devModeSize;
  }
  std::size_t Size() const { return m_size; }
  void Begin(BYTE* buffer) {
    m_buffer = buffer;
    m_next = m_stringsAt;
    std::memset(buffer, 0, m_size);
  }
  LPWSTR AddString(const std::u16string& s) {
    auto* at = reinterpret_cast<LPWSTR>(m_buffer + m_next);
    std::memcpy(at, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    m_next += (s.size() + 1) * sizeof(WCHAR);
    return at;
  }
  DEVMODEW* AddDevMode(const std::vector<BYTE>& dm) {
    if (dm.empty()) return nullptr;
    std::memcpy(m_buffer + m_devModeAt, dm.data(), dm.size());
    return reinterpret_cast<DEVMODEW*>(m_buffer + m_devModeAt);
  }

 private:
  std::size_t m_stringsAt;
  std::size_t m_devModeAt = 0;
  std::size_t m_size = 0;
  std::size_t m_next = 0;
  BYTE* m_buffer = nullptr;
};

// The text fields of a level-2 record by their names in printer.ini.
std::array<std::pair<const char*, LPWSTR>, 10> Info2Fields(const PRINTER_INFO_2W* info) {
  return {{{"Name", info->pPrinterName},         {"Share", info->pShareName},
           {"Port", info->pPortName},            {"Driver", info->pDriverName},
           {"Comment", info->pComment},          {"Location", info->pLocation},
           {"SepFile", info->pSepFile},          {"PrintProcessor", info->pPrintProcessor},
           {"Datatype", info->pDatatype},        {"Parameters", info->pParameters}}};
}

void SetInfo2Numbers(const PRINTER_INFO_2W* info, PrinterRecord* rec) {
  rec->numbers["Priority"] = info->Priority;
  rec->numbers["DefaultPriority"] = info->DefaultPriority;
  rec->numbers["StartTime"] = info->StartTime;
  rec->numbers["UntilTime"] = info->UntilTime;
}

bool DriverInstalled(std::u16string_view driver) {
  for (const char16_t* env : {kov::kEnvironmentX64, kov::kEnvironmentX86}) {
    const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                               std::u16string(env) + u"\\Drivers\\Version-3\\" +
                               std::u16string(driver);
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
      RegCloseKey(h);
      return true;
    }
  }
  return false;
}

HANDLE NewPrinterHandle(const std::string& folder, DWORD access) {
  auto obj = std::make_shared<PrinterObject>();
  obj->folder = folder;
  obj->access = access;
  return kov::detail::AddHandle(obj);
}

// Adds a printer record; the caller holds the lock. Sets the last error.
std::string CreatePrinter(const PrinterRecord& rec) {
  const std::u16string& name = rec.text.at("Name");
  if (!FindPrinter(name).empty()) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return std::string();
  }
  const std::string folder = NewPrinterFolder();
  if (folder.empty() || !SavePrinter(folder, rec)) {
    const DWORD error = folder.empty() ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : kov::detail::ErrorFromErrno(errno);
    if (!folder.empty()) kov::detail::RemoveStoreTree(folder);
    SetLastError(error);
    return std::string();
  }
  FoundPrinterAt(folder);
  return folder;
}

}  // namespace

BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (phPrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  if (!kov::SpoolerAvailable()) return FALSE;
  // ",XcvMonitor <monitor>" and ",XcvPort <port>" open a monitor's channel.
  if (pPrinterName != nullptr && pPrinterName[0] == u',')
    return kov::detail::OpenXcv(Text(pPrinterName + 1), phPrinter);
  {
    kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
    if (guard.Failed()) return FALSE;
    const std::string folder = pPrinterName ? FindPrinter(Text(pPrinterName)) : std::string();
    if (folder.empty()) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    const DWORD access =
        pDefault != nullptr && pDefault->DesiredAccess != 0 ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
    if ((access & ~PRINTER_ACCESS_USE) != 0) {
      const std::u16string refused = kov::ReadSpoolerSettings().refuseAdminister;
      if (!refused.empty() && kov::U16EqualNoCase(refused, Text(pPrinterName))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
    }
    *phPrinter = NewPrinterHandle(folder, access);
  }
  kov::detail::PrinterOpened(Text(pPrinterName));
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  if (!kov::detail::FindHandleAs<PrinterObject>(hPrinter) && !kov::detail::IsXcvHandle(hPrinter)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kov::detail::PrinterHandleClosing(hPrinter);
  kov::detail::RemoveHandle(hPrinter);
  return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
  if (guard.Failed()) return FALSE;
  auto handle = FindPrinterHandle(hPrinter);
  if (!handle) return FALSE;
  if (pcbNeeded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PrinterRecord rec;
  if (!LoadPrinter(handle->folder, &rec)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Level == 2) {
    // The printer's jobs are counted in one state of them.
    const bool counted = !kov::detail::PrinterRecordsWithoutJobs::Active();
    std::optional<kov::detail::StoreLock> jobs;
    if (counted && jobs.emplace(kov::MachineRoot(), "jobs").Failed()) return FALSE;
    std::size_t units = 0;
    for (const char* f : kTextFields) units += rec.text[f].size() + 1;
    InfoBuilder b(sizeof(PRINTER_INFO_2W), units, rec.devMode.size());
    *pcbNeeded = static_cast<DWORD>(b.Size());
    if (pPrinter == nullptr || cbBuf < b.Size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    b.Begin(pPrinter);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
    info->pServerName = nullptr;  // a local printer
    info->pPrinterName = b.AddString(rec.text["Name"]);
    info->pShareName = b.AddString(rec.text["Share"]);
    info->pPortName = b.AddString(rec.text["Port"]);
    info->pDriverName = b.AddString(rec.text["Driver"]);
    info->pComment = b.AddString(rec.text["Comment"]);
    info->pLocation = b.AddString(rec.text["Location"]);
    info->pSepFile = b.AddString(rec.text["SepFile"]);
    info->pPrintProcessor = b.AddString(rec.text["PrintProcessor"]);
    info->pDatatype = b.AddString(rec.text["Datatype"]);
    info->pParameters = b.AddString(rec.text["Parameters"]);
    info->pDevMode = b.AddDevMode(rec.devMode);
    info->pSecurityDescriptor = nullptr;
    info->Attributes = rec.numbers["Attributes"];
    info->Priority = rec.numbers["Priority"];
    info->DefaultPriority = rec.numbers["DefaultPriority"];
    info->StartTime = rec.numbers["StartTime"];
    info->UntilTime = rec.numbers["UntilTime"];
    info->Status = rec.numbers["Status"];
    info->cJobs = counted ? kov::detail::JobCountAt(handle->folder, rec.text["Name"]) : 0;  // as EnumPrintersW counts them
    info->AveragePPM = 0;
    return TRUE;
  }
  if (Level == 8 || Level == 9) {
    // Without a per-user default the user starts from a copy of the
    // printer's default, as a new user of the printer does.
    const std::vector<BYTE>& dm =
        Level == 8 || rec.userDevMode.empty() ? rec.devMode : rec.userDevMode;
    InfoBuilder b(sizeof(PRINTER_INFO_9W), 0, dm.size());
    *pcbNeeded = static_cast<DWORD>(b.Size());
    if (pPrinter == nullptr || cbBuf < b.Size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    b.Begin(pPrinter);
    reinterpret_cast<PRINTER_INFO_9W*>(pPrinter)->pDevMode = b.AddDevMode(dm);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_LEVEL);
  return FALSE;
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
  if (guard.Failed()) return FALSE;
  auto handle = FindPrinterHandle(hPrinter);
  if (!handle) return FALSE;
  if (Command != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (Level != 2 && Level != 8 && Level != 9) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (pPrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Level != 9 && (handle->access & PRINTER_ACCESS_ADMINISTER) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  PrinterRecord rec;
  if (!LoadPrinter(handle->folder, &rec)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Level == 2) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    const std::u16string driverBefore = rec.text["Driver"];
    // A null string keeps the stored one.
    for (const auto& [field, value] : Info2Fields(info)) {
      if (value == nullptr) continue;
      const std::u16string v = Text(value);
      if (HasControlChar(v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      if (std::strcmp(field, "Name") == 0 && !kov::U16EqualNoCase(v, rec.text["Name"])) {
        if (!ValidPrinterName(v)) {
          SetLastError(ERROR_INVALID_PRINTER_NAME);
          return FALSE;
        }
        if (!FindPrinter(v).empty()) {
          SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
          return FALSE;
        }
      }
      rec.text[field] = v;
    }
    rec.numbers["Attributes"] = info->Attributes;
    SetInfo2Numbers(info, &rec);
    // Another driver's private DEVMODE part means nothing to the new one:
    // unless a DEVMODE comes along, the printer starts from the new driver's
    // defaults.
    const bool newDriver = !kov::U16EqualNoCase(rec.text["Driver"], driverBefore);
    if (newDriver && !DriverInstalled(rec.text["Driver"])) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return FALSE;
    }
    if (newDriver && info->pDevMode == nullptr) {
      rec.devMode.clear();
      rec.userDevMode.clear();
    }
    if (info->pDevMode != nullptr && !CopyDevMode(info->pDevMode, &rec.devMode)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  } else {
    const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(pPrinter)->pDevMode;
    std::vector<BYTE>& target = Level == 8 ? rec.devMode : rec.userDevMode;
    if (dm == nullptr && Level == 9) {
      target.clear();  // the user's own default is removed
    } else if (!CopyDevMode(dm, &target)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (!SavePrinter(handle->folder, rec)) {
    SetLastError(kov::detail::ErrorFromErrno(errno));  // a full disk says so
    return FALSE;
  }
  return TRUE;
}

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  if (info == nullptr || info->pPrinterName == nullptr || info->pPortName == nullptr ||
      info->pDriverName == nullptr || info->pPrintProcessor == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PrinterRecord rec;
  for (const auto& [field, value] : Info2Fields(info)) {
    rec.text[field] = Text(value);
    if (HasControlChar(rec.text[field])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  if (!ValidPrinterName(rec.text["Name"])) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  rec.numbers["Attributes"] = info->Attributes | PRINTER_ATTRIBUTE_LOCAL;
  SetInfo2Numbers(info, &rec);
  if (info->pDevMode != nullptr && !CopyDevMode(info->pDevMode, &rec.devMode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!kov::SpoolerAvailable()) return nullptr;
  std::string folder;
  {
    kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
    if (guard.Failed()) return nullptr;
    // The driver, the port and the printer's key: one hold of the registry,
    // and one write of it (with the built-in ports when a look-up adds them).
    kov::RegistryHold registry(kov::RegistryWrites::kOneWrite);
    if (!DriverInstalled(rec.text["Driver"])) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return nullptr;
    }
    if (const DWORD e = kov::detail::CheckNewPrinterPort(rec.text["Port"])) {
      SetLastError(e);
      return nullptr;
    }
    folder = CreatePrinter(rec);
    if (folder.empty()) return nullptr;
    kov::detail::PrinterAdded(rec.text["Name"], rec.text["Port"], rec.text["Driver"]);
    // A printer whose key could not be stored is not added.
    if (const LSTATUS e = registry.Write(); e != ERROR_SUCCESS) {
      kov::detail::RemoveStoreTree(folder);
      SetLastError(static_cast<DWORD>(e));
      return nullptr;
    }
  }
  HANDLE printer = NewPrinterHandle(folder, PRINTER_ALL_ACCESS);
  // Without a DEVMODE of its own the printer gets its driver's default. A
  // printer whose default could not be stored (a full disk) is not added.
  if (rec.devMode.empty() && !kov::detail::ApplyNewPrinterDevMode(printer, rec.text["Name"])) {
    const DWORD error = GetLastError();
    DeletePrinter(printer);
    ClosePrinter(printer);
    SetLastError(error);
    return nullptr;
  }
  return printer;
}

BOOL DeletePrinter(HANDLE hPrinter) {
  kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
  if (guard.Failed()) return FALSE;
  auto handle = FindPrinterHandle(hPrinter);
  if (!handle) return FALSE;
  if ((handle->access & kDeleteAccess) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  PrinterRecord rec;
  LoadPrinter(handle->folder, &rec);
  const std::u16string kept = kov::ReadSpoolerSettings().refuseDelete;
  if (!kept.empty() && kov::U16EqualNoCase(kept, rec.text["Name"])) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Its registry entries go first and its record last: a deletion stopped
  // part-way leaves the printer listed, and the next deletion finishes.
  kov::detail::PrinterDeleted(rec.text["Name"]);
  if (!kov::detail::RemoveStoreTree(handle->folder)) {
    const DWORD error = ERROR_ACCESS_DENIED;
    if (!rec.text["Name"].empty()) kov::detail::PrinterAdded(rec.text["Name"], rec.text["Port"], rec.text["Driver"]);
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

namespace kov {

std::vector<BYTE> MakeDevMode(const DEVMODEW& publicPart, const void* privateData,
                              std::size_t privateSize) {
  DEVMODEW head = publicPart;
  if (head.dmSize < kMinDevModeSize || head.dmSize > sizeof(DEVMODEW)) head.dmSize = sizeof(DEVMODEW);
  head.dmDriverExtra = static_cast<WORD>(privateSize);
  std::vector<BYTE> out(head.dmSize + privateSize);
  std::memcpy(out.data(), &head, head.dmSize);
  if (privateSize > 0) std::memcpy(out.data() + head.dmSize, privateData, privateSize);
  return out;
}

bool AddTestPrinter(std::u16string_view printerName, std::u16string_view driverName,
                    std::u16string_view portName, const std::vector<BYTE>& devMode,
                    const std::vector<BYTE>& userDevMode) {
  if (!ValidPrinterName(printerName) || !WellFormedDevMode(devMode) ||
      !WellFormedDevMode(userDevMode))
    return false;
  PrinterRecord rec;
  rec.text["Name"] = std::u16string(printerName);
  rec.text["Driver"] = std::u16string(driverName);
  rec.text["Port"] = std::u16string(portName);
  rec.text["PrintProcessor"] = u"winprint";
  rec.text["Datatype"] = u"RAW";
  rec.numbers["Attributes"] = PRINTER_ATTRIBUTE_LOCAL;
  rec.devMode = devMode;
  rec.userDevMode = userDevMode;
  kov::detail::StoreLock guard(kov::MachineRoot(), "spooler");
  return guard.ok() && !CreatePrinter(rec).empty();
}

bool InstallTestDriver(std::u16string_view environment, std::u16string_view driverName,
                       const std::vector<DriverFile>& dependentFiles, std::u16string_view dataFile) {
  // A driver's name is one registry key, never a path of them.
  if (driverName.empty() || HasControlChar(driverName) ||
      driverName.find_first_of(u"\\/") != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  detail::StoreLock guard(MachineRoot(), "drivers");
  if (!guard.ok()) return false;
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\" +
                             std::u16string(environment) + u"\\Drivers\\Version-3\\" +
                             std::u16string(driverName);
  std::vector<std::u16string> names;
  for (const DriverFile& f : dependentFiles) names.push_back(f.name);
  RegChange change(HKEY_LOCAL_MACHINE);
  change.SetMultiString(key, u"Dependent Files", names);
  if (!dataFile.empty()) change.SetString(key, u"Data File", dataFile);
  if (change.Apply() != ERROR_SUCCESS) return false;
  const bool x64 = kov::U16EqualNoCase(environment, kEnvironmentX64);
  const std::string folder = ReadMachineSettings().windowsDirectory +
                             (x64 ? "\\system32\\spool\\drivers\\x64\\3" : "\\system32\\spool\\drivers\\w32x86\\3");
  if (!EnsureWindowsDirectory(folder)) return false;
  for (const DriverFile& f : dependentFiles) {
    const std::string host = HostPath(folder + "\\" + Utf16ToUtf8(f.name));
    if (host.empty()) return false;
    if (!(f.source.empty() ? detail::WriteFileAtomic(host, f.content)
                           : detail::CopyFileAtomic(f.source, host)))
      return false;
  }
  return true;
}

std::size_t OpenPrinterHandles() {
  return detail::CountHandles([](const detail::KernelObject& o) {
    return dynamic_cast<const PrinterObject*>(&o) != nullptr || detail::IsXcvObject(o);
  });
}

std::vector<std::u16string> PrinterNames() {
  detail::StoreLock guard(MachineRoot(), "spooler");
  std::vector<std::u16string> names;
  if (!guard.ok()) return names;
  for (const detail::PrinterEntry& p : detail::ListPrinters()) names.push_back(p.name);
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return U16CompareNoCase(a, b) < 0; });
  return names;
}

}  // namespace kov
