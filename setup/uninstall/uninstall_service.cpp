// The uninstaller's list and run.
#include "setup/uninstall/uninstall_service.h"

#include <cstdio>
#include <cstring>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/devices/setupapi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/wow64.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spooler.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/status_monitor.h"
#include "setup/usb/usb_detect.h"

namespace setup {

namespace {

// HKCU key whose subkeys UninstallTray deletes; the key itself is kept.
constexpr char16_t kTrayKey[] = u"Software\\TAVRMonitor\\";
// Key whose Owners value names the INF that RemoveUsbDriver force-uninstalls on Windows 10.
constexpr char16_t kLockdownKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%SystemRoot%/System32/Drivers/TUPUSB.sys";
// Compared with bytes 4 to 7 of a printer's DEVMODE private part; a printer carrying it is never
// listed.
constexpr char kPrivateMark[] = "MDTN";

// A null pointer gives an empty string, so absent fields of spooler records read as "".
std::u16string Text(LPCWSTR s) { return s ? std::u16string(s, kov::U16Len(s)) : std::u16string(); }
// Decimal text: 12 gives u"12". Used for key suffixes and error codes.
std::u16string Number(int n) { return kov::Utf8ToUtf16(std::to_string(n)); }

// The first call only asks for the size. An empty buffer means the record could not be read,
// whatever the cause.
std::vector<BYTE> Level(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed, 0);
  if (needed == 0 || !GetPrinterW(printer, level, buf.data(), needed, &needed)) buf.clear();
  return buf;
}

// The same two-call read, for the printer's driver record in the current environment.
std::vector<BYTE> DriverLevel(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed, 0);
  if (needed == 0 || !GetPrinterDriverW(printer, nullptr, level, buf.data(), needed, &needed)) buf.clear();
  return buf;
}

// The local printers' level-5 records (names and ports).
std::vector<std::pair<std::u16string, std::u16string>> LocalPrinters() {
  // The first call sizes the buffer, which is at least one byte. Any failure gives an empty list,
  // so callers then see no local printers at all.
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), needed, &needed, &count)) return out;
  const auto* p = reinterpret_cast<const PRINTER_INFO_5W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) out.push_back({Text(p[i].pPrinterName), Text(p[i].pPortName)});
  return out;
}

// A copy because OpenPrinterW takes a writable name; null when the printer cannot be opened with
// full access.
HANDLE OpenWithAllAccess(const std::u16string& name) {
  std::u16string n = name;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(n.data(), &h, &all) ? h : nullptr;
}

// Deletes every file of a folder and the folder; false when the files could
// not be deleted. A folder whose base could not be found is not touched (it
// would be the drive's root).
bool DeleteFolder(const std::u16string& base, const char16_t* failureLog) {
  if (base.empty()) {
    GetSetupLogger().Error(failureLog, static_cast<int>(ERROR_PATH_NOT_FOUND));
    return false;
  }
  // The pattern must end with two nulls, which SHFileOperationW needs to end its list of sources:
  // one is pushed here and one comes from c_str.
  const std::u16string folder = base + kStatusMonitorFolder;
  std::u16string from = folder + u"*.*";
  from.push_back(u'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  const int result = SHFileOperationW(&op);
  // A folder or files already gone count as success, so a second run does not fail here.
  if (result != 0 && result != static_cast<int>(ERROR_FILE_NOT_FOUND) &&
      result != static_cast<int>(ERROR_PATH_NOT_FOUND)) {
    GetSetupLogger().Error(failureLog, result);
    return false;
  }
  // The folder name minus its last character is removed; its result is not checked, so a folder
  // left behind is not a failure.
  RemoveDirectoryW(folder.substr(0, folder.size() - 1).c_str());
  return true;
}

}  // namespace

// Reboots after enabling the shutdown privilege on this process's token. Returns false when the
// token, the privilege or the restart request fails.
bool RestartWindows() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can succeed without granting anything, reporting ERROR_NOT_ALL_ASSIGNED
  // through GetLastError, hence the extra ERROR_SUCCESS test.
  bool enabled = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
                 AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                 GetLastError() == static_cast<DWORD>(ERROR_SUCCESS);
  CloseHandle(token);
  if (!enabled) {
    GetSetupLogger().Error(u"RestartWindows: SeShutdownPrivilege err:%d", static_cast<int>(GetLastError()));
    return false;
  }
  return ExitWindowsEx(EWX_REBOOT, 0) != FALSE;
}

