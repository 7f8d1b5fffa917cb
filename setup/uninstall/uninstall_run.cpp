// The uninstaller's run: the check before it, then each checked item removed
// with what goes with it (a printer's driver, driver package, language
// monitor and unused port; a monitor's files), every step a line.
#include "setup/uninstall/uninstall_service.h"

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"

namespace setup {

// Resolves the spooler's removal functions once. The handle is kept in m_spoolerLibrary so the
// pointers stay callable until the destructor frees the library. The package function is looked up
// only when the Ex function was found, so RemoveDriver reaches the package step only on a system
// that also has the Ex step. When neither is found, RemoveDriver falls back to
// DeletePrinterDriverW.
CUninstallService::CUninstallService() : m_texts(u"UninstallMessage") {
  // The spooler library's removal functions, where the system has them.
  m_spoolerLibrary = LoadLibraryW(u"Winspool.drv");
  if (m_spoolerLibrary != nullptr) {
    m_pfnDeletePrinterDriverEx =
        reinterpret_cast<DeletePrinterDriverExFn>(GetProcAddress(m_spoolerLibrary, "DeletePrinterDriverExW"));
    if (m_pfnDeletePrinterDriverEx != nullptr)
      m_pfnDeletePrinterDriverPackage = reinterpret_cast<DeletePrinterDriverPackageFn>(
          GetProcAddress(m_spoolerLibrary, "DeletePrinterDriverPackageW"));
  }
  // rebootPrompt is what OfferReboot asks before restarting; here it is the AskToRestart function.
  rebootPrompt = AskToRestart;
}

// The library is freed only when it was loaded; the function pointers taken from it must not be
// called after this.
CUninstallService::~CUninstallService() {
  if (m_spoolerLibrary != nullptr) FreeLibrary(m_spoolerLibrary);
}

// Every user-visible line goes into m_messages before onLine sees it, so callers that log
// m_messages.back() straight after get this very line.
void CUninstallService::AddText(const std::u16string& line) {
  m_messages.push_back(line);
  if (onLine) onLine(line);
}

// The name is copied before erase destroys the element; onItemRemoved is told after the list has
// already shrunk.
void CUninstallService::RemoveItem(std::size_t index) {
  const std::u16string name = m_items[index].name;
  m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
  if (onItemRemoved) onItemRemoved(name);
}

// Only the first "%s" is replaced: "Deleting %s" with "P1" gives "Deleting P1". A text without
// "%s" is shown as read, and the argument is dropped.
void CUninstallService::AddLine(const char16_t* key, const std::u16string& argument) {
  std::u16string text = m_texts.Read(key);
  // The name goes into the text's place holder; the text itself (package
  // data) is never used as a format.
  const std::size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, argument);
  AddText(text);
}

// Only the first unusable store is named in the message, and then the job check runs; either one
// failing stops the run before anything is deleted.
bool CUninstallService::ReadyToRun() {
  // Everything the run reads is read before its first change: a store that
  // cannot be used stops it, and is never written over.
  if (const std::vector<std::u16string> unusable = UnusableStores(); !unusable.empty()) {
    AddLine(u"IDS_ERR_UNREADABLE", unusable.front());
    GetSetupLogger().Error(u"CUninstall::Uninstall Failed:%s", m_messages.back().c_str());
    return false;
  }
  return CheckBeforeRun();
}

// False only when the run is refused up front. Once UninstallProc starts, the result is true even
// if every item failed; failures show only as message lines and as items left in the list.
bool CUninstallService::Uninstall(bool removeUsbDriver) {
  if (!ReadyToRun()) return false;
  UninstallProc(removeUsbDriver);
  return true;
}

