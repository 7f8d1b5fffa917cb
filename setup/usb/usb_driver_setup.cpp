// The USB driver setup program, the class driver installer, and the class
// printer numbers read from Tranzo's list.
#include "setup/usb/usb_driver_setup.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_ui.h"
#include "setup/usb/usb_libraries.h"
#include "setup/usb/usb_services.h"
#include "setup/usb/version_compare.h"

namespace {

constexpr char16_t kDriverSetupProgram[] = u"USBDRV\\Pontix.exe";
constexpr char16_t kInstalledDriver[] = u"\\drivers\\TUPUSB.sys";  // in the system folder
constexpr char16_t kDriverSetupWindow[] = u"Device driver setup";
constexpr char16_t kClassInstaller64[] = u"W64\\Install.exe";
constexpr char16_t kClassInstaller32[] = u"W32\\Install.exe";
constexpr char16_t kClassDriverInf[] = u"W32\\Vellum.inf";  // also on 64-bit systems
constexpr char16_t kNoVersion[] = u"0.0.0.0";
constexpr DWORD kWindowPoll = 1000;  // ms between looks at the setup's window
constexpr int kHardwareIdSize = 260;
constexpr std::size_t kThermalNumberMax = 29;
constexpr int kNotNumbered = 999;

using setup::Contains;
using setup::IsWow64;

std::u16string SetupString(const std::u16string& section, const std::u16string& key,
                           const char16_t* fallback, DWORD size) {
  return setup::ReadSetupString(section.c_str(), key.c_str(), fallback, size);
}

// A message box with an installer text (owner none, the setup caption, OK),
// and the same text in the error log.
void ReportError(const char16_t* key) {
  const std::u16string text = UsbText(u"Message", key);
  const std::u16string caption = UsbText(u"Setup", u"Caption");
  UsbEnv().MessageBoxW(nullptr, text.c_str(), caption.c_str(), setup::MB_OK);
  UsbLog(UsbLogLevel::Error, UsbAnsi(text));
}

// Tranzo's class printer list as UTF-16; empty with false when it failed.
bool ClassPrinterList(std::u16string* list) {
  std::string names;
  if (!CTranzoDll::Instance().PrinterList(&names)) return false;
  std::u16string wide(names.size() + 1, u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, names.c_str(), -1, wide.data(), static_cast<int>(wide.size())) == 0) wide[0] = u'\0';
  *list = wide.c_str();
  return true;
}


// The number that ends an entry: the character before the '@' at, then the
// two before it; the first digit 1 to 4 wins, else 999.
int NumberBefore(std::u16string_view text, std::size_t at, std::size_t earliest) {
  for (std::size_t back = 1; back <= 3; ++back) {
    if (at < earliest + back) break;
    const char16_t c = text[at - back];
    if (c >= u'1' && c <= u'4') return c - u'0';
  }
  return kNotNumbered;
}

int LeadingNumber(std::u16string_view text) {
  int n = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    n = n < 100000000 ? n * 10 + (text[i] - u'0') : n;
  return n;
}

std::u16string CutAt(const std::u16string& text, std::u16string_view mark) {
  const std::size_t at = text.find(mark);
  return at == std::u16string::npos ? text : text.substr(0, at);
}

}  // namespace

std::u16string GetFileVersionString(const std::u16string& filePath) {
  const UsbServices& env = UsbEnv();
  DWORD handle = 0;
  const DWORD size = env.GetFileVersionInfoSizeW(filePath.c_str(), &handle);
  if (size == 0) return kNoVersion;
  std::vector<BYTE> block(size, 0);
  if (!env.GetFileVersionInfoW(filePath.c_str(), handle, size, block.data())) return kNoVersion;
  void* value = nullptr;
  UINT length = 0;
  if (!env.VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) ||
      value == nullptr || length < 4)
    return kNoVersion;
  WORD translation[2];
  std::memcpy(translation, value, sizeof translation);
  char sub[64];
  std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                translation[1]);
  const std::u16string subBlock = kov::Utf8ToUtf16(sub);
  value = nullptr;
  length = 0;
  if (!env.VerQueryValueW(block.data(), subBlock.c_str(), &value, &length) || value == nullptr ||
      length == 0)
    return kNoVersion;
  // length counts characters, the terminator included; stop at either end.
  const auto* text = static_cast<const char16_t*>(value);
  const std::u16string version(text, kov::U16LenBounded(text, length));
  return version.empty() ? std::u16string(kNoVersion) : version;
}

