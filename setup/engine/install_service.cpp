// CInstallService: Install on the caller's thread, the worker's steps, the
// driver and printer registration and the registry values.
#include "setup/engine/install_service.h"
#include "setup/app/setup_shared.h"

#include <cstring>
#include <functional>

#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"
#include "platform/registry/registry.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/user/user.h"
#include "setup/app/machine_check.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_ui.h"
#include "setup/usb/usb_libraries.h"

namespace setup {

namespace {

constexpr char16_t kPrintersKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\";
constexpr char16_t kPortsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
// The printer-name buffer the renumbering writes into holds 130 units; the
// base is cut so that the longest "(98)" still fits with its terminator.
constexpr std::size_t kNameUnits = 130;
constexpr std::size_t kLongestNumberSuffix = 4;  // "(98)"
constexpr int kLastRenumber = 98;


// "text" + "\n" + the system's message for the error, when it has one.
std::u16string WithSystemMessage(std::u16string text, DWORD error) {
  const std::u16string message = SystemMessage(error);
  if (!message.empty()) text += u"\n" + message;
  return text;
}

// Port types: suffix of the printer name and the success text.
struct PortTypeRow {
  int portType;
  const char16_t* suffix;
  const char16_t* successKey;
};
constexpr PortTypeRow kPortTypes[] = {
    {kPortSerial, u"(S)", u"IDS_INF_NTRESTART"},
    {kPortParallel, u"(P)", u"IDS_INF_NTRESTART"},
    {kPortTcp, u"(E)", u"IDS_INF_NTRESTART"},
    {kPortUsbApi, u"(U) ", u"IDS_INF_USBRESTART"},  // followed by the port's number
};

constexpr const char16_t* kPortNumberMarks[] = {u"_1", u"_2", u"_3", u"_4"};
// The largest number a USB API port's name may end in (its printer's id
// counted from the model's first id, plus one).
constexpr int kLastUsbApiPortNumber = 999;

}  // namespace

// The port number a USB API port's name carries: the number its name ends
// in after the last "_" ("USB_<model>_6" is 6). Names that do not end so
// are read as before: 1, 2 or 3 for "_1", "_2" or "_3" (in that order),
// else 4. The printer name's number, the printer id the port wants and the
// port's PORTNAME value all come from this one number, so that the three
// agree for every port the port page and the search make.
int UsbApiPortNumber(const std::u16string& port) {
  const std::size_t sep = port.rfind(u'_');
  if (sep != std::u16string::npos && sep + 1 < port.size() && port.size() - sep - 1 <= 3) {
    int n = 0;
    for (std::size_t i = sep + 1; i < port.size() && n >= 0; ++i)
      n = port[i] >= u'0' && port[i] <= u'9' ? n * 10 + (port[i] - u'0') : -1;
    if (n >= 1 && n <= kLastUsbApiPortNumber) return n;
  }
  for (int n = 1; n <= 3; ++n)
    if (Contains(port, kPortNumberMarks[n - 1])) return n;
  return 4;
}

// The printer id (0 to 7, as the printers number themselves) that a USB API
// port reaches: its PORTNAME value, the model's first id plus the port's
// number less one, taken modulo 8.
int UsbApiPortPrinterId(DWORD firstId, int portNumber) {
  return static_cast<int>((firstId + static_cast<DWORD>(portNumber) - 1) % 8);
}

namespace {

// The number a USB class port's name carries, 1 to 4, or 0 without one. A
// mirrored port is read from its last "_".
int UsbClassPortNumber(const std::u16string& port) {
  std::u16string search = port;
  if (Contains(port, u"U_E_Mirsk_300")) search = port.substr(port.rfind(u'_'));
  for (int n = 1; n <= 4; ++n)
    if (Contains(search, kPortNumberMarks[n - 1])) return n;
  return 0;
}

const PortTypeRow* RowOf(int portType) {
  for (const PortTypeRow& r : kPortTypes)
    if (r.portType == portType) return &r;
  return nullptr;
}

}  // namespace

// The last digit of the number is not used.
ULONGLONG DriverVersionOf(const std::u16string& dllName) {
  const std::size_t uni = dllName.find(u"UNI");
  const std::size_t dot = dllName.find(u'.');
  if (uni == std::u16string::npos || dot == std::u16string::npos) return 0;
  unsigned long long v = 0;
  for (std::size_t i = uni + 3; i < dot && i < dllName.size(); ++i) {
    if (dllName[i] < u'0' || dllName[i] > u'9') break;
    v = v * 10 + (dllName[i] - u'0');
    if (v > 0xFFFFFFFFull) break;
  }
  unsigned long long major, minor, build;
  if (v >= 20001 && v <= 199999) {
    major = v / 10000, minor = (v % 10000) / 1000, build = (v % 1000) / 10;
  } else if (v > 200000) {
    major = v / 100000, minor = (v % 100000) / 10000, build = (v % 10000) / 10;
  } else {
    major = v / 1000, minor = (v % 1000) / 100, build = (v % 100) / 10;
  }
  return ((major & 0xFFFF) << 48) | ((minor & 0xFFFF) << 32) | ((build & 0xFFFF) << 16);
}

int PortTypeOfName(const std::u16string& port) {
  if (Contains(port, u"USB_")) return kPortUsbApi;
  if (Contains(port, u"USB0") || Contains(port, u"TUUSBC_")) return kPortUsbClass;
  if (Contains(port, u"COM")) return kPortSerial;
  if (Contains(port, u"LPT")) return kPortParallel;
  if (Contains(port, u"TUIP") || Contains(port, u"DRAX")) return kPortTcp;
  return 5;
}

CInstallService::CInstallService() : m_texts(u"Message") {}

void CInstallService::ChooseLanguageMonitor() {
  const UINT mask = ReadSetupInt(m_printerName.c_str(), u"SupportLMonitorPort", 0);
  const bool wanted = m_portType >= 0 && m_portType < 32 && (mask & (1u << m_portType)) != 0 &&
                      (m_portType != kPortUsbClass || Contains(m_portName, u"TUUSBC_"));
  m_monitorName = wanted ? m_langMonitor.name : std::u16string();
  m_driverInfo.pMonitorName = m_monitorName.data();
}

void CInstallService::Prepare(const std::u16string& printerName, const std::u16string& portName, int portType,
                              BYTE setDefault) {
  m_printerInfo = PRINTER_INFO_2W{};
  m_driverInfo = DRIVER_INFO_3W{};
  m_langMonitor = MonitorRecord{};
  m_resultText.clear();
  m_setDefault = setDefault;
  m_portType = portType;
  m_printerName = printerName;
  m_portName = portName;
  m_modelSetup.BuildPrinterInfo(m_printerName, &m_printerInfo, m_portType);
  m_printerInfo.pPortName = m_portName.data();
  m_modelSetup.GetLangMonitorInfo(m_printerName, &m_langMonitor, m_portType);
  m_dependentListFits = m_modelSetup.DriverFileSet(m_printerName, &m_driverInfo, m_portType);
  ChooseLanguageMonitor();
  const PortTypeRow* row = RowOf(m_portType);
  m_suffixedName = m_printerName + (row ? row->suffix : u"");
  if (m_portType == kPortUsbApi) {
    m_suffixedName += kov::Utf8ToUtf16(std::to_string(UsbApiPortNumber(m_portName)));
  } else if (m_portType == kPortUsbClass) {
    const int n = UsbClassPortNumber(m_portName);
    m_suffixedName += n ? u"(U)" + std::u16string(1, static_cast<char16_t>(u'0' + n)) : u"(U)";
  }
  m_printerInfo.pPrinterName = m_suffixedName.data();
}

bool CInstallService::CheckUsbApiPrinterId(HWND owner, int usbInternalId) {
  // The printer must answer to the id the port's PORTNAME value names; the
  // id command takes that id plus one (1 to 8).
  const DWORD firstId = ReadSetupInt(m_printerName.c_str(), u"IFaceUSBDevID", 0);
  const int n = UsbApiPortPrinterId(firstId, UsbApiPortNumber(m_portName)) + 1;
  const int expected = static_cast<int>(static_cast<unsigned>(usbInternalId) % 8) + 1;
  if (expected != n) {
    if (SetupMessageBox(owner, m_texts.Read(u"IDS_INF_CHANGEID"), GetSetupText().Read(u"Caption"), MB_YESNO) != IDYES)
      return false;
    CTuUsbIntDll& usb = CTuUsbIntDll::Instance();
    // The printer's answers are not waited for: the id is written to the
    // port either way (logged, as the results are not known here).
    const bool switched = !Contains(m_suffixedName, u"KOVA") || usb.SwitchLanguage(usbInternalId);
    const bool idSet = usb.SetPrinterId(n, static_cast<int>(ReadSetupInt(m_printerName.c_str(), u"CommandType", 0)),
                                        usbInternalId);
    GetSetupLogger().Trace(u"Install---USB printer id %d -> %d: language %d, id %d", usbInternalId, n,
                           static_cast<int>(switched), static_cast<int>(idSet));
  }
  SetPortPrinterId(m_printerName, m_portName);
  return true;
}

bool CInstallService::CheckUsbClassPrinterId(HWND owner) {
  const int n = UsbClassPortNumber(m_portName);
  if (n == 0) return true;
  CTranzoDll& usb = CTranzoDll::Instance();
  std::string list;
  usb.PrinterList(&list);
  const std::string entry = list.substr(0, list.find('@'));
  if (entry.empty()) {
    GetSetupLogger().Error(u"Install---no USB class printer");
    return false;
  }
  std::string e = entry;
  const bool blank = !e.empty() && e.back() == ' ';
  if (blank) e.pop_back();
  const int id = !e.empty() && e.back() >= '0' && e.back() <= '9' ? e.back() - '0' : -1;
  m_classPrinterIdentity = kov::Utf8ToUtf16(
      id >= 1 && id <= 4 ? e.substr(0, e.size() - 1) + static_cast<char>('0' + n) + (blank ? " " : "") : entry);
  if (id == n) return true;
  if (SetupMessageBox(owner, m_texts.Read(u"IDS_INF_CHANGEID"), GetSetupText().Read(u"Caption"), MB_YESNO) != IDYES)
    return false;
  const int form = static_cast<int>(ReadSetupInt(m_printerName.c_str(), u"CommandType", 0));
  const char* failure = nullptr;
  if (Contains(m_suffixedName, u"KOVA") && !usb.SwitchLanguage(entry.c_str())) failure = "SetKOVAPrinter failed";
  else if (!usb.SetPrinterId(entry.c_str(), n, form)) failure = "SetPrinterID failed";
  if (failure == nullptr) return true;
  SetupMessageBox(owner, m_texts.Read(u"IDS_ERR_CHANGEID"), GetSetupText().Read(u"Caption"), MB_ICONINFORMATION);
  GetSetupLogger().Error(kov::Utf8ToUtf16(failure).c_str());
  return false;
}

std::vector<std::u16string> UnreadableInstallInputs(const std::u16string& model, int portType) {
  std::vector<std::u16string> inputs = {GetSetupText().Path(), ExePath(u"DRVCONFIG/setup.ini")};
  if (ReadSetupInt(u"DEVICENAME", u"LOADLICENSE", 0) == 1) inputs.push_back(LicenseFile());
  if (!model.empty())
    for (const std::u16string& path : CPrinterFileManager::PackagePaths(model, portType)) inputs.push_back(path);
  std::vector<std::u16string> unreadable;
  for (const kov::host::StoreTrouble& t : UnreadablePackageFiles(inputs)) unreadable.push_back(t.path);
  return unreadable;
}

int CInstallService::Install(const std::u16string& printerName, const std::u16string& portName, int portType,
                             BYTE setDefault, HWND owner, int usbInternalId) {
  CSetupLogger& log = GetSetupLogger();
  log.Trace(u"Enter Install---PrinterName:%s,PortName:%s,PortType:%d,Def:%d", printerName.c_str(),
            portName.c_str(), portType, static_cast<int>(setDefault));
  Prepare(printerName, portName, portType, setDefault);
  // Nothing is changed unless all the installation reads can be read.
  if (const std::vector<std::u16string> unreadable = UnreadableInstallInputs(printerName, portType);
      !unreadable.empty()) {
    m_resultText = m_texts.Read(u"IDS_ERR_READPACKAGEFILE") + u"\n" + unreadable.front();
    log.Error(u"Install---cannot read %s", unreadable.front().c_str());
    SetupMessageBox(owner, m_resultText, GetSetupText().Read(u"Caption"), MB_ICONINFORMATION);
    return -1;
  }
  if (const std::vector<kov::host::StoreTrouble> unusable = UnusableMachineStores(false); !unusable.empty()) {
    m_resultText = m_texts.Read(u"IDS_ERR_MACHINESTORE") + u"\n" + unusable.front().path + u": " +
                   kov::Utf8ToUtf16(unusable.front().why);
    log.Error(u"Install---cannot use %s", unusable.front().path.c_str());
    SetupMessageBox(owner, m_resultText, GetSetupText().Read(u"Caption"), MB_ICONINFORMATION);
    return -1;
  }
  if (portType == kPortUsbApi && !CheckUsbApiPrinterId(owner, usbInternalId)) return -1;
  if (portType == kPortUsbClass && !CheckUsbClassPrinterId(owner)) return -1;
  ProgressChannel channel;
  channel.textKey = u"Wait";
  const LONG state = RunWithProgress(channel, [this](ProgressChannel* c) { InstallProc(c); });

  // A failure that left no text of its own must not read as a success.
  std::u16string shown = m_resultText;
  if (shown.empty()) shown = m_texts.Read(state == kProgressFailed ? u"IDS_ERR_INSTALLFAILED" : u"IDS_INF_NTRESTART");
  SetupMessageBox(owner, shown, GetSetupText().Read(u"Caption"), MB_ICONINFORMATION);
  log.Trace(u"%s", shown.c_str());
  if (state == kProgressFailed) return -1;

  const std::u16string program = ReadSetupString(u"DEVICENAME", u"SHELLEXENAME", u"ERR");
  if (program != u"ERR") {
    if (IsPlainFileName(program + u".exe")) {  // the program Utility\<name>.exe
      const std::u16string path = ExePath(u"Utility\\" + program + u".exe");
      ShellExecuteW(nullptr, nullptr, path.c_str(), u"/VERYSILENT", nullptr, SW_SHOWNORMAL);
    } else {
      log.Error(u"Install---SHELLEXENAME refused:%s", program.c_str());
    }
  }
  return 0;
}

void CInstallService::InstallProc(ProgressChannel* channel) {
  CSetupLogger& log = GetSetupLogger();
  log.Trace(u"+++++++++++++++Start Install+++++++++++++++++");
  m_fileManager.ForgetStagedFiles();
  bool driverRegistered = false;  // the driver's files are the spooler's copies from then on
  // The worker's steps in order; each answers false when the installation
  // stops there (resultText holds the failed step's text).
  const std::function<bool()> steps[] = {
      [&] {  // the package's USB port monitor, and the class printer's port
        const bool classPort = m_portType == kPortUsbClass && Contains(m_portName, u"TUUSBC_");
        if (m_portType != kPortUsbApi && !classPort) return true;
        log.Trace(classPort ? u"Start Install USB Class Port Monitor......" : u"Start Install USB API Port Monitor......");
        const int r = InstallPortMonitor(&m_resultText, m_portType);
        if (r == kMonitorAddFailed) return false;
        if (r == kPortMonitorOlder && RestartSpoolerAndUpdateMonitor(&m_resultText, false, m_portType) == 0) return false;
        return !classPort || QtuAddUSBClassPort(m_portName, &m_resultText) != 2;
      },
      [&] {  // the language monitor the driver names
        if (m_monitorName.empty() || !IsSet(m_langMonitor.dllName)) return true;
        log.Trace(u"Start Install LanguageMonitor......");
        const int r = InstallLangMonitor(&m_resultText);
        if (r == kMonitorAddFailed) return false;
        return r != kLangMonitorOlder || RestartSpoolerAndUpdateMonitor(&m_resultText, true, m_portType) != 0;
      },
      [&] { return (m_portType != kPortTcp && m_portType != kPortUsbApi) || CheckPorts(&m_resultText) != 0; },
      [&] {
        log.Trace(u"Start Copy Files......");
        if (!m_dependentListFits) {
          m_resultText = m_texts.Read(u"IDS_ERR_LOSTDRIVERFILE");
          log.Error(u"Proc---dependent file list too long");
          return false;
        }
        if (m_fileManager.copyAllFile(m_printerName, m_portType, &m_resultText) == 0) {
          log.Error(u"Proc---copyAllFile failed: %s", m_resultText.c_str());
          return false;
        }
        if (m_fileManager.copyCommonFile(m_printerName, m_portType, &m_resultText) == 0) {
          log.Error(u"Proc---copyCommonFile failed: %s", m_resultText.c_str());
          return false;
        }
        return true;
      },
      [&] {
        log.Trace(u"Start Add PrinterDriver......");
        driverRegistered = InstallPrinterDriver(&m_driverInfo, &m_resultText) != 0;
        if (driverRegistered) return true;
        log.Error(u"Proc---Add PrinterDriver failed: %s", m_resultText.c_str());
        return false;
      },
      [&] {
        if (m_portType == kPortUsbApi) SetPrinterPortValue(m_portName);
        log.Trace(u"Start Add Printer......");
        const bool noRenumber = m_portType == kPortUsbApi || (m_portType == kPortUsbClass && Contains(m_portName, u"TUUSBC_"));
        if (QtuAddprinter(&m_printerInfo, noRenumber, &m_resultText) == 0) {
          log.Error(u"Proc---Add Printer failed: %s", m_resultText.c_str());
          return false;
        }
        m_printerName = m_printerInfo.pPrinterName ? m_printerInfo.pPrinterName : u"";
        return !m_printerName.empty();
      },
      [&] {
        if (m_setDefault) {
          log.Trace(u"Start Set Default Printer......PrinterName:%s", m_printerName.c_str());
          SetDefaultPrinter(m_printerName);
        }
        if (IsSet(m_fileManager.FileList().driverLogIni) && GetOsClass() != 2) SetSpoolDirectory(m_printerName);
        return true;
      },
  };
  for (const auto& step : steps) {
    if (!step()) {
      // What the failed run staged goes again: a failed installation leaves
      // no driver files that no registered driver holds.
      m_fileManager.RemoveStagedFiles(driverRegistered);
      channel->state = kProgressFailed;
      return;
    }
  }
  const PortTypeRow* row = RowOf(m_portType);
  const char16_t* success = row ? row->successKey : u"IDS_INF_NTRESTART";
  if (m_portType == kPortUsbClass)
    success = Contains(m_portName, u"TUUSBC_") ? u"IDS_INF_TUCLASSUSBRESTART" : u"IDS_INF_CLASSUSBRESTART";
  m_resultText = m_texts.Read(success);
  channel->state = kProgressDone;
}

int CInstallService::InstallPrinterDriver(DRIVER_INFO_3W* driverInfo, std::u16string* text) {
  const std::u16string uniDll = ReadSetupString(u"COMMON", u"DataOemuniDLL", u"0", 512);
  FILETIME date{};
  try {
    date = GetExeWriteTime();
  } catch (const std::exception&) {
  }
  std::u16string provider = u"TAVR";
  auto add = [&]() -> bool {
    DRIVER_INFO_8W d8{};
    std::memcpy(&d8, driverInfo, sizeof *driverInfo);
    d8.cVersion = 3;
    d8.ftDriverDate = date;
    d8.dwlDriverVersion = DriverVersionOf(uniDll);
    d8.pszProvider = provider.data();
    if (AddPrinterDriverW(nullptr, 8, reinterpret_cast<LPBYTE>(&d8))) return true;
    if (GetLastError() != static_cast<DWORD>(ERROR_INVALID_LEVEL)) return false;
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(driverInfo)) != FALSE;
  };
  if (add()) return 1;
  if (GetLastError() == static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR)) {
    m_modelSetup.GetLangMonitorInfo(m_printerName, &m_langMonitor, m_portType);
    // Only a named monitor's key is removed: an empty name would remove the
    // key of every monitor.
    if (!m_langMonitor.name.empty())
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(kMonitorsKey) + m_langMonitor.name).c_str());
    std::u16string ignored;
    InstallLangMonitor(&ignored);
    m_monitorName = m_langMonitor.name;
    driverInfo->pMonitorName = m_monitorName.data();
    if (add()) return 1;
  }
  *text = WithSystemMessage(m_texts.Read(u"IDS_ERR_ADDPRNDRV3"), GetLastError());
  return 0;
}

