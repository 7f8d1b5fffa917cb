// Command lines run as a user whom the permission bits stop, for the tests
// that plant a file or folder of mode 000: the test's own user when it is
// not root; for root, which no mode keeps out, the user "nobody", to whom
// the test gives the folders the command works in.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace as_user {

struct User {
  bool drop = false;  // root: the child becomes uid and gid, without other groups
  uid_t uid = 0;
  gid_t gid = 0;
  std::string none;  // why no such user can run the commands ("" when one can)
};

// Runs the command line (sh -c) as the user; its exit code, 125 when the
// child could not become the user, -1 when it did not start or ended by a
// signal.
inline int Run(const User& user, const std::string& line) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (user.drop && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
      ::_exit(125);
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user the tests' commands run as where a mode 000 must keep them out:
// the test's own when it is not root; for root "nobody", when that user can
// run each of the programs (their --help) where they are built. none says
// why there is no such user otherwise.
inline User Unprivileged(const std::vector<std::string>& programs) {
  User user;
  if (::geteuid() != 0) return user;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) {
    user.none = "running as root, and there is no user \"nobody\" to run the commands as";
    return user;
  }
  user.drop = true;
  user.uid = nobody->pw_uid;
  user.gid = nobody->pw_gid;
  for (const std::string& program : programs) {
    const int code = Run(user, program + " --help >/dev/null 2>&1");
    if (code != 0) {
      user.none = "running as root, and the user \"nobody\" cannot run " + program + " (exit " +
                  std::to_string(code) + (code == 125 ? "): root could not become that user"
                                                      : "): the build is in a folder only root can reach");
      user.drop = false;
      return user;
    }
  }
  return user;
}

// Gives path and everything under it to the user (links themselves, not what
// they lead to); nothing to do for a user who is the test's own. False when
// an entry could not be given.
inline bool GiveTree(const std::filesystem::path& path, const User& user) {
  if (!user.drop) return true;
  bool all = ::lchown(path.c_str(), user.uid, user.gid) == 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    all = ::lchown(it->path().c_str(), user.uid, user.gid) == 0 && all;
  return all && !ec;
}

}  // namespace as_user
