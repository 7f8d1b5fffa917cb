// CSetupLogger over Quillet, and the wide formatter the installer's texts use.
#include "setup/app/setup_logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/kernel/loader.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"

namespace setup {

// Printf-like for char16_t formats: %s takes a char16_t string (null prints "(null)"), %c a
// char16_t passed as int, integers and floats go through snprintf keeping flags, width and
// precision. For example u"%5d|%s" with 42 and u"ab" gives u"   42|ab".
std::u16string FormatText(const char16_t* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    // One conversion: flags, width and precision are kept for numbers.
    std::string conversion = "%";
    ++p;
    while (*p && std::strchr("-+ #0123456789.l", static_cast<char>(*p)) && *p < 0x80) conversion += static_cast<char>(*p++);
    // A format ending in a bare % or partway through a conversion drops what was gathered and
    // stops.
    if (*p == 0) break;
    char buf[64];
    switch (*p) {
      case u'%':
        out += u'%';
        break;
      case u's': {
        const char16_t* s = va_arg(args, const char16_t*);
        out += s ? s : u"(null)";
        break;
      }
      case u'c':
        out += static_cast<char16_t>(va_arg(args, int));
        break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
        conversion += static_cast<char>(*p);
        // An 'l' anywhere in the gathered flags reads the argument as long, otherwise as int.
        if (conversion.find('l') != std::string::npos) std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(args, long));
        else std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(args, int));
        out += kov::Utf8ToUtf16(buf);
        break;
      case u'f':
      case u'g':
        conversion += static_cast<char>(*p);
        std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(args, double));
        out += kov::Utf8ToUtf16(buf);
        break;
      default:
        // An unknown conversion letter is copied with its percent, but flags gathered before it
        // are dropped: %5q gives %q.
        out += u'%';
        out += *p;
    }
  }
  return out;
}

std::u16string Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string s = FormatText(format, args);
  va_end(args);
  return s;
}

// The process-wide logger is closed by an exit handler registered after
// Quillet was loaded, so it runs before the library's own statics go; the
// object itself is never destroyed.
namespace {
// Set by GetSetupLogger when the process-wide logger is created.
CSetupLogger* g_processLogger = nullptr;
// Destroys the log handle at exit through the library while it is still loaded.
void CloseProcessLogger() { g_processLogger->Close(); }
}  // namespace

// Close comes first so the handle is destroyed through the library before its module is freed.
CSetupLogger::~CSetupLogger() {
  Close();
  if (m_hModule) FreeLibrary(m_hModule);
}

bool CSetupLogger::Load() {
  // A module already loaded is kept and its exports are not looked up again.
  if (m_hModule != nullptr) return true;
  const std::u16string path = ExePath(u"Resource/Quillet.dll");
  m_hModule = LoadLibraryW(path.c_str());
  if (m_hModule == nullptr) {
    SetupMessageBox(nullptr, CMyString().Read(u"IDS_ERR_LOGLOADFAILED"), GetSetupText().Read(u"Caption"),
                    MB_ICONINFORMATION);
    return false;
  }
  // Only the process-wide logger registers the exit handler, and the static makes that happen once
  // even if Load runs again after a failed load.
  if (this == g_processLogger) {
    static const bool registered = std::atexit(CloseProcessLogger) == 0;
    (void)registered;
  }
  pfnInit = reinterpret_cast<PFN_LOG_MODULE_INIT>(GetProcAddress(m_hModule, "LOG_MODULE_INIT"));
  pfnTrace = reinterpret_cast<PFN_LOG_LINE>(GetProcAddress(m_hModule, "LOG_TRACE"));
  pfnError = reinterpret_cast<PFN_LOG_LINE>(GetProcAddress(m_hModule, "LOG_ERROR"));
  pfnInfo = reinterpret_cast<PFN_LOG_LINE>(GetProcAddress(m_hModule, "LOG_INFO"));
  pfnDestroy = reinterpret_cast<PFN_LOG_MODULE_DESTORY>(GetProcAddress(m_hModule, "LOG_MODULE_DESTORY"));
  if (!pfnInit || !pfnTrace || !pfnError || !pfnInfo || !pfnDestroy) {
    // A partial library keeps logging off rather than calling a null entry.
    pfnInit = nullptr;
    pfnTrace = pfnError = pfnInfo = nullptr;
    pfnDestroy = nullptr;
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
    return false;
  }
  return true;
}

// Returns -1 when the library cannot be loaded, -2 when its init fails, 1 on success; an open log
// is destroyed first, so Init can be called again to reopen it.
int CSetupLogger::Init() {
  if (!Load()) return -1;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hLog != 0) {
    pfnDestroy(&m_hLog);
    m_hLog = 0;
  }
  const std::string config = Ansi(ExePath(u"Resource/setuplog.ini"));
  // The library's zero answer is taken as success.
  return pfnInit(config.c_str(), "log_mode_simple", &m_hLog) == 0 ? 1 : -2;
}

std::string CSetupLogger::Ansi(const std::u16string& text) {
  // The log library takes narrow texts in the machine's ANSI code page (a
  // Chinese system's 936, where a Chinese character is two bytes).
  return kov::Utf16ToAnsi(text.substr(0, text.find(u'\0')));
}

// Formatting and conversion run outside the lock; the handle is checked again under it, since
// Close may have run in between.
void CSetupLogger::Write(PFN_LOG_LINE line, const char16_t* format, va_list args) {
  if (m_hLog == 0 || line == nullptr) return;
  const std::string text = Ansi(FormatText(format, args));
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hLog != 0) line(m_hLog, text.c_str());
}

void CSetupLogger::Trace(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Write(pfnTrace, format, args);
  va_end(args);
}

void CSetupLogger::Info(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Write(pfnInfo, format, args);
  va_end(args);
}

void CSetupLogger::Error(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  Write(pfnError, format, args);
  va_end(args);
}

CSetupLogger& GetSetupLogger() {
  // The static initializer runs once, even across threads, and also sets g_processLogger so Load
  // can tell this instance from any other.
  static CSetupLogger* logger = g_processLogger = new CSetupLogger();
  return *logger;
}

void CSetupLogger::Close() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Without a destroy entry the handle is only forgotten, so later writes stop either way.
  if (m_hLog != 0 && pfnDestroy) pfnDestroy(&m_hLog);
  m_hLog = 0;
}

}  // namespace setup
