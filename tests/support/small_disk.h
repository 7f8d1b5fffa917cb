// A full disk for tests, without privileges: a child process enters a user
// and mount namespace of its own, mounts small tmpfs file systems over
// folders and runs the work there. Only the child sees the small file system; what the
// work writes outside the folder lands on the real disk as usual, and what it
// writes into the folder is gone when the child ends.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/as_user.h"

namespace small_disk {

namespace detail {
inline bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// The work's answer from a child process of its own user and mount
// namespace; -1 when this machine allows no namespace or the work did not
// call ready() (it calls it once its mounts stand).
inline int RunInOwnMounts(const std::function<int(const std::function<bool()>& ready)>& work) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(ready[0]);
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(125);
    // The child's uid 0 is the test's own user outside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      ::_exit(125);
    bool told = false;
    const std::function<bool()> say = [&] {
      if (!told) told = ::write(ready[1], "1", 1) == 1;
      return told;
    };
    const int code = work(say);
    std::fflush(nullptr);
    ::_exit(code & 0xFF);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool mounted = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!mounted) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace detail

// Mounts a small file system of `bytes` over `folder` (which must exist;
// whatever it held is hidden) in the child of RunWithSmallDisks.
using Mount = std::function<bool(const std::string& folder, std::size_t bytes)>;

// The work's answer (0..255) from a child process of its own user and mount
// namespace, where the work mounts its small file systems when it is ready
// (after making what it needs, threads and windows included: a child has
// none of its parent's threads); -1 when this machine allows no namespace
// or the work mounted nothing (the test skips then). The work answers
// through its code and the files it leaves outside the small file systems,
// and must not use the test framework's checks.
inline int RunWithSmallDisks(const std::function<int(const Mount&)>& work) {
  return detail::RunInOwnMounts([&](const std::function<bool()>& ready) {
    const Mount mount = [&](const std::string& folder, std::size_t bytes) {
      const std::string options = "size=" + std::to_string(bytes);
      if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return false;
      return ready();
    };
    return work(mount);
  });
}

// A command line (through the shell) run where `folder` is read-only, as on
// a disk mounted read-only (the folder bound over itself without the right
// to write): its exit code, -1 when no mount namespace can be had here.
inline int RunCommandOnReadOnly(const std::string& folder, const std::string& command) {
  return detail::RunInOwnMounts([&](const std::function<bool()>& ready) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
                nullptr) != 0 ||
        !ready())
      return 125;
    // Not std::system: the child is a fork of a test that may run threads,
    // and std::system takes a lock of the C library another thread may have
    // held at the fork, which the child would then wait for forever.
    return as_user::Run(as_user::User{}, command);
  });
}

// Takes a small file system off its folder again, as the work's own objects
// that made the folder (a machine root) are about to remove it: a folder
// still mounted over cannot be removed, and what lay below it would be left
// on the real disk after the child ends. Made on the stack after the mount,
// it goes before them.
class Unmount {
 public:
  explicit Unmount(std::string folder) : m_folder(std::move(folder)) {}
  ~Unmount() {
    if (!m_folder.empty()) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  Unmount(const Unmount&) = delete;
  Unmount& operator=(const Unmount&) = delete;

 private:
  std::string m_folder;
};

// The same with one small file system over `folder` before the work starts.
inline int RunOnSmallDisk(const std::string& folder, std::size_t bytes, const std::function<int()>& work) {
  return RunWithSmallDisks([&](const Mount& mount) { return mount(folder, bytes) ? work() : 125; });
}

// A command line (through the shell) run with `bytes` of room in `folder`:
// its exit code, -1 when no small file system can be made here.
inline int RunCommandOnSmallDisk(const std::string& folder, std::size_t bytes, const std::string& command) {
  // By fork and exec, not std::system, as above.
  return RunOnSmallDisk(folder, bytes, [&command] { return as_user::Run(as_user::User{}, command); });
}

}  // namespace small_disk
