// Host-side helpers of the stand-ins: whole-file reads, atomic replacement,
// the cross-process store locks, folders and the directory-query copy-outs.
#include "platform/base/host_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <set>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/strings.h"

namespace kov::detail {

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

namespace {

// Whether path is in normal form already, as most paths given are: no empty,
// "." or ".." part (a "/" at the end, which the form keeps, aside).
bool IsNormal(std::string_view path) {
  for (std::size_t at = path[0] == '/' ? 1 : 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string NormalPath(std::string_view path) {
  if (path.empty() || IsNormal(path)) return std::string(path);
  const bool absolute = path[0] == '/';
  std::vector<std::string_view> kept;
  bool folder = false;  // the path named a folder: it ends in "/"
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) {
      folder = folder || end == path.size();
    } else if (part == ".") {
      folder = true;
    } else if (part != "..") {
      kept.push_back(part);
      folder = false;
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
      folder = true;
    } else if (!absolute) {
      kept.push_back(part);  // a relative path keeps the ".." it starts with
    }
  }
  if (kept.empty()) return absolute ? "/" : ".";
  std::string out;
  out.reserve(path.size() + 1);
  for (const std::string_view part : kept) {
    if (absolute || !out.empty()) out += '/';
    out += part;
  }
  if (folder && kept.back() != "..") out += '/';  // "..", never "../"
  return out;
}

std::string NormalFolder(std::string_view path) {
  std::string folder = NormalPath(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string OwnProgramFile() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

namespace {

thread_local std::string t_writeRefusal;

// Sets errno and, for writes, what the layer says about the refusal.
int Refuse(int error, std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  errno = error;
  return -1;
}

// The machine root (KOV_ROOT) in normal form, or "".
std::string RootFolder() {
  const char* env = std::getenv("KOV_ROOT");
  if (env == nullptr || *env == 0) return std::string();
  return NormalFolder(env);
}

// The components of path below the machine root; false when path is not
// under it (or is the root itself).
bool PartsBelowRoot(const std::string& path, const std::string& root, std::vector<std::string>* parts) {
  if (root.empty()) return false;
  const std::string normal = NormalPath(path);
  if (normal.size() <= root.size() + 1 || normal.compare(0, root.size(), root) != 0 ||
      (root != "/" && normal[root.size()] != '/'))
    return false;
  parts->clear();
  std::size_t at = root == "/" ? 1 : root.size() + 1;
  while (at < normal.size()) {
    std::size_t end = normal.find('/', at);
    if (end == std::string::npos) end = normal.size();
    if (end > at) parts->push_back(normal.substr(at, end - at));
    at = end + 1;
  }
  return !parts->empty() && (*parts)[0] != "..";
}

std::string Joined(const std::string& root, const std::vector<std::string>& parts, std::size_t count) {
  std::string out = root;
  for (std::size_t i = 0; i < count; ++i) out += (out.empty() || out.back() != '/' ? "/" : "") + parts[i];
  return out;
}

// A path under the machine root is reached in one system call where the
// kernel can (openat2, Linux 5.6 and later): the kernel then refuses a link
// at any step, as the walk below does a folder at a time. Whatever that call
// refuses (a link, a drive letter that maps a host folder, something that is
// no folder) is walked again the old way, which names the step and answers
// as it always did; only a missing file is answered at once. KOV_FILE_WALK=1
// makes a process walk every path (the tests run the layer's tests both
// ways); a kernel without openat2 makes it walk from its first ENOSYS on.
std::atomic<bool> g_noOpenat2{false};
std::atomic<std::size_t> g_openat2Calls{0};

bool OneCallResolve() {
  static const bool walk = [] {
    const char* env = std::getenv("KOV_FILE_WALK");
    return env != nullptr && *env != 0 && std::strcmp(env, "0") != 0;
  }();
  return !walk && !g_noOpenat2.load(std::memory_order_relaxed);
}

long Openat2(int dir, const char* path, int flags, uint64_t resolve) {
  open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = resolve;
  // A mode only where a file is made (O_TMPFILE carries O_DIRECTORY's bit).
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) how.mode = 0666;
  g_openat2Calls.fetch_add(1, std::memory_order_relaxed);
  const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) g_noOpenat2.store(true, std::memory_order_relaxed);
  return fd;
}

// Roots whose own path has a link in it (a temporary folder that is a link,
// a root named through one): those are opened as the walk opens them, and
// the path is resolved beneath that descriptor. Only a hint of the way to
// take: either way gives the same answer.
std::mutex g_linkedRootsLock;
std::vector<std::string> g_linkedRoots;

// Opens the first count components of parts beneath root with open(2)'s
// flags, no link followed below the root and nothing outside it reached;
// -1 with errno set (ELOOP for a link on the way, ENOSYS without openat2).
// No descriptor is kept between calls: the path is resolved from its name
// each time, so a root or folder removed or replaced by rename meanwhile is
// never written through.
int OpenBeneathRoot(const std::string& root, const std::vector<std::string>& parts, std::size_t count,
                    int flags) {
  constexpr uint64_t kNoLinks = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  bool linked = false;
  {
    std::lock_guard<std::mutex> guard(g_linkedRootsLock);
    linked = std::find(g_linkedRoots.begin(), g_linkedRoots.end(), root) != g_linkedRoots.end();
  }
  if (!linked) {
    // The whole path from its name: lexically normal, so no ".." below the
    // root, and with no link followed it cannot leave the root.
    const long fd = Openat2(AT_FDCWD, Joined(root, parts, count).c_str(), flags, kNoLinks);
    if (fd >= 0 || errno != ELOOP) return static_cast<int>(fd);
    // A link in the root's own path, or one below it: the root's
    // descriptor tells which.
  }
  const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::string below;
  for (std::size_t i = 0; i < count; ++i) below += (i == 0 ? "" : "/") + parts[i];
  if (below.empty()) below = ".";
  const long fd = Openat2(dir, below.c_str(), flags, kNoLinks | RESOLVE_BENEATH);
  const int error = errno;
  ::close(dir);
  if (!linked && (fd >= 0 || error != ELOOP)) {
    // The root's own path had the link: take this way for it from now on.
    std::lock_guard<std::mutex> guard(g_linkedRootsLock);
    if (g_linkedRoots.size() < 16) g_linkedRoots.push_back(root);
  }
  errno = error;
  return static_cast<int>(fd);
}

// The root's drive letters last found to be links (a host folder mapped
// into the machine, the installer package as D:). The one call always
// refuses a path on one, so such paths are walked at once; the walk looks at
// the drive again each time and keeps this up to date.
std::mutex g_driveLinksLock;
std::string g_driveLinksRoot;
uint32_t g_driveLinks = 0;  // bit k: drive letter 'a' + k

bool IsDriveLetter(const std::string& part) { return part.size() == 1 && part[0] >= 'a' && part[0] <= 'z'; }

void NoteDrive(const std::string& root, char letter, bool link) {
  std::lock_guard<std::mutex> guard(g_driveLinksLock);
  if (g_driveLinksRoot != root) {
    g_driveLinksRoot = root;
    g_driveLinks = 0;
  }
  const uint32_t bit = 1u << (letter - 'a');
  g_driveLinks = link ? (g_driveLinks | bit) : (g_driveLinks & ~bit);
}

// Whether parts below root start on a drive last found to be a link.
bool KnownDriveLink(const std::string& root, const std::vector<std::string>& parts) {
  if (parts.size() < 2 || !IsDriveLetter(parts[0])) return false;
  std::lock_guard<std::mutex> guard(g_driveLinksLock);
  return g_driveLinksRoot == root && (g_driveLinks & (1u << (parts[0][0] - 'a'))) != 0;
}

// Whether the one call is worth trying for parts below root.
bool TryOneCall(const std::string& root, const std::vector<std::string>& parts) {
  return OneCallResolve() && !KnownDriveLink(root, parts);
}

void NoteMadeFolder(const std::string& path);
// Keeps path among the paths this process changed (ChangedPaths), with what
// stands there now (nothing, when made says the layer has just made it).
void RecordChange(const std::string& path, bool made = false);

// A descriptor (O_PATH) of the folder that holds path, walked from the machine
// root without following a link; *leaf gets the last component and *inside
// whether the path is the machine's. Missing folders are made when create.
// forWrite: a drive letter mapped to a host folder (a link at the root) is
// refused, as the programs of the machine may only read there.
int OpenFolderOf(const std::string& path, bool forWrite, bool create, std::string* leaf, bool* inside,
                 std::string* why) {
  const std::string root = RootFolder();
  std::vector<std::string> parts;
  *inside = PartsBelowRoot(path, root, &parts);
  if (*inside && TryOneCall(root, parts)) {
    const int fd = OpenBeneathRoot(root, parts, parts.size() - 1, O_PATH | O_DIRECTORY);
    if (fd >= 0) {
      *leaf = parts.back();
      return fd;
    }
    if (errno == ENOENT && !create) return Refuse(ENOENT, why, std::strerror(ENOENT));
  }
  // A drive letter that maps a host folder (a link at the root): what it
  // holds is not the machine's, and is only read, as a host path is.
  if (*inside && parts.size() > 1 && IsDriveLetter(parts[0])) {
    struct stat drive {};
    const bool link = ::lstat((root + "/" + parts[0]).c_str(), &drive) == 0 && S_ISLNK(drive.st_mode);
    NoteDrive(root, parts[0][0], link);
    if (link) {
      // The link itself is named: it is what stands where the machine
      // keeps a drive (a dangling one, or C: made a link, included).
      if (forWrite)
        return Refuse(EROFS, why, std::string("drive ") + static_cast<char>(parts[0][0] - 'a' + 'A') +
                                      ": maps a folder outside the machine and is read-only (" + root + "/" +
                                      parts[0] + " is a link, and no link is followed out of the machine)");
      *inside = false;
    }
  }
  if (!*inside) {
    const std::filesystem::path p(path);
    *leaf = p.filename().string();
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    if (create) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Refuse(errno, why, std::strerror(errno));
    return fd;
  }
  *leaf = parts.back();
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return Refuse(errno, why, std::strerror(errno));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    int next = ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    bool made = false;
    if (next < 0 && errno == ENOENT && create) {
      made = ::mkdirat(fd, part.c_str(), 0777) == 0;
      if (!made && errno != EEXIST) {
        const int error = errno;
        ::close(fd);
        return Refuse(error, why, "cannot make the folder " + Joined(root, parts, i + 1) + ": " +
                                      std::strerror(error));
      }
      next = ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int error = errno;
      ::close(fd);
      return Refuse(error, why, std::strerror(error));
    }
    struct stat st {};
    if (::fstat(next, &st) != 0) st.st_mode = 0;
    if (S_ISLNK(st.st_mode)) {
      ::close(next);
      ::close(fd);
      return Refuse(ELOOP, why, "the folder " + Joined(root, parts, i + 1) +
                                    " is a link, and no link is followed out of the machine");
    }
    ::close(fd);
    if (!S_ISDIR(st.st_mode)) {
      if (next >= 0) ::close(next);
      return Refuse(ENOTDIR, why, Joined(root, parts, i + 1) + " is not a folder");
    }
    if (made) NoteMadeFolder(Joined(root, parts, i + 1));
    fd = next;
  }
  return fd;
}

// What stands at leaf in folder, for a message: a link is named as one.
std::string WhatStandsAt(int folder, const std::string& leaf, int error) {
  struct stat st {};
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return "a link, and no link is followed out of the machine";
  if (error == EISDIR) return "a folder, not a file";
  return std::strerror(error);
}

}  // namespace

namespace {

// The walk of OpenRegularForReading: the folder, then the file in it.
int OpenRegularByWalk(const std::string& path, std::string* why) {
  std::string leaf;
  bool inside = false;
  const int folder = OpenFolderOf(path, false, false, &leaf, &inside, why);
  if (folder < 0) return -1;
  const int fd = ::openat(folder, leaf.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (inside ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int error = errno;
    std::string text = WhatStandsAt(folder, leaf, error);
    ::close(folder);
    return Refuse(error == ELOOP || error == EMLINK ? ELOOP : error, why, std::move(text));
  }
  ::close(folder);
  return fd;
}

}  // namespace

int OpenRegularForReading(const std::string& path, std::string* why, struct stat* st) {
  NoteTouched('r', path);
  int fd = -1;
  {
    // The file itself in one call; what that refuses is walked, to be named.
    const std::string root = RootFolder();
    std::vector<std::string> parts;
    if (PartsBelowRoot(path, root, &parts) && TryOneCall(root, parts)) {
      fd = OpenBeneathRoot(root, parts, parts.size(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) return Refuse(ENOENT, why, std::strerror(ENOENT));
    }
  }
  if (fd < 0) fd = OpenRegularByWalk(path, why);
  if (fd < 0) return -1;
  struct stat own {};
  if (st == nullptr) st = &own;
  if (::fstat(fd, st) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(error, why, std::strerror(error));
  }
  if (!S_ISREG(st->st_mode)) {
    ::close(fd);
    return S_ISDIR(st->st_mode) ? Refuse(EISDIR, why, "a folder, not a file")
                                : Refuse(EINVAL, why, "not a regular file (a device, FIFO or socket)");
  }
  return fd;
}

namespace {
void NoteRefused(const std::string& path, int error, const std::string& why);

// The writer's process id when name is "<prefix>...<marker><pid>" ("_<n>"
// after the pid when counted), else 0.
pid_t WritersPid(std::string_view name, std::string_view prefix, std::string_view marker, bool counted) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  const size_t at = name.rfind(marker);
  if (at == std::string::npos || at < prefix.size()) return 0;
  // The process id: the digits after the marker, up to "_" or the end.
  size_t end = at + marker.size();
  long long pid = 0;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9' && pid < (1LL << 31))
    pid = pid * 10 + (name[end++] - '0');
  if (end == at + marker.size() || pid <= 0 || pid >= (1LL << 31)) return 0;
  if (counted) {
    if (end + 1 >= name.size() || name[end] != '_') return 0;
    if (name.find_first_not_of("0123456789", end + 1) != std::string::npos) return 0;
  } else if (end != name.size()) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Whether name is "<prefix>...<marker><pid>" ("_<n>" after the pid when
// counted) of a process that no longer runs: a temporary its killed writer
// left between naming and renaming.
bool DeadWritersTemporary(const std::string& name, std::string_view prefix, std::string_view marker, bool counted) {
  const pid_t pid = WritersPid(name, prefix, marker, counted);
  return pid != 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// ListWithoutEntryTypes's switch.
std::atomic<bool> g_listWithoutTypes{false};

// Removes from the folder open at dir, and the folders in it (no link
// followed), the temporaries of the atomic write ("<name>.tmp<pid>_<n>")
// whose process no longer runs; only regular files go.
void SweepFolder(int dir, int depth) {
  const int listing = ::dup(dir);
  if (listing < 0) return;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> folders;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = g_listWithoutTypes.load(std::memory_order_relaxed) ? static_cast<unsigned char>(DT_UNKNOWN)
                                                                            : e->d_type;
    struct stat st {};
    // A file system whose listing gives no types: a folder is known by a
    // look at the entry itself.
    if (type == DT_UNKNOWN && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      type = DT_DIR;
    if (type == DT_DIR) {
      folders.push_back(name);
      continue;
    }
    if (type != DT_REG && type != DT_UNKNOWN) continue;
    if (name.find(".tmp") == std::string::npos || !DeadWritersTemporary(name, "", ".tmp", true)) continue;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir, name.c_str(), 0);
  }
  ::closedir(d);
  if (depth >= 32) return;
  for (const std::string& name : folders) {
    const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    SweepFolder(sub, depth + 1);
    ::close(sub);
  }
}

// The folders of the machine this process knows to hold no temporary of a
// dead writer: swept at its first write into them, or made by it (a folder
// is made empty; writers that put files in it later run beside this
// process). By path under the root: a folder is looked at once whichever
// way its path was resolved.
std::mutex g_sweptLock;
std::set<std::string> g_sweptFolders;

// Adds folder (a path under the root, as Joined gives it); false when it
// was there.
bool FirstTimeSwept(const std::string& folder) {
  std::lock_guard<std::mutex> guard(g_sweptLock);
  return g_sweptFolders.insert(folder).second;
}

void NoteMadeFolder(const std::string& path) {
  FirstTimeSwept(path);
  RecordChange(path, true);
}

// The one rule for what killed writers leave in every store: at the first
// write into a machine in this process, the temporaries of the atomic write
// whose process no longer runs are removed from all of it (and from each
// folder again at the process's first write into it, below). A live
// process's are kept, so a write in progress is never disturbed; a process
// that only reads changes nothing. True when the machine was swept now.
bool SweepMachineOnce() {
  const std::string root = RootFolder();
  if (root.empty()) return false;
  {
    static std::mutex lock;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> guard(lock);
    if (!swept.insert(root).second) return false;
  }
  const int saved = errno;
  const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    SweepFolder(dir, 0);
    ::close(dir);
  }
  errno = saved;
  return true;
}

// The same rule for one folder, at the first write into it in this process:
// what a writer that died since the process began left there goes too.
// folder: its descriptor, or -1 to open it from parts (the folder of the
// path parts name); justSwept: the machine's sweep has just gone through it.
void SweepFolderOnce(int folder, const std::string& root, const std::vector<std::string>& parts, bool justSwept) {
  if (parts.empty() || !FirstTimeSwept(Joined(root, parts, parts.size() - 1)) || justSwept) return;
  const int saved = errno;
  const int dir = folder >= 0 ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : OpenBeneathRoot(root, parts, parts.size() - 1, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    SweepFolder(dir, 32);  // this folder only
    ::close(dir);
  }
  errno = saved;
}

// Both sweeps for a write into the machine at path, whose folder is open at
// folder (or -1).
void SweepBeforeWrite(int folder, const std::string& path) {
  const bool justSwept = SweepMachineOnce();
  const std::string root = RootFolder();
  std::vector<std::string> parts;
  if (PartsBelowRoot(path, root, &parts)) SweepFolderOnce(folder, root, parts, justSwept);
}

// OpenFolderOf for a write: the folder's descriptor, or -1 with the refusal
// noted against path and errno kept.
int OpenFolderToWrite(const std::string& path, std::string* leaf) {
  std::string why;
  bool inside = false;
  const int folder = OpenFolderOf(path, true, false, leaf, &inside, &why);
  if (folder < 0) {
    const int error = errno;
    NoteRefused(path, error, why);
    errno = error;
  } else if (inside) {
    SweepBeforeWrite(folder, path);
  }
  return folder;
}

// A test's stop at a given moment: with the variable named set to TEXT in
// the environment the process stops itself (SIGSTOP) at the first path
// holding TEXT it meets there, once, so a test can change what stands at
// that moment and let it go on (SIGCONT).
class TestStop {
 public:
  explicit TestStop(const char* variable) : m_text(std::getenv(variable)) {}
  void At(const std::string& path) {
    if (m_text != nullptr && *m_text != '\0' && path.find(m_text) != std::string::npos && !m_stopped.exchange(true))
      ::kill(::getpid(), SIGSTOP);
  }

 private:
  const char* m_text;
  std::atomic<bool> m_stopped{false};
};

// A test's stop at a given change of the machine: with KOV_KILL_AFTER_CHANGES=N
// in the environment the process kills itself outright (SIGKILL, as a power
// cut or kill -9 would) right after its Nth change (a file written, appended
// to, renamed or removed), so what any step leaves half done can be tried. With
// KOV_PAUSE_AFTER_CHANGE_OF=TEXT it stops itself right after the first
// change of a path holding TEXT.
void ChangeMade(const std::string& path) {
  static const long limit = [] {
    const char* env = std::getenv("KOV_KILL_AFTER_CHANGES");
    return env == nullptr ? 0L : std::strtol(env, nullptr, 10);
  }();
  static std::atomic<long> changes{0};
  if (limit > 0 && ++changes == limit) ::kill(::getpid(), SIGKILL);
  static TestStop stop("KOV_PAUSE_AFTER_CHANGE_OF");
  stop.At(path);
}

// The same stop before a store's new content takes its name: with
// KOV_PAUSE_BEFORE_CHANGE_OF=TEXT the process stops itself right before the
// first such change of a path holding TEXT, what it read and will write
// settled and nothing of it written yet, so a test can run another command
// in between.
void ChangeComing(const std::string& path) {
  static TestStop stop("KOV_PAUSE_BEFORE_CHANGE_OF");
  stop.At(path);
}
}  // namespace

// ---- What this process changed ----

namespace {

// A store item as the record keeps it: its store (an index into the
// record's stores), kind and names in upper case (stores match names in any
// case, as Windows names keys and forms), then the names as last written.
struct ItemKey {
  std::size_t store;
  char kind;
  std::pmr::u16string key, value;
  bool operator<(const ItemKey& o) const {
    return std::tie(store, kind, key, value) < std::tie(o.store, o.kind, o.key, o.value);
  }
};
struct ItemState {
  explicit ItemState(std::pmr::memory_resource* blocks) : key(blocks), value(blocks) {}
  std::pmr::u16string key, value;
  bool before = false, now = false, changed = false;
};

struct ChangeRecord {
  std::mutex lock;
  std::string root;  // the machine whose changes are kept; "" none
  std::map<std::string, EntryState> states;
  std::vector<std::string> order;
  std::vector<std::string> stores;
  // The items only grow, one a form an import adds (thousands): they are
  // kept in blocks of their own, apart from the heap the stores' readers
  // churn, which their small blocks would otherwise break up.
  std::pmr::monotonic_buffer_resource arena;
  std::pmr::map<ItemKey, ItemState> items{&arena};
  std::pmr::vector<const ItemKey*> itemOrder{&arena};
};
ChangeRecord& Changes() {
  static auto* record = new ChangeRecord();  // lives to exit
  return *record;
}

// The regular file leaf in the folder open at folder: its descriptor, or -1.
int OpenRegularIn(int folder, const std::string& leaf, struct stat* st) {
  const int fd = ::openat(folder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadAllOf(int fd, uint64_t size, std::string* out) {
  out->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out->resize(done);
  return done == size;
}

}  // namespace

namespace {

// The bytes of the regular file leaf in folder when it holds at most
// maxBytes, read without a note of anything (a look at what stands).
bool ReadRegularIn(int folder, const std::string& leaf, uint64_t maxBytes, std::string* out) {
  struct stat st {};
  const int fd = OpenRegularIn(folder, leaf, &st);
  const bool read = fd >= 0 && static_cast<uint64_t>(st.st_size) <= maxBytes &&
                    ReadAllOf(fd, static_cast<uint64_t>(st.st_size), out);
  if (fd >= 0) ::close(fd);
  return read;
}

}  // namespace

EntryState StateOf(const std::string& hostPath) {
  const int saved = errno;
  EntryState state;
  std::string leaf, why;
  bool inside = false;
  const int folder = OpenFolderOf(hostPath, false, false, &leaf, &inside, &why);
  if (folder < 0) {
    // Nothing on the way is nothing at the path; a way that cannot be
    // walked may hide anything.
    state.kind = errno == ENOENT ? 0 : 'o';
    errno = saved;
    return state;
  }
  struct stat st {};
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    state.kind = errno == ENOENT ? 0 : 'o';
  } else if (S_ISDIR(st.st_mode)) {
    state.kind = 'd';
  } else if (!S_ISREG(st.st_mode)) {
    state.kind = 'o';
  } else {
    state.kind = 'f';
    state.stamp = FileStamp{st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec,
                            st.st_mtim.tv_nsec};
    state.read = static_cast<uint64_t>(st.st_size) <= kStateBytes &&
                 ReadRegularIn(folder, leaf, kStateBytes, &state.bytes);
    if (!state.read) state.bytes.clear();
  }
  ::close(folder);
  errno = saved;
  return state;
}

bool ReadQuietly(const std::string& hostPath, uint64_t maxBytes, std::string* out) {
  const int saved = errno;
  std::string leaf, why;
  bool inside = false;
  const int folder = OpenFolderOf(hostPath, false, false, &leaf, &inside, &why);
  bool read = false;
  if (folder >= 0) {
    read = ReadRegularIn(folder, leaf, maxBytes, out);
    ::close(folder);
  }
  errno = saved;
  return read;
}

namespace {

void RecordChange(const std::string& path, bool made) {
  ChangeRecord& c = Changes();
  std::string root;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.root.empty()) return;
    root = c.root;
  }
  std::vector<std::string> parts;
  if (!PartsBelowRoot(path, root, &parts) || IsWritersTemporaryName(parts.back())) return;
  const std::string name = Joined(root, parts, parts.size());
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.states.count(name) != 0) return;
  }
  // Looked at outside the record's lock; the caller's store lock keeps
  // other writers of the path away meanwhile.
  const EntryState before = made ? EntryState{} : StateOf(name);
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.states.emplace(name, before).second) c.order.push_back(name);
}

}  // namespace

