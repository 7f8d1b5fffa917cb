// Steps that stop are said as stopped, with the file or folder they stopped
// at: a folder where a monitor's file goes, an installer's log the user
// cannot write, the log asked of a printer an installer made, a file dialog
// answered with a host path, and the stores a command could not use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/support/as_user.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

void InitMachine(const KeptMachine& m) {
  const Outcome r = m.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
}

const std::string kInstallTcp = "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15";

// A folder where the USB installation copies a monitor's file (the port
// monitor's, the language monitor's): the install stops, names the folder,
// leaves it, and writes no "n"-named copy beside it nor registers the
// monitor on one.
TEST(FailedSteps, AFolderAtAMonitorsFileStopsTheUsbInstallAndIsNamed) {
  const struct {
    const char* file;     // in the system folder
    const char* monitor;  // its monitor's name
  } rows[] = {
      /*0*/ {"TULANGMON.DLL", "TU Language Monitor"},
      /*1*/ {"TUUSBPORT.DLL", "USB Printer Port"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_NO_FATAL_FAILURE(InitMachine(m));
    Outcome r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path system = fs::path(m.path) / "c/Windows/system32", folder = system / rows[i].file;
    fs::create_directories(folder);
    r = m.Run(kKovsetup, "--install-usb -o " + m.path + "/transcript.txt");
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(folder.string() + ": a folder, not a file"), std::string::npos) << "row " << i << "\n" << r.err;
    EXPECT_EQ(r.out.find("installed printer"), std::string::npos) << "row " << i << "\n" << r.out;
    EXPECT_TRUE(fs::is_directory(folder)) << "row " << i;
    EXPECT_FALSE(fs::exists(system / (std::string("n") + rows[i].file))) << "row " << i;
    r = m.Run(kKovmachine, "list monitors");
    EXPECT_EQ(r.out.find(std::string(rows[i].monitor) + "\t"), std::string::npos) << "row " << i << "\n" << r.out;
  }
}

// The installer's log where the user running the install cannot write
// (mode 000), or a FIFO: both are refused alike, named with why, and the
// install stops before its first change; the file stays as it was.
TEST(FailedSteps, AnInstallersLogTheUserCannotWriteIsNamedAsAFifoThereIs) {
  const struct {
    const char* kind;
    bool fifo;
    const char* why;
  } rows[] = {
      /*0*/ {"FIFO", true, "not a regular file"},
      /*1*/ {"mode 000", false, "Permission denied"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_NO_FATAL_FAILURE(InitMachine(m));
    const fs::path log = fs::path(m.path) / "c/TAVRSetupLog/setup.log";
    fs::create_directories(log.parent_path());
    if (rows[i].fifo) {
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    } else {
      std::ofstream(log, std::ios::binary) << "EARLIER RUN\r\n";
      fs::permissions(log, fs::perms::none);
    }
    const as_user::User user = as_user::Unprivileged({kKovsetup});
    if (!user.none.empty()) GTEST_SKIP() << user.none;
    ASSERT_TRUE(as_user::GiveTree(m.path, user)) << m.path;
    const Outcome r = m.RunAs(user, "timeout 60 " + kKovsetup, kInstallTcp + " -o " + m.path + "/setup.txt");
    EXPECT_EQ(r.code, 3) << rows[i].kind << "\n" << r.err;
    EXPECT_NE(r.err.find("kovsetup: cannot read " + log.string() + ": " + rows[i].why), std::string::npos)
        << rows[i].kind << "\n" << r.err;
    EXPECT_NE(r.err.find("kovsetup: nothing was changed"), std::string::npos) << rows[i].kind << "\n" << r.err;
    if (rows[i].fifo) {
      EXPECT_TRUE(fs::is_fifo(log)) << rows[i].kind;
    } else {
      EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::none) << rows[i].kind;
      fs::permissions(log, fs::perms::owner_all);
      EXPECT_EQ(host_test::ReadFile(log), "EARLIER RUN\r\n") << rows[i].kind;
    }
  }
}

