// The commands' output (-o): all-or-nothing replacement of a file, or the
// bytes sent into a device, FIFO or socket without touching the node; and the
// check that comes before the work.
#include "host/print/output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/machine/picture_name.h"
#include "host/machine/unreadable_files.h"
#include "platform/base/host_io.h"
#include "platform/kernel/host_machine.h"
#include "platform/gdi/gdi.h"

namespace kovhost {
namespace {

// Symbolic links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

std::string Reason(int error) { return std::strerror(error); }

// 0 or the errno of the first failed write.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".kovprint-" + std::to_string(::getpid());
}

// Where the file system has no unnamed files: a named temporary renamed over
// the target.
std::string ReplaceThroughNamedFile(const std::string& path, std::string_view bytes,
                                    const struct stat* existing) {
  const std::string temp = TemporaryName(path);
  // A name of its own, made here: never a file or link found at it.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Reason(errno);
  int error = WriteAll(fd, bytes);
  if (error == 0 && existing != nullptr) ::fchmod(fd, existing->st_mode & 07777);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return Reason(error);
  }
  return std::string();
}

// Gives the complete unnamed file fd the name path: directly when nothing
// has that name, else through a name of its own renamed over the target.
int LinkInto(int fd, const std::string& path, bool replacing) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  auto link = [&](const std::string& name) {
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return errno;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  };
  if (!replacing) {
    const int error = link(path);
    if (error != EEXIST) return error;
  }
  const std::string temp = TemporaryName(path);
  ::unlink(temp.c_str());  // left by an earlier run of this process id
  int error = link(temp);
  if (error != 0) return error;
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
  }
  return error;
}

std::atomic<bool> g_namedFilesOnly{false};

std::string ReplaceFile(const std::string& path, std::string_view bytes,
                        const struct stat* existing) {
  // A run killed between naming its file and renaming it left that name:
  // gone with the next write of the same file.
  if (existing != nullptr) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    kov::detail::RemoveStaleTemporaries(FolderOf(path), "." + name, ".kovprint-", false);
  }
  if (g_namedFilesOnly.load()) return ReplaceThroughNamedFile(path, bytes, existing);
  const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return ReplaceThroughNamedFile(path, bytes, existing);
    return Reason(errno);
  }
  int error = WriteAll(fd, bytes);
  if (error == 0 && existing != nullptr) ::fchmod(fd, existing->st_mode & 07777);
  if (error == 0) error = LinkInto(fd, path, existing != nullptr);
  ::close(fd);
  return error == 0 ? std::string() : Reason(error);
}

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Devices, FIFOs and sockets opened by CheckOutputFile, by the path given:
// the write that follows goes into the same descriptor, so a reader that was
// there when the check passed still gets the bytes.
std::mutex& HeldLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, int>& Held() {
  static auto* held = new std::map<std::string, int>();  // lives to exit
  return *held;
}

int TakeHeld(const std::string& path) {
  std::lock_guard<std::mutex> guard(HeldLock());
  const auto it = Held().find(path);
  if (it == Held().end()) return -1;
  const int fd = it->second;
  Held().erase(it);
  return fd;
}

// A device, FIFO or socket opened for writing: the descriptor, or -1 with
// *why set (a folder or a disk is never written).
int OpenNode(const std::string& path, const struct stat& st, std::string* why) {
  if (S_ISDIR(st.st_mode)) {
    *why = "a folder, not a file";
    return -1;
  }
  // A disk or partition is never a printer: writing a label stream over it
  // would destroy what it holds.
  if (S_ISBLK(st.st_mode)) {
    *why = "a block device (a disk), not a printer port";
    return -1;
  }
  int fd = -1;
  if (S_ISSOCK(st.st_mode)) {
    fd = ConnectSocket(path);
  } else {
    // Non-blocking, so a FIFO without a reader fails at once (ENXIO); the
    // writes themselves block as usual.
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) {
      *why = "no process reads the FIFO";
      return -1;
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) *why = Reason(errno);
  return fd;
}

// Writes into an open device, FIFO or socket and closes it.
std::string SendInto(int fd, std::string_view bytes) {
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error == 0 ? std::string() : Reason(error);
}

