// What the commands make besides their work, and when they refuse: every -o
// is checked before the first change (a FIFO no process reads never holds a
// command up); a temporary machine is a folder of its own, never a link
// planted at a name it could guess, and is gone at the end; a driver library
// that does not load fails the job by its name; a wizard script whose install
// fails on a full disk says so and what the install left; an output that
// fails when written (standard output too) is exit 3 with what the run
// changed before it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/run_together.h"
#include "tests/host/session_scripts.h"
#include "tests/support/as_user.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::ReadFile;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

const fs::path kExamples = fs::path(KOV_SOURCE_DIR) / "examples";

// A shell command line's exit code (-1 when it did not end by itself), run
// as the test's own user.
int Shell(const std::string& line) { return as_user::Run(as_user::User{}, line); }

// A printer of the package installed on LPT1: through kovsetup.
void InstallOnLpt1(const KeptMachine& m, const std::string& model) {
  Outcome r = m.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovsetup, "--install '" + model + "' --port LPT1:");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
}

// What the machine holds, as kovmachine lists it.
std::string Lists(const KeptMachine& m) {
  std::string all;
  for (const char* list : {"printers", "ports", "drivers", "monitors"}) all += m.Run(kKovmachine, std::string("list ") + list).out;
  return all;
}

// Every -o of every command, at a FIFO no process reads, in a folder that
// is missing, or at a folder: refused with the reason before the work, exit
// 3, nothing on the machine changed and nothing written (a printer's port
// gets no job, no transcript or picture is made).
TEST(CommandOutputs, EveryOutputIsRefusedWithItsReasonBeforeTheWork) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)"));
  Outcome r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVA --dpi 203");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path dir = m.path;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  const std::string job = (fs::path(KOV_BINARY_DIR) / "examples" / "shipping_label.ini").string();
  const struct {
    const std::string& program;
    std::string args;  // --root is given; -o follows
  } commands[] = {
      /*0*/ {kKovsetup, "--install 'TLX-R102(KOVA)' --port COM1:"},
      /*1*/ {kKovsetup, "--install-usb"},
      /*2*/ {kKovsetup, "--uninstall all"},
      /*3*/ {kKovsetup, (kExamples / "setup" / "manual_tcpip.ini").string()},
      /*4*/ {kKovsetup, "--render intro"},
      /*5*/ {kKovprint, "--printer 'TLX-R102(KOVZ)(P)' " + job},
      /*6*/ {kKovui, "--printer 'TLX-R102(KOVZ)(P)' --render 0"},
      /*7*/ {kKovui, (kExamples / "calibrate_session.ini").string()},
  };
  const struct {
    fs::path out;
    std::string reason;
  } outputs[] = {
      {dir / "fifo", "no process reads the FIFO"},
      {dir / "missing" / "out", "the folder " + (dir / "missing").string() + " does not exist"},
      {dir / "folder", "a folder, not a file"},
  };
  const std::string before = Lists(m);
  const std::string sink = m.Run(kKovmachine, "port-data LPT1:").out;
  for (std::size_t c = 0; c < std::size(commands); ++c)
    for (std::size_t o = 0; o < std::size(outputs); ++o) {
      // timeout: a command that waits for a reader fails here rather than
      // holding the suite up.
      r = m.Run("timeout 120 " + commands[c].program, commands[c].args + " -o " + outputs[o].out.string());
      EXPECT_EQ(r.code, 3) << "command " << c << ", output " << o << "\n" << r.out << r.err;
      const std::string said = ": cannot write " + outputs[o].out.string() + ": " + outputs[o].reason + "\n";
      EXPECT_NE(r.err.find(said), std::string::npos) << "command " << c << ", output " << o << "\n" << r.err;
      EXPECT_EQ(Lists(m), before) << "command " << c << ", output " << o;
      EXPECT_EQ(m.Run(kKovmachine, "port-data LPT1:").out, sink) << "command " << c << ", output " << o;
      EXPECT_FALSE(fs::exists(dir / "missing")) << "command " << c << ", output " << o;
      EXPECT_TRUE(fs::is_empty(dir / "folder")) << "command " << c << ", output " << o;
    }
}

