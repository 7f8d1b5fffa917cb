// A change made by another process, as another command sharing the machine
// would make it: the process this test forks, its answer its exit.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace another_process {

// Runs change in a child process; true when it returned true there.
inline bool Runs(const std::function<bool()>& change) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(change() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace another_process