int CompareUsbVersion() {
  const std::u16string driverPath = setup::GetSystemDir() + kInstalledDriver;
  const std::u16string current = GetFileVersionString(UsbProgramPath(kDriverSetupProgram));
  std::u16string system = GetFileVersionString(driverPath);
  const bool wow64 = IsWow64();
  UsbLog(UsbLogLevel::Trace, UsbFormat("strCurUsb %s;strSysUsb %s;isWow64 %d", UsbAnsi(current).c_str(),
                                    UsbAnsi(system).c_str(), wow64 ? 1 : 0));
  if (wow64) {
    // A 32-bit program sees SysWOW64 under system32; the driver lives in the native folder.
    setup::CRedirectionOff off(true);
    if (!off.Ready()) return 0;
    system = GetFileVersionString(driverPath);
  }
  if (current == system) return 0;
  UsbLog(UsbLogLevel::Trace, UsbFormat("nCurUsbVersion %s;nSysUsbVersion %s", UsbAnsi(current).c_str(),
                                    UsbAnsi(system).c_str()));
  return CompareVersionTexts(system, current) < 0 || IsZeroVersion(system) ? 1 : 0;
}

void SetupUSBDeviceDriver() {
  if (CompareUsbVersion() == 0) {
    UsbLog(UsbLogLevel::Trace, "CInstallService::SetupUSBDeviceDriver---CompareUsbVersion Failed");
    return;
  }
  UsbServices& env = UsbEnv();
  const std::u16string program = UsbProgramPath(kDriverSetupProgram);
  UsbLog(UsbLogLevel::Error, UsbAnsi(program));
  const auto started = reinterpret_cast<ULONG_PTR>(
      env.ShellExecuteW(nullptr, nullptr, program.c_str(), u"/VERYSILENT", nullptr, SW_SHOWNORMAL));
  if (started <= 32) return;  // nothing started: no window to wait for
  // The setup's window may take a moment to appear; then it stays while the
  // driver installs. Both waits are bounded, so a setup that hangs cannot
  // hold the installer for ever.
  const DWORD start = env.GetTickCount();
  while (env.FindWindowW(nullptr, kDriverSetupWindow) == nullptr) {
    if (env.GetTickCount() - start >= kDriverSetupAppearWait) return;
    env.Sleep(kWindowPoll);
  }
  const DWORD opened = env.GetTickCount();
  while (env.FindWindowW(nullptr, kDriverSetupWindow) != nullptr) {
    if (env.GetTickCount() - opened >= kDriverSetupOpenWait) {
      UsbLog(UsbLogLevel::Error, "CInstallService::SetupUSBDeviceDriver---driver setup still open, not waiting longer");
      return;
    }
    env.Sleep(kWindowPoll);
  }
}

int ClassPrinterIndexInList(std::u16string_view list, std::u16string_view name) {
  std::u16string chosen;  // the entry that stopped the search, with its "@"
  bool stopped = false;
  std::size_t pos = 0;
  while (pos < list.size() && !stopped) {
    std::size_t end = list.find(u'@', pos);
    if (end == std::u16string_view::npos) end = list.size();
    const std::u16string whole(list.substr(pos, end - pos));
    const std::u16string entryWithAt = whole + u"@";
    const std::u16string entry = CutAt(whole, u"(");
    pos = end + 1;
    if (Contains(entry, u"Thermal")) {
      if (!Contains(name, u"R134")) continue;
      const std::size_t open = entryWithAt.find(u')');
      const std::size_t last = entryWithAt.rfind(u'@');
      if (open == std::u16string::npos || last <= open) return 0;
      return LeadingNumber(std::u16string_view(entryWithAt).substr(
          open + 1, std::min(last - open - 1, kThermalNumberMax)));
    }
    if (Contains(entry, name)) {
      chosen = entryWithAt;
      stopped = true;
    }
  }
  if (!stopped) return 0;
  const std::size_t from = chosen.find(name);
  if (from == std::u16string::npos) return 0;
  const std::u16string_view tail = std::u16string_view(chosen).substr(from);
  if (tail.substr(name.size()) == u"@") return kNotNumbered;
  return NumberBefore(tail, tail.find(u'@'), 0);
}

