// What the commands make besides their work, and when they refuse: every -o
// is checked before the first change (a FIFO no process reads never holds a
// command up); a temporary machine is a folder of its own, never a link
// planted at a name it could guess, and is gone at the end; a driver library
// that does not load fails the job by its name; a wizard script whose install
// fails on a full disk says so and what the install left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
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

// kovui makes the machine's folder of --root when it is missing, so its -o
// may go into that folder (as the README's script runs do); a folder below
// it is still refused.
TEST(CommandOutputs, KovuiWritesIntoTheMachineFolderItMakes) {
  const std::string dir = test_support::NewTempFolder("kov_outputs").string();
  const std::string root = dir + "/machine";
  const std::string script = (kExamples / "ui_language_session.ini").string();
  std::string line = kKovui + " " + script + " --root " + root + " -o " + root + "/sub/t.txt >/dev/null 2>&1";
  EXPECT_EQ(Shell(line), 3);
  EXPECT_FALSE(fs::exists(root));
  line = kKovui + " " + script + " --root " + root + " -o " + root + "/t.txt >/dev/null 2>&1";
  EXPECT_EQ(Shell(line), 0);
  EXPECT_NE(ReadFile(root + "/t.txt").find("Label 1"), std::string::npos);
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
  EXPECT_NE(err.find("kovsetup: the failed installation added and left: the port IP_lab\n"), std::string::npos) << err;
}

}  // namespace