// What path names once its links are followed: *target, with *st its kind
// (st_mode 0 when nothing is there). "" or the reason it cannot be used.
std::string Resolve(const std::string& path, std::string* target, struct stat* st) {
  *target = path;
  for (int hops = 0;; ++hops) {
    *st = {};
    if (::lstat(target->c_str(), st) != 0) {
      if (errno != ENOENT) return Reason(errno);
      st->st_mode = 0;
      return {};
    }
    if (!S_ISLNK(st->st_mode)) return {};
    if (hops == kMaxLinkHops) return Reason(ELOOP);
    std::string link(static_cast<size_t>(st->st_size > 0 ? st->st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target->c_str(), link.data(), link.size());
    if (n < 0) return Reason(errno);
    link.resize(static_cast<size_t>(n));
    *target = link.empty() || link[0] == '/' ? link : FolderOf(*target) + "/" + link;
  }
}

// Why a file cannot be made or replaced in the folder of target ("" when
// it can): the folder is missing, no folder, or not writable.
std::string FolderProblem(const std::string& target) {
  const std::string folder = FolderOf(target);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return errno == ENOENT ? "the folder " + folder + " does not exist" : folder + ": " + Reason(errno);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return Reason(errno);
  return {};
}

std::string& KeptOutOf() {
  static auto* root = new std::string();  // lives to exit
  return *root;
}

// Why target (links followed) cannot be an output: it lies among the own
// entries of the machine the run uses; "" when it does not.
std::string InsideMachine(const std::string& target) {
  if (KeptOutOf().empty()) return {};
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(KeptOutOf(), ec);
  if (ec) return {};
  const std::filesystem::path at = std::filesystem::weakly_canonical(target, ec);
  if (ec) return {};
  const std::string name = at.lexically_relative(root).generic_string();
  if (name.empty() || name == "." || name.rfind("..", 0) == 0 || !kov::host::IsMachineEntry(name)) return {};
  return "it is " + name + " of the machine " + KeptOutOf() +
         ", which only the machine's own programs write: name a file outside the machine";
}

}  // namespace

void KeepOutputsOutOf(const std::string& machineRoot) { KeptOutOf() = machineRoot; }

std::string CheckOutputFile(const std::string& path) {
  if (path == "-") return {};
  kov::detail::NoteTouched('o', path);
  if (path.empty()) return Reason(ENOENT);
  std::string target;
  struct stat st {};
  if (std::string why = Resolve(path, &target, &st); !why.empty()) return why;
  if (std::string why = InsideMachine(target); !why.empty()) return why;
  if (st.st_mode == 0 || S_ISREG(st.st_mode)) return FolderProblem(target);
  std::string why;
  const int fd = OpenNode(target, st, &why);
  if (fd < 0) return why;
  std::lock_guard<std::mutex> guard(HeldLock());
  if (const auto it = Held().find(path); it != Held().end()) ::close(it->second);
  Held()[path] = fd;
  return {};
}

std::string CheckOutputFolder(const std::string& path) {
  kov::detail::NoteTouched('O', path);
  if (std::string why = InsideMachine(path); !why.empty()) return why;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? std::string() : Reason(errno);
  }
  if (errno != ENOENT) return Reason(errno);
  std::string target;
  if (std::string why = Resolve(path, &target, &st); !why.empty()) return why;
  // A link to a folder that is not there is not made through.
  if (target != path) return "a link to " + target + ", which does not exist";
  return FolderProblem(target);
}

std::string CheckPictures(const std::string& folder, const std::vector<std::string>& names) {
  if (const std::string why = CheckOutputFolder(folder); !why.empty()) return "cannot write " + folder + ": " + why;
  // In a folder the run makes, nothing stands in a picture's way.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return {};
  for (const std::string& name : names) {
    // A name that is no plain file name is refused at its step, and looked
    // at nowhere (a script's "../x" would reach a file outside the folder).
    if (!IsPictureName(name)) continue;
    const std::string path = folder + "/" + name + ".png";
    if (const std::string why = CheckOutputFile(path); !why.empty()) return "cannot write " + path + ": " + why;
  }
  return {};
}