// Resolves the spooler's removal functions. The package function is resolved only when the Ex one
// exists, so RemoveDriver's package step needs both. Without them, RemoveDriver uses
// DeletePrinterDriverW.
CUninstallService::CUninstallService() : m_texts(u"UninstallMessage") {
  // The spooler library's removal functions, where the system has them.
  if (HMODULE spooler = LoadLibraryW(u"Winspool.drv")) {
    m_pfnDeletePrinterDriverEx =
        reinterpret_cast<DeletePrinterDriverExFn>(GetProcAddress(spooler, "DeletePrinterDriverExW"));
    if (m_pfnDeletePrinterDriverEx != nullptr)
      m_pfnDeletePrinterDriverPackage =
          reinterpret_cast<DeletePrinterDriverPackageFn>(GetProcAddress(spooler, "DeletePrinterDriverPackageW"));
  }
  // Yes only when the user answers Yes to the three notes from the "UninstallReboot" texts, joined
  // with line breaks.
  rebootPrompt = [] {
    const CMyString texts(u"UninstallReboot");
    const std::u16string text = texts.Read(u"Note1") + u"\n" + texts.Read(u"Note2") + u"\n" + texts.Read(u"Note3");
    return SetupMessageBox(nullptr, text, texts.Read(u"Title"), MB_YESNO) == IDYES;
  };
}

// The buffer holds size characters plus a spare zero, and a longer value is cut: a 20-character
// count read with size 16 arrives as its first 15 characters. A missing key gives the fallback.
std::u16string CUninstallService::UninstallIni(const char16_t* section, const char16_t* key, const char16_t* fallback,
                                               DWORD size) {
  std::vector<WCHAR> buf(size + 1, 0);
  const std::u16string file = ExePath(u"DRVCONFIG\\Uninstall.ini");
  GetPrivateProfileStringW(section, key, fallback, buf.data(), size, file.c_str());
  return Text(buf.data());
}

// Empty when the list file is usable, otherwise a one-line reason. The file must first read as a
// regular file within the settings size limit. Then each of the two lists needs a count from 0 to
// 4095 and every name from 1 to that count. With PRINTERNUM=2 and no PRINTERNAME2, the result is
// "[TUPRINTER] PRINTERNAME2 is missing (PRINTERNUM=2)".
std::u16string CUninstallService::ListFileProblem() {
  const std::u16string file = ExePath(u"DRVCONFIG\\Uninstall.ini");
  std::string bytes;
  const std::string failure = kov::detail::ReadRegularFile(kov::HostPath(kov::Utf16ToUtf8(file)),
                                                           kov::detail::kMaxSettingsFileBytes, 0, &bytes);
  if (!failure.empty()) return kov::Utf8ToUtf16(failure);
  const struct {
    const char16_t* section;
    const char16_t* count;
    const char16_t* name;
  } lists[] = {{u"TUPRINTER", u"PRINTERNUM", u"PRINTERNAME"}, {u"TUMONITOR", u"MonitorNUM", u"MONITORNAME"}};
  for (const auto& list : lists) {
    const std::u16string text = UninstallIni(list.section, list.count, u"", 16);
    const std::u16string where = u"[" + std::u16string(list.section) + u"] " + list.count;
    if (text.empty()) return where + u" is missing";
    // Digits only, and at most four of them, so stoi cannot throw here. "+5" and "12a" are
    // refused, "0012" is read as 12, and "5000" fails the 4095 bound.
    if (text.size() > 4 || text.find_first_not_of(u"0123456789") != std::u16string::npos ||
        std::stoi(kov::Utf16ToUtf8(text)) > 4095)
      return where + u"=" + text + u": not a count from 0 to 4095";
    const int count = std::stoi(kov::Utf16ToUtf8(text));
    // A count of 0 needs no names.
    for (int n = 1; n <= count; ++n) {
      const std::u16string key = list.name + Number(n);
      if (UninstallIni(list.section, key.c_str(), u"", 256).empty())
        return u"[" + std::u16string(list.section) + u"] " + key + u" is missing (" + list.count + u"=" + text + u")";
    }
  }
  return std::u16string();
}

void CUninstallService::AddText(const std::u16string& line) {
  m_messages.push_back(line);
  if (onLine) onLine(line);
}

void CUninstallService::RemoveItem(std::size_t index) {
  const std::u16string name = m_items[index].name;
  m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
  if (onItemRemoved) onItemRemoved(name);
}

void CUninstallService::AddLine(const char16_t* key, const std::u16string& argument) {
  std::u16string text = m_texts.Read(key);
  // The name goes into the text's place holder; the text itself (package
  // data) is never used as a format.
  const std::size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, argument);
  AddText(text);
}