// Each local printer, listed or not, is opened with full access and its level-2 record read.
// Failing to open or read any one printer, or finding any job on it, stops the check at that
// printer.
bool CUninstallService::CheckBeforeRun() {
  CSetupLogger& log = GetSetupLogger();
  // Any local printer with jobs, of this package or not, stops the run.
  for (const auto& [name, port] : LocalPrinters()) {
    HANDLE h = OpenPrinterAllAccess(name);
    if (h == nullptr) {
      AddLine(u"IDS_ERR_OPENPRN", name);
      log.Error(u"CUninstall::Uninstall Failed:%s,err:%d", m_messages.back().c_str(), static_cast<int>(GetLastError()));
      return false;
    }
    const std::vector<BYTE> buf = PrinterLevel(h, 2);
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

// Walks m_items with an index that moves only past items that stay: when item 0 is removed, the
// next one slides into index 0 and is handled next. removed tracks whether a printer or monitor
// went, which is what leads to a reboot offer; endNow is set only by RemovePrinter and leaves the
// rest of the list untouched.
void CUninstallService::UninstallProc(bool removeUsbDriver) {
  CSetupLogger& log = GetSetupLogger();
  bool removed = false;
  bool endNow = false;
  for (std::size_t i = 0; i < m_items.size() && !endNow;) {
    if (!m_items[i].checked) {
      ++i;
      continue;
    }
    // A copy, since RemoveItem erases the element the loop is looking at.
    const UninstallItem item = m_items[i];
    bool gone = false;
    // Both kind and name must match; a status-monitor item with another name falls through to the
    // later tests.
    if (item.kind == UninstallItemKind::StatusMonitor && item.name == kStatusMonitorItem) {
      AddLine(u"IDS_DELETING1", item.name);
      if (UninstallTray()) {
        AddLine(u"IDS_SUCCESS", item.name);
        gone = true;
      } else {
        AddLine(u"IDS_ERR_UNINSTALL", item.name);
        log.Error(u"UninstallProc: UninstallTray Failed:%s", m_messages.back().c_str());
      }
    } else if (item.kind == UninstallItemKind::Driver || item.kind == UninstallItemKind::Port ||
               item.kind == UninstallItemKind::MonitorFiles) {
      // Leftover kinds never set removed, so on their own they bring no reboot offer.
      gone = RemoveLeftover(item);
    } else if (IsUninstallMonitor(item.name)) {
      if (RemoveMonitor(item.name)) {
        gone = true;
        removed = true;
      }
    } else {
      // Everything else is taken as a printer; only this branch can end the run early.
      endNow = RemovePrinter(item.name, &gone) == Step::EndRun;
      removed = removed || gone;
    }
    if (gone) RemoveItem(i);
    else ++i;
  }
  // After an early end, neither the USB driver nor the reboot is handled. A failed USB driver
  // removal withdraws the offer even when items were removed, and a run that removed only the
  // status monitor offers nothing.
  if (!endNow) {
    bool offer = removed;
    if (removeUsbDriver && !RemoveUsbDriver()) offer = false;
    if (offer) OfferReboot();
  }
  // Unchecked or failed items remain, so the selection prompt is shown again.
  if (!m_items.empty()) AddLine(u"IDS_SELECTPRN1");
}

bool CUninstallService::RemoveMonitor(const std::u16string& name) {
  AddLine(u"IDS_DELETING1", name);
  // A copy, since DeleteMonitorW takes a writable string.
  std::u16string n = name;
  // A language monitor listed here may already have gone with the last
  // driver that named it: then only its files are left to remove.
  if (!DeleteMonitorW(nullptr, nullptr, n.data()) &&
      GetLastError() != static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR)) {
    // The spooler is reset before the one retry. A monitor still failing with
    // ERROR_PRINT_MONITOR_IN_USE gets IDS_USING; any other error gets IDS_ERR_UNINSTALL.
    ResetSpool();
    if (!DeleteMonitorW(nullptr, nullptr, n.data())) {
      AddLine(GetLastError() == static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE) ? u"IDS_USING" : u"IDS_ERR_UNINSTALL",
              name);
      GetSetupLogger().Error(u"UninstallProc: Failed:%s", m_messages.back().c_str());
      return false;
    }
  }
  // Reached when the monitor was deleted or was already unknown; the result of the file deletion
  // does not change the success line.
  ResetSpool();
  TuDelMonitorFile(name);
  AddLine(u"IDS_SUCCESS", name);
  return true;
}

