// Runs a command line with its standard output and error on a terminal (a
// pseudo-terminal), as a person at a screen sees them.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// What the screen shows (standard output and error as they came) and the
// exit code (-1 when the command did not exit).
struct Screen {
  std::string text;
  int code = -1;
};

inline Screen OnTerminal(const std::string& command) {
  Screen screen;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return screen;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the command's side is closed
    screen.text.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) screen.code = WEXITSTATUS(status);
  return screen;
}

// How many times what appears in text.
inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace testsupport
