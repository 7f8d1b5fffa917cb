// Settings changed by several kovui --set runs at once on one printer: each
// run reads the stored DEVMODE, changes its one value and stores it, and
// every value is kept, since no run's store goes over another's change; a
// sheet's OK stores holding the same printer lock. Printers plugged in at
// once (kovmachine usb add) each get a device of their own. A command that
// waits for a lock another process holds says which, and who holds it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/run_together.h"

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::RunTogether;
using host_test::kKovmachine;
using host_test::kKovui;

std::string SetLine(const KeptMachine& m, const std::string& setting, int n) {
  return kKovui + " " + m.Arg() + " --printer Kvz --set '" + setting + "' >/dev/null 2>" + m.path + "/err" +
         std::to_string(n) + ".txt";
}

TEST(SettingsTogether, TwoOrEightSetRunsAtOnceKeepEveryValue) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=1");
  ASSERT_EQ(r.code, 0) << r.err;
  // Rounds of two runs (darkness and copies), then two of eight (the names
  // of eight barcode-font records): each round's values differ from the
  // round before, so a value lost shows as the one before it.
  struct Value {
    std::string name;
    int index;
    std::string value;
  };
  std::vector<std::vector<Value>> rounds;
  for (int round = 0; round < 5; ++round)
    rounds.push_back({{"PIDX_bDarkness", 0, std::to_string(20 + round)}, {"PIDX_iCopies", 0, std::to_string(3 + round)}});
  for (int round = 0; round < 2; ++round) {
    std::vector<Value> names;
    for (int i = 0; i < 8; ++i)
      names.push_back({"PIDX_strBarCodeFontName", i, "Font" + std::to_string(round) + std::to_string(i)});
    rounds.push_back(names);
  }
  for (std::size_t round = 0; round < rounds.size(); ++round) {
    std::vector<std::string> lines;
    for (const Value& v : rounds[round])
      lines.push_back(SetLine(m, v.name + "[" + std::to_string(v.index) + "]=" + v.value,
                              static_cast<int>(lines.size())));
    const std::vector<int> codes = RunTogether(lines);
    ASSERT_EQ(codes.size(), lines.size()) << "round " << round;
    for (std::size_t i = 0; i < codes.size(); ++i)
      EXPECT_EQ(codes[i], 0) << "round " << round << " run " << i << "\n"
                             << host_test::ReadFile(m.path + "/err" + std::to_string(i) + ".txt");
    for (const Value& v : rounds[round]) {
      r = m.Run(kKovui, "--printer Kvz --index " + std::to_string(v.index) + " --get " + v.name);
      EXPECT_EQ(r.out, v.value + "\n") << "round " << round << ": " << v.name << "[" << v.index << "]\n" << r.err;
    }
  }
}

// The printer Kvz made by a --set of setting, and the lock file that run
// left for it; "" (the failure said) when either is missing.
std::filesystem::path PrinterKvzWithItsLock(const KeptMachine& m, const std::string& setting) {
  namespace fs = std::filesystem;
  const Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set " + setting);
  if (r.code != 0) {
    ADD_FAILURE() << r.err;
    return {};
  }
  for (const auto& e : fs::directory_iterator(fs::path(m.path) / "locks"))
    if (e.path().filename().string().rfind("printer-", 0) == 0) return e.path();
  ADD_FAILURE() << "no printer lock after a --set";
  return {};
}

// A sheet's OK stores while it holds the printer, as --set and a job do (so
// it never lands between a --set's read and its store): with the printer's
// lock file unusable (a FIFO there) the OK stores nothing, names the lock
// and the run fails; with the lock file back the same session stores.
TEST(SettingsTogether, ASheetsOkStoresOnlyHoldingThePrinter) {
  namespace fs = std::filesystem;
  KeptMachine m;
  const std::filesystem::path lock = PrinterKvzWithItsLock(m, "PIDX_bDarkness=20");
  ASSERT_FALSE(lock.empty());
  Outcome r;
  const fs::path script = m.File("darker.ini", "[Printer]\nName=Kvz\n[Step1]\ntab=Advanced\n"
                                               "[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,25\n[Step3]\nok\n");
  fs::remove(lock);
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  r = m.Run(kKovui, script.string() + " -o " + m.path + "/t.txt");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("nothing was changed: " + lock.string() + " cannot be used: not a regular file"),
            std::string::npos)
      << r.err;
  fs::remove(lock);
  r = m.Run(kKovui, "--printer Kvz --get PIDX_bDarkness");
  EXPECT_EQ(r.out, "20\n") << r.err;
  r = m.Run(kKovui, script.string() + " -o " + m.path + "/t.txt");
  EXPECT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovui, "--printer Kvz --get PIDX_bDarkness");
  EXPECT_EQ(r.out, "25\n") << r.err;
}

