// CInstallService's monitors and ports: installing and updating the port
// and language monitors, the USB class port, and the port check.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/ports.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/install_service.h"

namespace setup {

namespace {

// The spooler's stop and start waits: up to 90 s, tested every 500 ms.
constexpr DWORD kWaitMs = 90000;
constexpr DWORD kPollMs = 500;

// Either in-use result means a running process holds the file; CopyMonitorDll answers it with a
// second copy under another name.
bool InUse(int copyResult) { return copyResult == kCopyInUseSharing || copyResult == kCopyInUseAccess; }

// The monitor's key: opened, never created here (the spooler makes it).
bool ReadDriverVersion(const std::u16string& monitor, bool* keyExists, DWORD* version) {
  HKEY h = nullptr;
  *keyExists = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kMonitorsKey + monitor).c_str(), 0,
                             CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS;
  // A missing key answers false with *keyExists false; an existing key without a REG_DWORD
  // DriverVersion answers false with *keyExists true.
  if (!*keyExists) return false;
  DWORD type = 0, size = sizeof *version;
  const bool has = RegQueryValueExW(h, u"DriverVersion", nullptr, &type, reinterpret_cast<LPBYTE>(version), &size) ==
                       ERROR_SUCCESS && type == REG_DWORD;
  RegCloseKey(h);
  return has;
}

void WriteMonitorValues(const std::u16string& monitor, const std::u16string* driver, DWORD version) {
  CSetupRegKey key;
  // The key is only opened, never created, so nothing is written unless the monitor's key exists.
  // A null driver leaves the Driver value as it is.
  if (!key.Open(HKEY_LOCAL_MACHINE, (kMonitorsKey + monitor).c_str())) return;
  if (driver) key.SetString(u"Driver", driver->c_str());
  key.SetDword(u"DriverVersion", version);
}

}  // namespace

std::u16string CInstallService::CopyMonitorDll(const std::u16string& dll, std::u16string* text, int* result) {
  *result = m_fileManager.CopyDriverFile(dll, kDestSystemNative, 0, text);
  // Any result other than in-use is final: 1 gives the name as written, anything else gives an
  // empty name.
  if (!InUse(*result)) return *result == 1 ? dll : std::u16string();
  // The loaded DLL stays; the new one goes beside it under "n" + its name and
  // the spooler loads that one when it starts again.
  *result = m_fileManager.CopyDriverFile(dll, kDestSystemNative, 1, text);
  return *result == 1 ? u"n" + dll : std::u16string();
}

int CInstallService::InstallPortMonitor(std::u16string* text, int portType) {
  MonitorRecord monitor;
  m_modelSetup.GetPortMonitorInfo(&monitor, portType);
  CSetupLogger& log = GetSetupLogger();
  if (!IsSet(monitor.dllName)) {
    log.Error(u"CInstallService::InstallPortMonitor---pPortMon.PortMonInfo.pDLLName NULL");
    return kMonitorCurrent;
  }
  bool keyExists = false;
  DWORD stored = 0;
  const bool hasVersion = ReadDriverVersion(monitor.name, &keyExists, &stored);
  // An existing key is never added again here. With no stored version, or a package version above
  // it (package 3, stored 2), it answers kPortMonitorOlder for the caller to update; an equal or
  // lower version counts as current.
  if (keyExists) return !hasVersion || monitor.version > stored ? kPortMonitorOlder : kMonitorCurrent;
  // A DLL in use is written beside it as "n" + its name; other copy results
  // are left to the spooler, which refuses a monitor whose DLL is missing.
  int result = 0;
  const std::u16string written = CopyMonitorDll(monitor.dllName, text, &result);
  // The "n" name appears only when the first copy found the DLL in use. An empty name keeps the
  // package's name for AddMonitor.
  if (written == u"n" + monitor.dllName) log.Error(u"CInstallService::InstallPortMonitor---copy file failed");
  if (!written.empty()) monitor.dllName = written;
  // The UI DLL is copied once, without the in-use fallback, and its result is not checked.
  if (IsSet(monitor.uiDllName)) m_fileManager.CopyDriverFile(monitor.uiDllName, kDestSystemNative, 0, text);
  if (QtuAddmonitor(monitor, text) == 0) {
    log.Error(u"CInstallService::InstallPortMonitor---add port monitor failed");
    return kMonitorAddFailed;
  }
  // Only DriverVersion is written; Driver stays as AddMonitor left it.
  WriteMonitorValues(monitor.name, nullptr, monitor.version);
  return kMonitorCurrent;
}