// Listed only when the printer opens with full access and has a DEVMODE, its driver name contains
// one of the listed printer names, and it does not carry the private mark. Any read failure means
// the printer is not listed.
bool CUninstallService::IsUninstallPrinter(const std::u16string& printerName) {
  HANDLE h = OpenWithAllAccess(printerName);
  if (h == nullptr) return false;
  const std::vector<BYTE> buf = Level(h, 2);
  ClosePrinter(h);
  if (buf.empty()) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  const DEVMODEW* dm = info->pDevMode;
  if (dm == nullptr) return false;
  // Bytes 4 to 7 of the private part, read only when the private part holds
  // them.
  char mark[5] = {};
  // The private part starts right after the dmSize public bytes. mark's fifth byte stays zero so
  // strcmp has an end; with less private data, mark stays empty and never matches.
  if (dm->dmDriverExtra >= 8) std::memcpy(mark, reinterpret_cast<const BYTE*>(dm) + dm->dmSize + 4, 4);
  const bool marked = std::strcmp(mark, kPrivateMark) == 0;
  const std::u16string driver = Text(info->pDriverName);
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUPRINTER", u"PRINTERNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  // Entries are capped below 4096, the same bound ListFileProblem checks.
  for (int n = 1; n <= count && n < 4096; ++n) {
    // A missing entry reads "0", which every driver name with a 0 contains.
    const std::u16string entry = UninstallIni(u"TUPRINTER", (u"PRINTERNAME" + Number(n)).c_str(), u"0", 256);
    // The mark test sits in the loop's condition, so a marked printer is refused whatever its
    // driver name.
    if (Contains(driver, entry) && !marked) return true;
  }
  return false;
}

// Substring match against each listed monitor name. A count of 0 or a missing list means no
// monitor is listed.
bool CUninstallService::IsUninstallMonitor(const std::u16string& monitorName) {
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUMONITOR", u"MonitorNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  for (int n = 1; n <= count && n < 4096; ++n)
    if (Contains(monitorName, UninstallIni(u"TUMONITOR", (u"MONITORNAME" + Number(n)).c_str(), u"0", 256)))
      return true;
  return false;
}

// True only when one of the two driver files exists in the native drivers folder and
// ClassifyUsbPrinters reports a nonzero first value. Under WOW64, file redirection is turned off
// for the check; failing to turn it off or back on gives false.
bool CUninstallService::IsUsbDriverInstalled() {
  const std::u16string drivers = GetWindowsDir() + u"\\System32\\drivers\\";
  bool present = false;
  {
    PVOID old = nullptr;
    const bool switched = !IsWow64() || Wow64DisableWow64FsRedirection(&old);
    if (!switched) return false;
    for (const char16_t* f : {u"TUPUSB.sys", u"BULKUSB.sys"})
      if (GetFileAttributesW((drivers + f).c_str()) != INVALID_FILE_ATTRIBUTES) present = true;
    if (IsWow64() && !Wow64RevertWow64FsRedirection(old)) return false;
  }
  int32_t api = 0, cls = 0;
  ClassifyUsbPrinters(&api, &cls);
  return present && api != 0;
}

// Also needs m_bUsbDriverRemovable, which FillList clears for a listed USB monitor and
// DeleteUnusedPort sets after removing a USB_ port.
bool CUninstallService::UsbDriverCheckEnabled() { return IsUsbDriverInstalled() && m_bUsbDriverRemovable; }

// Rebuilds the list in a fixed order: printers, then monitors, then the status monitor when its
// program file exists. Every item starts unchecked.
void CUninstallService::FillList() {
  m_items.clear();
  for (const auto& [name, port] : LocalPrinters())
    if (IsUninstallPrinter(name)) m_items.push_back({UninstallItemKind::Printer, name, false});
  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  if (needed && EnumMonitorsW(nullptr, 1, buf.data(), needed, &needed, &count)) {
    const auto* m = reinterpret_cast<const MONITOR_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
      if (IsUninstallMonitor(Text(m[i].pName))) m_items.push_back({UninstallItemKind::Monitor, Text(m[i].pName), false});
  }
  const std::u16string programFiles = GetProgramFilesDir();
  if (!programFiles.empty() &&
      GetFileAttributesW((programFiles + kStatusMonitorFolder + kStatusMonitorProgram).c_str()) != INVALID_FILE_ATTRIBUTES)
    m_items.push_back({UninstallItemKind::StatusMonitor, kStatusMonitorItem, false});
  // Cleared after the list is built, so a new fill drops every line of earlier runs and starts
  // with the selection prompt.
  m_messages.clear();
  AddLine(u"IDS_SELECTPRN1");
  // Only clears the flag; a list without USB monitors leaves it as it was.
  for (const UninstallItem& i : m_items)
    if (i.kind == UninstallItemKind::Monitor && Contains(i.name, u"USB")) m_bUsbDriverRemovable = false;
}

void CUninstallService::CheckAll() {
  for (UninstallItem& i : m_items) i.checked = true;
}

