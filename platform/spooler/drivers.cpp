// Printer drivers: AddPrinterDriver(Ex)W, GetPrinterDriverW,
// EnumPrinterDriversW, GetPrinterDriverDirectoryW, DeletePrinterDriver(Ex)W,
// DeletePrinterDriverPackageW.
#include "platform/spooler/drivers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/wow64.h"
#include "platform/services/services.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"

using kov::detail::Text16;

namespace {

// The key that holds every version-3 driver of an environment.
std::u16string DriversKey(std::u16string_view environment) {
  // For environment "E" the key is kEnvironmentsKey followed by "\E\Drivers\Version-3". Each
  // driver is a subkey of it.
  return std::u16string(kov::detail::kEnvironmentsKey) + u"\\" + std::u16string(environment) +
         u"\\Drivers\\Version-3";
}

// The drivers' store: every driver record and the driver folder's files are
// read and changed under it, across processes, so no process sees a driver
// half written or deletes files another is installing. A deletion that
// checks the printers takes the spooler's lock after it (stores are always
// taken in the order drivers, spooler, registry).
struct DriverLock {
  // The lock is taken when the object is built and is released when it leaves scope. Failed tells
  // a caller to stop before touching any record.
  kov::detail::StoreLock lock{kov::MachineRoot(), "drivers"};
  bool Failed() const { return lock.Failed(); }
};

// The file part of a path ("C:\x\y.dll" -> "y.dll").
std::u16string FileName(std::u16string_view path) {
  // A path without a separator is taken whole, so "y.dll" stays "y.dll".
  const std::size_t cut = path.find_last_of(u"\\/");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// Where a named file is taken from: a full path as given, a bare name from
// the driver directory.
std::string SourceOf(std::u16string_view file, const std::string& driverDir) {
  // Any backslash or slash marks a path to take as given; a bare "a.dll" becomes driverDir +
  // "\a.dll".
  if (file.find_first_of(u"\\/") != std::u16string_view::npos) return kov::Utf16ToUtf8(file);
  return driverDir + "\\" + kov::Utf16ToUtf8(file);
}

// A folder of that name does not count; only an entry without the directory attribute does.
bool FileExists(const std::string& windowsPath) {
  const DWORD a = GetFileAttributesW(kov::Utf8ToUtf16(windowsPath).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A null list gives no items; otherwise reading stops at the first empty string.
std::vector<std::u16string> SplitMulti(LPCWSTR list) {
  std::vector<std::u16string> out;
  if (list == nullptr) return out;
  for (const WCHAR* p = list; *p; p += kov::U16Len(p) + 1) out.emplace_back(p);
  return out;
}

// The stored form of a driver, as the Get/Enum calls answer it.
struct DriverRecord {
  // The file fields hold bare names as stored in the registry; PackDriver puts the version folder
  // in front of them.
  std::u16string name, environment, driver, data, config, help, monitor, datatype;
  std::vector<std::u16string> dependent, previous;
  std::u16string manufacturer, oemUrl, hardwareId, provider, printProcessor, infPath;
  FILETIME date{};
  ULONGLONG version = 0;
};

// Fills r from the driver's key and answers false when the key is missing; absent values read as
// empty strings. Callers pass a fresh record, because an empty name is what marks that no subkey
// matched.
bool LoadDriver(std::u16string_view environment, std::u16string_view name, DriverRecord* r) {
  using namespace kov::detail;
  const kov::RegistryHold hold;  // the record from one look at the hive
  const std::u16string key = DriverKey(environment, name);
  if (!RegKeyExists(HKEY_LOCAL_MACHINE, key)) return false;
  // The key's own spelling of the name.
  for (const std::u16string& k : RegSubKeys(HKEY_LOCAL_MACHINE, DriversKey(environment)))
    if (kov::U16EqualNoCase(k, name)) r->name = k;
  // When no subkey matched, the name keeps the caller's spelling.
  if (r->name.empty()) r->name = std::u16string(name);
  r->environment = std::u16string(environment);
  auto s = [&](const char16_t* value) {
    return RegReadString(HKEY_LOCAL_MACHINE, key, value).value_or(u"");
  };
  r->driver = s(u"Driver");
  r->data = s(u"Data File");
  r->config = s(u"Configuration File");
  r->help = s(u"Help File");
  r->monitor = s(u"Monitor");
  r->datatype = s(u"Datatype");
  r->manufacturer = s(u"Manufacturer");
  r->oemUrl = s(u"OEM URL");
  r->hardwareId = s(u"HardwareID");
  r->provider = s(u"Provider");
  r->printProcessor = s(u"Print Processor");
  r->infPath = s(u"InfPath");
  r->dependent = RegReadMultiString(HKEY_LOCAL_MACHINE, key, u"Dependent Files");
  r->previous = RegReadMultiString(HKEY_LOCAL_MACHINE, key, u"Previous Names");
  HKEY h = nullptr;
  // The version and the date are read raw, each read capped at its own field's size of 8 bytes.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
    DWORD size = sizeof r->version, type = 0;
    RegQueryValueExW(h, u"DriverVersion", nullptr, &type, reinterpret_cast<LPBYTE>(&r->version), &size);
    size = sizeof r->date;
    RegQueryValueExW(h, u"DriverDate", nullptr, &type, reinterpret_cast<LPBYTE>(&r->date), &size);
    RegCloseKey(h);
  }
  return true;
}

// Builds a double-NUL list: {"a", "b"} gives "a\0b\0\0", and an empty list gives a lone "\0".
std::u16string Multi(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (const std::u16string& s : items) out.append(s).push_back(u'\0');
  out.push_back(u'\0');
  return out;
}

// Places a double-NUL list through the packer (the list's own NULs kept).
LPWSTR PackMulti(kov::detail::RecordPacker& p, const std::vector<std::u16string>& items) {
  std::u16string joined = Multi(items);
  // "a\0b\0\0" becomes "a\0b\0", and String's own terminator restores the final NUL.
  joined.pop_back();  // String() adds the last terminator
  return p.String(joined);
}

// Fills record i at level 1, 3 or 8 (pass 1 counts strings, pass 2 places).
void PackDriver(kov::detail::RecordPacker& p, BYTE* at, DWORD level, const DriverRecord& r,
                const std::string& versionDir) {
  // An empty file name stays empty instead of becoming the bare version folder.
  auto path = [&](const std::u16string& file) {
    return file.empty() ? std::u16string() : kov::Utf8ToUtf16(versionDir) + u"\\" + file;
  };
  std::vector<std::u16string> dependent;
  for (const std::u16string& f : r.dependent) dependent.push_back(path(f));
  // Both passes must ask for the same strings in the same order, because the counting pass sizes
  // the buffer that the placing pass fills. So every String call runs even when at is null. Level
  // 1 carries the name only.
  if (level == 1) {
    LPWSTR name = p.String(r.name);
    if (at) reinterpret_cast<DRIVER_INFO_1W*>(at)->pName = name;
    return;
  }
  DRIVER_INFO_8W d{};
  // Each driver is reported as version 3, matching the Version-3 key it is read from.
  d.cVersion = 3;
  d.pName = p.String(r.name);
  d.pEnvironment = p.String(r.environment);
  d.pDriverPath = p.String(path(r.driver));
  d.pDataFile = p.String(path(r.data));
  d.pConfigFile = p.String(path(r.config));
  d.pHelpFile = p.String(path(r.help));
  d.pDependentFiles = PackMulti(p, dependent);
  d.pMonitorName = p.String(r.monitor);
  d.pDefaultDataType = p.String(r.datatype);
  if (level == 8) {
    d.pszzPreviousNames = PackMulti(p, r.previous);
    d.ftDriverDate = r.date;
    d.dwlDriverVersion = r.version;
    d.pszMfgName = p.String(r.manufacturer);
    d.pszOEMUrl = p.String(r.oemUrl);
    d.pszHardwareID = p.String(r.hardwareId);
    d.pszProvider = p.String(r.provider);
    d.pszPrintProcessor = p.String(r.printProcessor);
    d.pszInfPath = p.String(r.infPath);
  }
  if (at == nullptr) return;
  // The level-3 record is copied as the leading part of the level-8 one, so only its fields reach
  // the buffer at that level.
  if (level == 3) std::memcpy(at, &d, sizeof(DRIVER_INFO_3W));
  else std::memcpy(at, &d, sizeof d);
}

// Any level other than 1 and 3 gets the level-8 size; callers refuse other levels before asking.
std::size_t RecordSize(DWORD level) {
  return level == 1 ? sizeof(DRIVER_INFO_1W) : level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_8W);
}

// Compares installed monitor names without regard to case.
bool MonitorInstalled(std::u16string_view monitor) {
  for (const std::u16string& m : kov::detail::RegSubKeys(HKEY_LOCAL_MACHINE, kov::detail::kMonitorsKey))
    if (kov::U16EqualNoCase(m, monitor)) return true;
  return false;
}

// No machine root gives an empty path, which reads as no settings and makes a write fail.
std::string SettingsFile() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/spool/spooler.ini";
}

// Checks the request, then under the drivers' lock checks the monitor and every file. It copies
// the files into the version folder, writes the driver's key in one change, and adds the forms
// last. Only the local machine is served, so any non-empty server name is refused.
BOOL AddDriver(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  using namespace kov::detail;
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  // Level 8 can be switched off through the spooler settings file, and the call then reports
  // ERROR_INVALID_LEVEL.
  if ((Level != 3 && Level != 8) || (Level == 8 && kov::ReadSpoolerSettings().refuseDriverLevel8)) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Read as level 3 even for level 8, since the level-8 record begins with the level-3 fields. The
  // checks and the shared values therefore come from the same place.
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(pDriverInfo);
  if (info == nullptr || info->pName == nullptr || info->pName[0] == 0 ||
      info->pDriverPath == nullptr || info->pDataFile == nullptr || info->pConfigFile == nullptr ||
      info->cVersion != 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = info->pName;
  // Names longer than 220 units, or holding a comma or a backslash, are refused.
  if (name.size() > 220 || name.find_first_of(u",\\") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string env = ResolveEnvironment(info->pEnvironment);
  if (env.empty()) return FALSE;
  NativePathScope native;  // the spooler's own process sees no redirection
  // Taken before the monitor and file checks, so the checks, the copies and the key write form one
  // step for every other holder of the drivers' lock.
  DriverLock guard;
  if (guard.Failed()) return FALSE;
  const std::u16string monitor = Text16(info->pMonitorName);
  if (!monitor.empty() && !MonitorInstalled(monitor)) {
    SetLastError(ERROR_UNKNOWN_PRINT_MONITOR);
    return FALSE;
  }
  const std::string driverDir = DriverDirectory(env);
  std::vector<std::u16string> dependent = SplitMulti(info->pDependentFiles);
  std::vector<std::u16string> files = {Text16(info->pDriverPath), Text16(info->pDataFile),
                                       Text16(info->pConfigFile)};
  // The help file is optional; a null or empty one is neither checked nor copied.
  if (info->pHelpFile && info->pHelpFile[0]) files.push_back(info->pHelpFile);
  files.insert(files.end(), dependent.begin(), dependent.end());
  // Every file is checked before any is copied, so a missing file leaves the version folder as it
  // was.
  for (const std::u16string& f : files) {
    if (!FileExists(SourceOf(f, driverDir))) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  const std::string versionDir = driverDir + "\\3";
  if (!kov::EnsureWindowsDirectory(versionDir)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A driver that cannot be added leaves none of its files: those this call
  // made in the version folder go again (files already there stay).
  std::vector<std::string> made;
  for (const std::u16string& f : files) {
    const std::string from = SourceOf(f, driverDir);
    const std::string to = versionDir + "\\" + kov::Utf16ToUtf8(FileName(f));
    // A file already named by its place in the version folder is where it belongs and is not
    // copied onto itself.
    if (kov::HostPath(from) == kov::HostPath(to)) continue;
    // Only files this call creates are recorded. A file that stood before is overwritten by the
    // copy and is not removed if a later copy fails.
    const bool stood = kov::detail::Exists(kov::HostPath(to));
    if (!CopyFileW(kov::Utf8ToUtf16(from).c_str(), kov::Utf8ToUtf16(to).c_str(), FALSE)) {
      const DWORD error = GetLastError();
      // Created files are removed newest first. The copy's error is set again afterwards, because
      // the removals may change the last error.
      for (auto m = made.rbegin(); m != made.rend(); ++m) kov::detail::RemoveStoreFile(*m);
      SetLastError(error);
      return FALSE;
    }
    if (!stood) made.push_back(kov::HostPath(to));
  }
  const std::u16string key = DriverKey(env, name);
  std::vector<std::u16string> dependentNames;
  for (const std::u16string& f : dependent) dependentNames.push_back(FileName(f));
  // The driver's key replaces any it had, in one write of the hive: no
  // reader ever finds a part of it.
  kov::RegChange change(HKEY_LOCAL_MACHINE);
  // DeleteTree first drops values that an earlier install left under the key, and the file values
  // keep only the bare names.
  change.DeleteTree(key)
      .SetString(key, u"Driver", FileName(info->pDriverPath))
      .SetString(key, u"Data File", FileName(info->pDataFile))
      .SetString(key, u"Configuration File", FileName(info->pConfigFile))
      .SetString(key, u"Help File", FileName(Text16(info->pHelpFile)))
      .SetMultiString(key, u"Dependent Files", dependentNames)
      .SetString(key, u"Monitor", monitor)
      .SetString(key, u"Datatype", Text16(info->pDefaultDataType))
      .SetDword(key, u"Version", 3);
  if (Level == 8) {
    // Level 8 adds its extra values. The version goes in as a REG_QWORD and the FILETIME date as 8
    // raw bytes, the sizes LoadDriver reads back.
    const auto* i8 = reinterpret_cast<const DRIVER_INFO_8W*>(pDriverInfo);
    change.SetMultiString(key, u"Previous Names", SplitMulti(i8->pszzPreviousNames))
        .SetString(key, u"Manufacturer", Text16(i8->pszMfgName))
        .SetString(key, u"OEM URL", Text16(i8->pszOEMUrl))
        .SetString(key, u"HardwareID", Text16(i8->pszHardwareID))
        .SetString(key, u"Provider", Text16(i8->pszProvider))
        .SetString(key, u"Print Processor", Text16(i8->pszPrintProcessor))
        .SetString(key, u"InfPath", Text16(i8->pszInfPath))
        .Set(key, u"DriverVersion", REG_QWORD, &i8->dwlDriverVersion, 8)
        .Set(key, u"DriverDate", REG_BINARY, &i8->ftDriverDate, 8);
  }
  if (change.Apply() != ERROR_SUCCESS) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The driver's papers become printer forms of the machine.
  kov::AddDriverForms(kov::HostPath(versionDir + "\\" + kov::Utf16ToUtf8(FileName(info->pDataFile))));
  return TRUE;
}

// The first call only reports the size of the level-2 record, and the second fills it. Any failure
// gives an empty name, which the caller treats as failure.
std::u16string PrinterDriverName(HANDLE hPrinter) {
  DWORD needed = 0;
  GetPrinterW(hPrinter, 2, nullptr, 0, &needed);
  if (needed == 0) return std::u16string();
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(hPrinter, 2, buf.data(), needed, &needed)) return std::u16string();
  return Text16(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDriverName);
}

}  // namespace

// The copy flags are not used; both entry points add the driver the same way.
BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD /*dwFileCopyFlags*/) {
  return AddDriver(pName, Level, pDriverInfo);
}

BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
  return AddDriver(pName, Level, pDriverInfo);
}

BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                       DWORD cbBuf, LPDWORD pcbNeeded) {
  using namespace kov::detail;
  if (!kov::SpoolerAvailable()) return FALSE;
  if (Level != 1 && Level != 3 && Level != 8) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (pcbNeeded == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Taken before the printer is read, so the driver found cannot be removed before its record is
  // packed.
  DriverLock guard;
  if (guard.Failed()) return FALSE;
  const std::u16string driver = PrinterDriverName(hPrinter);
  if (driver.empty()) return FALSE;
  const std::u16string env = ResolveEnvironment(pEnvironment);
  if (env.empty()) return FALSE;
  DriverRecord r;
  if (!LoadDriver(env, driver, &r)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  const std::string versionDir = DriverDirectory(env) + "\\3";
  // One record: the first pass with a null place only counts. Begin then takes the caller's buffer
  // and size, and a false answer ends the call before anything is placed.
  RecordPacker p(RecordSize(Level), 1);
  PackDriver(p, nullptr, Level, r, versionDir);
  if (!p.Begin(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
  PackDriver(p, p.Record(0), Level, r, versionDir);
  return TRUE;
}

BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                         DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  using namespace kov::detail;
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (Level != 1 && Level != 3 && Level != 8) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  const std::u16string env = ResolveEnvironment(pEnvironment);
  if (env.empty()) return FALSE;
  DriverLock guard;
  if (guard.Failed()) return FALSE;
  // Each subkey is a driver. A driver whose record cannot be loaded is left out, so the count
  // returned matches the records placed.
  std::vector<std::u16string> names =
      RegSubKeys(HKEY_LOCAL_MACHINE, DriversKey(env));
  std::vector<DriverRecord> records;
  for (const std::u16string& n : names) {
    DriverRecord r;
    if (LoadDriver(env, n, &r)) records.push_back(std::move(r));
  }
  const std::string versionDir = DriverDirectory(env) + "\\3";
  // Uses the same two passes as GetPrinterDriverW, with one record for each loaded driver in the
  // order the keys were listed.
  RecordPacker p(RecordSize(Level), records.size());
  for (const DriverRecord& r : records) PackDriver(p, nullptr, Level, r, versionDir);
  if (!p.Begin(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
  for (std::size_t i = 0; i < records.size(); ++i) PackDriver(p, p.Record(i), Level, records[i], versionDir);
  *pcReturned = static_cast<DWORD>(records.size());
  return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const std::u16string env = kov::detail::ResolveEnvironment(pEnvironment);
  if (env.empty()) return FALSE;
  const std::u16string dir = kov::Utf8ToUtf16(kov::detail::DriverDirectory(env));
  // Bytes including the terminator: a 10-unit folder name needs 22. The size is reported even when
  // the buffer is too small.
  const DWORD needed = static_cast<DWORD>((dir.size() + 1) * sizeof(WCHAR));
  if (pcbNeeded) *pcbNeeded = needed;
  if (pDriverDirectory == nullptr || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The folder is made only when the caller's buffer can hold its name, and whether that succeeds
  // does not change the answer.
  kov::EnsureWindowsDirectory(kov::Utf16ToUtf8(dir));
  std::memcpy(pDriverDirectory, dir.c_str(), needed);
  return TRUE;
}

// A zero delete flag removes the registration and keeps every file.
BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
  return DeletePrinterDriverExW(pName, pEnvironment, pDriverName, 0, 0);
}

BOOL DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                            DWORD dwDeleteFlag, DWORD /*dwVersionFlag*/) {
  using namespace kov::detail;
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (pDriverName == nullptr || pDriverName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string env = ResolveEnvironment(pEnvironment);
  if (env.empty()) return FALSE;
  NativePathScope native;
  DriverLock guard;
  if (guard.Failed()) return FALSE;
  // Taken after the drivers' lock, in the store order that DriverLock sets out.
  kov::detail::StoreLock printers(kov::MachineRoot(), "spooler");  // no printer is added meanwhile
  if (printers.Failed()) return FALSE;
  DriverRecord r;
  if (!LoadDriver(env, pDriverName, &r)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  // Any printer naming the driver, compared without regard to case, blocks the removal.
  for (const PrinterEntry& p : ListPrinters()) {
    if (kov::U16EqualNoCase(p.driver, r.name)) {
      SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
      return FALSE;
    }
  }
  // The files go before the registration: a removal stopped part-way leaves
  // the driver registered, so the next removal finds it and finishes.
  if (dwDeleteFlag & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES)) {
    // Files another driver of the environment still lists stay.
    std::vector<std::u16string> kept;
    // Collects the bare file names of every other driver that loads; the driver being removed is
    // skipped by name.
    for (const std::u16string& other :
         RegSubKeys(HKEY_LOCAL_MACHINE, DriversKey(env))) {
      DriverRecord o;
      if (kov::U16EqualNoCase(other, r.name) || !LoadDriver(env, other, &o)) continue;
      kept.insert(kept.end(), {o.driver, o.data, o.config, o.help});
      kept.insert(kept.end(), o.dependent.begin(), o.dependent.end());
    }
    // The driver's own names, with empty ones skipped below. DPD_DELETE_UNUSED_FILES and
    // DPD_DELETE_ALL_FILES are handled alike.
    std::vector<std::u16string> mine = {r.driver, r.data, r.config, r.help};
    mine.insert(mine.end(), r.dependent.begin(), r.dependent.end());
    // The unused files go from the version folder and, where the driver's
    // files were staged for the install, from the driver directory too.
    const std::string driverDir = DriverDirectory(env) + "\\";
    for (const std::u16string& f : mine) {
      if (f.empty()) continue;
      const bool shared = std::any_of(kept.begin(), kept.end(),
                                      [&](const std::u16string& k) { return kov::U16EqualNoCase(k, f); });
      if (shared) continue;
      // Each unused name is deleted from the version folder ("3\") and from the driver directory
      // itself; a file missing from either is ignored.
      for (const char* folder : {"3\\", ""})
        DeleteFileW(kov::Utf8ToUtf16(driverDir + folder + kov::Utf16ToUtf8(f)).c_str());
    }
  }
  // Removed last, and its result is not checked; the call answers TRUE once the printers check has
  // passed.
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, DriverKey(env, r.name));
  return TRUE;
}

// Searches every environment's drivers for one whose Monitor value names monitor, compared without
// regard to case.
bool kov::detail::MonitorNamedByDriver(std::u16string_view monitor) {
  const kov::RegistryHold hold;  // every driver's record from one look at the hive
  for (const std::u16string& env : RegSubKeys(HKEY_LOCAL_MACHINE, kEnvironmentsKey))
    for (const std::u16string& driver : RegSubKeys(HKEY_LOCAL_MACHINE, DriversKey(env)))
      if (kov::U16EqualNoCase(RegReadString(HKEY_LOCAL_MACHINE, DriverKey(env, driver), u"Monitor").value_or(u""),
                              monitor))
        return true;
  return false;
}

HRESULT DeletePrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment) {
  using namespace kov::detail;
  // Turns a Win32 code into an HRESULT: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
  auto fromError = [](DWORD e) { return static_cast<HRESULT>(0x80070000u | (e & 0xFFFF)); };
  if (pszServer != nullptr && pszServer[0] != 0) return fromError(ERROR_INVALID_NAME);
  if (!kov::SpoolerAvailable()) return fromError(RPC_S_SERVER_UNAVAILABLE);
  if (pszInfPath == nullptr || pszInfPath[0] == 0) return E_INVALIDARG;
  const std::u16string env = ResolveEnvironment(pszEnvironment);
  if (env.empty()) return fromError(ERROR_INVALID_ENVIRONMENT);
  DriverLock guard;
  if (guard.Failed()) return fromError(guard.lock.error());
  // Any driver whose InfPath equals the given path, compared without regard to case, keeps the
  // package.
  for (const std::u16string& n :
       RegSubKeys(HKEY_LOCAL_MACHINE, DriversKey(env))) {
    DriverRecord r;
    if (LoadDriver(env, n, &r) && kov::U16EqualNoCase(r.infPath, pszInfPath))
      return fromError(ERROR_PRINTER_DRIVER_PACKAGE_IN_USE);
  }
  // The path is deleted without redirection while the drivers' lock is still held. An install,
  // which takes the same lock, cannot name the package between the check and the deletion.
  NativePathScope native;
  // Any failure to delete is reported as ERROR_FILE_NOT_FOUND.
  if (!DeleteFileW(pszInfPath)) return fromError(ERROR_FILE_NOT_FOUND);
  return S_OK;
}

namespace kov {

// A missing or unreadable file gives the defaults. Only the value "1" turns a switch on, and
// unknown keys are ignored.
SpoolerSettings ReadSpoolerSettings() {
  SpoolerSettings s;
  std::string text;
  if (!detail::ReadWholeFile(SettingsFile(), &text)) return s;
  detail::ForEachRecordField(text, [&s](const std::string& key, const std::string& value) {
    if (key == "RefuseDriverLevel8") s.refuseDriverLevel8 = value == "1";
    else if (key == "FailEnumPrinters") s.failEnumPrinters = value == "1";
    else if (key == "RefuseAdminister") s.refuseAdminister = Utf8ToUtf16(value);
    else if (key == "RefuseDelete") s.refuseDelete = Utf8ToUtf16(value);
  });
  return s;
}

// The spool folder is made first, then all four keys are written together through WriteFileAtomic,
// replacing the whole file.
bool WriteSpoolerSettings(const SpoolerSettings& s) {
  const std::string file = SettingsFile();
  if (file.empty() || !detail::MakeDirs(MachineRoot() + "/spool")) return false;
  return detail::WriteFileAtomic(file, std::string("[Spooler]\nRefuseDriverLevel8=") +
                                           (s.refuseDriverLevel8 ? "1" : "0") + "\nFailEnumPrinters=" +
                                           (s.failEnumPrinters ? "1" : "0") + "\nRefuseAdminister=" +
                                           Utf16ToUtf8(s.refuseAdminister) + "\nRefuseDelete=" +
                                           Utf16ToUtf8(s.refuseDelete) + "\n");
}

}  // namespace kov
