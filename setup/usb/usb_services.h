// What the installer's USB code takes from the program around it: the
// program folder, the log, the texts, message boxes, and the shell, window
// and version-resource calls. Each is one replaceable entry, so tests script
// them and the installer points them at its own logger and texts.
//
// The Win32-shaped entries keep the system's signatures. The version-resource
// calls default to the platform's; ShellExecuteW, FindWindowW and MessageBoxW
// become the platform's once the window engine and the launch log offer
// them, and until then answer as a machine without them would (nothing
// started, no window, the message box's default button).
#pragma once

#include <functional>
#include <string>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"


// Log levels of the installer's log (trace lines, errors).
enum class UsbLogLevel { Trace, Error };

struct UsbServices {
  // The installer's folder, ending in '\' (the package's root).
  std::u16string programFolder;
  // One log line (ANSI text).
  std::function<void(UsbLogLevel level, const std::string& line)> log;
  // An installer text: section and key of the language file (the key itself
  // when there is none).
  std::function<std::u16string(const char16_t* section, const char16_t* key)> text;

  int (*MessageBoxW)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) = nullptr;
  // Above 32 on success, as the shell answers.
  HINSTANCE (*ShellExecuteW)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                             LPCWSTR directory, INT show) = nullptr;
  HWND (*FindWindowW)(LPCWSTR className, LPCWSTR windowName) = nullptr;
  DWORD (*GetFileVersionInfoSizeW)(LPCWSTR file, LPDWORD handle) = nullptr;
  BOOL (*GetFileVersionInfoW)(LPCWSTR file, DWORD handle, DWORD size, LPVOID data) = nullptr;
  BOOL (*VerQueryValueW)(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* size) = nullptr;
  // The clock of the waits (the platform's by default).
  void (*Sleep)(DWORD milliseconds) = nullptr;
  DWORD (*GetTickCount)() = nullptr;
  // The driver file manager's copy of the driver-log tools (nothing by
  // default, until the install engine provides it).
  std::function<void()> copyDriverLogTools;
};

// The process's services (defaults as above until the installer sets them).
UsbServices& UsbEnv();
// Restores the defaults (tests).
void ResetUsbEnv();

// Shorthands over UsbEnv().
void UsbLog(UsbLogLevel level, const std::string& line);
std::u16string UsbText(const char16_t* section, const char16_t* key);
std::u16string UsbSetupIni();  // program folder + "DRVCONFIG\setup.ini"