// False only when CheckBeforeRun refuses. After that the run reports true, with item failures
// showing in the messages and in the items left.
bool CUninstallService::Uninstall(bool removeUsbDriver) {
  if (!CheckBeforeRun()) return false;
  UninstallProc(removeUsbDriver);
  return true;
}

// Every local printer, listed or not, is opened and read. The first one that cannot be opened or
// read, or that has a job, stops the check with a message naming it.
bool CUninstallService::CheckBeforeRun() {
  CSetupLogger& log = GetSetupLogger();
  // Any local printer with jobs, of this package or not, stops the run.
  for (const auto& [name, port] : LocalPrinters()) {
    HANDLE h = OpenWithAllAccess(name);
    if (h == nullptr) {
      AddLine(u"IDS_ERR_OPENPRN", name);
      log.Error(u"CUninstall::Uninstall Failed:%s,err:%d", m_messages.back().c_str(), static_cast<int>(GetLastError()));
      return false;
    }
    const std::vector<BYTE> buf = Level(h, 2);
    ClosePrinter(h);
    if (buf.empty()) {
      AddLine(u"IDS_ERR_GETPRNINFO");
      log.Error(u"CUninstall::Uninstall Failed:%s", m_messages.back().c_str());
      return false;
    }
    if (reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->cJobs != 0) {
      AddLine(u"IDS_ERR_HAVEJOB2", name);
      log.Error(u"CUninstall::Uninstall Failed:%s", m_messages.back().c_str());
      Sleep(100);
      return false;
    }
  }
  return true;
}

// The index advances only past items that stay; a removed item's successor slides into its place.
// removed is set only by printer and monitor removals and decides the reboot offer. endNow comes
// from RemovePrinter; it stops the walk and skips the USB driver and the reboot.
void CUninstallService::UninstallProc(bool removeUsbDriver) {
  CSetupLogger& log = GetSetupLogger();
  bool removed = false;
  bool endNow = false;
  for (std::size_t i = 0; i < m_items.size() && !endNow;) {
    if (!m_items[i].checked) {
      ++i;
      continue;
    }
    const UninstallItem item = m_items[i];
    bool gone = false;
    // Both kind and name must match; otherwise the item is tried as a monitor, then as a printer.
    if (item.kind == UninstallItemKind::StatusMonitor && item.name == kStatusMonitorItem) {
      AddLine(u"IDS_DELETING1", item.name);
      if (UninstallTray()) {
        AddLine(u"IDS_SUCCESS", item.name);
        gone = true;
      } else {
        AddLine(u"IDS_ERR_UNINSTALL", item.name);
        log.Error(u"UninstallProc: UninstallTray Failed:%s", m_messages.back().c_str());
      }
    } else if (IsUninstallMonitor(item.name)) {
      if (RemoveMonitor(item.name)) {
        gone = true;
        removed = true;
      }
    } else {
      endNow = RemovePrinter(item.name, &gone) == Step::EndRun;
      removed = removed || gone;
    }
    // Example: with checked [A, B], A goes, B moves to index 0 and is handled next with i still 0.
    if (gone) RemoveItem(i);
    else ++i;
  }
  // A failed USB driver removal cancels the offer even after removals.
  if (!endNow) {
    bool offer = removed;
    if (removeUsbDriver && !RemoveUsbDriver()) offer = false;
    if (offer) OfferReboot();
  }
  // Unchecked or failed items are still listed, so the prompt to select returns.
  if (!m_items.empty()) AddLine(u"IDS_SELECTPRN1");
}

// Succeeds also when the monitor was already unknown to the spooler. Any other first failure gets
// a spooler reset and one retry, and IDS_USING marks a monitor still in use.
bool CUninstallService::RemoveMonitor(const std::u16string& name) {
  AddLine(u"IDS_DELETING1", name);
  std::u16string n = name;
  // A language monitor listed here may already have gone with the last
  // driver that named it: then only its files are left to remove.
  if (!DeleteMonitorW(nullptr, nullptr, n.data()) &&
      GetLastError() != static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR)) {
    ResetSpool();
    if (!DeleteMonitorW(nullptr, nullptr, n.data())) {
      AddLine(GetLastError() == static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE) ? u"IDS_USING" : u"IDS_ERR_UNINSTALL",
              name);
      GetSetupLogger().Error(u"UninstallProc: Failed:%s", m_messages.back().c_str());
      return false;
    }
  }
  ResetSpool();
  // The monitor's files go after the spooler has let go of it; their deletion does not affect the
  // result.
  TuDelMonitorFile(name);
  AddLine(u"IDS_SUCCESS", name);
  return true;
}

