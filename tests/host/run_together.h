// Shell lines run at the same moment on one machine: all started together
// behind one gate, or one stopped by the file layer at a given moment (a
// change of the machine, the write of an output) while the test acts or
// another runs, then let go.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// The shell line run in a process of its own, stopped by the file layer at
// pauseAt while whilePaused runs, then let go. pauseAt is "after TEXT"
// (right after its first change of a path holding TEXT:
// KOV_PAUSE_AFTER_CHANGE_OF), "before TEXT" (right before its first store of
// such a path takes its name, what it read and will write settled:
// KOV_PAUSE_BEFORE_CHANGE_OF), "output TEXT" (right before its first write
// of an output whose path holds TEXT, its check passed:
// KOV_PAUSE_BEFORE_OUTPUT_TO) or "" (no stop). The line's command takes the
// shell's process (exec), so no timeout may stand in front of it: with
// seconds, it is ended (SIGALRM, kept across exec) when it has not ended by
// then, answered 124 as timeout answers. Its standard output is the
// descriptor out (-1: the test's own). Answers its exit code (ExitOf), and
// in *paused whether it stopped where asked (a line that never came there
// ran to its end without whilePaused).
inline int RunPaused(const std::string& line, const std::string& pauseAt, const std::function<void()>& whilePaused,
                     bool* paused, int out = -1, unsigned seconds = 0) {
  constexpr struct {
    const char* at;
    const char* variable;
  } kStops[] = {
      {"after ", "KOV_PAUSE_AFTER_CHANGE_OF"},
      {"before ", "KOV_PAUSE_BEFORE_CHANGE_OF"},
      {"output ", "KOV_PAUSE_BEFORE_OUTPUT_TO"},
  };
  std::string command = "exec " + line;
  for (const auto& stop : kStops)
    if (pauseAt.rfind(stop.at, 0) == 0)
      command = std::string(stop.variable) + "='" + pauseAt.substr(std::string(stop.at).size()) + "' " + command;
  *paused = false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out >= 0 && ::dup2(out, STDOUT_FILENO) < 0) ::_exit(126);
    if (seconds > 0) ::alarm(seconds);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return -1;
  if (WIFSTOPPED(status)) {
    *paused = true;
    if (whilePaused) whilePaused();
    ::kill(pid, SIGCONT);
    if (::waitpid(pid, &status, 0) != pid) return -1;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? 124 : ExitOf(status);
}

// The shell line with a reader at the FIFO fifo, an output of its command,
// when the command checks it, gone before the command writes it: the reader
// opens it before the run and leaves while the command is stopped right
// before its first write of fifo, so that write finds no reader. The reader
// is a process of its own, never the test's: a process another thread of
// the test forks meanwhile would hold a read end of the test's until it
// execs, and the write would find that reader. Answers the exit code (as
// RunPaused, seconds the same); *wrong says why the reader did not leave so:
// it could not open the FIFO, the command never came to write it, or bytes
// reached it before that write.
inline int RunWithFifoReaderLeaving(const std::string& line, const std::string& fifo, std::string* wrong,
                                    unsigned seconds = 0) {
  wrong->clear();
  int opened[2], leave[2];
  if (::pipe2(opened, O_CLOEXEC) != 0) return -1;
  if (::pipe2(leave, O_CLOEXEC) != 0) {
    ::close(opened[0]);
    ::close(opened[1]);
    return -1;
  }
  // The reader says whether it opened the FIFO, waits for a byte (never an
  // end: processes other threads fork hold the pipes' ends too), and exits
  // 1 when bytes were in the FIFO by then.
  const pid_t reader = ::fork();
  if (reader == 0) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char said = fd >= 0 ? 'o' : 'x';
    if (::write(opened[1], &said, 1) != 1 || fd < 0) ::_exit(2);
    char go = 0;
    while (::read(leave[0], &go, 1) < 0 && errno == EINTR) {
    }
    int queued = 0;
    ::_exit(::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0 ? 0 : 1);
  }
  char said = 0;
  if (reader > 0)
    while (::read(opened[0], &said, 1) < 0 && errno == EINTR) {
    }
  int readerStatus = -1;
  const auto letReaderGo = [&] {
    if (reader <= 0 || readerStatus != -1) return;
    [[maybe_unused]] const ssize_t sent = ::write(leave[1], "g", 1);
    ::waitpid(reader, &readerStatus, 0);  // its read end closed with it
  };
  bool paused = false;
  const int code = said != 'o' ? -1 : RunPaused(line, "output " + fifo, letReaderGo, &paused, -1, seconds);
  letReaderGo();
  for (const int fd : {opened[0], opened[1], leave[0], leave[1]}) ::close(fd);
  if (said != 'o')
    *wrong = "the FIFO's reader could not open " + fifo;
  else if (!paused)
    *wrong = "the command never came to write " + fifo;
  else if (ExitOf(readerStatus) != 0)
    *wrong = "bytes reached " + fifo + " before the command's write of it";
  return code;
}

// The exit codes of first and second, with first stopped at pauseAt (as
// RunPaused takes it) and second started then. Second runs to its end, or
// (when it waits for a lock first holds) until blocked() says so or half a
// minute passes; first goes on then. paused tells whether first stopped
// where it was asked to (a first that never came there ran alone, then
// second).
inline std::vector<int> RunWithFirstPaused(const std::string& first, const std::string& second,
                                           const std::string& pauseAt, const std::function<bool()>& blocked,
                                           bool* paused) {
  pid_t b = -1;
  int statusB = 0;
  bool ended = false;
  const auto startSecond = [&] {
    b = ::fork();
    if (b == 0) {
      ::execl("/bin/sh", "sh", "-c", second.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int tries = 0; tries < 3000 && !ended; ++tries) {
      ended = ::waitpid(b, &statusB, WNOHANG) == b;
      if (!ended && blocked && blocked()) break;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  const int codeA = RunPaused(first, pauseAt, startSecond, paused);
  if (!*paused) startSecond();
  if (!ended) ::waitpid(b, &statusB, 0);
  return {codeA, ExitOf(statusB)};
}

}  // namespace host_test
