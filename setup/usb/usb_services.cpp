// The default services of the installer's USB code, and the shorthands.
#include "setup/usb/usb_services.h"

#include "platform/base/sync.h"

namespace {

int DefaultMessageBox(HWND, LPCWSTR, LPCWSTR, UINT type) {
  return (type & 0xF) == kMbYesNo ? kIdNo : kIdOk;
}
HINSTANCE DefaultShellExecute(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
  return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(2));  // ERROR_FILE_NOT_FOUND
}
HWND DefaultFindWindow(LPCWSTR, LPCWSTR) { return nullptr; }
DWORD DefaultVersionSize(LPCWSTR, LPDWORD handle) {
  if (handle) *handle = 0;
  return 0;
}
BOOL DefaultVersionInfo(LPCWSTR, DWORD, DWORD, LPVOID) { return FALSE; }
BOOL DefaultQueryValue(LPCVOID, LPCWSTR, LPVOID*, UINT*) { return FALSE; }

UsbServices Defaults() {
  UsbServices s;
  s.log = [](UsbLogLevel, const std::string&) {};
  s.text = [](const char16_t*, const char16_t* key) { return std::u16string(key ? key : u""); };
  s.MessageBoxW = DefaultMessageBox;
  s.ShellExecuteW = DefaultShellExecute;
  s.FindWindowW = DefaultFindWindow;
  s.GetFileVersionInfoSizeW = DefaultVersionSize;
  s.GetFileVersionInfoW = DefaultVersionInfo;
  s.VerQueryValueW = DefaultQueryValue;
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