// Only kovmachine init makes a machine: every other command given a --root
// that is not one (a mistyped name, a folder of the user's) refuses with exit
// 2 naming it, before it writes anything there. Once init made it, a -o
// given relative to the working folder goes into it, the root given as an
// absolute path.
TEST(CommandOutputs, OnlyKovmachineInitMakesAMachine) {
  const fs::path dir = test_support::NewTempFolder("kov_roots");
  fs::create_directory(dir / "mine");
  std::ofstream(dir / "mine" / "notes.txt") << "the user's\n";
  const std::string job = (fs::path(KOV_BINARY_DIR) / "examples" / "shipping_label.ini").string();
  const std::string script = (kExamples / "ui_language_session.ini").string();
  const struct {
    const std::string& program;
    std::string args;  // after --root
  } commands[] = {
      /* 0*/ {kKovprint, "--printer P " + job},
      /* 1*/ {kKovprint, job + " -o out.kovz"},
      /* 2*/ {kKovui, "--printer P --get PIDX_iCopies"},
      /* 3*/ {kKovui, "--printer P --driver 'TLX-R102(KOVZ)' --set PIDX_iCopies=2"},
      /* 4*/ {kKovui, script + " -o t.txt"},
      /* 5*/ {kKovsetup, "--uninstall-list"},
      /* 6*/ {kKovsetup, "--install 'TLX-R102(KOVZ)' --port LPT1:"},
      /* 7*/ {kKovmachine, "list printers"},
      /* 8*/ {kKovmachine, "port-data LPT1:"},
      /* 9*/ {kKovmachine, "usb list"},
      /*10*/ {kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203"},
  };
  auto names = [](const fs::path& folder) {
    std::vector<std::string> all;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      all.push_back(fs::relative(it->path(), folder).string());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names(dir);
  for (const char* root : {"TYPO", "mine"})
    for (std::size_t c = 0; c < std::size(commands); ++c) {
      const std::string line = "cd " + dir.string() + " && " + commands[c].program + " --root " + root + " " +
                               commands[c].args + " >/dev/null 2>err.txt";
      EXPECT_EQ(Shell(line), 2) << root << ", command " << c;
      const std::string said = std::string(root) + ": not a machine folder (make one with kovmachine --root " +
                               root + " init)\n";
      EXPECT_NE(ReadFile(dir / "err.txt").find(said), std::string::npos)
          << root << ", command " << c << ": " << ReadFile(dir / "err.txt");
      fs::remove(dir / "err.txt");
      EXPECT_EQ(names(dir), before) << root << ", command " << c;
    }

  ASSERT_EQ(Shell("cd " + dir.string() + " && " + kKovmachine + " --root TYPO init >/dev/null 2>&1"), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "TYPO" / "machine.ini"));
  const std::string line = "cd " + dir.string() + " && " + kKovui + " " + script + " --root " +
                           (dir / "TYPO").string() + " -o TYPO/t.txt >/dev/null 2>&1";
  EXPECT_EQ(Shell(line), 0);
  EXPECT_NE(ReadFile(dir / "TYPO" / "t.txt").find("Label 1"), std::string::npos);
  fs::remove_all(dir);
}

// kovsetup's transcript and picture go into a FIFO a process reads, and the
// commands end.
TEST(CommandOutputs, KovsetupWritesIntoAFifoThatIsRead) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)"));
  const fs::path fifo = fs::path(m.path) / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string args;
    std::string starts;
  } rows[] = {
      /*0*/ {"--uninstall all", "Restart Windows: The printer drivers were removed."},
      /*1*/ {"--install 'TLX-R102(KOVA)' --port COM1:", "TAVR Label Printer Driver Setup: The printer was installed. -> ok\n"},
      /*2*/ {"--render intro", "\x89PNG\r\n\x1a\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The reader is there before kovsetup starts: its read end open, and a
    // write end of the test's own held so the read ends only when the test
    // lets go of it, after kovsetup has ended.
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    const int held = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK), 0);
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    });
    const std::string err = m.path + "/err.txt";
    const int code = Shell("timeout 120 " + kKovsetup + " --root " + m.path + " " + rows[i].args + " -o " +
                           fifo.string() + " > /dev/null 2> " + err);
    ::close(held);
    reader.join();
    ::close(readEnd);
    EXPECT_EQ(code, 0) << "row " << i << "\n" << ReadFile(err);
    EXPECT_EQ(got.substr(0, rows[i].starts.size()), rows[i].starts) << "row " << i;
  }
}