void RecordChangesIn(const std::string& machineRoot) {
  std::string root = NormalFolder(AbsolutePath(machineRoot));
  ChangeRecord& c = Changes();
  std::lock_guard<std::mutex> guard(c.lock);
  c.root = root;
}

std::vector<ChangedPath> ChangedPaths() {
  ChangeRecord& c = Changes();
  std::lock_guard<std::mutex> guard(c.lock);
  std::vector<ChangedPath> paths;
  paths.reserve(c.order.size());
  for (const std::string& name : c.order) paths.push_back({name, c.states.at(name)});
  return paths;
}

void NoteItemChange(const std::string& storePath, char kind, const std::u16string& key, const std::u16string& value,
                    ItemChange how) {
  ChangeRecord& c = Changes();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.root.empty()) return;
  // A store is named the same way each time: looked up as named first.
  std::size_t store = std::find(c.stores.begin(), c.stores.end(), storePath) - c.stores.begin();
  if (store == c.stores.size()) {
    std::vector<std::string> parts;
    if (!PartsBelowRoot(storePath, c.root, &parts)) return;
    c.stores.push_back(storePath);
  }
  const auto upper = [&](const std::u16string& text) {
    std::pmr::u16string out(text.begin(), text.end(), &c.arena);
    for (char16_t& unit : out) unit = U16ToUpper(unit);
    return out;
  };
  auto [it, first] = c.items.try_emplace(ItemKey{store, kind, upper(key), upper(value)}, &c.arena);
  ItemState& item = it->second;
  if (first) {
    c.itemOrder.push_back(&it->first);
    item.before = how != ItemChange::kAdded;
  }
  item.now = how != ItemChange::kRemoved;
  item.changed = item.changed || how == ItemChange::kChanged;
  // Named as last written (a removed item as it was).
  if (first || how != ItemChange::kRemoved) {
    item.key.assign(key.begin(), key.end());
    item.value.assign(value.begin(), value.end());
  }
}

