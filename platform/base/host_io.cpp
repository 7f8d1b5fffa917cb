// Host-side helpers of the stand-ins: whole-file reads, atomic replacement,
// the cross-process store locks, folders and the directory-query copy-outs.
#include "platform/base/host_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/strings.h"

namespace kov::detail {

bool ReadWholeFile(const std::string& hostPath, std::string* out) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (f == nullptr) return false;
  std::string data;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (ok) *out = std::move(data);
  return ok;
}

namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name in the folder of hostPath no other writer uses: pid and a counter.
std::string TemporaryName(const std::string& hostPath) {
  static std::atomic<unsigned> counter{0};
  return hostPath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

}  // namespace

bool WriteFileAtomic(const std::string& hostPath, std::string_view data) {
  return WriteFileAtomicWith(hostPath, [data](int fd) { return WriteAll(fd, data); });
}

bool WriteFileAtomicWith(const std::string& hostPath, const std::function<bool(int fd)>& fill) {
  const int fd = ::open(FolderOf(hostPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    bool ok = fill(fd);
    // The unnamed file gets a name only now, complete; the name exists for
    // the moment between the link and the rename.
    const std::string tmp = TemporaryName(hostPath);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool linked =
        ok && (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               ::linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0);
    ::close(fd);
    if (!ok) return false;
    if (linked) {
      if (std::rename(tmp.c_str(), hostPath.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
      }
      return true;
    }
    // No /proc and no right to link by descriptor: a named temporary below.
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false;
  }
  const std::string tmp = TemporaryName(hostPath);
  const int named = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (named < 0) return false;
  bool ok = fill(named);
  ok = ::close(named) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), hostPath.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                            std::string_view marker, bool counted) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), done; !ec && it != done; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t at = name.rfind(marker);
    if (at == std::string::npos || at < prefix.size()) continue;
    // The process id: the digits after the marker, up to "_" or the end.
    size_t end = at + marker.size();
    long long pid = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9' && pid < (1LL << 31))
      pid = pid * 10 + (name[end++] - '0');
    if (end == at + marker.size() || pid <= 0 || pid >= (1LL << 31)) continue;
    if (counted) {
      if (end + 1 >= name.size() || name[end] != '_') continue;
      if (name.find_first_not_of("0123456789", end + 1) != std::string::npos) continue;
    } else if (end != name.size()) {
      continue;
    }
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
}

// One per lock file in this process: the threads' recursive lock, and the
// flock held while any of them holds it.
struct StoreLock::Entry {
  std::recursive_mutex threads;
  int depth = 0;
  int fd = -1;
};

StoreLock::StoreLock(const std::string& machineRoot, std::string_view store) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<Entry>> table;
  const std::string folder = machineRoot + "/locks";
  const std::string file = folder + "/" + std::string(store) + ".lock";
  {
    std::lock_guard<std::mutex> guard(tableLock);
    std::unique_ptr<Entry>& slot = table[file];
    if (!slot) slot = std::make_unique<Entry>();
    m_entry = slot.get();
  }
  m_entry->threads.lock();
  if (m_entry->depth++ > 0 || machineRoot.empty()) return;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT && MakeDirs(folder))
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  m_entry->fd = fd;
}

StoreLock::~StoreLock() {
  if (--m_entry->depth == 0 && m_entry->fd >= 0) {
    ::close(m_entry->fd);  // releases the flock
    m_entry->fd = -1;
  }
  m_entry->threads.unlock();
}

bool MakeDirs(const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::create_directories(hostPath, ec);
  return IsDirectory(hostPath);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0;
}

std::string Narrow(LPCWSTR text) {
  return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(text, U16Len(text)));
}

UINT CopyOutW(std::u16string_view text, LPWSTR buffer, UINT size) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

UINT CopyOutA(std::string_view text, LPSTR buffer, UINT size) {
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

}  // namespace kov::detail
