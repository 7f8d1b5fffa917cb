// The default services of the installer's USB code, and the shorthands.
#include "setup/usb/usb_services.h"

#include "platform/base/sync.h"
#include "platform/resources/version.h"

namespace {

int DefaultMessageBox(HWND, LPCWSTR, LPCWSTR, UINT type) {
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}
HINSTANCE DefaultShellExecute(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
  return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(2));  // ERROR_FILE_NOT_FOUND
}
HWND DefaultFindWindow(LPCWSTR, LPCWSTR) { return nullptr; }

UsbServices Defaults() {
  UsbServices s;
  s.log = [](UsbLogLevel, const std::string&) {};
  s.text = [](const char16_t*, const char16_t* key) { return std::u16string(key ? key : u""); };
  s.MessageBoxW = DefaultMessageBox;
  s.ShellExecuteW = DefaultShellExecute;
  s.FindWindowW = DefaultFindWindow;
  s.GetFileVersionInfoSizeW = ::GetFileVersionInfoSizeW;
  s.GetFileVersionInfoW = ::GetFileVersionInfoW;
  s.VerQueryValueW = ::VerQueryValueW;
  s.Sleep = ::Sleep;
  s.GetTickCount = ::GetTickCount;
  s.copyDriverLogTools = [] {};
  return s;
}

}  // namespace

UsbServices& UsbEnv() {
  static UsbServices services = Defaults();
  return services;
}

void ResetUsbEnv() { UsbEnv() = Defaults(); }

void UsbLog(UsbLogLevel level, const std::string& line) {
  if (UsbEnv().log) UsbEnv().log(level, line);
}

std::u16string UsbText(const char16_t* section, const char16_t* key) {
  return UsbEnv().text ? UsbEnv().text(section, key) : std::u16string(key ? key : u"");
}

std::u16string UsbSetupIni() { return UsbEnv().programFolder + u"DRVCONFIG\\setup.ini"; }