// Steps run in a fixed order: open, read the record, refuse on jobs, clear USB package INFs, read
// driver facts, delete the printer, then its driver, language monitor and port. Facts are read
// before the deletion because they come through this printer's handle. EndRun stops the whole run;
// Next lets it go on, also when the printer itself could not be deleted.
CUninstallService::Step CUninstallService::RemovePrinter(const std::u16string& name, bool* removed) {
  *removed = false;
  HANDLE h = OpenPrinterAllAccess(name);
  if (h == nullptr) return Refuse(u"IDS_ERR_OPENPRN", name, nullptr);
  AddLine(u"IDS_DELETING2", name);
  const std::vector<BYTE> buf = PrinterLevel(h, 2);
  if (buf.empty()) return Refuse(u"IDS_ERR_GETPRNINFO", u"", h);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  const std::u16string port = Text(info->pPortName), driver = Text(info->pDriverName), server = Text(info->pServerName);
  // Jobs first: nothing of the printer is touched while it has any.
  if (info->cJobs != 0) return Refuse(u"IDS_ERR_HAVEJOB1", name, h);
  // Only for USB ports. Without a Windows folder the run ends with no message, since the INF
  // folder cannot be found.
  if (Contains(port, u"USB00") || Contains(port, u"TUUSBC_")) {
    if (GetWindowsDir().empty()) {
      ClosePrinter(h);
      return Step::EndRun;
    }
    DeletePackageInfs(name);
  }
  const DriverFacts facts = ReadDriverFacts(h);
  // On failure, DeletePrinterItself has already closed the handle, so only the step is returned.
  if (!DeletePrinterItself(h, name)) return Step::Next;
  *removed = true;
  // The driver goes before its language monitor because IsMonitorInUse counts installed drivers
  // naming the monitor. The driver's result does not change the step.
  RemovePrinterDriver(name, server, driver, facts.infPath);
  RemoveLanguageMonitor(facts.languageMonitor);
  Sleep(1000);
  ClosePrinter(h);
  // With the printer gone, IsPortInUse no longer finds it on this port, so a port only it used can
  // be removed.
  DeleteUnusedPort(port);
  return Step::Next;
}

// Every refusal closes the open printer if there is one, reports the key and ends the whole run.
CUninstallService::Step CUninstallService::Refuse(const char16_t* key, const std::u16string& argument, HANDLE printer) {
  if (printer != nullptr) ClosePrinter(printer);
  AddLine(key, argument);
  GetSetupLogger().Error(u"UninstallProc: Failed %s", m_messages.back().c_str());
  return Step::EndRun;
}

// The language monitor comes from driver level 3, and the INF path from level 8 only when
// GetOsClass returns 2. Otherwise the path stays empty and RemoveDriver skips the package step;
// read failures are only logged.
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

// On failure the handle is closed here; on success it stays open and the caller closes it after
// the driver and monitor steps.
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

// The failure line carries the error number: a driver still in use gives the IDS_ERR_DRVUSING text
// followed by "    Err=" and the code.
bool CUninstallService::RemovePrinterDriver(const std::u16string& printer, const std::u16string& server,
                                            const std::u16string& driver, const std::u16string& infPath) {
  CSetupLogger& log = GetSetupLogger();
  AddLine(u"IDS_DRVDELETING", printer);
  DWORD error = 0;
  if (!RemoveDriver(server, driver, infPath, &error)) {
    AddText(m_texts.Read(error == static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE) ? u"IDS_ERR_DRVUSING"
                                                                                  : u"IDS_ERR_DRVDEL") +
            u"    Err=" + Number(static_cast<int>(error)));
    log.Error(u"UninstallProc: DeletePrinterDriver Failed %s", m_messages.back().c_str());
    return false;
  }
  AddLine(u"IDS_DRV_SUCCESS");
  log.Trace(u"UninstallProc: DeletePrinterDriver %s", m_messages.back().c_str());
  return true;
}

