// Each command's help names its exit codes, and each code a command returns
// is one its help names for what went wrong: a usage mistake 1, a wrong
// value 2, trouble in the machine 3.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

// The exit codes a help text names, each with what it says of it: the
// paragraph from "exit codes:" to the next empty line, cut before each
// "N " that starts it or follows "; " outside parentheses.
std::map<int, std::string> ExitCodesOf(const std::string& help) {
  std::map<int, std::string> codes;
  const std::size_t from = help.find("exit codes:");
  if (from == std::string::npos) return codes;
  std::string text = help.substr(from + 11, help.find("\n\n", from) - from - 11);
  for (char& c : text)
    if (c == '\n') c = ' ';
  int depth = 0, code = -1;
  char last = ';';  // the last character but a blank: the paragraph starts as after "; "
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth == 0 && last == ';' && std::isdigit(static_cast<unsigned char>(c)) && i + 1 < text.size() &&
        text[i + 1] == ' ') {
      code = c - '0';
      codes[code];
      last = c;
      continue;
    }
    if (code >= 0) codes[code] += c;
    if (c != ' ') last = c;
  }
  return codes;
}

TEST(ExitCodes, EachCodeACommandReturnsIsOneItsHelpNamesForWhatWentWrong) {
  KeptMachine m;  // a machine as kovmachine init makes it
  const std::string job = m.File("job.ini", "[Page1]\nText1=10,10,30,@1,HELLO\n").string();
  // A store of the machine that cannot be used: the trouble of code 3.
  KeptMachine troubled;
  fs::remove(troubled.path + "/registry/HKLM.reg");
  ASSERT_EQ(::mkfifo((troubled.path + "/registry/HKLM.reg").c_str(), 0600), 0);
  const std::string driver = "--printer P --driver \"TLX-R102(KOVZ)\" ";
  const struct {
    const std::string& program;
    std::string line;  // after the program
    int code;
    const char* says;  // what the help says of the code
  } rows[] = {
      /* 0*/ {kKovprint, "--bogus", 1, "usage"},
      /* 1*/ {kKovprint, m.Arg() + " " + job + " -o " + m.path + "/out.kovz", 2, "the job file is wrong"},
      /* 2*/ {kKovprint, troubled.Arg() + " --printer P " + job + " -o " + m.path + "/out.kovz", 3,
              "a file of the machine"},
      /* 3*/ {kKovui, "--bogus", 1, "usage"},
      /* 4*/ {kKovui, m.Arg() + " --printer Gone --get PIDX_iCopies", 2, "printer"},
      /* 5*/ {kKovui, troubled.Arg() + " " + driver + "--set PIDX_bDarkness=12", 3, "the run failed"},
      /* 6*/ {kKovmachine, "--bogus", 1, "usage"},
      /* 7*/ {kKovmachine, m.Arg() + " init --arch 7", 2, "a wrong value"},
      /* 8*/ {kKovmachine, m.Arg() + " port-data NOPORT", 3, "port-data of a port the machine does not have"},
      /* 9*/ {kKovsetup, "--bogus", 1, "usage"},
      /*10*/ {kKovsetup, m.Arg() + " --install NO-SUCH --port LPT1:", 2, "model"},
      /*11*/ {kKovsetup, troubled.Arg() + " --install \"TLX-R102(KOVZ)\" --port LPT1: -o " + m.path + "/s.txt", 3,
              "the installation failed"},
  };
  std::map<const std::string*, std::map<int, std::string>> helps;
  for (const std::string* program : {&kKovprint, &kKovui, &kKovmachine, &kKovsetup}) {
    const Outcome help = m.Run(*program, "--help");
    ASSERT_EQ(help.code, 0) << *program;
    helps[program] = ExitCodesOf(help.out);
    std::string listed;
    for (const auto& [code, what] : helps[program]) listed += std::to_string(code);
    EXPECT_EQ(listed, "0123") << *program << ": " << help.out;
  }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int status = std::system((rows[i].program + " " + rows[i].line + " >/dev/null 2>" + m.path + "/err").c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(code, rows[i].code) << "row " << i << ": " << host_test::ReadFile(m.path + "/err");
    const std::map<int, std::string>& codes = helps[&rows[i].program];
    const auto it = codes.find(code);
    ASSERT_NE(it, codes.end()) << "row " << i << ": exit " << code << " is not in the help";
    EXPECT_NE(it->second.find(rows[i].says), std::string::npos)
        << "row " << i << ": the help says of exit " << code << ":" << it->second;
  }
}

}  // namespace
