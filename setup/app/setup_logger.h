// The installer's log through the package's logging library Quillet
// ("Resource/Quillet.dll" beside the program, configured by
// "Resource/setuplog.ini"): three levels, no prefix of the installer's own.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/win_types.h"
#include "siblings/quillet/quillet.h"

namespace setup {

class CSetupLogger {
 public:
  CSetupLogger() = default;
  ~CSetupLogger();
  CSetupLogger(const CSetupLogger&) = delete;
  CSetupLogger& operator=(const CSetupLogger&) = delete;

  // Binds Quillet; a library that is missing shows "IDS_ERR_LOGLOADFAILED",
  // one that lacks an export is freed again (logging stays off).
  bool Load();
  // 1 logging on; -1 the library is not there; -2 LOG_MODULE_INIT failed.
  int Init();
  bool IsOn() const { return m_hLog != 0; }
  // Closes the log (LOG_MODULE_DESTORY) when it is open.
  void Close();

  // Wide printf formats ("%s" takes a char16_t*, "%d" an int).
  void Trace(const char16_t* format, ...);
  void Info(const char16_t* format, ...);
  void Error(const char16_t* format, ...);

 private:
  void Write(PFN_LOG_LINE line, const char16_t* format, va_list args);
  // The text in the machine's ANSI code page.
  static std::string Ansi(const std::u16string& text);

  PFN_LOG_MODULE_INIT pfnInit = nullptr;
  PFN_LOG_LINE pfnTrace = nullptr;
  PFN_LOG_LINE pfnError = nullptr;
  PFN_LOG_LINE pfnInfo = nullptr;
  PFN_LOG_MODULE_DESTORY pfnDestroy = nullptr;
  HMODULE m_hModule = nullptr;
  uint64_t m_hLog = 0;
  std::mutex m_lock;  // the library is called from one thread at a time
};

CSetupLogger& GetSetupLogger();

// Formats a wide printf-style text: %s (char16_t*), %c (char16_t as int),
// %d/%u/%x (int), %ld, %f and %.Nf (double), %%.
std::u16string FormatText(const char16_t* format, va_list args);
std::u16string Format(const char16_t* format, ...);

}  // namespace setup
