// The log library: a table of open logs behind 64-bit handles, each a file
// with a size limit and a backup count. Lines from any thread are serialised
// by one lock; each line reaches the file in one write before the call
// returns. A log keeps its file open from its first line on; it opens the
// file again after a rotation, or when another process rotated or removed it.
#include "siblings/quillet/quillet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/strings.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "siblings/symbol_size/export.h"

#define QUILLET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct LogFile {
  std::string path;  // host path
  uint64_t maxFileSize = 0;
  uint32_t maxBackupIndex = 0;
  std::string debugPattern, infoPattern, errorPattern;
  std::string tag;
  int fd = -1;  // the open file, appended to
  dev_t device = 0;
  ino_t inode = 0;
};

void CloseFile(LogFile& log) {
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}

// The log file opened for writing (flags added to O_WRONLY), through the
// machine's file rule: a regular file only, made when missing, never through
// a link and without waiting for the reader of a FIFO; -1 otherwise.
int OpenRegular(const std::string& path, int flags, struct stat* st) {
  const int fd = kov::detail::OpenRegularForWriting(path, O_WRONLY | flags);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool OpenFile(LogFile& log) {
  struct stat st{};
  log.fd = OpenRegular(log.path, O_APPEND, &st);
  if (log.fd < 0) {
    CloseFile(log);
    return false;
  }
  log.device = st.st_dev;
  log.inode = st.st_ino;
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A line or log that could not be written (errno says why): noted for the
// command that loaded the library; 2 for the caller.
int32_t Failed(const std::string& path) {
  kov::detail::NoteFailedWrite(path, errno);
  return 2;
}

std::mutex g_mutex;
std::map<uint64_t, LogFile> g_logs;
uint64_t g_nextHandle = 1;

std::string BoundedText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

std::string Expand(const std::string& pattern, const std::string& tag, const char* text) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    char buf[40];
    switch (pattern[++i]) {
      case 'D':
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        out += buf;
        break;
      case 'T':
        std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d.%03d ", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
        out += buf;
        break;
      case 'E':
        if (!tag.empty()) out += tag + " ";
        break;
      case 'N':
        out += text;
        out += "\r\n";
        break;
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        out += pattern[i];
    }
  }
  return out;
}

// Moves file -> file.1 -> file.2 ...; the oldest beyond the count goes. The
// names are walked from the machine root as every write is: a link planted
// at a backup's name (or on the way) is left standing and named, never
// removed or renamed through.
void Rotate(const LogFile& log) {
  if (log.maxBackupIndex == 0) {
    // Emptied through the descriptor opened by the rule, not by its name.
    if (log.fd >= 0 && ::ftruncate(log.fd, 0) != 0) return;
    return;
  }
  kov::detail::RemoveStoreFile(log.path + "." + std::to_string(log.maxBackupIndex));
  for (uint32_t i = log.maxBackupIndex; i > 1; --i)
    kov::detail::RenameStoreEntry(log.path + "." + std::to_string(i - 1), log.path + "." + std::to_string(i));
  kov::detail::RenameStoreEntry(log.path, log.path + ".1");
}

int32_t WriteLine(uint64_t handle, const char* text, int level) {
  if (text == nullptr) return 1;
  std::lock_guard<std::mutex> hold(g_mutex);
  auto it = g_logs.find(handle);
  if (it == g_logs.end()) return 1;
  LogFile& log = it->second;
  const std::string& pattern =
      level == 0 ? log.debugPattern : level == 1 ? log.infoPattern : log.errorPattern;
  std::string line = Expand(pattern, log.tag, text);
  // The file is opened by the rule first, so only a file of the machine is
  // ever measured, rotated or emptied.
  struct stat st{};
  if (log.fd >= 0 && (::lstat(log.path.c_str(), &st) != 0 || st.st_dev != log.device || st.st_ino != log.inode))
    CloseFile(log);  // the name holds another file now, or none
  if (log.fd < 0 && !OpenFile(log)) return Failed(log.path);
  if (::fstat(log.fd, &st) == 0 && log.maxFileSize > 0 && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) + line.size() > log.maxFileSize) {
    Rotate(log);
    CloseFile(log);
    if (!OpenFile(log)) return Failed(log.path);
    ::fstat(log.fd, &st);
  }
  // A line the disk cuts short is cut back off, as the file layer's appends
  // are: the log keeps whole lines. The caller goes on without it; the
  // command is told through the file layer. (No room is reserved first: a
  // call more for every line costs a logged job a tenth of its time.)
  errno = 0;
  if (!WriteAll(log.fd, line)) {
    const int error = errno != 0 ? errno : EIO;
    struct stat now {};
    // Only while nothing of another writer's came after the part written.
    if (::fstat(log.fd, &now) == 0 && now.st_size > st.st_size &&
        now.st_size < st.st_size + static_cast<off_t>(line.size()))
      while (::ftruncate(log.fd, st.st_size) != 0 && errno == EINTR) {
      }
    errno = error;
    return Failed(log.path);
  }
  return 0;
}

