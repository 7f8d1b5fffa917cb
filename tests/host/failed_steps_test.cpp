// Steps that stop are said as stopped, with the file or folder they stopped
// at: a folder where a monitor's file goes, an installer's log the user
// cannot write, the log asked of a printer an installer made, a file dialog
// answered with a host path, and the stores a command could not use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/host/kept_machine.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

const std::string kKovui = KOVUI_PATH;
const std::string kKovprint = KOVPRINT_PATH;
const std::string kKovmachine = KOVMACHINE_PATH;
const std::string kKovsetup = KOVSETUP_PATH;

// The user nobody, whom root hands a machine to so that a file's mode 000
// keeps its commands out (no mode keeps root out).
constexpr int kNobody = 65534;

// The prefix that runs a command line as a user the permission bits stop:
// the test's own user, or for root the user nobody, to whom the machine
// folder is handed. False when root has no way to run as another user.
bool AsUnprivileged(const KeptMachine& m, std::string* prefix) {
  prefix->clear();
  if (::geteuid() != 0) return true;
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
  for (const auto& e : fs::recursive_directory_iterator(m.path))
    if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return false;
  if (::lchown(m.path.c_str(), kNobody, kNobody) != 0) return false;
  *prefix = "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
            " --clear-groups ";
  return true;
}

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
// install ends failed; the file stays as it was.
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
    std::string as;
    if (!AsUnprivileged(m, &as)) GTEST_SKIP() << "running as root without setpriv: no user a mode 000 keeps out";
    const Outcome r = m.Run("timeout 60 " + as + kKovsetup, kInstallTcp + " -o " + m.path + "/setup.txt");
    EXPECT_EQ(r.code, 3) << rows[i].kind << "\n" << r.err;
    EXPECT_NE(r.err.find("kovsetup: did not write " + log.string() + ": " + rows[i].why), std::string::npos)
        << rows[i].kind << "\n" << r.err;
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
  const fs::path outside = m.path + ".outside";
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

}  // namespace