std::vector<ChangedItem> ChangedItems() {
  ChangeRecord& c = Changes();
  std::lock_guard<std::mutex> guard(c.lock);
  std::vector<ChangedItem> items;
  items.reserve(c.itemOrder.size());
  for (const ItemKey* id : c.itemOrder) {
    const ItemState& s = c.items.at(*id);
    items.push_back({NormalPath(c.stores[id->store]), id->kind,
                     std::u16string(s.key.begin(), s.key.end()), std::u16string(s.value.begin(), s.value.end()),
                     s.before, s.now, s.changed});
  }
  return items;
}

void NoteTouched(char how, const std::string& path) {
  if (!path.empty() && (how == 'w' || how == 'a' || how == 'd' || how == 'm')) RecordChange(path);
  static const int log = [] {
    const char* env = std::getenv("KOV_TOUCHED_LOG");
    return env == nullptr || *env == '\0' ? -1 : ::open(env, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }();
  if (log < 0 || path.empty()) return;
  std::string line = std::string(1, how) + " ";
  if (path[0] != '/') {
    std::error_code ec;
    line += NormalPath((std::filesystem::current_path(ec) / path).string());
  } else {
    line += path;
  }
  line += "\n";
  // One write of an O_APPEND descriptor: lines of several threads never mix.
  [[maybe_unused]] const ssize_t written = ::write(log, line.data(), line.size());
}

void OutputComing(const std::string& path) {
  static TestStop stop("KOV_PAUSE_BEFORE_OUTPUT_TO");
  stop.At(path);
}

namespace {
int OpenMachineFileAs(const std::string& path, int flags, std::string* why, bool blocking);
}  // namespace

int OpenRegularForWriting(const std::string& path, int flags, std::string* why) {
  return OpenMachineFileAs(path, flags | O_CREAT, why, false);
}

int OpenMachineFile(const std::string& path, int flags, std::string* why) {
  return OpenMachineFileAs(path, flags, why, true);
}

namespace {

// OpenMachineFile; a descriptor that blocks as an ordinary one, or not.
int OpenMachineFileAs(const std::string& path, int flags, std::string* why, bool blocking) {
  std::string own;
  if (why == nullptr) why = &own;
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  if (writes) NoteTouched((flags & O_APPEND) != 0 ? 'a' : 'w', path);
  if (!writes) {
    const int fd = OpenRegularForReading(path, why);
    if (fd >= 0 && blocking) ::fcntl(fd, F_SETFL, O_RDONLY);
    return fd;
  }
  if (WasUnreadable(path)) {
    *why = "it could not be read, so it is not written over";
    NoteRefused(path, EIO, *why);
    errno = EIO;
    return -1;
  }
  // O_TRUNC waits until the file is known to be a regular one.
  const int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  {
    // The file itself in one call; what that refuses is walked, to be named.
    const std::string root = RootFolder();
    std::vector<std::string> parts;
    if (PartsBelowRoot(path, root, &parts) && TryOneCall(root, parts)) {
      SweepFolderOnce(-1, root, parts, SweepMachineOnce());
      fd = OpenBeneathRoot(root, parts, parts.size(), openFlags);
    }
  }
  if (fd < 0) {
    std::string leaf;
    bool inside = false;
    const int folder = OpenFolderOf(path, true, false, &leaf, &inside, why);
    if (folder < 0) {
      const int error = errno;
      NoteRefused(path, error, *why);
      errno = error;
      return -1;
    }
    if (inside) SweepBeforeWrite(folder, path);
    fd = ::openat(folder, leaf.c_str(), openFlags, 0666);
    if (fd < 0) {
      const int error = errno;
      *why = error == ENXIO ? "not a regular file (a device, FIFO or socket)" : WhatStandsAt(folder, leaf, error);
      ::close(folder);
      if (error == ELOOP || error == ENXIO || error == EISDIR || error == EACCES || error == EROFS)
        NoteRefused(path, error, *why);
      errno = error;
      return -1;
    }
    ::close(folder);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *why = "not a regular file (a device, FIFO or socket)";
    NoteRefused(path, EINVAL, *why);
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    *why = std::strerror(error);
    errno = error;
    return -1;
  }
  // F_SETFL takes the status flags only (O_APPEND and the like).
  if (blocking) ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK);
  return fd;
}

const char* KindOf(mode_t mode) {
  return S_ISLNK(mode)   ? "a link, and no link is followed out of the machine"
         : S_ISDIR(mode) ? "a folder, not a file"
                         : "not a regular file (a device, FIFO or socket)";
}

// A file was wanted at path and something of another kind stands there:
// names it as a refused write and answers the errno for it.
int RefuseNotRegular(const std::string& path, mode_t mode) {
  const int error = S_ISLNK(mode) ? ELOOP : S_ISDIR(mode) ? EISDIR : EINVAL;
  NoteRefused(path, error, KindOf(mode));
  return error;
}

}  // namespace