// The host file of a log path the driver or its settings name. Such a path
// is a file of the machine: one starting with "/" is read as the machine's
// "\..." (the current drive's root), never as a host path.
bool MapLogPath(std::string file, std::string* host) {
  if (!file.empty() && file[0] == '/') file[0] = '\\';
  // The callers' narrow texts, paths included, are in the machine's ANSI
  // code page; the machine names its files in UTF-16.
  return kov::MapPath(kov::AnsiToUtf16(file), host);
}

int32_t Open(LogFile log, bool append, uint64_t* handle) {
  std::filesystem::path parent = std::filesystem::path(log.path).parent_path();
  if (!parent.empty()) kov::detail::MakeDirs(parent.string());
  struct stat st{};
  const int fd = OpenRegular(log.path, append ? O_APPEND : O_TRUNC, &st);
  if (fd < 0) return Failed(log.path);
  ::close(fd);
  std::lock_guard<std::mutex> hold(g_mutex);
  *handle = g_nextHandle++;
  g_logs[*handle] = std::move(log);
  return 0;
}

}  // namespace

QUILLET_EXPORT int32_t LOG_MODULE_INIT_New_Ex(const QuilletInitRec* init, uint64_t* handle) {
  if (init == nullptr || handle == nullptr || init->cbSize < sizeof(QuilletInitRec)) return 1;
  LogFile log;
  std::string file = BoundedText(init->szLogFile, sizeof(init->szLogFile));
  if (file.empty() || !MapLogPath(file, &log.path)) return 1;
  log.maxFileSize = init->dwMaxFileSize;
  log.maxBackupIndex = init->dwMaxBackupIndex;
  log.debugPattern = BoundedText(init->szDebugPattern, sizeof(init->szDebugPattern));
  log.infoPattern = BoundedText(init->szInfoPattern, sizeof(init->szInfoPattern));
  log.errorPattern = BoundedText(init->szErrorPattern, sizeof(init->szErrorPattern));
  log.tag = BoundedText(init->szTag, sizeof(init->szTag));
  return Open(std::move(log), init->dwAppend != 0, handle);
}

QUILLET_EXPORT int32_t LOG_DEBUG(uint64_t handle, const char* text) { return WriteLine(handle, text, 0); }
QUILLET_EXPORT int32_t LOG_INFO(uint64_t handle, const char* text) { return WriteLine(handle, text, 1); }
QUILLET_EXPORT int32_t LOG_TRACE(uint64_t handle, const char* text) { return WriteLine(handle, text, 2); }
QUILLET_EXPORT int32_t LOG_ERROR(uint64_t handle, const char* text) { return WriteLine(handle, text, 3); }

QUILLET_EXPORT int32_t LOG_MODULE_INIT(const char* configPath, const char* mode, uint64_t* handle) {
  if (configPath == nullptr || mode == nullptr || handle == nullptr) return 1;
  std::string hostConfig;
  if (!kov::MapPath(std::string(configPath), &hostConfig) || !kov::detail::Exists(hostConfig))
    return 3;
  char file[MAX_PATH] = {};
  GetPrivateProfileStringA("Log", "file", "", file, MAX_PATH, configPath);
  if (file[0] == '\0') return 3;
  LogFile log;
  bool absolute = file[0] == '\\' || file[0] == '/' || (file[0] != '\0' && file[1] == ':');
  if (absolute) {
    if (!MapLogPath(file, &log.path)) return 2;
  } else {
    log.path = (std::filesystem::path(hostConfig).parent_path() / file).string();
  }
  log.maxFileSize = GetPrivateProfileIntA("Log", "max_file_size", 20971520, configPath);
  log.maxBackupIndex = GetPrivateProfileIntA("Log", "max_backup_index", 20, configPath);
  bool simple = std::strcmp(mode, "log_mode_simple") == 0;
  log.debugPattern = log.infoPattern = log.errorPattern = simple ? "%N" : "%D%T%N";
  return Open(std::move(log), true, handle);
}

QUILLET_EXPORT int32_t LOG_MODULE_DESTORY(uint64_t* handle) {
  if (handle == nullptr) return 1;
  std::lock_guard<std::mutex> hold(g_mutex);
  auto it = g_logs.find(*handle);
  if (it != g_logs.end()) {
    CloseFile(it->second);
    g_logs.erase(it);
  }
  *handle = 0;
  return 0;
}

KOV_SIBLING_EXPORT_TYPE(LOG_MODULE_INIT_New_Ex, PFN_LOG_MODULE_INIT_New_Ex);
KOV_SIBLING_EXPORT_TYPE(LOG_DEBUG, PFN_LOG_DEBUG);
KOV_SIBLING_EXPORT_TYPE(LOG_INFO, PFN_LOG_LINE);
KOV_SIBLING_EXPORT_TYPE(LOG_TRACE, PFN_LOG_LINE);
KOV_SIBLING_EXPORT_TYPE(LOG_ERROR, PFN_LOG_LINE);
KOV_SIBLING_EXPORT_TYPE(LOG_MODULE_INIT, PFN_LOG_MODULE_INIT);
KOV_SIBLING_EXPORT_TYPE(LOG_MODULE_DESTORY, PFN_LOG_MODULE_DESTORY);