// Without --root the drawings make their machine in the temporary folder: a
// link planted at the name an earlier version used (its process id) is not
// followed, nothing is written where it leads, and no folder is left.
TEST(CommandOutputs, TemporaryMachinesFollowNoPlantedLinkAndAreRemoved) {
  KeptMachine m;
  const fs::path tmp = fs::path(m.path) / "tmp", target = fs::path(m.path) / "target";
  fs::create_directories(tmp);
  fs::create_directories(target);
  const struct {
    const std::string& program;
    std::string args;
    std::vector<std::string> names;  // the names the program once took, before its process id
  } rows[] = {
      /*0*/ {kKovui, "--render-template KOVZUI.dll:116", {"kovui-render-"}},
      /*1*/ {kKovsetup, "--render intro", {"kovsetup-render-"}},
      /*2*/ {kKovsetup, "--render param", {"kovsetup-render-", "kovsetup-param-"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // exec keeps the shell's process id, so $$ is the program's.
    std::string plant;
    for (const std::string& name : rows[i].names)
      plant += "ln -s '" + target.string() + "' \"$TMPDIR/" + name + "$$\" && ";
    const std::string line = "TMPDIR='" + tmp.string() + "' sh -c '" + plant + "exec " + rows[i].program + " " +
                             rows[i].args + " -o " + m.path + "/out.png' 2>" + m.path + "/err.txt";
    EXPECT_EQ(Shell(line), 0) << "row " << i << "\n" << ReadFile(fs::path(m.path) / "err.txt");
    EXPECT_EQ(ReadFile(fs::path(m.path) / "out.png").substr(0, 4), "\x89PNG") << "row " << i;
    EXPECT_TRUE(fs::is_empty(target)) << "row " << i;
    // Only the planted links are left in the temporary folder.
    std::size_t left = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp)) {
      EXPECT_TRUE(e.is_symlink()) << "row " << i << ": " << e.path();
      ++left;
    }
    EXPECT_EQ(left, rows[i].names.size()) << "row " << i;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp)) fs::remove(e.path());
  }
}

// A library of the installed driver that does not load (missing, a FIFO, a
// link, a folder, unreadable): kovprint names it and why, exits 3 and sends
// nothing to the printer; the plug-in's own silence is not taken for a
// refused barcode. With the library back, the job prints whole.
TEST(CommandOutputs, ADriverLibraryThatDoesNotLoadIsNamedAndNothingIsSent) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)"));
  const fs::path folder = fs::path(m.path) / "c/Windows/system32/spool/drivers/x64/3";
  const std::string job = (fs::path(KOV_BINARY_DIR) / "examples" / "shipping_label.ini").string();
  const std::string print = "--printer 'TLX-R102(KOVZ)(P)' " + job;
  Outcome r = m.Run("timeout 120 " + kKovprint, print);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::size_t whole = m.Run(kKovmachine, "port-data LPT1:").out.size();
  ASSERT_GT(whole, 4000u);
  enum class Plant { kMissing, kFifo, kLink, kFolder, kUnreadable };
  const struct {
    const char* library;
    Plant plant;
    const char* why;
  } rows[] = {
      /*0*/ {"Zipwell.dll", Plant::kMissing, "no such file"},
      /*1*/ {"Zipwell.dll", Plant::kFifo, "not a regular file (a device, FIFO or socket)"},
      /*2*/ {"Zipwell.dll", Plant::kLink, "a link, and no link is followed in the machine"},
      /*3*/ {"Zipwell.dll", Plant::kFolder, "a folder, not a file"},
      /*4*/ {"Zipwell.dll", Plant::kUnreadable, "Permission denied"},
      /*5*/ {"Rastrum.dll", Plant::kFifo, "not a regular file (a device, FIFO or socket)"},
      /*6*/ {"Strimo.dll", Plant::kFifo, "not a regular file (a device, FIFO or socket)"},
  };
  const fs::path kept = fs::path(m.path) / "kept.dll";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path library = folder / rows[i].library;
    fs::rename(library, kept);
    as_user::User user;
    switch (rows[i].plant) {
      case Plant::kMissing: break;
      case Plant::kFifo: ASSERT_EQ(::mkfifo(library.c_str(), 0644), 0); break;
      case Plant::kLink: fs::create_symlink(kept, library); break;
      case Plant::kFolder: fs::create_directory(library); break;
      case Plant::kUnreadable:
        fs::copy_file(kept, library);
        fs::permissions(library, fs::perms::none);
        user = as_user::Unprivileged({kKovprint});
        if (!user.none.empty()) GTEST_SKIP() << user.none;
        ASSERT_TRUE(as_user::GiveTree(m.path, user)) << m.path;
        break;
    }
    r = m.RunAs(user, "timeout 120 " + kKovprint, print);
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    // A library that is missing is met as the driver loads; one that stands
    // there and cannot be used, by the check of the machine before the job.
    const std::string said =
        rows[i].plant == Plant::kMissing
            ? "kovprint: the driver could not load C:\\Windows\\system32\\spool\\drivers\\x64\\3\\" +
                  std::string(rows[i].library) + ": " + rows[i].why + "\n"
            : "kovprint: nothing was changed: " + library.string() + " cannot be used: " + rows[i].why + "\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << "row " << i << "\n" << r.err;
    EXPECT_EQ(r.err.find("refused its data"), std::string::npos) << "row " << i << "\n" << r.err;
    EXPECT_EQ(m.Run(kKovmachine, "port-data LPT1:").out.size(), whole) << "row " << i;
    std::error_code ec;
    fs::remove_all(library, ec);
    fs::rename(kept, library);
  }
  r = m.Run("timeout 120 " + kKovprint, print);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(m.Run(kKovmachine, "port-data LPT1:").out.size(), 2 * whole);
}