// The driver's language monitor, once nothing uses it: a monitor the
// spooler still holds goes after a restart of the spooler.
void CUninstallService::RemoveLanguageMonitor(std::u16string monitor) {
  // Nothing happens for an empty name or for a monitor that any installed driver still names. The
  // name is taken by value so DeleteMonitorW gets a writable buffer.
  if (monitor.empty() || IsMonitorInUse(monitor)) return;
  if (DeleteMonitorW(nullptr, nullptr, monitor.data())) {
    ResetSpool();
    return;
  }
  // One spooler reset, then one retry; a second failure is only logged, with no message line.
  ResetSpool();
  if (!DeleteMonitorW(nullptr, nullptr, monitor.data()))
    GetSetupLogger().Error(u"UninstallProc: Failed:%s,err:%d", monitor.c_str(), static_cast<int>(GetLastError()));
}

// Uses DeletePrinterDriverExW with DPD_DELETE_UNUSED_FILES when it was found, otherwise
// DeletePrinterDriverW. The package is removed only after the driver went, and only with an INF
// path. An empty server becomes null, meaning the local machine.
bool CUninstallService::RemoveDriver(std::u16string server, std::u16string driver, const std::u16string& infPath,
                                     DWORD* error) {
  CSetupLogger& log = GetSetupLogger();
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
    // Only the low 16 bits of the HRESULT are kept, so a failure built from a Win32 code reports
    // that code.
    if (hr != S_OK) {
      log.Error(u"DeletePrinterDriverPackage failed;hRet:%d", static_cast<int>(hr & 0xFFFF));
      *error = static_cast<DWORD>(hr & 0xFFFF);
      return false;
    }
  }
  return gone;
}

// Returns true at once for a port still used by a local printer. TUIP_, DRAX_ and TUUSBC_ ports
// are deleted; USB_ ports are deleted, lose their registry values and mark the USB driver
// removable; any other port is kept. The result is whether the port is no longer found locally.
bool CUninstallService::DeleteUnusedPort(const std::u16string& port) {
  if (IsPortInUse(port)) return true;
  CSetupLogger& log = GetSetupLogger();
  std::u16string p = port;
  if (Contains(port, u"TUIP_") || Contains(port, u"DRAX_") || Contains(port, u"TUUSBC_")) {
    DeletePortW(nullptr, nullptr, p.data());
    log.Trace(u"UninstallProc: DeletePort %s", port.c_str());
    ResetSpool();
  } else if (Contains(port, u"USB_")) {
    DeletePortW(nullptr, nullptr, p.data());
    log.Trace(u"UninstallProc: DeletePort USB regedit %s", port.c_str());
    // The value named after the port is removed under both keys; a key that does not open is
    // skipped.
    for (const char16_t* key : {kPrinterPortKey, kPortNameKey}) {
      HKEY h = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
        RegDeleteValueW(h, port.c_str());
        RegCloseKey(h);
      }
    }
    m_bUsbDriverRemovable = true;
    ResetSpool();
  }
  return !FindLocalPort(port);
}

bool CUninstallService::IsPortInUse(const std::u16string& port) {
  for (const auto& [name, used] : LocalPrinters())
    if (used == port) return true;
  return false;
}

// An enumeration failure counts as not in use, so RemoveLanguageMonitor then tries the deletion.
// The first call only sizes the buffer, which is at least one byte.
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

// The section is the monitor name without spaces: "Tu Monitor" reads section "TuMonitor". The USB
// file is looked up only when the name contains "USB", and empty names are skipped. Redirection is
// turned off per file; a failure to turn it off stops before the remaining files.
bool CUninstallService::TuDelMonitorFile(const std::u16string& monitorName) {
  std::u16string section = monitorName;
  std::erase(section, u' ');
  const std::u16string dll = MonitorFileOf(section, u"MonitorPDLLName");
  const std::u16string ui = MonitorFileOf(section, u"MONitorPUIDLLName");
  const std::u16string usb = Contains(monitorName, u"USB") ? MonitorFileOf(section, u"USBMONitorDLLName") : u"";
  const std::u16string system = GetSystemDir();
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
    if (f.file->empty()) continue;
    CRedirectionOff off;
    if (!off.Ready()) {
      GetSetupLogger().Error(f.failure, f.file->c_str());
      return false;
    }
    DeleteFileW((system + u"\\" + *f.file).c_str());
  }
  return true;
}

}  // namespace setup