int CInstallService::InstallLangMonitor(std::u16string* text) {
  MonitorRecord monitor;
  m_modelSetup.GetLangMonitorInfo(m_printerName, &monitor, m_portType);
  CSetupLogger& log = GetSetupLogger();
  // A language monitor also needs a name, since its registry key is read and written under that
  // name.
  if (!IsSet(monitor.dllName) || monitor.name.empty()) {
    log.Error(u"CInstallService::InstallLangMonitor---pLMon.LangMonInfo.pDLLName NULL");
    return kMonitorCurrent;
  }
  bool keyExists = false;
  DWORD stored = 0;
  const bool hasVersion = ReadDriverVersion(monitor.name, &keyExists, &stored);
  if (keyExists) return !hasVersion || monitor.version > stored ? kLangMonitorOlder : kMonitorCurrent;
  int result = 0;
  const std::u16string written = CopyMonitorDll(monitor.dllName, text, &result);
  if (written == u"n" + monitor.dllName) log.Error(u"CInstallService::InstallLangMonitor---copy file failed");
  if (!written.empty()) monitor.dllName = written;
  if (QtuAddmonitor(monitor, text) == 0) {
    log.Error(u"CInstallService::InstallLangMonitor---add language monitor failed");
    return kMonitorAddFailed;
  }
  WriteMonitorValues(monitor.name, nullptr, monitor.version);
  return kMonitorCurrent;
}

bool CInstallService::SpoolerReachesState(DWORD wanted) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Stopped is judged by spoolsv.exe leaving the process list rather than by the service state,
    // so the process holding the monitor DLLs is gone before the copy.
    const bool reached = wanted == SERVICE_STOPPED ? IsProcessRunning(u"spoolsv.exe") == 0
                                                   : GetSpoolerState() == SERVICE_RUNNING;
    if (reached) return true;
    // The time limit is checked only after a failed test, so a state reached on the last poll
    // still counts.
    if (GetTickCount() - start > kWaitMs) return false;
    Sleep(kPollMs);
  }
}

int CInstallService::RestartSpoolerAndUpdateMonitor(std::u16string* text, bool languageMonitor, int portType) {
  CSetupLogger& log = GetSetupLogger();
  kov::SpoolerRestart restart;  // other programs' calls wait for the spooler meanwhile
  ControlSpooler(SERVICE_STOP);
  if (!SpoolerReachesState(SERVICE_STOPPED)) log.Error(u"RestartSpoolerAndUpdateMonitor---spooler did not stop");
  // The copy runs between stop and start so the monitor DLL is not loaded. If the stop failed, the
  // DLL may still be in use and be written under the "n" name.
  const int result = CopyMonitorFiles(text, languageMonitor, portType);
  ControlSpooler(SERVICE_START);
  if (!SpoolerReachesState(SERVICE_RUNNING)) {
    // A spooler that does not come back leaves every later step failing:
    // say so instead of going on.
    log.Error(u"RestartSpoolerAndUpdateMonitor---spooler did not start");
    *text = m_texts.Read(u"IDS_ERR_SPOOLERFAILED");
    // A spooler that does not come back replaces the copy's result with 0 and the spooler error
    // text.
    return 0;
  }
  return result;
}

int CInstallService::CopyMonitorFiles(std::u16string* text, bool languageMonitor, int portType) {
  MonitorRecord monitor;
  // The language monitor follows the object's own port type; the port monitor uses the one passed
  // in.
  if (languageMonitor) m_modelSetup.GetLangMonitorInfo(m_printerName, &monitor, m_portType);
  else m_modelSetup.GetPortMonitorInfo(&monitor, portType);
  if (!languageMonitor && IsSet(monitor.uiDllName))
    m_fileManager.CopyDriverFile(monitor.uiDllName, kDestSystemNative, 0, text);
  int result = 0;
  const std::u16string written = CopyMonitorDll(monitor.dllName, text, &result);
  // Judged by the copy's own result, not by whether a text was left.
  if (written.empty()) return 0;
  // Driver names the file actually written, so an "n" copy is the one the spooler loads when it
  // next starts.
  WriteMonitorValues(monitor.name, &written, monitor.version);
  return 1;
}

