// The default services of the installer's USB code (the installer's own),
// and the shorthands.
#include "setup/usb/usb_services.h"

#include <cstdarg>
#include <cstdio>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/process.h"
#include "platform/resources/version.h"
#include "platform/user/user.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/printer_file_manager.h"

namespace {

int InstallerMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // A null text or caption becomes an empty string before the installer's message box sees it.
  return setup::SetupMessageBox(owner, text ? text : u"", caption ? caption : u"", type);
}

UsbServices Defaults() {
  UsbServices s;
  // Lines arrive as ANSI and are widened first; Error goes to the logger's error channel, every
  // other level to trace.
  s.log = [](UsbLogLevel level, const std::string& line) {
    const std::u16string text = UsbWide(line.c_str());
    if (level == UsbLogLevel::Error)
      setup::GetSetupLogger().Error(u"%s", text.c_str());
    else
      setup::GetSetupLogger().Trace(u"%s", text.c_str());
  };
  s.text = [](const char16_t* section, const char16_t* key) {
    return setup::CMyString(section).Read(key);
  };
  s.MessageBoxW = InstallerMessageBox;
  s.ShellExecuteW = ::ShellExecuteW;
  s.FindWindowW = ::FindWindowW;
  s.GetFileVersionInfoSizeW = ::GetFileVersionInfoSizeW;
  s.GetFileVersionInfoW = ::GetFileVersionInfoW;
  s.VerQueryValueW = ::VerQueryValueW;
  s.Sleep = ::Sleep;
  s.GetTickCount = ::GetTickCount;
  // Builds a fresh file manager on each call.
  s.copyDriverLogTools = [] { setup::CPrinterFileManager().CopyDriverLogTools(); };
  return s;
}

}  // namespace

UsbServices& UsbEnv() {
  // Built from Defaults on the first call; entries a caller replaces stay replaced until
  // ResetUsbEnv.
  static UsbServices services = Defaults();
  return services;
}

// Replaces the whole set, dropping every scripted entry at once.
void ResetUsbEnv() { UsbEnv() = Defaults(); }

void UsbLog(UsbLogLevel level, const std::string& line) {
  // With no log entry set, the line is dropped.
  if (UsbEnv().log) UsbEnv().log(level, line);
}

std::u16string UsbText(const char16_t* section, const char16_t* key) {
  return UsbEnv().text ? UsbEnv().text(section, key) : std::u16string();
}

std::u16string UsbProgramPath(std::u16string_view relative) { return setup::ExePath(relative); }

std::string UsbFormat(const char* format, ...) {
  // vsnprintf always terminates, so longer output is cut to 2047 bytes.
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::u16string UsbWide(const char* ansi) {
  if (ansi == nullptr) return std::u16string();
  // The first call only measures; with length -1 the count includes the terminator, so "abc" gives
  // n = 4 and the result is resized to 3. A failed conversion gives an empty text.
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  if (n <= 0) return std::u16string();
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::string UsbAnsi(std::u16string_view wide) {
  // Copied so the converter gets a terminated string, which a string_view need not be.
  const std::u16string text(wide);
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  // n counts the terminator, so n - 1 drops it, as in UsbWide.
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}
