// The temporaries a file of the machine has while it is written
// ("<name>.tmp<pid>_<n>"): one of a writer still at work and one a killed
// writer left, beside every stored file of a machine, are no trouble to any
// command's check of the machine; a command that writes removes the dead
// writer's and leaves the live one's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

// A process id no process has any more: a child that has ended and been
// waited for.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

struct Planted {
  std::vector<fs::path> dead, live;
};

// A temporary of an ended writer and one of this (live) process beside each
// regular file in the machine's folders (not the root's own files).
Planted PlantBesideEveryFile(const KeptMachine& m, pid_t dead) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(m.path))
    if (e.is_regular_file() && !e.is_symlink() && e.path().parent_path() != fs::path(m.path) &&
        e.path().filename().string().find(".tmp") == std::string::npos)
      files.push_back(e.path());
  Planted planted;
  for (const fs::path& f : files) {
    planted.dead.push_back(f.string() + ".tmp" + std::to_string(dead) + "_3");
    planted.live.push_back(f.string() + ".tmp" + std::to_string(::getpid()) + "_3");
  }
  for (const auto* list : {&planted.dead, &planted.live})
    for (const fs::path& p : *list) std::ofstream(p, std::ios::binary) << "half written";
  return planted;
}

TEST(WritersTemporaries, NoCommandIsStoppedByThemAndTheDeadOnesGoAtTheNextWrite) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(host_test::MakeMachine(m));
  // A logged print, so the log settings (written through a temporary) are there.
  Outcome r = m.Run(host_test::kKovprint, "--log 'C:\\logs' " + m.path + "/job.ini -o " + m.path + "/out.kovz");
  ASSERT_EQ(r.code, 0) << r.err;
  const struct {
    const std::string* program;
    std::string args;
    bool writes;  // a change of the machine: the dead writer's temporaries go
  } rows[] = {
      /* 0*/ {&host_test::kKovprint, "--log 'C:\\logs' " + m.path + "/job.ini -o " + m.path + "/out.kovz", true},
      /* 1*/ {&host_test::kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" " + m.path + "/printer_job.ini", true},
      /* 2*/ {&host_test::kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --set PIDX_bDarkness=12", true},
      /* 3*/ {&host_test::kKovui, m.path + "/export.ini -o " + m.path + "/t.txt", true},
      /* 4*/ {&host_test::kKovsetup, "--install-usb -o " + m.path + "/s.txt", true},
      /* 5*/ {&host_test::kKovmachine, "usb remove 1", true},
      /* 6*/ {&host_test::kKovmachine, "list printers", false},
      /* 7*/ {&host_test::kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --get PIDX_bDarkness", false},
  };
  const pid_t dead = EndedProcess();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Planted planted = PlantBesideEveryFile(m, dead);
    ASSERT_FALSE(planted.dead.empty());
    r = m.Run(*rows[i].program, rows[i].args);
    EXPECT_EQ(r.code, 0) << "row " << i << "\n" << r.err;
    EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << "row " << i << "\n" << r.err;
    for (const fs::path& p : planted.live) EXPECT_TRUE(fs::exists(p)) << "row " << i << ": " << p;
    std::size_t deadLeft = 0;
    for (const fs::path& p : planted.dead)
      if (fs::exists(p)) ++deadLeft;
    if (rows[i].writes) {
      EXPECT_EQ(deadLeft, 0u) << "row " << i;
    }
    std::error_code ec;
    for (const auto* list : {&planted.dead, &planted.live})
      for (const fs::path& p : *list) fs::remove(p, ec);
  }
}

}  // namespace
