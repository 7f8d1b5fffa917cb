// What the installer's USB code takes from the program around it: the log,
// the texts, message boxes, the shell, window and version-resource calls,
// the clock of its waits, and the driver file manager's copy of the log
// tools. Each is one replaceable entry whose default is the installer's own
// (its logger, its language file, its message boxes, the platform's launch
// log, version table and clock), so tests can script any one of them.
//
// The Win32-shaped entries keep the system's signatures (FindWindowW is the
// window engine's). The program folder is the installer's (setup::GetExeDir).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"


// Log levels of the installer's log (trace lines, errors).
enum class UsbLogLevel { Trace, Error };

struct UsbServices {
  // One log line (ANSI text).
  std::function<void(UsbLogLevel level, const std::string& line)> log;
  // An installer text: section and key of the language file.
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
  // The driver file manager's copy of the driver-log tools.
  std::function<void()> copyDriverLogTools;
};

// The process's services (defaults as above until the installer sets them).
UsbServices& UsbEnv();
// Restores the defaults (tests).
void ResetUsbEnv();

// Shorthands over UsbEnv().
void UsbLog(UsbLogLevel level, const std::string& line);
std::u16string UsbText(const char16_t* section, const char16_t* key);
// The USB code's texts in the system's ANSI code page: printf-style
// formatting (2047 bytes at most) and the conversions from and to wide text
// (a null text is empty).
std::string UsbFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string UsbWide(const char* ansi);
std::string UsbAnsi(std::u16string_view wide);
// The program folder + a relative path ("Resource\Tranzo.dll").
std::u16string UsbProgramPath(std::u16string_view relative);