// The order is: open, read, refuse on jobs, USB package INFs, driver facts, printer, driver,
// language monitor, port. Facts come through the printer's handle, so they are read while it still
// exists. Refusals end the run; a failed printer deletion only skips to the next item.
CUninstallService::Step CUninstallService::RemovePrinter(const std::u16string& name, bool* removed) {
  *removed = false;
  HANDLE h = OpenWithAllAccess(name);
  if (h == nullptr) return Refuse(u"IDS_ERR_OPENPRN", name, nullptr);
  AddLine(u"IDS_DELETING2", name);
  const std::vector<BYTE> buf = Level(h, 2);
  if (buf.empty()) return Refuse(u"IDS_ERR_GETPRNINFO", u"", h);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  const std::u16string port = Text(info->pPortName), driver = Text(info->pDriverName), server = Text(info->pServerName);
  // Jobs first: nothing of the printer is touched while it has any.
  if (info->cJobs != 0) return Refuse(u"IDS_ERR_HAVEJOB1", name, h);
  // Package INFs are removed only for USB ports. An unknown Windows folder ends the run without a
  // message.
  if (Contains(port, u"USB00") || Contains(port, u"TUUSBC_")) {
    if (GetWindowsDir().empty()) {
      ClosePrinter(h);
      return Step::EndRun;
    }
    DeletePackageInfs(name);
  }
  const DriverFacts facts = ReadDriverFacts(h);
  if (!DeletePrinterItself(h, name)) return Step::Next;
  *removed = true;
  // The driver goes first so IsMonitorInUse no longer counts it as naming the monitor. The results
  // of the driver, monitor and port steps do not change the step returned.
  RemovePrinterDriver(name, server, driver, facts.infPath);
  RemoveLanguageMonitor(facts.languageMonitor);
  Sleep(1000);
  ClosePrinter(h);
  // With the printer deleted, IsPortInUse no longer sees it, so a port only it used is removed.
  DeleteUnusedPort(port);
  return Step::Next;
}

// Closes the printer if it is open, adds and logs the message, and ends the whole run.
CUninstallService::Step CUninstallService::Refuse(const char16_t* key, const std::u16string& argument, HANDLE printer) {
  if (printer != nullptr) ClosePrinter(printer);
  AddLine(key, argument);
  GetSetupLogger().Error(u"UninstallProc: Failed %s", m_messages.back().c_str());
  return Step::EndRun;
}

// The INF path is read only when GetOsClass returns 2; otherwise it stays empty, which makes
// RemoveDriver skip the package removal. Read failures are only logged.
CUninstallService::DriverFacts CUninstallService::ReadDriverFacts(HANDLE printer) {
  CSetupLogger& log = GetSetupLogger();
  DriverFacts facts;
  if (const std::vector<BYTE> d3 = DriverLevel(printer, 3); !d3.empty()) {
    facts.languageMonitor = Text(reinterpret_cast<const DRIVER_INFO_3W*>(d3.data())->pMonitorName);
    if (facts.languageMonitor.empty()) log.Error(u"pMonitorName is NULL;");
  } else {
    log.Error(u"GetLMonName failed;err:%d", static_cast<int>(GetLastError()));
  }
  if (GetOsClass() == 2) {
    if (const std::vector<BYTE> d8 = DriverLevel(printer, 8); !d8.empty()) {
      facts.infPath = Text(reinterpret_cast<const DRIVER_INFO_8W*>(d8.data())->pszInfPath);
      if (facts.infPath.empty()) log.Error(u"infPath is NULL;");
    } else {
      log.Error(u"GetPrinterDriver failed;err:%d", static_cast<int>(GetLastError()));
    }
  }
  return facts;
}

// The handle is closed here only on failure; on success the caller closes it after the driver and
// monitor steps.
bool CUninstallService::DeletePrinterItself(HANDLE printer, const std::u16string& name) {
  CSetupLogger& log = GetSetupLogger();
  log.Error(u"DeletePrinter===start");
  if (!DeletePrinter(printer)) {
    AddLine(u"IDS_ERR_DELPRINTER");
    log.Error(u"UninstallProc:DeletePrinter Failed %s", m_messages.back().c_str());
    Sleep(100);
    ClosePrinter(printer);
    return false;
  }
  Sleep(100);
  AddLine(u"IDS_SUCCESS", name);
  log.Trace(u"UninstallProc: Successful %s", m_messages.back().c_str());
  log.Error(u"DeletePrinter===end");
  ResetSpool();
  Sleep(1000);
  return true;
}