bool RemoveStoreFile(const std::string& path) {
  NoteTouched('d', path);
  std::string leaf;
  const int folder = OpenFolderToWrite(path, &leaf);
  if (folder < 0) return false;
  struct stat st {};
  int error = 0;
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = RefuseNotRegular(path, st.st_mode);
  } else if (::unlinkat(folder, leaf.c_str(), 0) != 0) {
    error = errno;
  }
  ::close(folder);
  if (error == 0) ChangeMade(path);
  errno = error;
  return error == 0;
}

namespace {

// Empties the folder open at dir (a descriptor of it) and what it holds,
// opening nothing through a link. path names it for the messages. A link,
// FIFO or device in it stays and is named, or with whole goes too (the entry
// itself, never what a link leads to).
bool EmptyFolder(int dir, const std::string& path, bool whole = false) {
  const int listing = ::dup(dir);
  if (listing < 0) return false;
  DIR* d = ::fdopendir(listing);
  if (d == nullptr) {
    ::close(listing);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  bool ok = true;
  int firstError = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string at = path + "/" + name;
    if (S_ISREG(st.st_mode)) {
      if (::unlinkat(dir, name.c_str(), 0) == 0) continue;
      if (firstError == 0) firstError = errno;
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool emptied = sub >= 0 && EmptyFolder(sub, at, whole);
      if (sub < 0 && firstError == 0) firstError = errno;
      if (sub >= 0) {
        if (!emptied && firstError == 0) firstError = errno;
        ::close(sub);
      }
      if (emptied && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) continue;
      if (emptied && firstError == 0) firstError = errno;
      ok = false;
    } else if (whole) {
      if (::unlinkat(dir, name.c_str(), 0) == 0) continue;
      if (firstError == 0) firstError = errno;
      ok = false;
    } else {
      NoteRefused(at, S_ISLNK(st.st_mode) ? ELOOP : EINVAL, KindOf(st.st_mode));
      if (firstError == 0) firstError = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      ok = false;
    }
  }
  errno = firstError;
  return ok;
}

// RenameBySecondName's switch.
std::atomic<bool> g_renameBySecondName{false};

}  // namespace