int CInstallService::QtuAddprinter(PRINTER_INFO_2W* printerInfo, bool noRenumber, std::u16string* text) {
  auto tryAdd = [&]() {
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(printerInfo));
    if (h == nullptr) return false;
    ClosePrinter(h);
    return true;
  };
  if (tryAdd()) return 1;
  DWORD error = GetLastError();
  GetSetupLogger().Error(u"CInstallService::QtuAddprinter failed dwErr:%d......", static_cast<int>(error));
  if (error == static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS)) {
    if (noRenumber) {
      *text = m_texts.Read(u"IDS_ERR_TOOMANY");
      return 0;
    }
    std::u16string base = printerInfo->pPrinterName ? printerInfo->pPrinterName : u"";
    if (base.size() > kNameUnits - 1 - kLongestNumberSuffix) base.resize(kNameUnits - 1 - kLongestNumberSuffix);
    for (int k = 1; k <= kLastRenumber; ++k) {
      m_suffixedName = base + u"(" + kov::Utf8ToUtf16(std::to_string(k)) + u")";
      printerInfo->pPrinterName = m_suffixedName.data();
      if (tryAdd()) return 1;
      error = GetLastError();
      if (error != static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS)) {
        *text += WithSystemMessage(m_texts.Read(u"IDS_ERR_ADDPRINTER"), error);
        m_suffixedName.clear();
        printerInfo->pPrinterName = m_suffixedName.data();
        return 0;
      }
    }
    *text = m_texts.Read(u"IDS_ERR_TOOMANY");
    return 0;
  }
  if (error == static_cast<DWORD>(ERROR_UNKNOWN_PORT)) {
    ResetSpool();
    if (m_portType == kPortUsbApi) {
      GetSetupLogger().Trace(u"addprinter failed, reinstall Install PortMonitor......");
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::u16string(kMonitorsKey) + u"USB Printer Port").c_str());
      std::u16string ignored;
      InstallPortMonitor(&ignored, kPortUsbApi);
      CheckPorts(&ignored);
    }
    if (tryAdd()) return 1;
  }
  *text = WithSystemMessage(m_texts.Read(u"IDS_ERR_ADDPRINTER"), error);
  m_suffixedName.clear();
  printerInfo->pPrinterName = m_suffixedName.data();
  return 0;
}