// The manual wizard script on a disk with 64 KiB free: the installer's
// message box says the disk is full, and the command exits 3 saying the
// installation failed and what it added and left (the port the script's
// port dialog added), not that the script's last step was wrong.
TEST(CommandOutputs, AWizardScriptWhoseInstallFailsOnAFullDiskSaysWhatWasLeft) {
  KeptMachine m;
  const std::string dir = m.path, root = dir + "/machine", fresh = dir + "/fresh";
  ASSERT_EQ(Shell(kKovmachine + " --root " + fresh + " init --arch 9"), 0);
  fs::create_directories(root);
  const int code = small_disk::RunOnSmallDisk(root, 64 << 20, [&] {
    if (Shell("cp -a " + fresh + "/. " + root) != 0) return 124;
    struct statvfs disk {};
    if (::statvfs(root.c_str(), &disk) != 0) return 124;
    const off_t free = static_cast<off_t>(disk.f_bavail) * static_cast<off_t>(disk.f_frsize);
    const int fd = ::open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::posix_fallocate(fd, 0, free - (64 << 10)) != 0) return 124;
    ::close(fd);
    const int setup = Shell(kKovsetup + " --root " + root + " " + (kExamples / "setup" / "manual_tcpip.ini").string() +
                            " > " + dir + "/run.out 2> " + dir + "/run.err");
    Shell(kKovmachine + " --root " + root + " list ports > " + dir + "/ports.txt");
    return setup;
  });
  if (code < 0) GTEST_SKIP() << "no small file system can be made here";
  EXPECT_EQ(code, 3);
  const std::string out = ReadFile(fs::path(m.path) / "run.out"), err = ReadFile(fs::path(m.path) / "run.err");
  EXPECT_NE(ReadFile(fs::path(m.path) / "ports.txt").find("IP_lab\t"), std::string::npos);
  EXPECT_NE(out.find("There is not enough space on the disk."), std::string::npos) << out;
  EXPECT_NE(err.find("manual_tcpip.ini: the installation failed; the installer said: The file could not be copied:"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("There is not enough space on the disk."), std::string::npos) << err;
  EXPECT_NE(err.find("; the script stopped at [Step7] finish: the button is not there or not enabled\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("kovsetup: the failed installation added and left: the port \"IP_lab\"\n"), std::string::npos) << err;
}

// A job without a root makes its machine in memory (/dev/shm): where that
// fills while the driver or the printer is being made, the job fails naming
// the file the disk did not take and why, and leaves no machine there.
TEST(CommandOutputs, AJobWhoseMachineDoesNotFitSaysWhyAndLeavesNothing) {
  KeptMachine m;
  const std::string err = m.path + "/err.txt", left = m.path + "/left.txt";
  const std::string job = kKovprint + " " + (kExamples / "paper_stock_job.ini").string() + " -o " + m.path + "/out";
  for (const std::size_t room : {64u << 10, 600u << 10, 1500u << 10}) {
    const int code = small_disk::RunCommandOnSmallDisk(
        "/dev/shm", room, job + " 2>" + err + "; code=$?; ls -A /dev/shm >" + left + "; exit $code");
    if (code < 0) GTEST_SKIP() << "no small file system can be made here";
    const std::string said = host_test::SaidOnError(err);
    EXPECT_EQ(code, 3) << (room >> 10) << " KiB: " << said;
    EXPECT_NE(said.find(": No space left on device"), std::string::npos) << (room >> 10) << " KiB: " << said;
    EXPECT_NE(said.find("cannot write /dev/shm/kovprint."), std::string::npos) << (room >> 10) << " KiB: " << said;
    EXPECT_EQ(ReadFile(left), "") << (room >> 10) << " KiB";
  }
}