// The failure line shows the code, "    Err=" then the number; ERROR_PRINTER_DRIVER_IN_USE picks
// IDS_ERR_DRVUSING.
void CUninstallService::RemovePrinterDriver(const std::u16string& printer, const std::u16string& server,
                                            const std::u16string& driver, const std::u16string& infPath) {
  CSetupLogger& log = GetSetupLogger();
  AddLine(u"IDS_DRVDELETING", printer);
  DWORD error = 0;
  if (!RemoveDriver(server, driver, infPath, &error)) {
    AddText(m_texts.Read(error == static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE) ? u"IDS_ERR_DRVUSING"
                                                                                  : u"IDS_ERR_DRVDEL") +
            u"    Err=" + Number(static_cast<int>(error)));
    log.Error(u"UninstallProc: DeletePrinterDriver Failed %s", m_messages.back().c_str());
  } else {
    AddLine(u"IDS_DRV_SUCCESS");
    log.Trace(u"UninstallProc: DeletePrinterDriver %s", m_messages.back().c_str());
  }
}

// The driver's language monitor, once nothing uses it: a monitor the
// spooler still holds goes after a restart of the spooler.
void CUninstallService::RemoveLanguageMonitor(std::u16string monitor) {
  // An empty name, or one still named by some installed driver, is left alone. The name is taken
  // by value for DeleteMonitorW's writable buffer.
  if (monitor.empty() || IsMonitorInUse(monitor)) return;
  if (DeleteMonitorW(nullptr, nullptr, monitor.data())) {
    ResetSpool();
    return;
  }
  // A failed deletion gets one spooler reset and one retry; a second failure is only logged.
  ResetSpool();
  if (!DeleteMonitorW(nullptr, nullptr, monitor.data()))
    GetSetupLogger().Error(u"UninstallProc: Failed:%s,err:%d", monitor.c_str(), static_cast<int>(GetLastError()));
}

// Prefers DeletePrinterDriverExW with DPD_DELETE_UNUSED_FILES, otherwise DeletePrinterDriverW.
// Package removal follows only a successful driver removal that has an INF path and the package
// function.
bool CUninstallService::RemoveDriver(std::u16string server, std::u16string driver, const std::u16string& infPath,
                                     DWORD* error) {
  CSetupLogger& log = GetSetupLogger();
  // An empty server becomes null, the local machine; the by-value parameters give writable
  // buffers.
  LPWSTR serverName = server.empty() ? nullptr : server.data();
  bool gone = false;
  if (m_pfnDeletePrinterDriverEx != nullptr) {
    log.Trace(u"f_DeletePrinterDriverEx DPD_DELETE_UNUSED_FILES");
    gone = m_pfnDeletePrinterDriverEx(serverName, nullptr, driver.data(), DPD_DELETE_UNUSED_FILES, 0) != FALSE;
    *error = gone ? 0 : GetLastError();
    log.Trace(u"f_DeletePrinterDriverEx GetLastError :%d", static_cast<int>(*error));
  } else {
    gone = DeletePrinterDriverW(serverName, nullptr, driver.data()) != FALSE;
    *error = gone ? 0 : GetLastError();
  }
  if (gone && !infPath.empty() && m_pfnDeletePrinterDriverPackage != nullptr) {
    log.Trace(u"f_DeletePrinterDriverPackage::wstrInfPath:%s", infPath.c_str());
    const HRESULT hr = m_pfnDeletePrinterDriverPackage(serverName, infPath.c_str(), nullptr);
    // Only the low 16 bits of the HRESULT are kept as the error. A failure built from a Win32 code
    // therefore reports that code, which RemovePrinterDriver compares with
    // ERROR_PRINTER_DRIVER_IN_USE.
    if (hr != S_OK) {
      log.Error(u"DeletePrinterDriverPackage failed;hRet:%d", static_cast<int>(hr & 0xFFFF));
      *error = static_cast<DWORD>(hr & 0xFFFF);
      return false;
    }
  }
  return gone;
}

// The port is left alone while any local printer uses it. TUIP_, DRAX_ and TUUSBC_ ports are
// deleted; USB_ ports also lose their registry values and make the USB driver removable; other
// ports stay.
void CUninstallService::DeleteUnusedPort(const std::u16string& port) {
  if (IsPortInUse(port)) return;
  CSetupLogger& log = GetSetupLogger();
  std::u16string p = port;
  if (Contains(port, u"TUIP_") || Contains(port, u"DRAX_") || Contains(port, u"TUUSBC_")) {
    DeletePortW(nullptr, nullptr, p.data());
    log.Trace(u"UninstallProc: DeletePort %s", port.c_str());
    ResetSpool();
  } else if (Contains(port, u"USB_")) {
    DeletePortW(nullptr, nullptr, p.data());
    log.Trace(u"UninstallProc: DeletePort USB regedit %s", port.c_str());
    // Keys that do not open are skipped; only the value named after the port is deleted.
    for (const char16_t* key : {kPrinterPortKey, kPortNameKey}) {
      HKEY h = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
        RegDeleteValueW(h, port.c_str());
        RegCloseKey(h);
      }
    }
    // Read by UsbDriverCheckEnabled to offer the USB driver removal.
    m_bUsbDriverRemovable = true;
    ResetSpool();
  }
}