// kovprint --log on a printer the installer made writes the plug-in's log
// there, as it does for a job that names its driver.
TEST(FailedSteps, ALogAskedOfAnInstalledPrinterIsWritten) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(InitMachine(m));
  Outcome r = m.Run(kKovsetup, kInstallTcp + " -o " + m.path + "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path job = m.File("job.ini", "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                                         "[Page1]\nText1=10,10,30,@1,HELLO\n");
  r = m.Run(kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" --log \"C:\\\\logs\" " + job.string() + " -o " + m.path +
                           "/out.kovz");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path log = fs::path(m.path) / "c/logs/TLX-R102(KOVZ)/DrvLog.log";
  ASSERT_TRUE(fs::is_regular_file(log)) << r.err;
  EXPECT_NE(host_test::ReadFile(log).find("[OEMStartPage]"), std::string::npos) << host_test::ReadFile(log);
}

// A scripted session whose file dialog is answered with a host path, for
// the export and for the import: the session ends with exit 2 naming the
// rule, and the host path is neither written nor read.
TEST(FailedSteps, AFileDialogAnsweredWithAHostPathIsRefusedNamingTheRule) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path outside = m.Beside(".outside");
  fs::create_directories(outside);
  const struct {
    const char* button;
    bool confirm;  // the import's question answered first
  } rows[] = {
      /*0*/ {"IDC_IMPORT_BUTTON_EXPORT", false},
      /*1*/ {"IDC_IMPORT_BUTTON_IMPORT", true},
  };
  const std::string imported = "[DriverInfo]\nDriverName=TLX-R102(KOVZ)\n[Advanced]\niCopies=3\n";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path file = outside / "settings.drvs";
    std::error_code ec;
    fs::remove(file, ec);
    if (i == 1) std::ofstream(file, std::ios::binary) << imported;
    const std::string fileStep = rows[i].confirm ? "[Step3]" : "[Step2]";
    std::string script = "[Printer]\nName=Kvz\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\ntab=Import/Export\n";
    if (rows[i].confirm) script += "[Step2]\nanswer=IDOK\n";
    script += fileStep + "\nfile=" + file.string() + "\n";
    script += std::string(rows[i].confirm ? "[Step4]" : "[Step3]") + "\nclick=" + rows[i].button + "\n";
    m.File("session.ini", script);
    r = m.Run("timeout 60 " + kKovui, m.path + "/session.ini -o " + m.path + "/transcript.txt");
    EXPECT_EQ(r.code, 2) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find(fileStep + " file=" + file.string() +
                         ": not a path of the machine: file dialogs take machine paths"),
              std::string::npos)
        << "row " << i << "\n" << r.err;
    EXPECT_EQ(host_test::ReadFile(file), i == 1 ? imported : "") << "row " << i;
    r = m.Run(kKovui, "--printer Kvz --get PIDX_iCopies");
    EXPECT_EQ(r.out, "7\n") << "row " << i;
  }
  fs::remove_all(outside);
}

// The machines the rows below start from, made once: a fresh one with a
// USB printer plugged, one with a printer installed on a TCP/IP port, one
// with the USB printer installed.
struct Machines {
  KeptMachine fresh, tcp, usb;
};