// A settings file exported onto a disk with no room: the Import/Export
// page's message box says it as the plug-in shows it, and the command exits
// 3 naming the file and why (its session carried on past the box).
TEST(CommandOutputs, AnExportOntoAFullDiskFailsTheCommandNamingTheFile) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)"));
  const fs::path script =
      m.File("export.ini", host_test::ImportExport("TLX-R102(KOVZ)(P)", false, "C:\\Users\\Public\\b"));
  const fs::path folder = fs::path(m.path) / "c" / "Users" / "Public";
  fs::create_directories(folder);
  const std::string out = m.path + "/t.txt", err = m.path + "/err.txt";
  // The one small file system's room is taken before the command runs.
  const int code = small_disk::RunCommandOnSmallDisk(
      folder.string(), 16 << 10,
      "head -c 16384 /dev/zero > " + (folder / "filler").string() + " 2>/dev/null; " + kKovui + " " + m.Arg() + " " +
          script.string() + " -o " + out + " >/dev/null 2>" + err);
  if (code < 0) GTEST_SKIP() << "no small file system can be made here";
  const std::string said = host_test::SaidOnError(err);
  EXPECT_EQ(code, 3) << said;
  EXPECT_NE(said.find("kovui: cannot write " + (folder / "b.drvs").string() + ": No space left on device\n"),
            std::string::npos)
      << said;
  const std::string transcript = ReadFile(out);
  EXPECT_NE(transcript.find("The settings could not be saved to the file.\r\n\r\nC:\\Users\\Public\\b.drvs\r\n"),
            std::string::npos)
      << transcript;
}

// A kovui session that fails after it added a paper (a form), imported a
// settings file with a paper the machine lacks, or exported one, says so
// with what else it left: a later step refused (exit 2) or its transcript
// on a full disk (exit 3).
TEST(CommandOutputs, AFailedSessionSaysTheFormsAndFilesItLeft) {
  // The settings file to import, exported on another machine by a printer
  // on a paper this one lacks.
  KeptMachine other;
  other.File("paper.ini", host_test::PaperSession("Label I", "PaperI", 53));
  other.File("export.ini", host_test::ImportExport("Label I", false, "C:\\Users\\Public\\i"));
  for (const char* session : {"paper.ini", "export.ini"}) {
    const Outcome r = other.Run(kKovui, other.path + "/" + session + " -o " + other.path + "/t.txt");
    ASSERT_EQ(r.code, 0) << session << "\n" << r.err;
  }
  const std::string printer = "TLX-R102(KOVZ)(P)";
  const struct {
    std::string script;
    std::string out;  // the transcript
    int code;
    std::string changes;
  } rows[] = {
      /*0*/ {host_test::PaperSession(printer, "PaperX", 51) + "[Step11]\ntab=Advanced\n",
             "t.txt", 2,
             "kovui: the failed run added and left: the form \"PaperX\"; stored: the settings of the printer \"" +
                 printer + "\" (the user's)\n"},
      /*1*/ {host_test::ImportExport(printer, true, "C:\\Users\\Public\\i.drvs"), "/dev/full", 3,
             "kovui: the failed run added and left: the form \"PaperI\"; stored: the settings of the printer \"" +
                 printer + "\" (the user's)\n"},
      /*2*/ {host_test::ImportExport(printer, false, "C:\\Users\\Public\\b"), "/dev/full", 3,
             "kovui: the failed run added and left: the file C:\\Users\\Public\\b.drvs"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)")) << "row " << i;
    fs::copy_file(other.path + "/c/Users/Public/i.drvs", m.path + "/c/Users/Public/i.drvs");
    const std::string out = rows[i].out.front() == '/' ? rows[i].out : m.path + "/" + rows[i].out;
    const Outcome r = m.Run(kKovui, m.File("session.ini", rows[i].script).string() + " -o " + out);
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find(rows[i].changes), std::string::npos) << "row " << i << "\n" << r.err;
  }
}

// A shell command line's exit code, its standard output the descriptor out
// (-1: the test's own); stopped by the file layer at pauseAt (when given,
// as host_test::RunPaused takes it), whilePaused runs before it goes on. -1
// when it did not end by itself or never stopped where a pause was asked
// for.
int Spawn(const std::string& line, int out, const std::string& pauseAt = "",
          const std::function<void()>& whilePaused = nullptr) {
  bool paused = false;
  const int code = host_test::RunPaused(line, pauseAt, whilePaused, &paused, out);
  return pauseAt.empty() || paused ? code : -1;
}

