// A test folder for the installer's command lines (kovmachine, kovsetup,
// kovprint), with the simulated machine's root in it: commands run with their
// output kept, paths quoted for the shell; the folder is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace setuptest {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kovsetup-cmd.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    root_ = dir_ / "machine";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The command's exit code; its stdout and stderr in Output().
  int Run(const std::string& command) {
    const int status = std::system((command + " > " + Q(dir_ / "out.txt") + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() { return ReadAll(dir_ / "out.txt"); }
  static std::string Q(const std::filesystem::path& p) {
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
  }

  std::filesystem::path dir_, root_;
};

}  // namespace setuptest