bool CUninstallService::IsPortInUse(const std::u16string& port) {
  for (const auto& [name, used] : LocalPrinters())
    if (used == port) return true;
  return false;
}

// Failure to enumerate counts as not in use, so the monitor deletion is then attempted.
bool CUninstallService::IsMonitorInUse(const std::u16string& monitor) {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  const BOOL ok = needed && EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count);
  GetSetupLogger().Error(u"EnumPrinterDrivers =======bFlag:%d, err:%d", ok ? 1 : 0, ok ? 0 : static_cast<int>(GetLastError()));
  if (!ok) return false;
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (Text(d[i].pMonitorName) == monitor) return true;
  return false;
}

// True when any checked section has a key equal to the quoted printer name with a non-empty value.
// With MANUFACTURER set to X, sections X and X.NTamd64 are checked. When it is missing, the
// fallback "0" selects the built-in four.
bool CUninstallService::InfListsPrinter(const std::u16string& infPath, const std::u16string& quotedName) {
  const std::u16string maker = UninstallIni(u"TUPRINTER", u"MANUFACTURER", u"0", 30);
  std::vector<std::u16string> sections;
  if (maker != u"0") sections = {maker, maker + u".NTamd64"};
  else sections = {u"TULMERO", u"TAVR", u"TAVR.NTamd64", u"TULMERO.NTamd64"};
  for (const std::u16string& s : sections) {
    WCHAR value[512] = {};
    GetPrivateProfileStringW(s.c_str(), quotedName.c_str(), u"", value, 512, infPath.c_str());
    if (value[0] != 0) return true;
  }
  return false;
}

void CUninstallService::DeletePackageInfs(const std::u16string& printerName) {
  // Only the INF files the system made for installed packages ("oem*.inf"):
  // the system's own INF files are never candidates.
  const std::u16string folder = GetWindowsDir() + u"\\inf\\";
  WIN32_FIND_DATAW found{};
  // Each oem*.inf whose maker sections list this printer is deleted. When no file matches at all,
  // this is logged and printed but not shown to the user.
  HANDLE find = FindFirstFileW((folder + u"oem*.inf").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const int error = static_cast<int>(GetLastError());
    GetSetupLogger().Error(u"UninstallProc:Invalid File Handle. Get Last Error reports %d", error);
    std::printf("Invalid File Handle. Get Last Error reports %d\n", error);
    std::fflush(stdout);
    return;
  }
  const std::u16string quoted = u"\"" + printerName + u"\"";
  do {
    const std::u16string path = folder + Text(found.cFileName);
    if (!InfListsPrinter(path, quoted)) continue;
    // Read-only attributes are cleared first so the deletion can succeed.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    // The last three characters are replaced: "oem12.inf" gives "oem12.PNF", the compiled file
    // that goes with it.
    const std::u16string compiled = path.substr(0, path.size() - 3) + u"PNF";
    SetFileAttributesW(compiled.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(compiled.c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Starts the installer with argument "22" and does not wait for it. On Windows 10.0, the INF named
// by the lockdown key's Owners value is force-uninstalled; a missing value or a failed uninstall
// gives IDS_DRV_FAILED1 and false. Other versions go straight to success.
bool CUninstallService::RemoveUsbDriver() {
  AddLine(u"IDS_DELETING3");
  // The package's own class-driver installer, from the program's folder.
  const std::u16string installer = ExePath(IsWow64() ? u"W64\\Install.exe" : u"W32\\Install.exe");
  ShellExecuteW(nullptr, nullptr, installer.c_str(), u"22", nullptr, SW_SHOWNORMAL);
  DWORD major = 0, minor = 0;
  RtlGetNtVersionNumbers(&major, &minor, nullptr);
  if (major == 10 && minor == 0) {
    CSetupLogger& log = GetSetupLogger();
    std::u16string inf;
    HKEY h = nullptr;
    // Opened without write access; only the value is read.
    LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLockdownKey, 0, CSetupRegKey::AccessMask() & ~KEY_WRITE, &h);
    if (r != ERROR_SUCCESS) {
      log.Error(u"-----------------err = %d;", static_cast<int>(r));
    } else {
      WCHAR owners[512] = {};
      // Two characters are kept back so the buffer stays null-terminated even if the stored string
      // lacks a terminator.
      DWORD size = sizeof owners - 2 * sizeof(WCHAR), type = 0;
      r = RegQueryValueExW(h, u"Owners", nullptr, &type, reinterpret_cast<LPBYTE>(owners), &size);
      RegCloseKey(h);
      if (r != ERROR_SUCCESS) log.Error(u"++++++++++++++++++++err = %d;", static_cast<int>(r));
      else inf = Text(owners);
    }
    if (inf.empty() || !SetupUninstallOEMInfW(inf.c_str(), SUOI_FORCEDELETE, nullptr)) {
      log.Error(u"UninstallWin10DeviceDrv failed. SetupUninstallOEMInf err = %d;cInfName %s",
                static_cast<int>(GetLastError()), inf.c_str());
      AddLine(u"IDS_DRV_FAILED1");
      return false;
    }
  }
  Sleep(1000);
  // Cleared so UsbDriverCheckEnabled no longer offers the step.
  m_bUsbDriverRemovable = false;
  AddLine(u"IDS_DRV_SUCCESS1");
  AddLine(u"IDS_DRV_SUCCESS2");
  // The USB poller has nothing left to talk to.
  if (onUsbDriverRemoved) onUsbDriverRemoved();
  return true;
}

// Stops the status monitor first so its files can be deleted. A failed Program Files deletion
// stops before the registry is touched. The Start menu folder's deletion decides the result; an
// unknown programs path gives an empty base, which DeleteFolder refuses.
bool CUninstallService::UninstallTray() {
  StopStatusMonitor(kTrayExitWaitMs);
  if (!DeleteFolder(GetProgramFilesDir(), u"delete tray file failed! err:%d")) return false;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
    RegDeleteValueW(h, u"Status Monitor");
    RegCloseKey(h);
  }
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTrayKey, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
    std::vector<std::u16string> subkeys;
    // Subkey names are collected first and deleted afterwards. Deleting while enumerating by index
    // would shift later keys to lower indexes and skip them.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD length = 256;
      if (RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      subkeys.push_back(Text(name));
    }
    for (const std::u16string& s : subkeys) RegDeleteTreeW(h, s.c_str());
    RegCloseKey(h);
  }
  WCHAR programs[MAX_PATH] = {};
  const bool havePrograms = SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE) != FALSE;
  return DeleteFolder(havePrograms ? Text(programs) : std::u16string(), u"delete file failed! err:%d");
}