// An output that fails when it is written, after the check before the work
// passed: a full device (/dev/full as -o, or a script's picture), a FIFO
// whose reader leaves while the command works (forced: the command stops
// right before it writes the FIFO, the reader goes, the command goes on), or
// standard output full or closed. Every command says the write's failure and
// what the run changed before it, exit 3; none dies of SIGPIPE. A job whose
// [Printer] names a printer the machine lacks makes and keeps it, with its
// driver.
TEST(CommandOutputs, AnOutputThatFailsAfterTheWorkSaysWhatTheRunChanged) {
  const std::string session =
      "[Printer]\nName=Label 1\nDriver=TLX-R102(KOVZ)\n[Step1]\ntab=Advanced\n[Step2]\n"
      "pick=IDC_ADVANCED_COMBO_DARKNESS,12\n[Step3]\napply\n[Step4]\nshot=stored\n[Step5]\nok\n";
  const std::string sessionChanges =
      "kovui: the failed run added and left: the printer \"Label 1\", the printer driver \"TLX-R102(KOVZ)\"\n";
  const std::string tcpip = (kExamples / "setup" / "manual_tcpip.ini").string();
  const std::string job = "[Printer]\nName=Kept\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                          "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n";
  const std::string jobChanges =
      "kovprint: the failed run added and left: the printer \"Kept\", the printer driver \"TLX-R102(KOVZ)\"\n";
  enum class Out { kFull, kFifo, kShotFull, kStdoutFull, kStdoutClosed };
  const struct {
    bool installed;     // a KOVZ printer on LPT1: before the run
    std::string program;
    std::string args;   // the output follows (-o or --shots)
    Out out;
    std::string said;   // the write's failure, after "cannot write OUT: "
    std::string changes;
  } rows[] = {
      /*0*/ {false, kKovsetup, "--install 'TLX-R102(KOVZ)' --port LPT1: -o", Out::kFull, "No space left on device",
             "kovsetup: the failed run added and left: the printer \"TLX-R102(KOVZ)(P)\", the printer driver "
             "\"TLX-R102(KOVZ)\"\n"},
      /*1*/ {true, kKovsetup, "--uninstall all -o", Out::kFull, "No space left on device",
             "kovsetup: the failed run removed: the printer \"TLX-R102(KOVZ)(P)\", the printer driver \"TLX-R102(KOVZ)\"\n"},
      /*2*/ {false, kKovsetup, tcpip + " -o /dev/null --shots", Out::kShotFull, "No space left on device",
             "kovsetup: the failed run added and left: the printer \"TLX-R102(KOVZ)\", the printer driver "
             "\"TLX-R102(KOVZ)\", the port \"IP_lab\"; stored: the default printer\n"},
      /*3*/ {false, kKovui, "SESSION -o", Out::kFull, "No space left on device", sessionChanges},
      /*4*/ {false, kKovui, "SESSION -o /dev/null --shots", Out::kShotFull, "No space left on device", sessionChanges},
      /*5*/ {false, kKovsetup, "--install 'TLX-R102(KOVA)' --port COM1: -o", Out::kFifo, "Broken pipe",
             "kovsetup: the failed run added and left: the printer \"TLX-R102(KOVA)(S)\", the printer driver "
             "\"TLX-R102(KOVA)\"; stored: the settings of the port \"COM1:\"\n"},
      /*6*/ {false, kKovui, "SESSION -o", Out::kFifo, "Broken pipe", sessionChanges},
      /*7*/ {false, kKovui, "--printer P --driver 'TLX-R102(KOVZ)' --render 0 -o", Out::kFifo, "Broken pipe",
             "kovui: the failed run added and left: the printer \"P\", the printer driver \"TLX-R102(KOVZ)\"\n"},
      /*8*/ {false, kKovprint, "JOB -o", Out::kFull, "No space left on device", jobChanges},
      /*9*/ {false, kKovprint, "JOB -o", Out::kFifo, "Broken pipe", jobChanges},
      /*10*/ {false, kKovprint, "JOB", Out::kStdoutFull, "No space left on device", jobChanges},
      /*11*/ {false, kKovprint, "JOB", Out::kStdoutClosed, "Bad file descriptor", jobChanges},
      // Printed on the printer the machine has already: nothing to say.
      /*12*/ {true, kKovprint, "--printer 'TLX-R102(KOVZ)(P)' JOB -o", Out::kFull, "No space left on device", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    if (rows[i].installed) {
      ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)")) << "row " << i;
    }
    const fs::path dir = m.path;
    std::string args = rows[i].args;
    if (const std::size_t at = args.find("SESSION"); at != std::string::npos)
      args.replace(at, 7, m.File("session.ini", session).string());
    if (const std::size_t at = args.find("JOB"); at != std::string::npos)
      args.replace(at, 3, m.File("job.ini", job).string());
    std::string out = "/dev/full", standardOutput = "> /dev/null";
    if (rows[i].out == Out::kShotFull) {
      // The last picture the script takes is the device.
      fs::create_directory(dir / "shots");
      const std::string last = rows[i].program == kKovsetup ? "07-installed" : "stored";
      fs::create_symlink("/dev/full", dir / "shots" / (last + ".png"));
      out = (dir / "shots").string();
    } else if (rows[i].out == Out::kFifo) {
      out = (dir / "fifo").string();
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    } else if (rows[i].out == Out::kStdoutFull || rows[i].out == Out::kStdoutClosed) {
      out = "";
      standardOutput = rows[i].out == Out::kStdoutFull ? "> /dev/full" : ">&-";
    }
    const std::string err = (dir / "err.txt").string();
    // No timeout in front: a pause stops the command, whose process id it
    // takes (exec).
    const std::string line =
        rows[i].program + " --root " + m.path + " " + args + " " + out + " " + standardOutput + " 2> " + err;
    // The FIFO's reader goes after the check, right before the write.
    std::string readerWrong;
    const int code = rows[i].out == Out::kFifo ? host_test::RunWithFifoReaderLeaving(line, out, &readerWrong)
                                               : Spawn(line, -1);
    EXPECT_EQ(readerWrong, "") << "row " << i;
    const std::string said = host_test::SaidOnError(err);
    EXPECT_EQ(code, 3) << "row " << i << "\n" << said;
    const std::string failed = rows[i].out == Out::kShotFull
                                   ? "cannot write " + out + "/" + (rows[i].program == kKovsetup ? "07-installed" : "stored") +
                                         ".png: " + rows[i].said
                                   : ": cannot write " + (out.empty() ? "standard output" : out) + ": " + rows[i].said + "\n";
    EXPECT_NE(said.find(failed), std::string::npos) << "row " << i << "\n" << said;
    if (rows[i].changes.empty()) {
      EXPECT_EQ(said.find("the failed run"), std::string::npos) << "row " << i << "\n" << said;
    } else {
      EXPECT_NE(said.find(rows[i].changes), std::string::npos) << "row " << i << "\n" << said;
    }
  }
}

