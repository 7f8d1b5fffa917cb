// The uninstaller by its command on machines a user or a crash left in odd
// states: a folder link where the spooler keeps a port's output, stores that
// cannot be read, a run killed at each of its changes, a spooler left
// stopped, and temporaries of killed writers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/setup/command_machine.h"
#include "tests/support/as_user.h"

namespace {

namespace fs = std::filesystem;

using setuptest::ReadAll;

const std::string kKovsetup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();

class UninstallCommand : public setuptest::CommandMachine {
 protected:
  std::string Machine(const fs::path& root) { return std::string(KOVMACHINE) + " --root " + Q(root); }
  std::string Installer(const fs::path& root) {
    return kKovsetup + " --root " + Q(root);
  }
  // A fresh machine with a USB printer installed automatically and a KOVA
  // printer on a TCP/IP port; *fresh gets the fresh machine's lists.
  void InstallBoth(const fs::path& root, std::string* fresh = nullptr) {
    ASSERT_EQ(Run(Machine(root) + " init --arch 9"), 0) << Output();
    if (fresh != nullptr) *fresh = Lists(root);
    ASSERT_EQ(Run(Machine(root) + " usb add --model TLX-R102 --lang KOVZ --dpi 203"), 0) << Output();
    ASSERT_EQ(Run(Installer(root) + " --install-usb"), 0) << Output();
    ASSERT_EQ(Run(Installer(root) + " --install 'TLX-R102(KOVA)' --port TUIP_lab --ip 192.0.2.15"), 0) << Output();
  }
  // The machine's printers, drivers, ports and monitors as kovmachine lists them.
  std::string Lists(const fs::path& root) {
    std::string all;
    for (const char* what : {"printers", "drivers", "ports", "monitors"}) {
      const int code = Run(Machine(root) + " list " + what);
      all += std::string(what) + " (" + std::to_string(code) + "):\n" + Output();
    }
    return all;
  }
  // Every regular file and folder of the machine (relative paths) but the
  // logs, locks and the kernel objects' state, which any run adds to.
  static std::set<std::string> Entries(const fs::path& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), root).string();
      if (it->is_symlink()) {
        it.disable_recursion_pending();
        continue;
      }
      if (rel.rfind("locks", 0) == 0 || rel.rfind("objects", 0) == 0 || rel.find("SetupLog") != std::string::npos ||
          rel.rfind("processes", 0) == 0)
        continue;
      out.insert(rel);
    }
    return out;
  }
};

