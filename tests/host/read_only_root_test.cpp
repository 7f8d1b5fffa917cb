// Commands that only read, on a machine root mounted read-only: each gives
// what it gives on the same root writable (exit, standard output, standard
// error and the bytes of its output), the lock files it takes for reading
// included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

struct Given {
  Outcome outcome;
  std::string output;  // what the command wrote to {O}/out ("" for none)
};

TEST(ReadOnlyRoot, ACommandThatOnlyReadsGivesWhatItGivesOnAWritableRoot) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(host_test::MakeUsbMachine(m));
  const std::string outputs = m.Beside(".out");
  fs::create_directories(outputs);
  // {O} the folder the output goes to, outside the root.
  const struct {
    const std::string* program;
    const char* args;
  } rows[] = {
      /*0*/ {&host_test::kKovmachine, "list printers"},
      /*1*/ {&host_test::kKovmachine, "list drivers"},
      /*2*/ {&host_test::kKovmachine, "list ports"},
      /*3*/ {&host_test::kKovmachine, "list jobs"},
      /*4*/ {&host_test::kKovmachine, "list forms"},
      /*5*/ {&host_test::kKovmachine, "usb list"},
      /*6*/ {&host_test::kKovmachine, "port-data TUIP_lab"},
      /*7*/ {&host_test::kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --get PIDX_iCopies"},
      /*8*/ {&host_test::kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" {M}/printer_job.ini -o {O}/out"},
      /*9*/ {&host_test::kKovsetup, "--uninstall-list"},
  };
  const auto replaced = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{O}", outputs}, {"{M}", m.path}})
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string args = replaced(rows[i].args);
    const std::string out = outputs + "/stdout", err = outputs + "/stderr", output = outputs + "/out";
    const auto given = [&](int code) {
      Given g{{code, host_test::ReadFile(out), host_test::SaidOnError(err)}, host_test::ReadFile(output)};
      std::error_code ec;
      for (const std::string& f : {out, err, output}) fs::remove(f, ec);
      return g;
    };
    // Read-only first: the lock files it takes are the ones the machine has.
    const int code = small_disk::RunCommandOnReadOnly(
        m.path, *rows[i].program + " " + m.Arg() + " " + args + " >" + out + " 2>" + err);
    if (code < 0) GTEST_SKIP() << "no mount namespace here";
    const Given readOnly = given(code);
    const Outcome run = m.Run(*rows[i].program, args);
    const Given writable{run, host_test::ReadFile(output)};
    fs::remove(output);
    EXPECT_EQ(writable.outcome.code, 0) << "row " << i << "\n" << writable.outcome.err;
    EXPECT_EQ(readOnly.outcome.code, writable.outcome.code) << "row " << i << "\n" << readOnly.outcome.err;
    EXPECT_EQ(readOnly.outcome.out, writable.outcome.out) << "row " << i;
    EXPECT_EQ(readOnly.outcome.err, writable.outcome.err) << "row " << i;
    EXPECT_TRUE(readOnly.output == writable.output)
        << "row " << i << ": an output of " << readOnly.output.size() << " bytes, not of " << writable.output.size();
  }
}

}  // namespace
