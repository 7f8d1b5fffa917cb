// Shell lines run at the same moment on one machine: all started together
// behind one gate, or one stopped by the file layer right after a change of
// the machine while another runs, then let go.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host_test {

// The exit code of a wait status; -1 for a process that did not end by
// itself (a signal, a crash).
inline int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs the shell lines at once, each in a process of its own: all of them
// wait on one pipe until every one is started, so their reads and stores
// meet. Answers their exit codes in order.
inline std::vector<int> RunTogether(const std::vector<std::string>& lines) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (const std::string& line : lines) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      while (::read(gate[0], &byte, 1) > 0) {
      }
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // every child reads the end of the pipe and runs
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(ExitOf(status));
  }
  return codes;
}

// The exit codes of first and second, with first stopped at a change of
// the machine and second started then. pauseAt is "after TEXT" (right after
// first's first change of a path holding TEXT: KOV_PAUSE_AFTER_CHANGE_OF) or
// "before TEXT" (right before its first store of such a path takes its
// name, what it read and will write settled: KOV_PAUSE_BEFORE_CHANGE_OF).
// Second runs to its end, or (when it waits for a lock first holds) until
// blocked() says so or half a minute passes; first goes on then. paused
// tells whether first stopped where it was asked to (a first that never
// made that change ran alone, then second).
inline std::vector<int> RunWithFirstPaused(const std::string& first, const std::string& second,
                                           const std::string& pauseAt, const std::function<bool()>& blocked,
                                           bool* paused) {
  const bool before = pauseAt.rfind("before ", 0) == 0;
  const std::string text = pauseAt.substr(pauseAt.find(' ') + 1);
  const std::string variable = before ? "KOV_PAUSE_BEFORE_CHANGE_OF" : "KOV_PAUSE_AFTER_CHANGE_OF";
  const auto start = [](const std::string& line) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  const pid_t a = start(variable + "='" + text + "' exec " + first);
  int statusA = 0, statusB = 0;
  ::waitpid(a, &statusA, WUNTRACED);
  *paused = WIFSTOPPED(statusA);
  const pid_t b = start(second);
  bool ended = false;
  for (int tries = 0; tries < 3000 && !ended; ++tries) {
    ended = ::waitpid(b, &statusB, WNOHANG) == b;
    if (!ended && blocked && blocked()) break;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (*paused) {
    ::kill(a, SIGCONT);
    ::waitpid(a, &statusA, 0);
  }
  if (!ended) ::waitpid(b, &statusB, 0);
  return {ExitOf(statusA), ExitOf(statusB)};
}

}  // namespace host_test