int CInstallService::QtuAddmonitor(const MonitorRecord& monitor, std::u16string* text) {
  std::u16string name = monitor.name, dll = monitor.dllName;
  // MONITOR_INFO_2W takes non-const pointers, so the names are copied into local strings first; a
  // null environment means the current one.
  MONITOR_INFO_2W info{name.data(), nullptr, dll.data()};
  if (AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 1;
  const DWORD error = GetLastError();
  GetSetupLogger().Error(u"QtuAddmonitor--name:%s-dwErr:%d", name.c_str(), static_cast<int>(error));
  // A monitor that is already present counts as added.
  if (error == static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED) || error == static_cast<DWORD>(ERROR_ALREADY_EXISTS))
    return 1;
  // The text is set only when the system has a message for the error; otherwise the caller's text
  // is left as it was.
  if (!SystemMessage(error).empty()) *text = m_texts.Read(u"IDS_ERR_ADDMONITOR") + u"\n" + SystemMessage(error);
  return 0;
}

int CInstallService::QtuAddUSBClassPort(const std::u16string& portName, std::u16string* text) {
  // Answers 3 when the port already exists, 1 when it was added, and 2 on failure, with the system
  // message appended to *text.
  if (FindLocalPort(portName)) return 3;
  HANDLE x = nullptr;
  CSetupLogger& log = GetSetupLogger();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor USB Class Printer Port"), &x, &defaults)) {
    *text += SystemMessage(GetLastError());
    log.Error(u"CInstallService::QtuAddUSBClassPort---OpenPrinter failed:%s", text->c_str());
    return 2;
  }
  log.Trace(u"QtuAddUSBClassPort---m_CommPrnName:%s, wstrPortName:%s", m_classPrinterIdentity.c_str(), portName.c_str());
  log.Trace(u"wstrPortName:%s", portName.c_str());
  std::vector<BYTE> input(2048, 0);
  // At most 2046 bytes are copied into the zeroed 2048-byte buffer, so the last two bytes always
  // stay a null terminator; a name longer than 1023 units is cut.
  std::memcpy(input.data(), portName.c_str(), std::min<std::size_t>(portName.size() * 2, 2046));
  BYTE output[260];
  DWORD needed = 0, status = 0;
  const BOOL ok = XcvDataW(x, u"AddPort", input.data(), 2048, output, sizeof output, &needed, &status);
  if (ok && status == ERROR_SUCCESS) {
    ClosePrinter(x);
    return 1;
  }
  // When XcvData ran but the monitor refused, the monitor's status becomes the last error, so the
  // message describes the monitor's answer.
  SetLastError(ok ? status : GetLastError());
  *text += SystemMessage(GetLastError());
  log.Error(u"CInstallService::QtuAddUSBClassPort---XcvData AddPort failed:%s", text->c_str());
  ClosePrinter(x);
  return 2;
}

int CInstallService::CheckPorts(std::u16string* text) {
  DWORD needed = 0, count = 0;
  std::vector<BYTE> probe(100);
  // A call with a zero size only reports the bytes needed.
  EnumPortsW(nullptr, 1, probe.data(), 0, &needed, &count);
  // A reported need under 300 bytes is raised to 1000.
  if (needed < 300) needed = 1000;
  std::vector<BYTE> buf(needed);
  // The port list itself is not used; success only shows that the spooler can enumerate ports.
  if (EnumPortsW(nullptr, 1, buf.data(), needed, &needed, &count)) return 1;
  // If the list grew between calls, the newly reported size gets one more try, and the buffer is
  // never left empty.
  buf.assign(needed ? needed : 1, 0);
  if (EnumPortsW(nullptr, 1, buf.data(), needed, &needed, &count)) return 1;
  const std::u16string message = SystemMessage(GetLastError());
  *text = m_texts.Read(u"IDS_ERR_ALLOCMEMORY") + (message.empty() ? u"" : u"\n" + message);
  return 0;
}

}  // namespace setup