// A --log folder whose disk fills while the job logs, at several sizes (the
// log itself cut, the picture dumps, nothing: room enough): every file of
// the log that is not whole is named with why, exit 3, the stream is not
// written, and the run says the log it left; what stays of the log is whole
// lines and whole pictures. With room enough the job ends as it does
// without a small disk.
TEST(CommandOutputs, ALogFolderThatFillsDuringTheJobFailsItNamingTheFile) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer 'Label 1' --driver 'TLX-R102(KOVZ)' --set PIDX_iCopies=1");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path logs = fs::path(m.path) / "c" / "logs1", saved = fs::path(m.path) / "saved";
  const std::string folder = "C:\\logs1\\TLX-R102(KOVZ)\\", out = m.path + "/out.kovz", err = m.path + "/err.txt";
  const std::string job = "--log 'C:\\logs1' --printer 'Label 1' " + (kExamples / "printer_job.ini").string();
  r = m.Run(kKovprint, job + " -o " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stream = ReadFile(out);
  std::map<std::string, std::string> whole;  // the log's files as the job leaves them with room enough
  for (const fs::directory_entry& e : fs::directory_iterator(logs / "TLX-R102(KOVZ)"))
    whole[e.path().filename().string()] = ReadFile(e.path());
  ASSERT_EQ(whole.size(), 4u);  // DrvLog.log, BmpSet.ini and the two pictures
  for (const std::size_t room : {8u << 10, 16u << 10, 48u << 10, 64u << 10, 256u << 10}) {
    fs::remove_all(logs);
    fs::remove_all(saved);
    fs::remove(out);
    fs::create_directories(logs);
    const int code = small_disk::RunCommandOnSmallDisk(
        logs.string(), room,
        kKovprint + " --root " + m.path + " " + job + " -o " + out + " 2>" + err + "; code=$?; cp -a " +
            logs.string() + " " + saved.string() + "; exit $code");
    if (code < 0) GTEST_SKIP() << "no small file system can be made here";
    const std::string said = host_test::SaidOnError(err), where = std::to_string(room >> 10) + " KiB:\n" + said;
    std::map<std::string, std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(saved / "TLX-R102(KOVZ)"))
      left[e.path().filename().string()] = ReadFile(e.path());
    if (left.size() == whole.size() && left["DrvLog.log"].size() == whole["DrvLog.log"].size() &&
        left["Source_1.bmp"] == whole["Source_1.bmp"] && left["Print_1.bmp"] == whole["Print_1.bmp"] &&
        left["BmpSet.ini"] == whole["BmpSet.ini"]) {
      EXPECT_EQ(code, 0) << where;
      EXPECT_EQ(ReadFile(out), stream) << where;
      continue;
    }
    EXPECT_EQ(code, 3) << where;
    EXPECT_FALSE(fs::exists(out)) << where;
    EXPECT_NE(said.find("kovprint: cannot write " + folder), std::string::npos) << where;
    EXPECT_NE(said.find(": No space left on device"), std::string::npos) << where;
    // Each file is named once, as the user named the folder.
    EXPECT_EQ(said.find("kovprint: cannot write " + m.path), std::string::npos) << where;
    EXPECT_NE(said.find("kovprint: the failed run added and left: the folder C:\\logs1\\TLX-R102(KOVZ)"), std::string::npos)
        << where;
    for (const auto& [name, bytes] : whole) {
      const auto it = left.find(name);
      // The log's lines begin with the time: its size tells it whole.
      const bool asWhole = it != left.end() && (name == "DrvLog.log" ? it->second.size() == bytes.size()
                                                                     : it->second == bytes);
      if (!asWhole) {
        EXPECT_NE(said.find(folder + name), std::string::npos) << name << " is not whole, and not named: " << where;
      }
      if (it == left.end() || asWhole) continue;
      if (name == "DrvLog.log") {
        EXPECT_TRUE(it->second.empty() || it->second.substr(it->second.size() - 2) == "\r\n")
            << "the log ends in a part of a line: " << where;
      } else if (name != "BmpSet.ini") {
        ADD_FAILURE() << "a part of a picture is left: " << name << " of " << it->second.size() << " bytes, "
                      << where;
      }
    }
  }
}