namespace detail {
void WriteThroughNamedFiles(bool named) { g_namedFilesOnly = named; }
}  // namespace detail

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
  if (path != "-") kov::detail::NoteTouched('o', path);
  // A run that met a store of the machine it could not use ends failed
  // (naming it): its output file is left as it was, so that nothing
  // passes for the result of a run that did not complete.
  if (path != "-" && (!kov::detail::UnreadableFiles().empty() || !kov::detail::RefusedWrites().empty()))
    return "not written: the run met a stored file it could not use (named below)";
  if (path == "-") {
    std::fflush(stdout);
    const int error = WriteAll(STDOUT_FILENO, bytes);
    return error == 0 ? std::string() : Reason(error);
  }
  kov::detail::OutputComing(path);
  if (const int held = TakeHeld(path); held >= 0) return SendInto(held, bytes);
  if (path.empty()) return Reason(ENOENT);
  std::string target;
  struct stat st {};
  if (std::string why = Resolve(path, &target, &st); !why.empty()) return why;
  if (st.st_mode == 0) {
    if (std::string why = FolderProblem(target); !why.empty()) return why;
    return ReplaceFile(target, bytes, nullptr);
  }
  if (S_ISREG(st.st_mode)) return ReplaceFile(target, bytes, &st);
  std::string why;
  const int fd = OpenNode(target, st, &why);
  return fd < 0 ? why : SendInto(fd, bytes);
}

std::string WriteWindowPicture(HWND window, const std::string& path) {
  std::string png;
  if (!kov::gdi::RenderWindowPng(window, &png, path)) return "the window could not be drawn";
  return WriteOutputFile(path, png);
}

std::string DefaultOutput(bool binary) {
  if (binary && ::isatty(STDOUT_FILENO)) return {};
  return "-";
}

bool OutputOnTerminal(const std::string& path) { return (path.empty() || path == "-") && ::isatty(STDOUT_FILENO); }

std::string OutputName(const std::string& path) { return path.empty() || path == "-" ? "standard output" : path; }

namespace {

// The verbs of the changes, in the order the line says them.
constexpr const char* kChangeVerbs[] = {"added and left", "removed", "stored"};

struct Changes {
  std::mutex lock;
  std::string name = "the failed run";
  std::string machine;  // the machine whose changes are said
};
Changes& RunChanges() {
  static auto* changes = new Changes();  // lives to exit
  return *changes;
}

}  // namespace

void StartCommand() {
  std::signal(SIGPIPE, SIG_IGN);
  // What the commands print is held whole till the end where it fits, so a
  // write that fails does so at EndCommand's flush, which has its reason
  // (a write that fails inside printf leaves only the stream's error flag).
  // A terminal keeps its lines as they come.
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void SayChangesOf(const std::string& machineRoot) {
  kov::detail::RecordChangesIn(machineRoot);
  Changes& c = RunChanges();
  std::lock_guard<std::mutex> guard(c.lock);
  c.machine = machineRoot;
}

void NameFailedRun(const std::string& name) {
  Changes& c = RunChanges();
  std::lock_guard<std::mutex> guard(c.lock);
  c.name = name;
}

std::string ChangesSaid() {
  Changes& c = RunChanges();
  std::lock_guard<std::mutex> guard(c.lock);
  // A machine no longer there (a drawing's, removed as it ended) kept none.
  std::vector<kov::host::MachineChange> changes;
  if (!c.machine.empty() && kov::host::IsMachineFolder(c.machine)) changes = kov::host::ChangesMadeIn(c.machine);
  std::string said;
  for (const char* verb : kChangeVerbs) {
    std::string items;
    for (const kov::host::MachineChange& m : changes)
      if (m.verb == verb) items += (items.empty() ? "" : ", ") + m.item;
    if (!items.empty()) said += (said.empty() ? "" : "; ") + std::string(verb) + ": " + items;
  }
  return said.empty() ? said : c.name + " " + said;
}

int EndCommand(const char* command, int code) {
  // What a run wrote with printf may still wait in the buffer: a write
  // that fails here (a full disk, a reader gone) fails the run.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (!flushed || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", command,
                 error != 0 ? Reason(error).c_str() : "a write failed (more than the command holds at once)");
    if (code == 0) code = 3;
  }
  code = ExitNamingUnreadable(command, code);
  if (const std::string changes = code == 0 ? "" : ChangesSaid(); !changes.empty())
    std::fprintf(stderr, "%s: %s\n", command, changes.c_str());
  return code;
}

}  // namespace kovhost