// The section is the monitor name without spaces, and the fallback "0" marks a missing name. Under
// WOW64, redirection is off during each deletion and restored after it; failing to turn it off
// stops with false before the remaining files.
bool CUninstallService::TuDelMonitorFile(const std::u16string& monitorName) {
  std::u16string section = monitorName;
  std::erase(section, u' ');
  const std::u16string dll = UninstallIni(section.c_str(), u"MonitorPDLLName", u"0", 64);
  const std::u16string ui = UninstallIni(section.c_str(), u"MONitorPUIDLLName", u"0", 64);
  const std::u16string usb =
      Contains(monitorName, u"USB") ? UninstallIni(section.c_str(), u"USBMONitorDLLName", u"0", 64) : u"0";
  const std::u16string system = GetWindowsDir();
  if (system.empty()) {
    AddText(CMyString(u"Message").Read(u"IDS_ERR_GETSYSDIR"));
    return false;
  }
  const struct {
    const std::u16string* file;
    const char16_t* failure;
  } files[] = {{&dll, u"CUninstall::TuDelMonitorFile:MonitorDll DelFile %s Failed"},
               {&ui, u"CUninstall::TuDelMonitorFile:MonitorUIDll DelFile %s Failed"},
               {&usb, u"CUninstall::TuDelMonitorFile:LangMonitorDll DelFile %s Failed"}};
  for (const auto& f : files) {
    // Names with a slash or backslash, and "..", are refused.
    if (f.file->empty() || *f.file == u"0" || f.file->find_first_of(u"\\/") != std::u16string::npos ||
        *f.file == u"..")
      continue;  // a plain file name of the system folder only
    PVOID old = nullptr;
    if (IsWow64() && !Wow64DisableWow64FsRedirection(&old)) {
      GetSetupLogger().Error(f.failure, f.file->c_str());
      return false;
    }
    // The path is the Windows folder, then "\system32\", then the listed name.
    DeleteFileW((system + u"\\system32\\" + *f.file).c_str());
    if (IsWow64()) Wow64RevertWow64FsRedirection(old);
  }
  return true;
}

// The offer is recorded even when no prompt is set or the user says no. The restart's result is
// not used.
void CUninstallService::OfferReboot() {
  m_rebootOffered = true;
  if (rebootPrompt && rebootPrompt()) RestartWindows();
}

}  // namespace setup