int CInstallService::SetDefaultPrinter(const std::u16string& name) {
  if (name.empty()) return 0;
  // Looked up when needed: the spooler library of an older system lacks it.
  using SetDefaultPrinterProc = BOOL (*)(LPCWSTR);
  HMODULE spooler = LoadLibraryW(u"winspool.drv");
  const auto set =
      spooler ? reinterpret_cast<SetDefaultPrinterProc>(GetProcAddress(spooler, "SetDefaultPrinterW")) : nullptr;
  const bool ok = set != nullptr && set(name.c_str()) != FALSE;
  if (spooler) FreeLibrary(spooler);
  if (!ok) GetSetupLogger().Error(u"SetDefaultPrinter failed:%s", name.c_str());
  // The programs running now read the default printer again.
  SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_NORMAL, 1000, nullptr);
  return ok ? 1 : 0;
}

void CInstallService::SetSpoolDirectory(const std::u16string& printerName) {
  CSetupRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + printerName).c_str())) {
    // The Windows folder's own spool folder (not the drive root's "windows").
    const std::u16string folder = GetSystemDir() + u"\\spool\\printers";
    key.SetString(u"SpoolDirectory", folder.c_str());
  }
  ResetSpool();
}

namespace {

// On a 64-bit system runs write with the thread's file-system redirection
// switched off, and on again afterwards; without the switch nothing is
// written. On a 32-bit system it just runs.
void WithRedirectionOff(const std::function<void()>& write) {
  CRedirectionOff off;
  if (!off.Ready()) {
    GetSetupLogger().Error(u"Wow64DisableWow64FsRedirection missing: nothing written");
    return;
  }
  write();
}

}  // namespace

