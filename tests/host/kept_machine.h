// A kept machine folder for the command lines (kovui, kovprint, kovmachine
// with --root), removed afterwards, and what a command line gave back.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace host_test {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct KeptMachine {
  KeptMachine() {
    char tmpl[] = "/tmp/kovui_machine.XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~KeptMachine() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  KeptMachine(const KeptMachine&) = delete;
  KeptMachine& operator=(const KeptMachine&) = delete;

  std::string Arg() const { return "--root " + path; }
  // Runs a command line of the build on this machine, stdout and stderr captured.
  Outcome Run(const std::string& program, const std::string& args) const {
    const std::filesystem::path out = std::filesystem::path(path) / "cmd.out";
    const std::filesystem::path err = std::filesystem::path(path) / "cmd.err";
    const std::string command = program + " " + Arg() + " " + args + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }
  // Writes a file into the machine folder; its path.
  std::filesystem::path File(const std::string& name, const std::string& content) const {
    const std::filesystem::path p = std::filesystem::path(path) / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string path;
};

}  // namespace host_test