// Standard output that cannot be written (a full device, a pipe whose
// reader is gone) is exit 3 naming it, whatever the command wrote there.
TEST(CommandOutputs, StandardOutputThatCannotBeWrittenIsAnError) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InstallOnLpt1(m, "TLX-R102(KOVZ)"));
  Outcome r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVA --dpi 203");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string job = (fs::path(KOV_BINARY_DIR) / "examples" / "shipping_label.ini").string();
  r = m.Run(kKovprint, "--printer 'TLX-R102(KOVZ)(P)' " + job);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string root = " --root " + m.path + " ";
  const struct {
    std::string program;
    std::string args;
  } rows[] = {
      /*0*/ {kKovui, root + "--printer 'TLX-R102(KOVZ)(P)' --get PIDX_bDarkness"},
      /*1*/ {kKovui, root + "--printer 'TLX-R102(KOVZ)(P)' --devcaps papernames"},
      /*2*/ {kKovmachine, root + "list printers"},
      /*3*/ {kKovmachine, root + "list forms"},
      /*4*/ {kKovmachine, root + "usb list"},
      /*5*/ {kKovmachine, root + "port-data LPT1:"},
      /*6*/ {kKovsetup, root + "--uninstall-list"},
      /*7*/ {kKovprint, " --models"},
      /*8*/ {kKovprint, " " + job + " -o -"},
  };
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::string err = m.path + "/err.txt";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = rows[i].program.substr(rows[i].program.rfind('/') + 1);
    const std::string line = "timeout 120 " + rows[i].program + rows[i].args + " 2> " + err;
    EXPECT_EQ(Spawn(line, full), 3) << "row " << i << "\n" << ReadFile(err);
    EXPECT_NE(ReadFile(err).find(name + ": cannot write standard output: No space left on device\n"), std::string::npos)
        << "row " << i << "\n" << ReadFile(err);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    EXPECT_EQ(Spawn(line, ends[1]), 3) << "row " << i << "\n" << ReadFile(err);
    ::close(ends[1]);
    EXPECT_NE(ReadFile(err).find(name + ": cannot write standard output: Broken pipe\n"), std::string::npos)
        << "row " << i << "\n" << ReadFile(err);
  }
  ::close(full);
}

// A stored file of the machine replaced by a FIFO while an install runs
// (forced: the install stops once the printer's record is written): the
// command names the file, exits 3 and says what the install added and left,
// so it is not run again over it.
TEST(CommandOutputs, AStoreReplacedDuringAnInstallSaysWhatWasLeft) {
  const struct {
    const char* file;
    const char* said;
  } rows[] = {
      /*0*/ {"spool/forms.txt", "cannot read"},
      /*1*/ {"services/Spooler.ini", "cannot read"},
      /*2*/ {"launch.log", "did not write"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const fs::path file = fs::path(m.path) / rows[i].file;
    const std::string err = m.path + "/err.txt";
    const int code = Spawn(kKovsetup + " --root " + m.path +
                               " --install 'TLX-R102(KOVZ)' --port TUIP_lab --ip 192.0.2.15 > /dev/null 2> " + err,
                           -1, "after spool/printers/", [&] {
                             fs::remove(file);
                             ::mkfifo(file.c_str(), 0600);
                           });
    const std::string said = host_test::SaidOnError(err);
    EXPECT_EQ(code, 3) << "row " << i << "\n" << said;
    EXPECT_NE(said.find("kovsetup: " + std::string(rows[i].said) + " " + file.string() +
                        ": not a regular file (a device, FIFO or socket)\n"),
              std::string::npos)
        << "row " << i << "\n" << said;
    EXPECT_NE(said.find("kovsetup: the failed run added and left: the printer \"TLX-R102(KOVZ)(E)\", the printer driver "
                        "\"TLX-R102(KOVZ)\", the port \"TUIP_lab\"\n"),
              std::string::npos)
        << "row " << i << "\n" << said;
  }
}

}  // namespace