// Two --set runs that both find the printer held wait for it before they
// read its DEVMODE: once it is let go, each stores over the other's change
// and keeps it. (Held from before either starts until both say they wait, so
// a run that read first and waited only to store would lose the other's
// value every time.)
TEST(SettingsTogether, SetRunsFindingThePrinterHeldReadOnlyOnceTheyHoldIt) {
  namespace fs = std::filesystem;
  KeptMachine m;
  const std::filesystem::path lock = PrinterKvzWithItsLock(m, "PIDX_iCopies=1");
  ASSERT_FALSE(lock.empty());
  Outcome r;
  const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << lock;
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string sets[] = {"PIDX_bDarkness=24", "PIDX_iCopies=6"};
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const std::string line = SetLine(m, sets[i], i);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(child);
  }
  const auto said = [&](int i) { return host_test::ReadFile(m.path + "/err" + std::to_string(i) + ".txt"); };
  for (int tries = 0; tries < 600 && (said(0).find("waiting for the lock") == std::string::npos ||
                                      said(1).find("waiting for the lock") == std::string::npos);
       ++tries)
    ::usleep(100 * 1000);
  ::close(fd);
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ::waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << i << "\n" << said(static_cast<int>(i));
  }
  r = m.Run(kKovui, "--printer Kvz --get PIDX_bDarkness");
  EXPECT_EQ(r.out, "24\n") << r.err;
  r = m.Run(kKovui, "--printer Kvz --get PIDX_iCopies");
  EXPECT_EQ(r.out, "6\n") << r.err;
}

// Each run reads the device table and picks the next id, port and name: the
// table's lock keeps a second run from picking the same ones meanwhile.
TEST(DevicesTogether, PrintersPluggedInAtOnceGetADeviceEach) {
  KeptMachine m;
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i)
    lines.push_back(kKovmachine + " " + m.Arg() + " usb add --model TLX-R102 --lang KOVZ --dpi 203 --class >/dev/null 2>" +
                    m.path + "/err" + std::to_string(i) + ".txt");
  const std::vector<int> codes = RunTogether(lines);
  ASSERT_EQ(codes.size(), lines.size());
  for (std::size_t i = 0; i < codes.size(); ++i)
    EXPECT_EQ(codes[i], 0) << host_test::ReadFile(m.path + "/err" + std::to_string(i) + ".txt");
  const Outcome r = m.Run(kKovmachine, "usb list");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* expected : {"1\tpresent\tclass \"TLX-R102(KOVZ)(USB) 1\" USB001", "2\tpresent\tclass \"TLX-R102(KOVZ)(USB) 2\" USB002",
                               "3\tpresent\tclass \"TLX-R102(KOVZ)(USB) 3\" USB003", "4\tpresent\tclass \"TLX-R102(KOVZ)(USB) 4\" USB004"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << " is not in\n" << r.out;
}

}  // namespace

namespace {

// A lock another process holds: the command waits for it and, after a short
// wait, says once which lock file it waits for and which process holds it;
// it goes on when the lock is let go. Rows: a reader (list printers) and a
// change (--set) on the spooler's lock.
TEST(LocksHeld, ACommandWaitingForALockNamesItAndItsHolderThenGoesOn) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string lock = m.path + "/locks/spooler.lock";
  const struct {
    std::string program, args, out;
  } rows[] = {
      /*0*/ {kKovmachine, "list printers", "Kvz"},
      /*1*/ {kKovui, "--printer Kvz --set PIDX_iCopies=3", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << lock;
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::string err = m.path + "/wait.err", out = m.path + "/wait.out";
    std::filesystem::remove(err);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string line = rows[i].program + " " + m.Arg() + " " + rows[i].args + " >" + out + " 2>" + err;
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Let go once the command has said what it waits for (or after a minute).
    std::string said;
    for (int tries = 0; tries < 600 && said.find("waiting for") == std::string::npos; ++tries) {
      ::usleep(100 * 1000);
      said = host_test::ReadFile(err);
    }
    ::close(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "row " << i << "\n" << host_test::ReadFile(err);
    said = host_test::ReadFile(err);
    const std::string expected =
        "waiting for the lock " + lock + ", held by process " + std::to_string(::getpid()) + " (";
    EXPECT_NE(said.find(expected), std::string::npos) << "row " << i << "\n" << said;
    EXPECT_EQ(said.find("waiting for"), said.rfind("waiting for")) << "row " << i << ": said more than once\n" << said;
    EXPECT_NE(host_test::ReadFile(out).find(rows[i].out), std::string::npos) << "row " << i;
  }
  Outcome got = m.Run(kKovui, "--printer Kvz --get PIDX_iCopies");
  EXPECT_EQ(got.out, "3\n");
}

}  // namespace
