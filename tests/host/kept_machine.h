// A kept machine folder for the command lines (kovui, kovprint, kovmachine
// with --root), made by kovmachine init where the test has it, removed
// afterwards, and what a command line gave back.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/as_user.h"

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

// What a command said on standard error, without the report of the
// suppressions a leak-checking build adds.
inline std::string SaidOnError(const std::filesystem::path& path) {
  const std::string said = ReadFile(path);
  return said.substr(0, said.find("-----------------------------------------------------\nSuppressions used:"));
}

struct KeptMachine {
  KeptMachine() {
    char tmpl[] = "/tmp/kovui_machine.XXXXXX";
    path = mkdtemp(tmpl);
#ifdef KOVMACHINE_PATH
    // A machine as kovmachine init makes it: the commands take no other root
    // (a test may init it again with options of its own).
    Run(KOVMACHINE_PATH, "init");
#endif
  }
  ~KeptMachine() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    for (const std::string& p : besides) std::filesystem::remove_all(p, ec);
  }
  KeptMachine(const KeptMachine&) = delete;
  KeptMachine& operator=(const KeptMachine&) = delete;

  std::string Arg() const { return "--root " + path; }
  // A path beside the machine folder (its path and suffix) for what a test
  // keeps outside the machine: removed with the machine, whatever stands
  // there then, so a test that stops early leaves nothing either.
  std::string Beside(const std::string& suffix) const {
    besides.push_back(path + suffix);
    return besides.back();
  }
  // The root argument of a test's own kovmachine init: init makes a machine
  // only in a folder that is none, so the machine the constructor made is
  // forgotten first (its settings file removed; the rest stays, as an init
  // that stopped part-way leaves it, and the new init makes it whole).
  std::string ForInit() const {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path) / "machine.ini", ec);
    return Arg();
  }
  // Runs a command line of the build on this machine, stdout and stderr
  // captured (kovmachine init as ForInit gives it the machine).
  Outcome Run(const std::string& program, const std::string& args) const {
    const int status = std::system(Line(program, args).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(OutFile()), SaidOnError(ErrFile())};
  }
  // The same as the user (the machine given to them first: as_user::GiveTree).
  Outcome RunAs(const as_user::User& user, const std::string& program, const std::string& args) const {
    const int code = as_user::Run(user, Line(program, args));
    return {code, ReadFile(OutFile()), SaidOnError(ErrFile())};
  }
  // Writes a file into the machine folder; its path.
  std::filesystem::path File(const std::string& name, const std::string& content) const {
    const std::filesystem::path p = std::filesystem::path(path) / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string path;
  mutable std::vector<std::string> besides;
  // Where a run's standard output and error go.
  std::filesystem::path OutFile() const { return std::filesystem::path(path) / "cmd.out"; }
  std::filesystem::path ErrFile() const { return std::filesystem::path(path) / "cmd.err"; }
  // The shell line Run runs.
  std::string Line(const std::string& program, const std::string& args) const {
#ifdef KOVMACHINE_PATH
    if (program.find(KOVMACHINE_PATH) != std::string::npos && args.rfind("init", 0) == 0) ForInit();
#endif
    return program + " " + Arg() + " " + args + " >" + OutFile().string() + " 2>" + ErrFile().string();
  }
};

}  // namespace host_test
