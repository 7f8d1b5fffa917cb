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
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/base/strings.h"

namespace kov::detail {

namespace {

// Reads the regular file at path into the buffer sized by resize (which
// returns where the bytes go, or null when it cannot hold them).
template <class Resize>
std::string ReadRegular(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                        Resize resize, uint64_t* fileSize, FileStamp* stamp) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  std::string failure;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    failure = std::strerror(error);
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    failure = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file (a device, FIFO or socket)";
  } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    error = EFBIG;
    failure = "larger than " + std::to_string(maxBytes) + " bytes";
  }
  if (failure.empty()) {
    if (fileSize != nullptr) *fileSize = static_cast<uint64_t>(st.st_size);
    if (stamp != nullptr) *stamp = FileStamp{st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
                                             st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    size_t want = static_cast<size_t>(st.st_size);
    if (prefixBytes != 0) want = std::min(want, prefixBytes);
    char* at = resize(want);
    if (at == nullptr) {
      ::close(fd);
      errno = ENOMEM;
      return "too large to load (" + std::to_string(want) + " bytes)";
    }
    size_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd, at + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        failure = std::strerror(error);
        break;
      }
      if (n == 0) break;  // the file shrank: what is there is checked as it is
      got += static_cast<size_t>(n);
    }
    resize(got);
  }
  ::close(fd);
  errno = error;
  return failure;
}

// A std::string is zero-filled by resize (C++20 has no way around it); a
// FileBytes is not, so the read is the only write of its bytes.
template <class Bytes>
char* ResizeTo(Bytes* out, size_t n) {
  try {
    out->resize(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return reinterpret_cast<char*>(out->data());
}

}  // namespace

std::string ReadRegularFile(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                            std::string* out, uint64_t* fileSize, FileStamp* stamp) {
  return ReadRegular(path, maxBytes, prefixBytes, [out](size_t n) { return ResizeTo(out, n); },
                     fileSize, stamp);
}

std::string ReadRegularFile(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                            FileBytes* out, uint64_t* fileSize, FileStamp* stamp) {
  return ReadRegular(path, maxBytes, prefixBytes, [out](size_t n) { return ResizeTo(out, n); },
                     fileSize, stamp);
}

namespace {

std::mutex& UnreadableLock() {
  static std::mutex lock;
  return lock;
}

std::vector<UnreadableFile>& Unreadable() {
  static std::vector<UnreadableFile> files;
  return files;
}

}  // namespace

void NoteUnreadable(const std::string& hostPath, const std::string& why) {
  std::lock_guard<std::mutex> guard(UnreadableLock());
  for (const UnreadableFile& f : Unreadable())
    if (f.path == hostPath) return;
  Unreadable().push_back({hostPath, why});
}

std::vector<UnreadableFile> UnreadableFiles() {
  std::lock_guard<std::mutex> guard(UnreadableLock());
  return Unreadable();
}

std::string ReadStoredFile(const std::string& hostPath, uint64_t maxBytes, std::string* out,
                           FileStamp* stamp) {
  std::string failure = ReadRegularFile(hostPath, maxBytes, 0, out, nullptr, stamp);
  const int error = errno;
  // A file that is there and cannot be read is worth naming; a missing
  // one (or a folder asked for as a file) is the caller's ordinary case.
  if (!failure.empty() && error != ENOENT && error != ENOTDIR && error != EISDIR)
    NoteUnreadable(hostPath, failure);
  errno = error;
  return failure;
}

bool ReadWholeFile(const std::string& hostPath, std::string* out, std::string* why,
                   uint64_t maxBytes) {
  std::string data;
  std::string failure = ReadStoredFile(hostPath, maxBytes, &data);
  if (!failure.empty()) {
    const int error = errno;
    if (why != nullptr) *why = std::move(failure);
    errno = error;
    return false;
  }
  *out = std::move(data);
  return true;
}

bool StampOf(const std::string& hostPath, FileStamp* stamp) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = FileStamp{st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec};
  return true;
}

namespace {

int64_t Nanoseconds(int64_t seconds, int64_t nanoseconds) { return seconds * 1'000'000'000 + nanoseconds; }

// A process reads few stored files; past this many the first are dropped.
constexpr std::size_t kMaxKeptFiles = 64;

}  // namespace

KeptFiles::Parsed KeptFiles::Get(const std::string& hostPath, uint64_t maxBytes,
                                 const Parse& parse, std::string* failure) {
  FileStamp now;
  Parsed kept;
  std::string keptBytes;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_files.find(hostPath);
    if (it != m_files.end()) {
      if (StampOf(hostPath, &now) && now == it->second.stamp) {
        if (it->second.settled) return it->second.parsed;
        // Changed too recently to trust the stamp: read again, and parse
        // again only when the bytes differ.
        kept = it->second.parsed;
        keptBytes = it->second.bytes;
      }
      m_files.erase(it);
    }
  }
  timespec readAt {};
  ::clock_gettime(CLOCK_REALTIME, &readAt);
  std::string bytes;
  *failure = ReadStoredFile(hostPath, maxBytes, &bytes, &now);
  if (!failure->empty()) return nullptr;
  Parsed parsed = kept != nullptr && bytes == keptBytes ? kept : parse(bytes);
  if (parsed == nullptr) return nullptr;
  constexpr int64_t kTickNs = 100'000'000;  // coarser than any file system clock
  const bool settled = Nanoseconds(readAt.tv_sec, readAt.tv_nsec) -
                           Nanoseconds(now.seconds, now.nanoseconds) > kTickNs;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_files.size() >= kMaxKeptFiles) m_files.erase(m_files.begin());
  m_files[hostPath] = Entry{now, settled, parsed, settled ? std::string() : std::move(bytes)};
  return parsed;
}

void KeptFiles::Put(const std::string& hostPath, Parsed parsed) {
  FileStamp now;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!StampOf(hostPath, &now)) {
    m_files.erase(hostPath);
    return;
  }
  if (m_files.size() >= kMaxKeptFiles) m_files.erase(m_files.begin());
  m_files[hostPath] = Entry{now, true, std::move(parsed), std::string()};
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
    errno = 0;
    bool ok = fill(fd);
    const int writeError = errno != 0 ? errno : EIO;
    // The unnamed file gets a name only now, complete; the name exists for
    // the moment between the link and the rename.
    const std::string tmp = TemporaryName(hostPath);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool linked =
        ok && (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               ::linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0);
    ::close(fd);
    if (!ok) {
      errno = writeError;  // a full disk is said as such
      return false;
    }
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
  errno = 0;
  bool ok = fill(named);
  ok = ::close(named) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), hostPath.c_str()) == 0;
  if (!ok) {
    const int error = errno != 0 ? errno : EIO;
    std::remove(tmp.c_str());
    errno = error;
  }
  return ok;
}

bool AppendWhole(const std::string& hostPath, std::string_view data) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                                              O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  auto fail = [fd](int error) {
    ::close(fd);
    errno = error;
    return false;
  };
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (data.empty()) return ::close(fd) == 0;
  // Room first, so a full disk is known before a byte is written.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(data.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR)
    return fail(errno);
  errno = 0;
  if (!WriteAll(fd, data)) {
    const int error = errno != 0 ? errno : EIO;
    // Whatever part went in is cut back off.
    while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
    }
    return fail(error);
  }
  return ::close(fd) == 0;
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