bool RenameStoreEntry(const std::string& from, const std::string& to, bool replace) {
  NoteTouched('d', from);
  NoteTouched('w', to);
  std::string fromLeaf, toLeaf;
  const int source = OpenFolderToWrite(from, &fromLeaf);
  if (source < 0) return false;
  const int target = OpenFolderToWrite(to, &toLeaf);
  if (target < 0) {
    const int error = errno;
    ::close(source);
    errno = error;
    return false;
  }
  auto done = [source, target](int error) {
    ::close(source);
    ::close(target);
    errno = error;
    return error == 0;
  };
  struct stat st {};
  if (::fstatat(source, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return done(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    const int error = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    NoteRefused(from, error, KindOf(st.st_mode));
    return done(error);
  }
  struct stat there {};
  const bool taken = ::fstatat(target, toLeaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (taken && !replace) return done(EEXIST);
  if (taken && (S_ISDIR(st.st_mode) || !S_ISREG(there.st_mode))) {
    // A file is never renamed over a folder (EISDIR, named as a refused
    // write); a folder over anything is EEXIST.
    const int error = S_ISLNK(there.st_mode)  ? ELOOP
                      : S_ISDIR(st.st_mode)   ? EEXIST
                      : S_ISDIR(there.st_mode) ? EISDIR
                                               : EINVAL;
    NoteRefused(to, error, error == EEXIST ? "a folder already stands there" : KindOf(there.st_mode));
    return done(error);
  }
  if (replace) {
    if (::renameat(source, fromLeaf.c_str(), target, toLeaf.c_str()) != 0) return done(errno);
    ChangeMade(to);
    return done(0);
  }
  const bool oneStep = !g_renameBySecondName.load(std::memory_order_relaxed);
  if (!oneStep) errno = EINVAL;
  if (oneStep && ::renameat2(source, fromLeaf.c_str(), target, toLeaf.c_str(), RENAME_NOREPLACE) == 0) {
    ChangeMade(to);
    return done(0);
  }
  // A file system without the one-step form: a second name, which is never
  // made over another, then the first one goes.
  if ((errno != EINVAL && errno != ENOSYS) || !S_ISREG(st.st_mode)) return done(errno);
  if (::linkat(source, fromLeaf.c_str(), target, toLeaf.c_str(), 0) != 0) return done(errno);
  // The old name must go too, or the file would stand under both names
  // while the move answered success.
  if (::unlinkat(source, fromLeaf.c_str(), 0) != 0) {
    const int error = errno;
    ::unlinkat(target, toLeaf.c_str(), 0);
    return done(error);
  }
  ChangeMade(to);
  return done(0);
}

void ListWithoutEntryTypes(bool withoutTypes) { g_listWithoutTypes.store(withoutTypes, std::memory_order_relaxed); }

void RenameBySecondName(bool bySecondName) { g_renameBySecondName.store(bySecondName, std::memory_order_relaxed); }

bool LinkStoreFile(const std::string& from, const std::string& to) {
  NoteTouched('r', from);
  NoteTouched('w', to);
  std::string fromLeaf, toLeaf;
  const int source = OpenFolderToWrite(from, &fromLeaf);
  if (source < 0) return false;
  const int target = OpenFolderToWrite(to, &toLeaf);
  int error = target < 0 ? errno : 0;
  struct stat st {};
  if (error == 0 && ::fstatat(source, fromLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
  if (error == 0 && !S_ISREG(st.st_mode)) error = RefuseNotRegular(from, st.st_mode);
  // Without AT_SYMLINK_FOLLOW the name itself is linked, never what it
  // would lead to.
  if (error == 0 && ::linkat(source, fromLeaf.c_str(), target, toLeaf.c_str(), 0) != 0) error = errno;
  ::close(source);
  if (target >= 0) ::close(target);
  errno = error;
  return error == 0;
}

namespace {

// Runs change on the folder that holds path (walked as a write is) and the
// name in it; change answers 0 or an errno. False with errno set when the
// walk or the change fails.
bool ChangeInFolderOf(const std::string& path, const std::function<int(int folder, const char* leaf)>& change) {
  std::string leaf;
  const int folder = OpenFolderToWrite(path, &leaf);
  if (folder < 0) return false;
  const int error = change(folder, leaf.c_str());
  ::close(folder);
  errno = error;
  return error == 0;
}

}  // namespace

bool MakeStoreFolder(const std::string& path) {
  NoteTouched('m', path);
  return ChangeInFolderOf(path, [&](int folder, const char* leaf) {
    if (::mkdirat(folder, leaf, 0777) != 0) return errno;
    std::vector<std::string> parts;
    const std::string root = RootFolder();
    if (PartsBelowRoot(path, root, &parts)) NoteMadeFolder(Joined(root, parts, parts.size()));
    return 0;
  });
}

bool RemoveStoreFolder(const std::string& path) {
  NoteTouched('d', path);
  return ChangeInFolderOf(
      path, [](int folder, const char* leaf) { return ::unlinkat(folder, leaf, AT_REMOVEDIR) == 0 ? 0 : errno; });
}

bool SetStoreWritable(const std::string& path, bool writable) {
  NoteTouched('w', path);
  return ChangeInFolderOf(path, [&](int folder, const char* leaf) {
    // Held by a descriptor that names the entry itself (O_PATH, no link
    // followed), so what is checked is what is changed.
    const int entry = ::openat(folder, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) return errno;
    struct stat st {};
    int error = ::fstat(entry, &st) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      error = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      NoteRefused(path, error, KindOf(st.st_mode));
    }
    if (error == 0) {
      const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
      const std::string self = "/proc/self/fd/" + std::to_string(entry);
      if (::chmod(self.c_str(), mode & 07777) != 0) error = errno;
    }
    ::close(entry);
    return error;
  });
}

bool SetStoreFileTime(const std::string& path, const timespec& modified) {
  NoteTouched('w', path);
  return ChangeInFolderOf(path, [&](int folder, const char* leaf) {
    struct stat st {};
    if (::fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return RefuseNotRegular(path, st.st_mode);
    const timespec times[2] = {modified, modified};
    return ::utimensat(folder, leaf, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  });
}

bool RemoveStoreTree(const std::string& path) {
  NoteTouched('d', path);
  std::string leaf;
  const int folder = OpenFolderToWrite(path, &leaf);
  if (folder < 0) return false;
  struct stat st {};
  if (::fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    ::close(folder);
    errno = error;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    ::close(folder);
    return RemoveStoreFile(path);
  }
  const int dir = ::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int error = 0;
  if (dir < 0) {
    error = errno;
  } else {
    if (!EmptyFolder(dir, path)) error = errno != 0 ? errno : EIO;
    ::close(dir);
    if (error == 0 && ::unlinkat(folder, leaf.c_str(), AT_REMOVEDIR) != 0) error = errno;
  }
  ::close(folder);
  if (error == 0) ChangeMade(path);
  errno = error;
  return error == 0;
}

std::string LastWriteRefusal() { return t_writeRefusal; }

namespace {

std::mutex& RefusedLock() {
  static std::mutex lock;
  return lock;
}

std::vector<UnreadableFile>& Refused() {
  static std::vector<UnreadableFile> files;
  return files;
}

// The writes the disk did not take (NoteFailedWrite).
std::vector<UnreadableFile>& FailedList() {
  static std::vector<UnreadableFile> files;
  return files;
}

// A write the rule or the file's permissions refused (not one the disk or a
// missing folder failed): kept for the command to name.
void NoteRefused(const std::string& path, int error, const std::string& why) {
  t_writeRefusal = why;
  if (error != ELOOP && error != EROFS && error != EINVAL && error != EIO && error != ENXIO && error != EISDIR &&
      error != ENOTDIR && error != EACCES)
    return;
  std::lock_guard<std::mutex> guard(RefusedLock());
  for (const UnreadableFile& f : Refused())
    if (f.path == path) return;
  Refused().push_back({path, why});
}

// A refused write that was not needed after all (a lock file taken to read
// where it cannot be opened to write) is not named.
void ForgetRefused(const std::string& path) {
  std::lock_guard<std::mutex> guard(RefusedLock());
  std::erase_if(Refused(), [&](const UnreadableFile& f) { return f.path == path; });
}

}  // namespace

std::vector<UnreadableFile> RefusedWrites() {
  std::lock_guard<std::mutex> guard(RefusedLock());
  return Refused();
}

void NoteFailedWrite(const std::string& hostPath, int error) {
  if (hostPath.empty() || (error != ENOSPC && error != EDQUOT && error != EIO && error != EFBIG)) return;
  std::string path = hostPath;
  const std::size_t slash = path.rfind('/');
  const std::size_t mark = path.rfind(".tmp");
  if (mark != std::string::npos && (slash == std::string::npos || mark > slash) &&
      IsWritersTemporaryName(path.substr(slash == std::string::npos ? 0 : slash + 1)))
    path.resize(mark);
  {
    std::lock_guard<std::mutex> guard(RefusedLock());
    bool known = false;
    for (const UnreadableFile& f : FailedList()) known = known || f.path == path;
    if (!known) FailedList().push_back({path, std::strerror(error)});
  }
  errno = error;
}

std::vector<UnreadableFile> FailedWrites() {
  std::lock_guard<std::mutex> guard(RefusedLock());
  return FailedList();
}


namespace {

// Reads the regular file at path into the buffer sized by resize (which
// returns where the bytes go, or null when it cannot hold them).
template <class Resize>
std::string ReadRegular(const std::string& path, uint64_t maxBytes, size_t prefixBytes,
                        Resize resize, uint64_t* fileSize, FileStamp* stamp) {
  struct stat st {};
  std::string failure;
  const int fd = OpenRegularForReading(path, &failure, &st);
  if (fd < 0) return failure;
  int error = 0;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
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

// What stood at each stored file that could not be read, so that it is never
// written over while it is still the same thing.
std::map<std::string, std::pair<dev_t, ino_t>>& UnreadIdentities() {
  static std::map<std::string, std::pair<dev_t, ino_t>> files;
  return files;
}

void NoteUnread(const std::string& hostPath) {
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0) return;
  std::lock_guard<std::mutex> guard(UnreadableLock());
  UnreadIdentities()[NormalPath(hostPath)] = {st.st_dev, st.st_ino};
}

}  // namespace

bool WasUnreadable(const std::string& hostPath) {
  std::pair<dev_t, ino_t> seen;
  {
    std::lock_guard<std::mutex> guard(UnreadableLock());
    const auto it = UnreadIdentities().find(NormalPath(hostPath));
    if (it == UnreadIdentities().end()) return false;
    seen = it->second;
  }
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0 && st.st_dev == seen.first && st.st_ino == seen.second;
}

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

std::string WhyUnreadable(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(UnreadableLock());
  for (const UnreadableFile& f : Unreadable())
    if (f.path == hostPath) return f.why;
  return std::string();
}

std::string ReadStoredFile(const std::string& hostPath, uint64_t maxBytes, std::string* out,
                           FileStamp* stamp) {
  std::string failure = ReadRegularFile(hostPath, maxBytes, 0, out, nullptr, stamp);
  const int error = errno;
  // A file that is there and cannot be read is worth naming, and is kept
  // from being written over; a missing one is the caller's ordinary case.
  if (!failure.empty() && error != ENOENT && error != ENOTDIR) {
    NoteUnreadable(hostPath, failure);
    NoteUnread(hostPath);
  }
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
  NoteTouched('w', hostPath);
  t_writeRefusal.clear();
  std::string leaf;
  const int folder = OpenFolderToWrite(hostPath, &leaf);
  if (folder < 0) return false;
  auto done = [folder, &hostPath](bool ok, int error) {
    ::close(folder);
    if (!ok) NoteFailedWrite(hostPath, error);
    errno = error;
    return ok;
  };
  if (WasUnreadable(hostPath)) {
    // A refusal of the rule, not a write the disk failed.
    NoteRefused(hostPath, EIO, "it could not be read, so it is not written over");
    ::close(folder);
    errno = EIO;
    return false;
  }
  // Only a regular file is replaced: a link, FIFO, device or folder that
  // stands at the name is somebody's, and stays.
  struct stat there {};
  if (::fstatat(folder, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(there.st_mode)) {
    return done(false, RefuseNotRegular(hostPath, there.st_mode));
  }
  // Whatever stands at the name now is replaced by rename, never written
  // through: a link or a FIFO there is never opened.
  const std::string tmp = TemporaryName(leaf);
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    errno = 0;
    bool ok = fill(fd);
    const int writeError = errno != 0 ? errno : EIO;
    // The unnamed file gets a name only now, complete; the name exists for
    // the moment between the link and the rename.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool linked =
        ok && (::linkat(AT_FDCWD, self.c_str(), folder, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               ::linkat(fd, "", folder, tmp.c_str(), AT_EMPTY_PATH) == 0);
    ::close(fd);
    if (!ok) return done(false, writeError);  // a full disk is said as such
    if (linked) {
      ChangeComing(hostPath);
      if (::renameat(folder, tmp.c_str(), folder, leaf.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, tmp.c_str(), 0);
        return done(false, error);
      }
      ChangeMade(hostPath);
      return done(true, 0);
    }
    // No /proc and no right to link by descriptor: a named temporary below.
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return done(false, errno);
  }
  const int named = ::openat(folder, tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (named < 0) return done(false, errno);
  errno = 0;
  bool ok = fill(named);
  ok = ::close(named) == 0 && ok;
  if (ok) ChangeComing(hostPath);
  if (ok) ok = ::renameat(folder, tmp.c_str(), folder, leaf.c_str()) == 0;
  if (!ok) {
    const int error = errno != 0 ? errno : EIO;
    ::unlinkat(folder, tmp.c_str(), 0);
    return done(false, error);
  }
  ChangeMade(hostPath);
  return done(true, 0);
}

bool AppendWhole(const std::string& hostPath, std::string_view data) {
  t_writeRefusal.clear();
  const int fd = OpenRegularForWriting(hostPath, O_WRONLY | O_APPEND);
  if (fd < 0) {
    NoteFailedWrite(hostPath, errno);
    return false;
  }
  auto fail = [fd, &hostPath](int error) {
    ::close(fd);
    NoteFailedWrite(hostPath, error);
    errno = error;
    return false;
  };
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (data.empty()) return ::close(fd) == 0;
  // Room first, so a full disk is known before a byte is written.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(data.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR)
    return fail(errno);
  ChangeComing(hostPath);
  errno = 0;
  if (!WriteAll(fd, data)) {
    const int error = errno != 0 ? errno : EIO;
    // Whatever part went in is cut back off.
    while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
    }
    return fail(error);
  }
  ChangeMade(hostPath);
  // A quota or a disk error may show only as the file is closed.
  if (::close(fd) != 0) {
    NoteFailedWrite(hostPath, errno);
    return false;
  }
  return true;
}

bool IsWritersTemporaryName(std::string_view name) { return WritersPid(name, "", ".tmp", true) != 0; }

void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                            std::string_view marker, bool counted) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), done; !ec && it != done; it.increment(ec)) {
    if (!DeadWritersTemporary(it->path().filename().string(), prefix, marker, counted)) continue;
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
}

int HoldFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat held {}, named {};
  int error = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    error = errno;
  else if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
           held.st_ino != named.st_ino)
    error = ENOENT;  // removed by another run's sweep before the lock was taken
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

void RemoveUnheldFolders(const std::string& folder, std::string_view prefix) {
  const int saved = errno;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int listing = dir < 0 ? -1 : ::dup(dir);
  DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
  if (d == nullptr) {
    if (listing >= 0) ::close(listing);
    if (dir >= 0) ::close(dir);
    errno = saved;
    return;
  }
  // The names mkdtemp gives: the prefix, a dot and six characters.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() == prefix.size() + 7 && name.substr(0, prefix.size()) == prefix && name[prefix.size()] == '.')
      names.emplace_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    // Another user's folder, or one a live process holds, stays; the lock
    // taken here keeps a new owner out while it goes, and the name is
    // checked to be still this folder.
    struct stat st {}, named {};
    if (::fstat(sub, &st) == 0 && st.st_uid == ::geteuid() && ::flock(sub, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
        named.st_ino == st.st_ino && EmptyFolder(sub, folder + "/" + name, true))
      ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    ::close(sub);
  }
  ::close(dir);
  errno = saved;
}

// One per lock file in this process: the threads' recursive lock, and the
// flock held while any of them holds it (or why it could not be taken: the
// errno, 0 while it is held).
struct StoreLock::Entry {
  std::recursive_mutex threads;
  int depth = 0;
  int fd = -1;
  int error = 0;
};

int OpenLockFile(const std::string& folder, const std::string& file, std::string* why) {
  NoteTouched('k', file);
  int fd = OpenRegularForWriting(file, O_RDWR, why);
  if (fd < 0 && errno == ENOENT && MakeDirs(folder)) fd = OpenRegularForWriting(file, O_RDWR, why);
  // On a disk this process may read and not write (mounted read-only, or
  // another user's machine), a lock file that is there is taken through a
  // descriptor to read: flock needs no write. A lock file that is missing
  // there cannot be made, and stays refused with why.
  if (fd < 0 && (errno == EROFS || errno == EACCES)) {
    const int error = errno;
    std::string readWhy;
    fd = OpenRegularForReading(file, &readWhy);
    if (fd >= 0) {
      ForgetRefused(file);
      return fd;
    }
    errno = error;
  }
  return fd;
}

namespace {

// A file of the kernel's /proc (its size reads as 0): read to its end, at
// most 1 MiB.
bool ReadRegularFileOfProc(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  out->clear();
  char buffer[4096];
  for (ssize_t n; out->size() < (1u << 20) && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Which process holds the lock on the file behind fd, from the kernel's
// table of locks: "process PID (NAME)", or "" when it is not known.
std::string LockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "";
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string table;
  if (!ReadRegularFileOfProc("/proc/locks", &table)) return "";
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, device;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the holder
    if (!(fields >> mode >> access >> pid >> device) || device != id || line.find("->") != std::string::npos) continue;
    std::string name;
    ReadRegularFileOfProc("/proc/" + pid + "/comm", &name);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return "process " + pid + (name.empty() ? "" : " (" + name + ")");
  }
  return "";
}

// flock(fd, op) until it is taken or fails otherwise than by a signal.
bool FlockBlocking(int fd, int op) {
  while (::flock(fd, op) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The process's watch over its waits for lock files: one thread, made at
// the first wait that has to sleep, says once on standard error for each
// wait still going after a quiet second which lock file it waits for and
// who holds it. So the wait itself sleeps in the kernel and takes the lock
// the moment its holder lets go, and neither the start nor the end of a
// wait makes a thread: the end only takes the wait off the list, and wakes
// nobody.
class WaitWatch {
 public:
  static WaitWatch& Of() {
    static std::once_flag once;
    std::call_once(once, [] {
      s_current = new WaitWatch(nullptr);
      // A child forked without exec has no watching thread, and the lock of
      // its copy may be held: it starts a watch of its own (the copy stays
      // reachable from it, never used).
      ::pthread_atfork(nullptr, nullptr, [] { s_current = new WaitWatch(s_current); });
    });
    return *s_current;
  }

  // A wait that began now, on the lock file at fd; its number for End.
  uint64_t Begin(int fd, const std::string& file) {
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t id = ++m_last;
    m_waits.emplace(id, Waiting{fd, file, Clock::now() + kQuietWait, false});
    if (!m_running) {
      try {
        std::thread([this] { Run(); }).detach();
        m_running = true;
      } catch (const std::system_error&) {
        // No thread to be had: the waits go on unsaid.
      }
    }
    // A wait later than every other is due last: the thread, when it waits
    // for an earlier one, looks at it then, and is woken only when idle.
    if (m_idle) m_changed.notify_one();
    return id;
  }
  // The wait is over: once this returns, its descriptor is not read and
  // nothing is said of it (while its line is said, this waits).
  void End(uint64_t id) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_waits.erase(id);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuietWait{1000};
  struct Waiting {
    int fd;
    std::string file;
    Clock::time_point due;
    bool said;
  };

  [[noreturn]] void Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (true) {
      Clock::time_point next = Clock::time_point::max();
      const Clock::time_point now = Clock::now();
      for (auto& [id, wait] : m_waits) {
        if (wait.said) continue;
        if (wait.due > now) {
          next = std::min(next, wait.due);
          continue;
        }
        wait.said = true;
        const std::string holder = LockHolder(wait.fd);
        std::fprintf(stderr, "%s: waiting for the lock %s%s\n", program_invocation_short_name, wait.file.c_str(),
                     holder.empty() ? " (held by another process)" : (", held by " + holder).c_str());
      }
      m_idle = next == Clock::time_point::max();
      if (m_idle)
        m_changed.wait(guard);
      else
        m_changed.wait_until(guard, next);
    }
  }

  explicit WaitWatch(WaitWatch* before) : m_before(before) {}

  static inline WaitWatch* s_current = nullptr;
  [[maybe_unused]] WaitWatch* m_before;  // keeps a forsaken copy reachable
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<uint64_t, Waiting> m_waits;
  uint64_t m_last = 0;
  bool m_running = false;
  bool m_idle = true;  // the thread waits for no wait's second
};

}  // namespace

bool FlockWaiting(int fd, int op, const std::string& file) {
  // A lock another process holds is waited for without end, as the user
  // may want it; after a quiet second of waiting the user is told once
  // what for.
  if (file.empty() || (op & LOCK_NB) != 0) return FlockBlocking(fd, op);
  if (::flock(fd, op | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK && errno != EINTR) return false;
  WaitWatch& watch = WaitWatch::Of();
  const uint64_t wait = watch.Begin(fd, file);
  const bool taken = FlockBlocking(fd, op);
  const int error = errno;
  watch.End(wait);
  errno = error;  // the watch's end keeps the wait's
  return taken;
}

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
  if (m_entry->depth++ > 0) {
    m_ok = m_entry->error == 0;
    return;
  }
  m_entry->error = 0;
  if (machineRoot.empty()) return;
  int fd = OpenLockFile(folder, file);
  if (fd >= 0 && !FlockWaiting(fd, LOCK_EX, file)) {
    const int error = errno;
    NoteRefused(file, EIO, std::string("cannot be locked: ") + std::strerror(error));
    ::close(fd);
    fd = -1;
    errno = error;
  }
  if (fd < 0) {
    m_ok = false;
    m_entry->error = errno != 0 ? errno : EACCES;
    return;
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

DWORD StoreLock::error() const {
  return m_entry->error == ENOSPC || m_entry->error == EDQUOT ? static_cast<DWORD>(ERROR_DISK_FULL)
                                                                : static_cast<DWORD>(ERROR_ACCESS_DENIED);
}

bool StoreLock::Failed() const {
  if (m_ok) return false;
  SetLastError(error());
  return true;
}

bool MakeDirs(const std::string& hostPath) {
  NoteTouched('m', hostPath);
  std::vector<std::string> parts;
  if (!PartsBelowRoot(hostPath, RootFolder(), &parts)) {
    std::error_code ec;
    std::filesystem::create_directories(hostPath, ec);
    return IsDirectory(hostPath);
  }
  // Walked to as the folder of a name in it, so every one of its own
  // components is made.
  std::string leaf, why;
  bool inside = false;
  const int fd = OpenFolderOf(hostPath + "/-", true, true, &leaf, &inside, &why);
  if (fd < 0) {
    const int error = errno;
    NoteRefused(hostPath, error, why);
    errno = error;
    return false;
  }
  // A folder that was there already is taken only when this process may
  // read it: what is stored in it could neither be listed nor read back.
  const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = errno;
  ::close(fd);
  if (listed < 0) {
    NoteUnreadable(hostPath, std::strerror(error));
    errno = error;
    return false;
  }
  ::close(listed);
  return true;
}

namespace {

// The folder (O_PATH) that holds path, walked as a read is, and whether the
// name in it is followed when it is a link: only outside the machine, and
// for a drive letter of the root, which maps a host folder into it.
int OpenFolderToRead(const std::string& path, std::string* leaf, bool* follow, std::string* why = nullptr) {
  std::string own;
  bool inside = false;
  const int folder = OpenFolderOf(path, false, false, leaf, &inside, why != nullptr ? why : &own);
  if (folder < 0) return -1;
  if (leaf->empty()) *leaf = ".";  // a path ending in "/" names its folder
  *follow = !inside;
  if (inside && leaf->size() == 1 && (*leaf)[0] >= 'a' && (*leaf)[0] <= 'z') {
    std::vector<std::string> parts;
    *follow = PartsBelowRoot(path, RootFolder(), &parts) && parts.size() == 1;
  }
  return folder;
}

// A folder that is there and cannot be listed (a link at it or on the way,
// something else than a folder, a folder this process may not read) is
// named as a file that cannot be read: its listing is not the empty one it
// would look like. Null with errno kept.
DIR* Unlisted(const std::string& path, int error, const std::string& why) {
  if (error != ENOENT) NoteUnreadable(path, why);
  errno = error;
  return nullptr;
}

}  // namespace

bool StatStoreEntry(const std::string& hostPath, struct stat* st) {
  NoteTouched('p', hostPath);
  // Outside the machine (a host path, or a drive that maps a host folder)
  // the path is taken as it is, links and all: one stat.
  std::vector<std::string> parts;
  const std::string root = RootFolder();
  if (!PartsBelowRoot(hostPath, root, &parts)) return ::stat(hostPath.c_str(), st) == 0;
  if (KnownDriveLink(root, parts)) {
    struct stat drive {};
    const bool link = ::lstat((root + "/" + parts[0]).c_str(), &drive) == 0 && S_ISLNK(drive.st_mode);
    NoteDrive(root, parts[0][0], link);
    if (link) return ::stat(hostPath.c_str(), st) == 0;
  }
  std::string leaf;
  bool follow = false;
  const int folder = OpenFolderToRead(hostPath, &leaf, &follow);
  if (folder < 0) return false;
  const int error = ::fstatat(folder, leaf.c_str(), st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  ::close(folder);
  errno = error;
  return error == 0;
}

DIR* OpenStoreFolder(const std::string& hostPath) {
  NoteTouched('l', hostPath);
  std::string leaf, why;
  bool follow = false;
  const int folder = OpenFolderToRead(hostPath, &leaf, &follow, &why);
  if (folder < 0) return Unlisted(hostPath, errno, why);
  const int fd = ::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  int error = fd < 0 ? errno : 0;
  if (fd < 0) why = WhatStandsAt(folder, leaf, error);
  ::close(folder);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (fd >= 0 && d == nullptr) {
    error = errno;
    why = std::strerror(error);
    ::close(fd);
  }
  return d != nullptr ? d : Unlisted(hostPath, error, why);
}

void NoteNonFolderOnTheWay(const std::string& hostPath) {
  const std::string root = RootFolder();
  std::vector<std::string> parts;
  if (!PartsBelowRoot(hostPath, root, &parts)) return;
  std::string path = root;
  for (const std::string& part : parts) {
    path += "/" + part;
    struct stat st {};
    if (!StatStoreEntry(path, &st)) return;
    if (S_ISDIR(st.st_mode)) continue;
    if (DIR* d = OpenStoreFolder(path)) closedir(d);  // refused: noted with why
    return;
  }
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st {};
  return StatStoreEntry(hostPath, &st) && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& hostPath) {
  struct stat st {};
  return StatStoreEntry(hostPath, &st);
}

std::size_t OneCallResolves() { return g_openat2Calls.load(std::memory_order_relaxed); }

std::string Narrow(LPCWSTR text) {
  return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(text, U16Len(text)));
}

std::string AnsiPathIn(LPCSTR path) {
  return path == nullptr ? std::string() : Utf16ToUtf8(AnsiToUtf16(path));
}

std::string AnsiPathOut(std::string_view utf8Path) { return Utf16ToAnsi(Utf8ToUtf16(utf8Path)); }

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