int ClassPrinterIndexOfHardwareId(std::u16string_view list, std::u16string_view hardwareId) {
  const std::size_t model = hardwareId.find(u"TLX-");
  // The id ends in Windows' four-character checksum, which the list does not hold.
  if (model == std::u16string_view::npos || hardwareId.size() - model <= 4) return 0;
  const std::u16string_view wanted = hardwareId.substr(model, hardwareId.size() - model - 4);
  const std::size_t found = list.find(wanted);
  if (found == std::u16string_view::npos) return 0;
  const std::size_t at = list.find(u'@', found + wanted.size());
  if (at == std::u16string_view::npos) return 0;
  return NumberBefore(list, at, 0);
}

int GetClassPrinterIndex(const std::u16string& name) {
  std::u16string list;
  return ClassPrinterList(&list) ? ClassPrinterIndexInList(list, name) : 0;
}

int GetClassPrinterIndexByHardwareId(const std::u16string& printerName) {
  const std::u16string hardwareId =
      SetupString(printerName, printerName + u"(U)1", u"ERR", kHardwareIdSize);
  if (hardwareId.rfind(u"ERR", 0) == 0) {
    ReportError(u"IDS_ERR_HARDWAREIDNULL");
    return 0;
  }
  if (hardwareId.find(u"TLX-") == std::u16string::npos) return 0;
  std::u16string list;
  return ClassPrinterList(&list) ? ClassPrinterIndexOfHardwareId(list, hardwareId) : 0;
}

int InstalledVirtualClassDriver(const std::u16string& printerName) {
  int index = 0;
  if (Contains(printerName, u"(KOVA)")) {
    std::u16string base = CutAt(printerName, u"(KOVA)");
    base = Contains(base, u"(203DPI)") ? CutAt(base, u"(203DPI)") : CutAt(base, u"(300DPI)");
    index = GetClassPrinterIndex(base + u"2");
    if (index == 0) index = GetClassPrinterIndex(base + u"3");
    if (index == 0) index = GetClassPrinterIndex(base);
  } else {
    index = GetClassPrinterIndex(CutAt(printerName, u"("));
  }
  if (index == 0) index = GetClassPrinterIndexByHardwareId(printerName);
  if (index == 0) {
    ReportError(u"IDS_ERR_CLASSPRINTERIDERROR");
    return 0;
  }
  const std::u16string key =
      printerName + u"(U)" + (index >= 1 && index <= 4 ? std::u16string(1, u'0' + index) : u"");
  const std::u16string hardwareId = SetupString(printerName, key, u"ERR", kHardwareIdSize);
  // The id and the key go into the installer's command line in quotes: a
  // quote inside them would end the argument early and add arguments of its
  // own, so such a value counts as missing.
  if (hardwareId == u"ERR" || Contains(hardwareId, u"\"") || Contains(key, u"\"")) {
    ReportError(u"IDS_ERR_HARDWAREIDNULL");
    return 0;
  }
  UsbServices& env = UsbEnv();
  const std::u16string installer = UsbProgramPath(IsWow64() ? kClassInstaller64 : kClassInstaller32);
  const std::u16string inf = UsbProgramPath(kClassDriverInf);
  const std::u16string arguments =
      u"3 \"" + inf + u"\" \"" + hardwareId + u"\" 1 \"" + key + u"\"";
  env.ShellExecuteW(nullptr, u"open", installer.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL);
  if (env.copyDriverLogTools) env.copyDriverLogTools();
  return 1;
}

bool IsUsbClassMonitorConfigured() {
  const char16_t* keys[] = {u"USBCLASSMonitorPName", u"USBCLASSMonitorPDLLName",
                            u"USBCLASSMonitorPUIDLLName"};
  for (const char16_t* key : keys)
    if (SetupString(u"MONITOR", key, u"Err", 256) == u"Err") return false;
  return setup::ReadSetupInt(u"MONITOR", u"USBCLASSMONitorVersion", 0) != 0;
}