void MakeMachines(Machines* m) {
  for (const KeptMachine* k : {&m->fresh, &m->tcp, &m->usb}) {
    ASSERT_NO_FATAL_FAILURE(InitMachine(*k));
    const Outcome r = k->Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  Outcome r = m->tcp.Run(kKovsetup, kInstallTcp + " -o " + m->tcp.path + "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m->usb.Run(kKovsetup, "--install-usb -o " + m->usb.path + "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
}

// What stands in the way, planted at a path of the machine.
enum class Plant { kFolder, kUnreadable, kZeroLink, kFolderLinkOut };

// A store of the machine a command cannot use (a folder where a driver file
// goes, a port's sink or a USB printer's file the user cannot write, a hive
// that cannot be read, a folder link out of the machine at a store's
// folder): the command fails, and its message says which file or folder and
// why, as the file layer says it ("the folder ... is a link, and no link is
// followed out of the machine"), never an empty listing or a bare error code.
TEST(FailedSteps, AStoreACommandCannotUseIsNamedWithWhy) {
  Machines machines;
  ASSERT_NO_FATAL_FAILURE(MakeMachines(&machines));
  const std::string drivers = "c/Windows/system32/spool/drivers/x64/";
  const std::string tcpPrinter = "--printer \"TLX-R102(KOVZ)(E)\" ", usbPrinter = "--printer \"TLX-R102(KOVZ)(U) 1\" ";
  const std::string install = kInstallTcp + " -o setup2.txt";
  const struct {
    const KeptMachine* start;
    const char* path;  // planted under the root
    Plant plant;
    std::string program, args;
    std::string said;  // on standard error, ROOT the machine folder
    int code = 3;
  } rows[] = {
      /*0*/ {&machines.fresh, "c/Windows/system32/spool/drivers/x64/KOVZUI.DLL", Plant::kFolder, kKovsetup, install,
             "kovsetup: nothing was changed: ROOT/" + drivers + "KOVZUI.DLL cannot be used: a folder, not a file"},
      /*1*/ {&machines.fresh, "c/Windows/system32/spool/drivers/x64/3/KOVZUI.DLL", Plant::kFolder, kKovsetup, install,
             "kovsetup: nothing was changed: ROOT/" + drivers + "3/KOVZUI.DLL cannot be used: a folder, not a file"},
      /*2*/ {&machines.fresh, "c/Windows/system32/spool/drivers/x64/3/KOVZUI.DLL", Plant::kFolder, kKovsetup,
             "--install-usb -o setup2.txt",
             "kovsetup: nothing was changed: ROOT/" + drivers + "3/KOVZUI.DLL cannot be used: a folder, not a file"},
      /*3*/ {&machines.tcp, "spool/sinks/TUIP_lab.prn", Plant::kUnreadable, kKovprint, tcpPrinter + "job.ini",
             "kovprint: nothing was changed: ROOT/spool/sinks/TUIP_lab.prn cannot be used: Permission denied"},
      /*4*/ {&machines.usb, "devices/usb/1/received.bin", Plant::kUnreadable, kKovprint, usbPrinter + "job.ini",
             "kovprint: nothing was changed: ROOT/devices/usb/1/received.bin cannot be used: Permission denied"},
      /*5*/ {&machines.fresh, "registry/HKLM.reg", Plant::kZeroLink, kKovsetup, install,
             "kovsetup: nothing was changed: ROOT/registry/HKLM.reg cannot be used: a link"},
      /*6*/ {&machines.tcp, "registry/HKLM.reg", Plant::kUnreadable, kKovui, tcpPrinter + "--get PIDX_iCopies",
             "kovui: the printer 'TLX-R102(KOVZ)(E)' cannot be opened: cannot read ROOT/registry/HKLM.reg: Permission "
             "denied"},
      /*7*/ {&machines.tcp, "spool", Plant::kFolderLinkOut, kKovmachine, "list printers",
             "kovmachine: cannot read ROOT/spool/printers: the folder ROOT/spool is a link, and no link is followed "
             "out of the machine"},
      /*8*/ {&machines.usb, "spool/jobs", Plant::kFolderLinkOut, kKovmachine, "list jobs",
             "kovmachine: cannot read ROOT/spool/jobs: a link, and no link is followed out of the machine"},
      /*9*/ {&machines.usb, "devices", Plant::kFolderLinkOut, kKovmachine, "usb list",
             "kovmachine: cannot read ROOT/devices/usb: the folder ROOT/devices is a link"},
      /*10*/ {&machines.fresh, "devices", Plant::kFolderLinkOut, kKovsetup, "--install-usb -o setup2.txt",
              "kovsetup: nothing was changed: ROOT/devices cannot be used: a link"},
      /*11*/ {&machines.tcp, "spool", Plant::kFolderLinkOut, kKovprint, tcpPrinter + "job.ini -o out.kovz",
              "kovprint: ROOT/spool cannot be used: a link, and no link is followed in the machine"},
      /*12*/ {&machines.fresh, "c/Program Files", Plant::kUnreadable, kKovmachine, "init --arch 9",
              "kovmachine: init: nothing was made: ROOT/c/Program Files cannot be used: Permission denied\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_EQ(std::system(("cp -a " + rows[i].start->path + "/. " + m.path + "/").c_str()), 0);
    m.File("job.ini", "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
    const fs::path planted = fs::path(m.path) / rows[i].path, outside = m.Beside(".outside");
    std::error_code ec;
    switch (rows[i].plant) {
      case Plant::kFolder:
        fs::create_directories(planted);
        break;
      case Plant::kUnreadable:  // made first where the machine has none yet (a port's sink)
        fs::create_directories(planted.parent_path());
        if (!fs::exists(planted)) std::ofstream(planted, std::ios::binary) << "";
        fs::permissions(planted, fs::perms::none);
        break;
      case Plant::kZeroLink:
        fs::remove(planted);
        fs::create_symlink("/dev/zero", planted);
        break;
      case Plant::kFolderLinkOut:  // what the folder held goes with it (a folder no job made yet: empty)
        fs::create_directories(planted);
        fs::rename(planted, outside);
        fs::create_directory_symlink(outside, planted);
        break;
    }
    // Only where a mode 000 is planted does the command run as a user it stops.
    const as_user::User user =
        rows[i].plant == Plant::kUnreadable ? as_user::Unprivileged({rows[i].program}) : as_user::User{};
    if (!user.none.empty()) {
      std::printf("row %zu skipped: %s\n", i, user.none.c_str());
      continue;
    }
    ASSERT_TRUE(as_user::GiveTree(m.path, user)) << "row " << i;
    const std::size_t entries = fs::exists(outside) ? static_cast<std::size_t>(std::distance(
                                                          fs::recursive_directory_iterator(outside), {}))
                                                    : 0;
    const Outcome r = m.RunAs(user, "cd " + m.path + " && timeout 60 " + rows[i].program, rows[i].args);
    std::string said = rows[i].said;
    for (std::size_t at; (at = said.find("ROOT")) != std::string::npos;) said.replace(at, 4, m.path);
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(said), std::string::npos) << "row " << i << ": " << said << "\n" << r.err;
    // An install that stopped at a driver file takes back every driver file
    // it (and the spooler for it) copied: the planted folder stays alone.
    if (std::string(rows[i].path).find("spool/drivers") != std::string::npos) {
      std::string files;
      for (const auto& e : fs::recursive_directory_iterator(fs::path(m.path) / drivers))
        if (e.is_regular_file()) files += " " + e.path().filename().string();
      EXPECT_EQ(files, "") << "row " << i;
      EXPECT_TRUE(fs::is_directory(planted)) << "row " << i;
    }
    if (fs::exists(outside)) {
      EXPECT_EQ(std::distance(fs::recursive_directory_iterator(outside), {}), static_cast<std::ptrdiff_t>(entries))
          << "row " << i << ": a file outside the root changed";
    }
    fs::remove_all(outside, ec);
  }
}

// Every name under the machine folder with what it holds (a hash of a
// file's bytes; links not followed), but the command's own output files,
// sorted: to see that nothing changed.
std::vector<std::string> MachineState(const KeptMachine& m) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(m.path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = fs::relative(it->path(), m.path, ec).string();
    if (name == "cmd.out" || name == "cmd.err") continue;
    const fs::file_status st = it->symlink_status(ec);
    std::string line = name + (fs::is_symlink(st) ? " link" : fs::is_directory(st) ? " folder" : " ");
    // (A file larger than any store, by its size.)
    if (fs::is_regular_file(st))
      line += it->file_size(ec) > (64u << 20) ? "of " + std::to_string(it->file_size(ec)) + " bytes"
                                              : std::to_string(std::hash<std::string>{}(host_test::ReadFile(it->path())));
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What is in one state and not in the other, a line each.
std::string Changes(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::vector<std::string> gone, made;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(made));
  std::string all;
  for (const std::string& l : gone) all += "- " + l + "\n";
  for (const std::string& l : made) all += "+ " + l + "\n";
  return all;
}

// A lock file of a store the installer takes (a FIFO, a link, a folder, a
// file the user cannot open), the driver folder where it stages the
// driver's files a FIFO, or its log a file the user cannot read: kovsetup
// --install, --install-usb and --uninstall stop before their first change,
// name it with why and exit 3, and the machine is as it was, byte for byte.
// So does an uninstall where a file it reads whole is too large to read (a
// trouble the look at the whole machine, which reads no file, leaves to the
// installer's own check of its stores).
TEST(FailedSteps, AStoreTheInstallerCannotUseStopsItBeforeItsFirstChange) {
  Machines machines;
  ASSERT_NO_FATAL_FAILURE(MakeMachines(&machines));
  const struct {
    const KeptMachine* start;
    const char* args;
  } commands[] = {
      {&machines.tcp, "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16"},
      {&machines.tcp, "--install-usb"},
      {&machines.usb, "--uninstall all"},
  };
  const struct {
    const char* path;  // under the root
    const char* kind;  // FIFO, link, folder, unreadable, too large
    const char* why;
    const char* only = nullptr;  // the one command that meets it (its first option)
  } rows[] = {
      /*0*/ {"locks/spooler.lock", "FIFO", "not a regular file"},
      /*1*/ {"locks/registry.lock", "link", "a link"},
      /*2*/ {"locks/drivers.lock", "folder", "a folder"},
      /*3*/ {"locks/registry.lock", "unreadable", "Permission denied"},
      /*4*/ {"locks/spooler.lock", "link", "a link"},
      /*5*/ {"locks/forms.lock", "FIFO", "not a regular file"},
      /*6*/ {"c/Windows/system32/spool/drivers/x64", "FIFO", "not a folder"},
      /*7*/ {"c/TAVRSetupLog/setup.log", "unreadable", "Permission denied"},
      /*8*/ {"c/Windows/system32/spool/drivers/x64/3", "FIFO", "not a folder"},
      /*9*/ {"c/TAVRSetupLog", "FIFO", "not a folder"},
      /*10*/ {"c/Windows/INF/oem9.inf", "too large", "larger than", "--uninstall"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const bool unreadable = std::string(rows[i].kind) == "unreadable";
    const as_user::User user = unreadable ? as_user::Unprivileged({kKovsetup}) : as_user::User{};
    if (!user.none.empty()) {
      std::printf("row %zu skipped: %s\n", i, user.none.c_str());
      continue;
    }
    for (const auto& command : commands) {
      if (rows[i].only != nullptr && std::string(command.args).rfind(rows[i].only, 0) != 0) continue;
      const std::string where = "row " + std::to_string(i) + " " + rows[i].path + " (" + rows[i].kind + "), " +
                                command.args;
      KeptMachine m;
      ASSERT_EQ(std::system(("cp -a " + command.start->path + "/. " + m.path + "/").c_str()), 0);
      const fs::path at = fs::path(m.path) / rows[i].path;
      std::error_code ec;
      fs::remove_all(at, ec);
      fs::create_directories(at.parent_path());
      const std::string kind = rows[i].kind;
      if (kind == "FIFO") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << where;
      }
      if (kind == "link") fs::create_symlink("/dev/zero", at);
      if (kind == "folder") fs::create_directory(at);
      if (kind == "too large") {
        std::ofstream(at, std::ios::binary).put('[');
        fs::resize_file(at, 300u << 20);  // sparse: larger than any stored file is read
      }
      if (unreadable) std::ofstream(at, std::ios::binary) << "KEPT\n";
      ASSERT_TRUE(as_user::GiveTree(m.path, user)) << where;
      if (unreadable) fs::permissions(at, fs::perms::none);
      const std::vector<std::string> before = MachineState(m);
      const Outcome r = m.RunAs(user, "timeout 60 " + kKovsetup, command.args);
      EXPECT_EQ(r.code, 3) << where << "\n" << r.out << r.err;
      EXPECT_NE(r.err.find(at.string() + ": " + rows[i].why), std::string::npos) << where << "\n" << r.err;
      EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << where << "\n" << r.err;
      EXPECT_EQ(Changes(before, MachineState(m)), "") << where << "\n" << r.out << r.err;
      fs::permissions(at, fs::perms::owner_all, ec);
    }
  }
}

}  // namespace