void CInstallService::SetPortPrinterId(const std::u16string& model, const std::u16string& portName) {
  if (portName.empty()) return;
  const DWORD base = ReadSetupInt(model.c_str(), u"IFaceUSBDevID", 0);
  const DWORD value = base + static_cast<DWORD>(UsbApiPortNumber(portName)) - 1;
  WithRedirectionOff([&] {
    CSetupRegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kPortNameKey)) {
      key.CreateKey(kPortNameKey);
      key.Open(HKEY_LOCAL_MACHINE, kPortNameKey);
    }
    key.SetDword(portName.c_str(), value);
  });
}

void CInstallService::SetPrinterPortValue(const std::u16string& portName) {
  WithRedirectionOff([&] {
    CSetupRegKey key;
    // Kept as on Windows: on a 32-bit system the value is written only where
    // the key already exists.
    if (!key.Open(HKEY_LOCAL_MACHINE, kPrinterPortKey)) {
      if (!IsWow64()) return;
      key.CreateKey(kPrinterPortKey);
      if (!key.Open(HKEY_LOCAL_MACHINE, kPrinterPortKey)) return;
    }
    key.SetDword(portName.c_str(), 0);
  });
}

void CInstallService::WriteComPortSettings(SerialPortSettings* s) {
  s->parity = kov::U16ToLower(s->parity);
  const std::u16string text =
      s->stopBits == 1.5 ? Format(u"%d,%c,%d,%.1f,%c", s->baudRate, s->parity, s->dataBits, s->stopBits, s->flowControl)
                         : Format(u"%d,%c,%d,%.0f,%c", s->baudRate, s->parity, s->dataBits, s->stopBits, s->flowControl);
  CSetupRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kPortsKey)) key.SetString(s->portName.c_str(), text.c_str());
}

}  // namespace setup