// A port's output folder moved out of the machine with a link in its place:
// the uninstall names the link and exits 3 before its first change, and
// leaves the port's output outside as it was.
TEST_F(UninstallCommand, ALinkedSinkFolderIsNamedAndWhatItLeadsToStays) {
  ASSERT_EQ(Run(Machine(root_) + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(Installer(root_) + " --install 'TLX-R102(KOVA)' --port TUIP_lab --ip 192.0.2.15"), 0) << Output();
  const fs::path sinks = root_ / "spool" / "sinks", outside = dir_ / "outside";
  fs::create_directories(sinks);
  std::ofstream(sinks / "TUIP_lab.prn") << "printed before";
  fs::rename(sinks, outside);
  fs::create_directory_symlink(outside, sinks);
  EXPECT_EQ(Run(Installer(root_) + " --uninstall all"), 3) << Output();
  EXPECT_NE(Output().find("spool/sinks cannot be used: a link"), std::string::npos) << Output();
  EXPECT_EQ(ReadAll(outside / "TUIP_lab.prn"), "printed before");
  EXPECT_TRUE(fs::is_symlink(sinks));
}

// An item is named in any case, as Windows names printers; a name the list
// lacks is still refused with the closest, and nothing is changed.
TEST_F(UninstallCommand, ItemsAreNamedInAnyCase) {
  ASSERT_EQ(Run(Machine(root_) + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(Installer(root_) + " --install 'TLX-R102(KOVA)' --port TUIP_lab --ip 192.0.2.15"), 0) << Output();
  const std::string before = Lists(root_);
  EXPECT_EQ(Run(Installer(root_) + " --uninstall 'tlx-r102(kova)(x)'"), 2) << Output();
  EXPECT_NE(Output().find("no such item; did you mean 'TLX-R102(KOVA)(E)'?"), std::string::npos) << Output();
  EXPECT_EQ(Lists(root_), before);
  EXPECT_EQ(Run(Installer(root_) + " --uninstall 'tlx-r102(kova)(e)'"), 0) << Output();
  EXPECT_NE(Output().find("TLX-R102(KOVA)(E) was removed."), std::string::npos) << Output();
  EXPECT_EQ(Run(Machine(root_) + " list printers"), 0) << Output();
  EXPECT_EQ(Output(), "");
}

// A store the uninstall reads that cannot be read (a FIFO; a file of mode
// 000 to its non-root owner) stops it before its first change: exit 3, the
// file named, the machine as it was and the store not written over; also
// when the spooler was stopped: the check comes before the installer's
// start, which would start the spooler and write that list anew, so the
// spooler stays stopped.
TEST_F(UninstallCommand, AnUnreadableStoreStopsTheRunBeforeItsFirstChange) {
  struct Case {
    const char* what;
    bool asNobody;
    bool spoolerStopped;
  };
  const Case cases[] = {{"FIFO", false, false},
                        {"mode 000", true, false},
                        {"FIFO, the spooler stopped", false, true},
                        {"mode 000, the spooler stopped", true, true}};
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE("row " + std::to_string(row) + ": " + c.what);
    std::error_code ec;
    fs::remove_all(root_, ec);
    InstallBoth(root_);
    if (HasFatalFailure()) return;
    const fs::path list = root_ / "inuse" / "spooler-monitors.lst";
    ASSERT_TRUE(fs::is_regular_file(list));
    const std::string content = ReadAll(list);
    if (c.spoolerStopped)
      std::ofstream(root_ / "services" / "Spooler.ini", std::ios::trunc)
          << "[Service]\nState=1\nDueTick=0\nStartDelayMs=0\nStopDelayMs=0\nNeverStarts=0\n";
    const std::string before = Lists(root_);
    int code = 0;
    if (!c.asNobody) {
      fs::remove(list);
      ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
      code = Run(Installer(root_) + " --uninstall all");
    } else {
      // Run by a user the mode keeps out (root is not): the test folder theirs.
      const as_user::User user = as_user::Unprivileged({kKovsetup});
      if (!user.none.empty()) GTEST_SKIP() << user.none;
      fs::permissions(list, fs::perms::none);
      ASSERT_TRUE(as_user::GiveTree(dir_, user)) << "the test folder could not be given to the user";
      code = as_user::Run(user, Installer(root_) + " --uninstall all > " + Q(dir_ / "out.txt") + " 2>&1");
      ASSERT_NE(code, 125) << "the test could not run as the user";
    }
    EXPECT_EQ(code, 3) << Output();
    EXPECT_NE(Output().find("cannot read " + list.string()), std::string::npos) << Output();
    EXPECT_EQ(Output().find(") was removed"), std::string::npos) << Output();
    if (c.asNobody) {
      struct stat st {};
      ASSERT_EQ(::lstat(list.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0u);
      fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(ReadAll(list), content);
    } else {
      EXPECT_TRUE(fs::is_fifo(list));
    }
    EXPECT_EQ(Lists(root_), before);
  }
}

// The uninstall killed right after each change it makes (a file written,
// renamed or removed): the next uninstall finishes, and the machine is the
// one an uninstall never killed leaves, with the fresh machine's lists and
// nothing left to remove.
TEST_F(UninstallCommand, KilledAtAnyChangeTheNextRunFinishes) {
  const fs::path installed = dir_ / "installed", clean = dir_ / "clean";
  std::string fresh;
  InstallBoth(installed, &fresh);
  if (HasFatalFailure()) return;
  const auto copy = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  };
  copy(installed, clean);
  ASSERT_EQ(Run(Installer(clean) + " --uninstall all"), 0) << Output();
  ASSERT_EQ(Lists(clean), fresh);
  const std::set<std::string> cleanEntries = Entries(clean);
  // Under AddressSanitizer each run is several times slower: there every
  // third change is tried (the normal build tries them all).
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kStep = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr int kStep = 3;
#else
  constexpr int kStep = 1;
#endif
#else
  constexpr int kStep = 1;
#endif
  int n = 1;
  for (; n < 2000; n += kStep) {
    SCOPED_TRACE("killed after change " + std::to_string(n));
    copy(installed, root_);
    const int code = Run("KOV_KILL_AFTER_CHANGES=" + std::to_string(n) + " " + Installer(root_) + " --uninstall all");
    if (code == 0) break;  // the run made fewer changes: it finished
    ASSERT_EQ(code, 128 + SIGKILL) << Output();
    ASSERT_EQ(Run(Installer(root_) + " --uninstall all"), 0) << Output();
    ASSERT_EQ(Run(Installer(root_) + " --uninstall-list"), 0) << Output();
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(Lists(root_), fresh);
    const std::set<std::string> entries = Entries(root_);
    std::vector<std::string> extra, missing;
    std::set_difference(entries.begin(), entries.end(), cleanEntries.begin(), cleanEntries.end(),
                        std::back_inserter(extra));
    std::set_difference(cleanEntries.begin(), cleanEntries.end(), entries.begin(), entries.end(),
                        std::back_inserter(missing));
    std::string names;
    for (const std::string& e : extra) names += " +" + e;
    for (const std::string& e : missing) names += " -" + e;
    EXPECT_EQ(names, "");
    if (HasFailure()) return;
  }
  std::printf("the uninstall was killed after each of its changes up to %d (one in %d)\n", n - 1, kStep);
  EXPECT_GT(n, 10) << "the uninstall made fewer changes than expected";
  EXPECT_LT(n, 2000);
}

// A spooler left stopped (a run killed between stopping and starting it) is
// said as such by every command that needs it, with a non-zero exit; the
// next uninstall starts it and finishes.
TEST_F(UninstallCommand, AStoppedSpoolerIsSaidAndTheNextUninstallStartsIt) {
  std::string fresh;
  InstallBoth(root_, &fresh);
  if (HasFatalFailure()) return;
  std::ofstream(root_ / "services" / "Spooler.ini", std::ios::trunc)
      << "[Service]\nState=1\nDueTick=0\nStartDelayMs=0\nStopDelayMs=0\nNeverStarts=0\n";
  const fs::path job = dir_ / "job.ini";
  std::ofstream(job) << "[Printer]\nName=Label\n\n[Document]\nName=Check\n\n[Page1]\nText1=10,10,20,@9,A\n";
  const std::string stopped = "the print spooler of the machine is stopped";
  const struct {
    std::string command;
  } commands[] = {
      {Machine(root_) + " list printers"},
      {Machine(root_) + " list ports"},
      {std::string(KOVPRINT) + " --root " + Q(root_) + " --printer 'TLX-R102(KOVA)(E)' " + Q(job)},
      {std::string(KOVUI) + " --root " + Q(root_) + " --printer 'TLX-R102(KOVA)(E)' --get PIDX_dwPrintSpeed"},
  };
  for (std::size_t row = 0; row < std::size(commands); ++row) {
    SCOPED_TRACE("row " + std::to_string(row) + ": " + commands[row].command);
    EXPECT_NE(Run(commands[row].command), 0) << Output();
    EXPECT_NE(Output().find(stopped), std::string::npos) << Output();
  }
  ASSERT_EQ(Run(Installer(root_) + " --uninstall all"), 0) << Output();
  EXPECT_EQ(Lists(root_), fresh);
}

// A class printer of an RQ model (a driver name without a language) is one
// of the package's: listed, and removed whole with its driver, language
// monitor and port. While it stays, the monitors it uses stay too: naming
// one alone is refused as in use (exit 3) and changes nothing.
TEST_F(UninstallCommand, AnRqPrinterIsRemovedWholeAndKeepsItsMonitorsWhileItStays) {
  ASSERT_EQ(Run(Machine(root_) + " init --arch 9"), 0) << Output();
  const std::string fresh = Lists(root_);
  ASSERT_EQ(Run(Machine(root_) + " usb add --model RQ301 --class"), 0) << Output();
  ASSERT_EQ(Run(Installer(root_) + " --install-usb"), 0) << Output();
  ASSERT_EQ(Run(Installer(root_) + " --uninstall-list"), 0) << Output();
  EXPECT_EQ(Output(), "RQ301(U)1\nTU Class Language Monitor\nUSB Class Printer Port\n");
  const std::string installed = Lists(root_);
  for (const char* monitor : {"TU Class Language Monitor", "USB Class Printer Port"}) {
    SCOPED_TRACE(monitor);
    EXPECT_EQ(Run(Installer(root_) + " --uninstall " + Q(monitor)), 3) << Output();
    EXPECT_NE(Output().find(std::string(monitor) + " is in use and could not be removed."), std::string::npos)
        << Output();
    EXPECT_EQ(Lists(root_), installed);
  }
  ASSERT_EQ(Run(Installer(root_) + " --uninstall all"), 0) << Output();
  EXPECT_NE(Output().find("RQ301(U)1 was removed."), std::string::npos) << Output();
  EXPECT_EQ(Lists(root_), fresh);
}

// Temporaries that killed writers left beside any store of the machine (a
// printer's DEVMODE, driver files, the driver's model map, the spooler's
// settings, a settings file) are removed by the next run that writes to the
// machine when their process is gone, and kept while it runs.
TEST_F(UninstallCommand, DeadWritersTemporariesAreSweptEverywhereAndLiveOnesKept) {
  ASSERT_EQ(Run(Machine(root_) + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(Installer(root_) + " --install 'TLX-R102(KOVA)' --port TUIP_lab --ip 192.0.2.15"), 0) << Output();
  // A process id that no longer runs: a child that has ended.
  const pid_t dead = ::fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string live = std::to_string(::getpid());
  auto found = [&](const std::string& name) {
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink() && it->path().filename() == name) return it->path();
    return fs::path();
  };
  std::vector<fs::path> stores;
  for (const char* name : {"devmode.bin", "Tesselo.dll", "Rastrum.dll", "KOVLABEL.lbpm"}) {
    stores.push_back(found(name));
    ASSERT_FALSE(stores.back().empty()) << name;
  }
  stores.push_back(root_ / "spool" / "spooler.ini");
  stores.push_back(root_ / "c" / "Users" / "Public" / "Documents" / "labels.drvs");
  std::vector<fs::path> deadOnes, liveOnes;
  for (std::size_t row = 0; row < stores.size(); ++row) {
    fs::create_directories(stores[row].parent_path());
    const std::string n = "_" + std::to_string(row);
    deadOnes.push_back(stores[row].string() + ".tmp" + std::to_string(dead) + n);
    liveOnes.push_back(stores[row].string() + ".tmp" + live + n);
    std::ofstream(deadOnes.back()) << "half written";
    std::ofstream(liveOnes.back()) << "being written";
  }
  ASSERT_EQ(Run(Installer(root_) + " --install 'TLX-R102(KOVA)' --port TUIP_lab"), 0) << Output();
  for (std::size_t row = 0; row < stores.size(); ++row) {
    EXPECT_FALSE(fs::exists(deadOnes[row])) << "row " << row << ": " << deadOnes[row];
    EXPECT_EQ(ReadAll(liveOnes[row]), "being written") << "row " << row << ": " << liveOnes[row];
  }
}

}  // namespace
