// End to end with the commands a user runs: kovmachine init, kovsetup from
// the built package, kovprint on the installed printer. The stream in the
// port's sink must be the same bytes as the job printed on a fresh machine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "tests/support/picture_match.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/devices/setupapi.h"
#include "platform/devices/usb_devices.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spool_store.h"
#include "tests/setup/command_machine.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;

using setuptest::ReadAll;

class EndToEnd : public setuptest::CommandMachine {
 protected:
  fs::path Job(const std::string& model) {
    const fs::path job = dir_ / (model.find("KOVA") != std::string::npos ? "kova.ini" : "kovz.ini");
    std::ofstream(job) << "[Printer]\nName=Label\nDriver=" << model
                       << "\n\n[Document]\nName=Install check\nResolution=203\nPaperWidthMm=101.6\n"
                          "PaperLengthMm=152.4\n\n[Page1]\nImage="
                       << (fs::path(KOV_EXAMPLES_DIR) / "shipping_label.bmp").string()
                       << "\nText1=250,40,40,@9,KOV PARCEL SERVICE\n";
    return job;
  }
  // Installs, prints on the installed printer, prints the same job on a
  // fresh machine, and compares the sink with that stream.
  void InstallAndPrint(const std::string& model, const std::string& port, const std::string& extra,
                       const std::string& printer) {
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
    ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install '" + model + "' --port '" + port + "' " + extra +
                  " -o " + Q(dir_ / "transcript.txt")),
              0)
        << Output();
    EXPECT_EQ(ReadAll(dir_ / "transcript.txt"), "TAVR Label Printer Driver Setup: The printer was installed. -> ok\n");
    const fs::path job = Job(model);
    ASSERT_EQ(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer '" + printer + "' " + Q(job)), 0)
        << Output();
    ASSERT_EQ(Run(std::string(KOVPRINT) + " " + Q(job) + " -o " + Q(dir_ / "fresh.prn")), 0) << Output();
    setenv("KOV_ROOT", root_.c_str(), 1);
    const std::string sink = ReadAll(kov::PortSinkPath(kov::Utf8ToUtf16(port)));
    unsetenv("KOV_ROOT");
    const std::string fresh = ReadAll(dir_ / "fresh.prn");
    ASSERT_GT(fresh.size(), 1000u);
    EXPECT_TRUE(sink == fresh) << "sink " << sink.size() << " bytes, fresh machine " << fresh.size() << " bytes";
  }
  // The machine's printers, drivers, ports and monitors, as kovmachine lists them.
  std::string MachineLists(const std::string& machine) {
    std::string all;
    for (const char* what : {"printers", "drivers", "ports", "monitors"}) {
      EXPECT_EQ(Run(machine + " list " + what), 0) << Output();
      all += std::string(what) + ":\n" + Output();
    }
    return all;
  }
  // What the simulated USB device has received so far.
  std::string Received(const std::string& deviceId) {
    setenv("KOV_ROOT", root_.c_str(), 1);
    std::string received = kov::UsbPrinterReceived(deviceId);
    unsetenv("KOV_ROOT");
    return received;
  }
  // Prints the KOVZ job on the installed USB printer and on a fresh machine:
  // the device must receive the fresh machine's stream.
  void PrintOnUsbPrinter(const std::string& printer, const std::string& deviceId,
                         const std::string& model = "TLX-R102(KOVZ)") {
    const std::size_t before = Received(deviceId).size();
    const fs::path job = Job(model);
    ASSERT_EQ(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer '" + printer + "' " + Q(job)), 0)
        << Output();
    ASSERT_EQ(Run(std::string(KOVPRINT) + " " + Q(job) + " -o " + Q(dir_ / "fresh.prn")), 0) << Output();
    const std::string received = Received(deviceId);
    const std::string fresh = ReadAll(dir_ / "fresh.prn");
    ASSERT_GT(fresh.size(), 1000u);
    ASSERT_GE(received.size(), before);
    EXPECT_TRUE(received.substr(before) == fresh)
        << "printer got " << received.size() - before << " bytes, fresh machine " << fresh.size() << " bytes";
  }
};

TEST_F(EndToEnd, KovzPrinterOnATcpPortPrintsTheFreshMachinesStream) {
  InstallAndPrint("TLX-R102(KOVZ)", "TUIP_lab", "--ip 192.0.2.15 --default", "TLX-R102(KOVZ)(E)");
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list launches"), 0);
  EXPECT_NE(Output().find("D:\\Utility\\TUStatusMonitorSetup.exe\t/VERYSILENT"), std::string::npos) << Output();
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list ports"), 0);
  EXPECT_NE(Output().find("TUIP_lab\tStandard TCP/IP Port"), std::string::npos) << Output();
}

TEST_F(EndToEnd, KovaPrinterOnASerialPortPrintsTheFreshMachinesStream) {
  InstallAndPrint("TLX-R102(KOVA)", "COM1:", "", "TLX-R102(KOVA)(S)");
}

// Without --package the package is the folder kovsetup itself is in,
// however it is started: by its name through PATH (from another folder, and
// from the package's own folder named "." in PATH), or through a link in
// another folder. Each installs the model on its port.
TEST_F(EndToEnd, KovsetupFromPathOrThroughALinkFindsItsPackage) {
  const fs::path package = KOV_PACKAGE_DIR;
  const fs::path links = dir_ / "bin";
  fs::create_directories(links);
  fs::create_symlink(package / "kovsetup", links / "setup-link");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const struct {
    std::string cwd;      // where it is started
    std::string command;  // the command line's start
  } rows[] = {
      /*0*/ {dir_.string(), "PATH=" + Q(package) + ":" + path + " kovsetup"},
      /*1*/ {package.string(), "PATH=.:" + path + " kovsetup"},
      /*2*/ {dir_.string(), Q(links / "setup-link")},
      /*3*/ {links.string(), "PATH=.:" + path + " setup-link"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::error_code ec;
    fs::remove_all(root_, ec);
    ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
    EXPECT_EQ(Run("cd " + Q(rows[i].cwd) + " && " + rows[i].command + " --root " + Q(root_) +
                  " --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt")),
              0)
        << "row " << i << ": " << Output();
    EXPECT_EQ(Output(), "installed printer: TLX-R102(KOVZ)(P)\n") << "row " << i;
  }
}

// A USB printer plugged in and installed by the automatic USB installation:
// the job printed on it reaches the printer, the same bytes as on a fresh
// machine; a second automatic install of the same printer is refused, and a
// printer whose id differs from its port's number gets the new id.
TEST_F(EndToEnd, PluggedUsbPrinterIsInstalledAutomaticallyAndPrintsIntoThePrinter) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " usb add --model TLX-R102 --lang KOVZ --dpi 203"), 0)
      << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install-usb -o " + Q(dir_ / "transcript.txt")), 0) << Output();
  EXPECT_NE(Output().find("TLX-R102(KOVZ)(U) 1 on USB_TLX-R102(KOVZ)_1"), std::string::npos) << Output();
  EXPECT_EQ(ReadAll(dir_ / "transcript.txt"),
            "TAVR Label Printer Driver Setup: The printer was installed. Restart the printer before printing. -> ok\n");
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list ports"), 0);
  EXPECT_NE(Output().find("USB_TLX-R102(KOVZ)_1\tUSB Printer Port"), std::string::npos) << Output();

  setenv("KOV_ROOT", root_.c_str(), 1);
  const std::vector<kov::UsbDeviceRecord> devices = kov::LoadUsbDevices();
  ASSERT_EQ(devices.size(), 1u);
  unsetenv("KOV_ROOT");
  ASSERT_NO_FATAL_FAILURE(PrintOnUsbPrinter("TLX-R102(KOVZ)(U) 1", devices[0].id));

  // The same printer again: its port's printer exists, USB ports are not renumbered.
  EXPECT_EQ(Run(setup + " --root " + Q(root_) + " --install-usb -o " + Q(dir_ / "again.txt")), 3) << Output();
  EXPECT_NE(ReadAll(dir_ / "again.txt").find("too many printers"), std::string::npos) << ReadAll(dir_ / "again.txt");
}

// Every printer id a USB printer may carry: the automatic installation puts
// it on the port of its id, names the printer after that port, leaves the
// printer's id alone, writes the id to the port's PORTNAME value, and a job
// printed on the printer reaches the device.
TEST_F(EndToEnd, UsbPrinterOfEveryIdIsInstalledOnItsOwnPortAndPrints) {
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  for (int id = 0; id <= 7; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    root_ = dir_ / ("machine" + std::to_string(id));
    const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
    const std::string lang = id % 2 ? "KOVA" : "KOVZ";
    const std::string model = "TLX-R102(" + lang + ")";
    const std::string port = "USB_" + model + "_" + std::to_string(id + 1);
    const std::string printer = model + "(U) " + std::to_string(id + 1);
    ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
    ASSERT_EQ(Run(machine + " usb add --model TLX-R102 --lang " + lang + " --dpi 203 --id " + std::to_string(id)), 0)
        << Output();
    ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install-usb -o " + Q(dir_ / "transcript.txt")), 0) << Output();
    EXPECT_NE(Output().find(printer + " on " + port), std::string::npos) << Output();
    // No question about the id: the printer already has the port's.
    EXPECT_EQ(ReadAll(dir_ / "transcript.txt").find("does not match"), std::string::npos) << ReadAll(dir_ / "transcript.txt");
    setenv("KOV_ROOT", root_.c_str(), 1);
    const std::optional<DWORD> portName =
        kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\PORTNAME", kov::Utf8ToUtf16(port));
    const std::vector<kov::UsbDeviceRecord> devices = kov::LoadUsbDevices();
    unsetenv("KOV_ROOT");
    ASSERT_TRUE(portName.has_value());
    EXPECT_EQ(*portName, static_cast<DWORD>(id));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].internalId, id);
    ASSERT_NO_FATAL_FAILURE(PrintOnUsbPrinter(printer, devices[0].id, model));
  }
}

// A class printer of every model setup.ini lists, whatever its name carries
// (a resolution, no language), is installed automatically as that model, its
// class driver bound to the hardware id setup.ini lists for it.
TEST_F(EndToEnd, ClassPrinterOfEveryListedModelIsInstalledAutomatically) {
  std::string ini = ReadAll(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / "setup.ini");
  ini.erase(std::remove(ini.begin(), ini.end(), '\r'), ini.end());
  auto value = [&ini](const std::string& key) {
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 2;
    return ini.substr(from, ini.find('\n', from) - from);
  };
  const int count = std::atoi(value("DEVICENUMBER").c_str());
  ASSERT_GT(count, 0);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  for (int i = 1; i <= count; ++i) {
    const std::string model = value("DEVICENAME" + std::to_string(i));
    const std::string hardwareId = value(model + "(U)1");
    SCOPED_TRACE("row " + std::to_string(i) + " " + model);
    ASSERT_FALSE(hardwareId.empty());
    root_ = dir_ / ("machine" + std::to_string(i));
    const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
    ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
    ASSERT_EQ(Run(machine + " usb add --class --model " + Q(model)), 0) << Output();
    ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install-usb -o " + Q(dir_ / "transcript.txt")), 0) << Output();
    EXPECT_NE(Output().find("installed printer: " + model + "(U)1 on TUUSBC_" + model + "_1"), std::string::npos)
        << Output();
    ASSERT_EQ(Run(machine + " list launches"), 0);
    EXPECT_NE(Output().find(" \"" + hardwareId + "\" 1 \"" + model + "(U)1\""), std::string::npos) << Output();
    fs::remove_all(root_);
  }
}

// The installer logs the version of its own program file, read from the
// program's version resource (the file's fixed version, 3.0.1.2), and makes
// its profile key under the user's hive.
TEST_F(EndToEnd, InstallerLogsItsProgramFilesVersionAndMakesItsProfileKey) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --uninstall all"), 0) << Output();
  const std::string log = ReadAll(root_ / "c" / "TAVRSetupLog" / "setup.log");
  EXPECT_NE(log.find("printer driver setup version:3.0.1.2\r\n"), std::string::npos) << log;
  setenv("KOV_ROOT", root_.c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\TAVR PrinterDriver Setup\\kovsetup", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  unsetenv("KOV_ROOT");
}

// kovsetup's refusals say what was wrong and what there is instead: the
// package's closest models, the machine's ports, how to plug a USB printer
// in, a machine with nothing to remove, the failed script step, a language
// the given machine does not show.
TEST_F(EndToEnd, KovsetupSaysWhatIsWrongAndWhatThereIs) {
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  const struct {
    std::string args;
    int exitCode;
    std::string said;
  } rows[] = {
      /*0*/ {"--install 'TLX-R102(KOVQ)' --port LPT1:", 2,
             "kovsetup: --install TLX-R102(KOVQ): the package has no such model; did you mean 'TLX-R102(KOVZ)'"},
      /*1*/ {"--install 'TLX-R102(KOVZ)' --port LPT9:", 2,
             "kovsetup: --port LPT9:: no such port on the machine; its ports: "},
      /*2*/ {"--install-usb", 3, "usb add --model NAME   (a model of kovprint --models)\n"},
      /*3*/ {"--uninstall all", 0, "nothing to remove: no printer, monitor or status monitor of the package is installed\n"},
      /*4*/ {"--render intro --lang zh -o " + Q(dir_ / "intro.png"), 2,
             "kovsetup: --lang zh: the installer shows the machine's language, and the machine at "},
      /*5*/ {"--render param -o " + Q(dir_ / "param.png"), 1, "leave out --root to draw it on a fresh machine\n"},
      /*6*/ {"--render-template 142 -o " + Q(dir_ / "142.png"), 2,
             "kovsetup: --render-template 142: the installer's dialog templates are "
             "129, 132, 134, 136, 141, 143, 145, 149, 151, 153, 157, 161\n"},
      /*7*/ {"--render-template 0x91 -o " + Q(dir_ / "145.png"), 2, "the installer's dialog templates are 129, "},
      /*8*/ {"--help", 0, "--render-template ID [--lang en|zh] [-o dialog.png]\n"},
      /*9*/ {"-h", 0, "exit codes: 0 done; 1 usage; 2 the machine, package, model, port, address or\n"},
      /*10*/ {"--render intro --lang fr -o " + Q(dir_ / "intro.png"), 2, "kovsetup: --lang fr: en or zh\n"},
      /*11*/ {"--render front -o " + Q(dir_ / "front.png"), 2,
              "kovsetup: --render front: pages are intro, license, printer, port, param, "},
      /*12*/ {"--bogus", 1, "kovsetup: unexpected argument '--bogus'\nusage: kovsetup"},
      /*13*/ {"--install", 1, "kovsetup: --install needs a value\n"},
      // A name the port monitor refuses is the caller's (a full disk is the
      // machine's: exit 3, AnInstallOnAFullDisk...).
      /*14*/ {"--install 'TLX-R102(KOVZ)' --port 'TUIP_a,b' --ip 192.0.2.1", 2,
              "kovsetup: --port TUIP_a,b: the TCP/IP port could not be added: "},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Run(setup + " " + rows[i].args), rows[i].exitCode) << "row " << i << ": " << Output();
    EXPECT_NE(Output().find(rows[i].said), std::string::npos) << "row " << i << ": " << Output();
  }
  ASSERT_EQ(Run(setup + " --install 'TLX-R102(KOVZ)' --port LPT9:"), 2);
  EXPECT_NE(Output().find("LPT1:"), std::string::npos) << Output();
  EXPECT_NE(Output().find("COM1:"), std::string::npos) << Output();

  std::ofstream(dir_ / "script.ini") << "[Step1]\ncheck=1038\n[Step2]\nclick=9999\n";
  EXPECT_EQ(Run(setup + " " + Q(dir_ / "script.ini") + " -o " + Q(dir_ / "t.txt")), 2) << Output();
  EXPECT_NE(Output().find("script.ini [Step2] click=9999: no control 9999 on the page \"Welcome\"; its controls"),
            std::string::npos)
      << Output();
  std::ofstream(dir_ / "typo.ini") << "[Step1]\nnxt\n";
  EXPECT_EQ(Run(setup + " " + Q(dir_ / "typo.ini")), 2) << Output();
  EXPECT_NE(Output().find("line 2: unknown action 'nxt'; did you mean 'next' or 'set'? (the actions are next, back, finish, "
                          "cancel, click, check, uncheck, pick, "),
            std::string::npos)
      << Output();
}

// A usage mistake says what is missing or what does not go together, with
// the usage text, and exits 1: nothing asked for, no machine, an option
// without its command or with another command's.
TEST_F(EndToEnd, KovsetupUsageMistakesSayWhatIsMissing) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  const std::string root = " --root " + Q(root_);
  const std::string shots = " --shots " + Q(dir_ / "shots");
  const struct {
    std::string args;
    std::string said;
  } rows[] = {
      /*0*/ {"", "kovsetup: nothing to do: give a wizard script (SCRIPT.ini) or one of --install, --install-usb, "
                 "--uninstall-list, --uninstall, --render, --render-template\n"},
      /*1*/ {root, "kovsetup: nothing to do: "},
      /*2*/ {"--install 'TLX-R102(KOVZ)' --port LPT1:",
             "kovsetup: --root DIR is missing: the machine's folder (kovmachine --root DIR init makes one)\n"},
      /*3*/ {root + " --install 'TLX-R102(KOVZ)'", "kovsetup: --install MODEL needs --port PORT ("},
      /*4*/ {root + " --port LPT1:", "kovsetup: --port goes with --install: give one of them\n"},
      /*5*/ {root + " --uninstall all" + shots,
             "kovsetup: --shots does not go with --uninstall (it takes --root, --package, --usb-driver, --reboot, -o); "
             "--shots DIR goes with a wizard script (SCRIPT.ini) or --install\n"},
      /*6*/ {root + " --install-usb" + shots, "kovsetup: --shots does not go with --install-usb (it takes --root, "
                                              "--package, --model, -o)"},
      /*7*/ {root + " --install-usb --install 'TLX-R102(KOVZ)' --port LPT1:",
             "kovsetup: --install-usb and --install are two commands: give one\n"},
      /*8*/ {root + " --uninstall-list --reboot", "kovsetup: --reboot does not go with --uninstall-list"},
      /*9*/ {root + " " + Q(dir_ / "s.ini") + " --lang zh", "kovsetup: --lang does not go with SCRIPT.ini"},
      /*10*/ {root + " --render intro" + shots + " -o " + Q(dir_ / "i.png"), "kovsetup: --shots does not go with --render"},
      /*11*/ {root + " --shots", "kovsetup: --shots needs a value\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Run(setup + " " + rows[i].args), 1) << "row " << i << ": " << Output();
    EXPECT_EQ(Output().rfind(rows[i].said, 0), 0u) << "row " << i << ": " << Output();
    EXPECT_FALSE(fs::exists(dir_ / "shots")) << "row " << i;
  }
}

// --install with --shots draws each page of the wizard as it is left, the
// install's wait and the installed printer's page; the licence page as
// accepted, against its reviewed picture.
TEST_F(EndToEnd, KovsetupInstallDrawsItsPagesWithShots) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) +
                " --install 'TLX-R102(KOVA)' --port LPT1: --shots " + Q(dir_ / "shots")),
            0)
      << Output();
  for (const char* name : {"01-introduction", "02-licence", "03-printer", "04-port", "05-progress", "06-installed"}) {
    const std::string png = ReadAll(dir_ / "shots" / (std::string(name) + ".png"));
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
  }
  kovtest::ExpectSamePicture(dir_ / "shots" / "02-licence.png",
                             fs::path(KOV_SOURCE_DIR) / "tests/setup/fixtures/wizard/install-licence_en.png",
                             "02-licence");
}

// A picture goes where the other commands' output goes: "-o -" and no -o
// are standard output (a file or pipe here), never a file named "-" or one
// named after the page.
TEST_F(EndToEnd, KovsetupPicturesGoToStandardOutputWithoutAFile) {
  const std::string setup = "(cd " + Q(dir_) + " && " + (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  for (const char* args : {" --render intro -o -", " --render param", " --render-template 129 -o -"}) {
    fs::remove(dir_ / "out.png");
    ASSERT_EQ(Run(setup + args + " > out.png)"), 0) << args << ": " << Output();
    const std::string png = ReadAll(dir_ / "out.png");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n") << args;
    EXPECT_FALSE(fs::exists(dir_ / "-")) << args;
    EXPECT_FALSE(fs::exists(dir_ / "intro.png")) << args;
    EXPECT_FALSE(fs::exists(dir_ / "param.png")) << args;
  }
}

// A printer on the system's USB printer class driver, plugged in and
// installed automatically: it is matched by its hardware id, bound to the
// class driver with that id, installed on the class monitor's port, and the
// job printed on it reaches the printer, the same bytes as on a fresh machine.
TEST_F(EndToEnd, PluggedClassPrinterIsInstalledAutomaticallyAndPrintsIntoThePrinter) {
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(machine + " usb add --model TLX-R102 --lang KOVZ --dpi 203 --class"), 0) << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --install-usb -o " + Q(dir_ / "transcript.txt")), 0) << Output();
  EXPECT_NE(Output().find("TLX-R102(KOVZ)(U)1 on TUUSBC_TLX-R102(KOVZ)_1"), std::string::npos) << Output();
  EXPECT_EQ(ReadAll(dir_ / "transcript.txt"),
            "TAVR Label Printer Driver Setup: The printer was installed. Reconnect the USB cable before printing. -> ok\n");

  setenv("KOV_ROOT", root_.c_str(), 1);
  const std::vector<kov::UsbDeviceRecord> devices = kov::LoadUsbDevices();
  unsetenv("KOV_ROOT");
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_EQ(devices[0].printerHardwareIds.size(), 1u);
  // The class driver is bound to the printer's own hardware id.
  ASSERT_EQ(Run(machine + " list launches"), 0);
  EXPECT_NE(Output().find("D:\\W64\\Install.exe\t3 \"D:\\W32\\Vellum.inf\" \"" +
                          kov::Utf16ToUtf8(devices[0].printerHardwareIds[0]) + "\" 1 \"TLX-R102(KOVZ)(U)1\""),
            std::string::npos)
      << Output();
  ASSERT_EQ(Run(machine + " list ports"), 0);
  EXPECT_NE(Output().find("TUUSBC_TLX-R102(KOVZ)_1\tUSB Class Printer Port"), std::string::npos) << Output();

  ASSERT_NO_FATAL_FAILURE(PrintOnUsbPrinter("TLX-R102(KOVZ)(U)1", devices[0].id));
  const std::string received = Received(devices[0].id);
  setenv("KOV_ROOT", root_.c_str(), 1);
  const bool sinkWritten = fs::exists(kov::PortSinkPath(u"TUUSBC_TLX-R102(KOVZ)_1"));
  unsetenv("KOV_ROOT");
  EXPECT_FALSE(sinkWritten);

  // Unplugged, the printer's port has nowhere to send a job.
  ASSERT_EQ(Run(machine + " usb remove " + devices[0].id), 0) << Output();
  EXPECT_NE(Run(std::string(KOVPRINT) + " --root " + Q(root_) + " --printer 'TLX-R102(KOVZ)(U)1' " +
                Q(Job("TLX-R102(KOVZ)"))),
            0);
  EXPECT_EQ(Received(devices[0].id).size(), received.size());

  // Its removal looks for the package's INF files in the INF folder every
  // Windows has, and says that it found none there.
  ASSERT_EQ(Run(setup + " --root " + Q(root_) + " --uninstall all"), 0) << Output();
  EXPECT_NE(Output().find("TLX-R102(KOVZ)(U)1 was removed."), std::string::npos) << Output();
  EXPECT_NE(Output().find("Invalid File Handle. Get Last Error reports 2\n"), std::string::npos) << Output();
}

// kovmachine init makes the folders every Windows has that the system's
// programs use, in the case Windows spells them.
TEST_F(EndToEnd, AFreshMachineHasTheFoldersEveryWindowsHas) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0) << Output();
  for (const char* folder : {"c/Windows/INF", "c/Windows/Fonts", "c/Windows/Temp", "c/Windows/system32/drivers",
                             "c/Windows/system32/spool/printers", "c/Windows/SysWOW64",
                             "c/ProgramData/Microsoft/Windows/Start Menu/Programs", "c/Program Files",
                             "c/Program Files (x86)", "c/Users/Public/Documents"})
    EXPECT_TRUE(fs::is_directory(root_ / folder)) << folder;
}

// --uninstall ... --usb-driver on the README's USB machine: what keeps the
// package's USB device driver is said with what to do, and nothing is
// changed; a driver whose removal fails fails the command; one that nothing
// keeps goes, in a run of its own as well. A misspelt item is answered with
// the closest names.
TEST_F(EndToEnd, WhatKeepsTheUsbDriverIsSaidAndOneRunRemovesIt) {
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
  ASSERT_EQ(Run(machine + " usb add --model TLX-R102 --lang KOVZ --dpi 203"), 0) << Output();
  ASSERT_EQ(Run(setup + " --install-usb"), 0) << Output();
  auto lists = [&] { return MachineLists(machine); };
  // The driver as its own setup program leaves it: its file, its INF, and
  // (named = true) the INF named as the file's owner.
  auto putDriver = [&](bool named) {
    std::ofstream(root_ / "c/Windows/system32/drivers/TUPUSB.sys") << "driver";
    setenv("KOV_ROOT", root_.c_str(), 1);
    const std::u16string inf = kov::AddOemInf("[Version]\r\nClass=USB\r\n");
    if (named)
      kov::RegWriteMultiString(HKEY_LOCAL_MACHINE,
                               u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\"
                               u"%SystemRoot%/System32/Drivers/TUPUSB.sys",
                               u"Owners", {inf});
    unsetenv("KOV_ROOT");
  };
  const struct {
    std::function<void()> before;
    std::string args;
    int code;
    std::vector<std::string> said;  // in this order
    bool changes;
  } rows[] = {
      /*0*/ {nullptr, "--uninstall all --usb-driver", 2,
             {"kovsetup: --usb-driver: nothing was changed: the package's USB device driver is not installed on this "
              "machine (no TUPUSB.sys or BULKUSB.sys in C:\\Windows\\system32\\drivers; the package's driver setup, "
              "USBDRV\\Pontix.exe, puts it there): leave out --usb-driver"},
             false},
      /*1*/ {nullptr, "--uninstall 'TLX-R102(KOVZ)(U)1'", 2,
             {"kovsetup: --uninstall TLX-R102(KOVZ)(U)1: no such item; did you mean 'TLX-R102(KOVZ)(U) 1'? "
              "(see --uninstall-list)"},
             false},
      /*2*/ {[&] { putDriver(false); }, "--uninstall 'TU Language Monitor' --usb-driver", 2,
             {"the package's USB port monitor 'USB Printer Port' stays installed and would lose its driver: remove it "
              "in the same run"},
             false},
      // Its INF not named as the driver's owner: the driver's removal fails.
      /*3*/ {nullptr, "--uninstall all --usb-driver", 3,
             {"USB Printer Port was removed.", "Removing the USB device driver...",
              "The USB device driver could not be removed."},
             true},
      // Nothing of the package but the driver: a run for the driver alone.
      /*4*/ {[&] { putDriver(true); }, "--uninstall all --usb-driver", 0,
             {"Removing the USB device driver...", "The USB device driver was removed."}, false},
      /*5*/ {[&] { ASSERT_EQ(Run(machine + " usb remove 1"), 0) << Output(); }, "--uninstall all --usb-driver", 2,
             {"the uninstaller offers the USB device driver only while a USB printer that runs on it is plugged in, "
              "and none is"},
             false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].before) rows[i].before();
    const std::string before = lists();
    EXPECT_EQ(Run(setup + " " + rows[i].args), rows[i].code) << "row " << i << ": " << Output();
    const std::string said = Output();
    std::size_t at = 0;
    for (const std::string& s : rows[i].said) {
      at = said.find(s, at);
      EXPECT_NE(at, std::string::npos) << "row " << i << ": " << s << "\n" << said;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(lists() != before, rows[i].changes) << "row " << i;
  }
}

// A printer's life by the commands: a USB printer installed automatically
// and a TCP/IP one by hand, both listed by the uninstaller, both removed with
// everything they brought: the machine's printers, drivers, ports and
// monitors are again those of the fresh machine.
TEST_F(EndToEnd, UninstallingEverythingLeavesTheFreshMachinesLists) {
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " init --arch 9"), 0) << Output();
  auto lists = [&] { return MachineLists(machine); };
  const std::string fresh = lists();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " usb add --model TLX-R102 --lang KOVZ --dpi 203"), 0) << Output();
  ASSERT_EQ(Run(setup + " --install-usb"), 0) << Output();
  ASSERT_EQ(Run(setup + " --install 'TLX-R102(KOVA)' --port TUIP_lab --ip 192.0.2.15"), 0) << Output();
  ASSERT_EQ(Run(setup + " --uninstall-list"), 0) << Output();
  EXPECT_EQ(Output(), "TLX-R102(KOVZ)(U) 1\nTLX-R102(KOVA)(E)\nTU Language Monitor\nUSB Printer Port\n");
  EXPECT_EQ(Run(setup + " --uninstall 'no such printer'"), 2) << Output();
  ASSERT_EQ(Run(setup + " --uninstall all -o " + Q(dir_ / "transcript.txt")), 0) << Output();
  EXPECT_NE(Output().find("TLX-R102(KOVA)(E) was removed."), std::string::npos) << Output();
  // The restart offered is declined, and the transcript says so.
  EXPECT_NE(ReadAll(dir_ / "transcript.txt").find("Restart Windows: "), std::string::npos);
  EXPECT_NE(ReadAll(dir_ / "transcript.txt").find("Restart now? -> no\n"), std::string::npos)
      << ReadAll(dir_ / "transcript.txt");
  EXPECT_EQ(lists(), fresh);
  ASSERT_EQ(Run(setup + " --uninstall-list"), 0) << Output();
  EXPECT_EQ(Output(), "");
}

// A package copy whose Resource folder holds the given "Quillet.dll" (none
// when from is empty); everything else links to the built package.
fs::path PackageWithLogLibrary(const fs::path& dir, const fs::path& from) {
  const fs::path package = dir / "package";
  fs::create_directories(package / "Resource");
  for (const auto& e : fs::directory_iterator(KOV_PACKAGE_DIR))
    if (e.path().filename() != "Resource" && e.path().filename() != "kovsetup")
      fs::create_symlink(e.path(), package / e.path().filename());
  fs::copy_file(fs::path(KOV_PACKAGE_DIR) / "kovsetup", package / "kovsetup");
  for (const char* f : {"Kelvo.dll", "setuplog.ini"})
    fs::copy_file(fs::path(KOV_PACKAGE_DIR) / "Resource" / f, package / "Resource" / f);
  if (!from.empty()) fs::copy_file(from, package / "Resource" / "Quillet.dll");
  return package;
}

TEST_F(EndToEnd, WithoutItsLogLibraryTheSetupSaysSoOnceAndInstalls) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0);
  const fs::path package = PackageWithLogLibrary(dir_, {});
  ASSERT_EQ(Run(Q(package / "kovsetup") + " --root " + Q(root_) + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " +
                Q(dir_ / "t.txt")),
            0)
      << Output();
  EXPECT_EQ(ReadAll(dir_ / "t.txt"),
            "TAVR Label Printer Driver Setup: The setup log library could not be loaded. The setup goes on without "
            "a log. -> ok\nTAVR Label Printer Driver Setup: The printer was installed. -> ok\n");
  EXPECT_FALSE(fs::exists(root_ / "c" / "TAVRSetupLog" / "setup.log"));
}

TEST_F(EndToEnd, ALogLibraryWithoutItsExportsKeepsLoggingOff) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0);
  const fs::path package = PackageWithLogLibrary(dir_, fs::path(KOV_PACKAGE_DIR) / "Resource" / "Kelvo.dll");
  ASSERT_EQ(Run(Q(package / "kovsetup") + " --root " + Q(root_) + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " +
                Q(dir_ / "t.txt")),
            0)
      << Output();
  EXPECT_EQ(ReadAll(dir_ / "t.txt"), "TAVR Label Printer Driver Setup: The printer was installed. -> ok\n");
  EXPECT_FALSE(fs::exists(root_ / "c" / "TAVRSetupLog" / "setup.log"));
}

TEST_F(EndToEnd, ASpoolerThatNeverStartsEndsTheSetupWithItsMessage) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --spooler-never-starts"), 0);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  EXPECT_EQ(Run(setup + " --root " + Q(root_) + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt")), 3);
  EXPECT_EQ(ReadAll(dir_ / "t.txt"),
            "TAVR Label Printer Driver Setup: The print spooler service could not be started.\r\nStart it in the "
            "service manager and run the setup again. -> ok\n");
  // One that starts after 3 s (virtual) is waited for, on a machine made afresh.
  fs::remove_all(root_);
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --spooler-stopped --spooler-start-delay 3000"), 0);
  EXPECT_EQ(Run(setup + " --root " + Q(root_) + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt")), 0)
      << Output();
}

// A package copy whose <folder>/<file> is made by make (a FIFO, a link, a
// damaged text); everything else links to the built package.
fs::path PackageWithFile(const fs::path& dir, const fs::path& file,
                         const std::function<void(const fs::path&)>& make) {
  const fs::path package = dir / "spoiled";
  const fs::path folder = file.parent_path();
  fs::remove_all(package);
  fs::create_directories(package / folder);
  for (const auto& e : fs::directory_iterator(KOV_PACKAGE_DIR))
    if (e.path().filename() != folder) fs::create_symlink(e.path(), package / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(KOV_PACKAGE_DIR) / folder))
    if (e.path().filename() != file.filename()) fs::create_symlink(e.path(), package / folder / e.path().filename());
  make(package / file);
  return package;
}

// Package files (and a wizard script) that cannot be used are named with what
// is wrong, by each command that reads them; nothing waits on a FIFO or reads
// a device without end. A file the run could do without (the licence, the
// texts) is named at the end and the run exits 3.
TEST_F(EndToEnd, DamagedPackageFilesAreNamedAndRefused) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0);
  const std::string setupIni = ReadAll(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / "setup.ini");
  const std::string uninstallIni = ReadAll(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / "Uninstall.ini");
  auto text = [](std::string content) {
    return [content](const fs::path& p) { std::ofstream(p, std::ios::binary) << content; };
  };
  auto count = [&](const std::string& value) {
    std::string t = setupIni;
    const std::size_t at = t.find("DEVICENUMBER=");
    t.replace(at, t.find('\n', at) - at, "DEVICENUMBER=" + value + "\r");
    return text(t);
  };
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const auto zero = [](const fs::path& p) { fs::create_symlink("/dev/zero", p); };
  // The list file with its printer count's value replaced; the count it has.
  const std::size_t countAt = uninstallIni.find("PRINTERNUM=") + 11;
  const std::size_t countSize = uninstallIni.find_first_of("\r\n", countAt) - countAt;
  const std::string printerCount = uninstallIni.substr(countAt, countSize);
  auto printerNum = [&](const std::string& value) { return std::string(uninstallIni).replace(countAt, countSize, value); };
  const std::string printers = printerNum("-1"), tooMany = printerNum("4096");
  std::string unnamed = uninstallIni;
  unnamed.replace(unnamed.find("PRINTERNAME2="), 13, "PRINTERNAMEX=");
  const std::string install = " --install 'TLX-R102(KOVZ)' --port LPT1:";
  const std::vector<std::string> uninstalls = {" --uninstall-list", " --uninstall all"};
  // The wizard to the licence page (the package asks for it) and closed.
  const std::string script = " " + Q(dir_ / "spoiled" / "DRVCONFIG" / "run.ini");
  std::ofstream(dir_ / "licence.ini") << "[Step1]\ncheck=1038\nnext\n[Step2]\ncancel\n";
  const std::string toLicence = " " + Q(dir_ / "licence.ini");
  const std::string setupIniPath = "DRVCONFIG/setup.ini", uninstallIniPath = "DRVCONFIG/Uninstall.ini";
  const std::string licence = "License/License_EN.txt", texts = "language/setup_EN.ini";
  const std::string notRegular = ": not a regular file";
  struct Row {
    std::string file;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> args;  // each run separately
    int exit;
    std::string message;
  } rows[] = {
      /*0*/ {setupIniPath, count("-5"), {install}, 2, "[DEVICENAME] DEVICENUMBER=-5: not a count from 0 to 4095"},
      /*1*/ {setupIniPath, count("2147483647"), {install}, 2, "DEVICENUMBER=2147483647: not a count from 0 to 4095"},
      /*2*/ {setupIniPath, count("12345678901234567890"), {install}, 2, "=12345678901234567890: not a count"},
      /*3*/ {setupIniPath, fifo, {install}, 2, "setup.ini" + notRegular},
      /*4*/ {setupIniPath, zero, {install}, 2, "setup.ini" + notRegular},
      /*5*/ {uninstallIniPath, [](const fs::path&) {}, uninstalls, 2, "Uninstall.ini: No such file"},
      /*6*/ {uninstallIniPath, text(""), uninstalls, 2, "Uninstall.ini: [TUPRINTER] PRINTERNUM is missing"},
      /*7*/ {uninstallIniPath, text(std::string("\x89\xfe\x00\x13[\x01\n=\xff", 9)), uninstalls, 2,
             "Uninstall.ini: [TUPRINTER] PRINTERNUM is missing"},
      /*8*/ {uninstallIniPath, text(printers), uninstalls, 2,
             "Uninstall.ini: [TUPRINTER] PRINTERNUM=-1: not a count from 0 to 4095"},
      /*9*/ {uninstallIniPath, text(unnamed), uninstalls, 2,
             "Uninstall.ini: [TUPRINTER] PRINTERNAME2 is missing (PRINTERNUM=" + printerCount + ")"},
      /*10*/ {uninstallIniPath, fifo, uninstalls, 2, "Uninstall.ini" + notRegular},
      /*11*/ {uninstallIniPath, zero, uninstalls, 2, "Uninstall.ini" + notRegular},
      /*12*/ {setupIniPath, count("4096"), {install}, 2, "DEVICENUMBER=4096: not a count from 0 to 4095"},
      /*13*/ {licence, fifo, {toLicence}, 3, "License_EN.txt" + notRegular},
      /*14*/ {licence, zero, {toLicence}, 3, "License_EN.txt" + notRegular},
      /*15*/ {texts, fifo, {install, toLicence, " --uninstall-list"}, 3, "setup_EN.ini" + notRegular},
      /*16*/ {texts, zero, {install, toLicence, " --uninstall-list"}, 3, "setup_EN.ini" + notRegular},
      /*17*/ {"DRVCONFIG/run.ini", fifo, {script}, 2, "run.ini: cannot read the script" + notRegular},
      /*18*/ {"DRVCONFIG/run.ini", zero, {script}, 2, "run.ini: cannot read the script" + notRegular},
      /*19*/ {setupIniPath, count("2x"), {install}, 2, "DEVICENUMBER=2x: not a count from 0 to 4095"},
      /*20*/ {uninstallIniPath, text(tooMany), uninstalls, 2,
              "Uninstall.ini: [TUPRINTER] PRINTERNUM=4096: not a count from 0 to 4095"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path package = PackageWithFile(dir_, rows[i].file, rows[i].make);
    for (const std::string& args : rows[i].args) {
      EXPECT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) + " --package " +
                    Q(package) + args),
                rows[i].exit)
          << "row " << i << args << ": " << Output();
      EXPECT_NE(Output().find(rows[i].message), std::string::npos) << "row " << i << args << ": " << Output();
    }
  }
}

// An install reads every package file it needs before it changes the
// machine: with the licence, the texts, one of the model's driver files or
// one of its libraries unreadable it names the file, installs nothing (not
// even the TCP/IP port), and the next install with a sound package makes the
// printer under its first name.
TEST_F(EndToEnd, AnInstallThatCannotReadItsFilesChangesNothing) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
  const std::string install = " --install 'TLX-R102(KOVZ)' --port TUIP_lab --ip 192.0.2.15";
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  ASSERT_EQ(Run(machine + " list ports"), 0);
  const std::string ports = Output();
  const struct {
    const char* file;
    const char* args;
  } rows[] = {
      /*0*/ {"License/License_EN.txt", ""},
      /*1*/ {"language/setup_EN.ini", ""},
      /*2*/ {"W64/kovz_label.gpd", ""},
      /*3*/ {"License/License_EN.txt", " --install-usb"},
      /*4*/ {"W64/KOVZUNI30012.DLL", ""},
      /*5*/ {"W64/KOVZUI.DLL", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path package = PackageWithFile(dir_, rows[i].file, fifo);
    const std::string args = *rows[i].args ? rows[i].args : install;
    EXPECT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) + " --package " +
                  Q(package) + args),
              3)
        << "row " << i << ": " << Output();
    EXPECT_NE(Output().find("kovsetup: nothing was changed: a file of the package that the installation needs "
                            "cannot be read\nkovsetup: cannot read "),
              std::string::npos)
        << "row " << i << ": " << Output();
    EXPECT_NE(Output().find(fs::path(rows[i].file).filename().string() + ": not a regular file"), std::string::npos)
        << "row " << i << ": " << Output();
    EXPECT_EQ(Output().find("installed printer"), std::string::npos) << "row " << i << ": " << Output();
    ASSERT_EQ(Run(machine + " list printers"), 0);
    EXPECT_EQ(Output().find("TLX-R102"), std::string::npos) << "row " << i << ": " << Output();
    ASSERT_EQ(Run(machine + " list ports"), 0);
    EXPECT_EQ(Output(), ports) << "row " << i;
  }
  ASSERT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) + install), 0) << Output();
  EXPECT_NE(Output().find("\ninstalled printer: TLX-R102(KOVZ)(E)\n"), std::string::npos) << Output();
}

// An install on a full disk says so, exits 3 and leaves nothing half made: a
// later install with room succeeds, and the machine's lists read. The failed
// install takes back the driver files it staged and names what it added and
// leaves (the port asked for; a driver it registered). The machine
// is copied onto a small file system, where all but `room` bytes are taken
// (and, for the last row, the printers' folder is a file system of a few
// pages of its own, too small for the new printer's settings).
TEST_F(EndToEnd, AnInstallOnAFullDiskSaysSoAndTheNextOneWithRoomSucceeds) {
  const fs::path fresh = dir_ / "fresh";
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(fresh) + " init --arch 9"), 0) << Output();
  fs::create_directories(root_);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_) +
                            " --install 'TLX-R102(KOVZ)' --port TUIP_lab --ip 192.0.2.15 --default -o - ";
  const std::string machine = std::string(KOVMACHINE) + " --root " + Q(root_);
  const fs::path printers = root_ / "spool" / "printers";
  // An install takes about twice the package's 64-bit files (the installer's
  // copies and the spooler's), and a second one after a failed first needs
  // that again beside what the first left; a sanitizer build's libraries are
  // several times larger, so the disks are sized from them.
  std::uintmax_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(KOV_PACKAGE_DIR) / "W64"))
    if (e.is_regular_file()) files += e.file_size();
  const std::size_t install = static_cast<std::size_t>(2 * files);
  const struct {
    std::size_t room;
    std::size_t printersRoom;  // 0: the printers' folder is on the machine's disk
    std::string said;
    std::string full;  // how the message says the disk is full
    std::string left;  // the line naming what the failed run added and left
    bool driverKept;   // the driver was registered: its version folder's files stay
  } rows[] = {
      /*0*/ {0, 0, "kovsetup: --port TUIP_lab: the TCP/IP port could not be added: the disk is full\n",
             "the disk is full", "", false},
      /*1*/ {64 << 10, 0,
             "TAVR Label Printer Driver Setup: The file could not be copied:C:\\Windows\\system32\\spool\\drivers\\x64\\",
             "\nThere is not enough space on the disk.",
             "kovsetup: the failed installation added and left: the port \"TUIP_lab\"\n", false},
      /*2*/ {install + (16 << 20), 8 << 10,
             "TAVR Label Printer Driver Setup: The printer could not be added.\nThere is not enough space on the disk. -> ok\n",
             "There is not enough space on the disk.",
             "kovsetup: the failed installation added and left: the printer driver \"TLX-R102(KOVZ)\", the port "
             "\"TUIP_lab\"\n",
             true},
  };
  const fs::path drivers = root_ / "c/Windows/system32/spool/drivers/x64";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int codes = small_disk::RunWithSmallDisks([&](const small_disk::Mount& mount) {
      if (!mount(root_.string(), 2 * install + (16 << 20))) return 125;
      if (std::system(("cp -a " + Q(fresh) + "/. " + Q(root_)).c_str()) != 0) return 124;
      struct statvfs disk {};
      if (::statvfs(root_.c_str(), &disk) != 0) return 124;
      const off_t free = static_cast<off_t>(disk.f_bavail) * static_cast<off_t>(disk.f_frsize);
      const fs::path filler = root_ / "filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::posix_fallocate(fd, 0, free - static_cast<off_t>(rows[i].room)) != 0) return 124;
      ::close(fd);
      std::error_code ec;
      if (rows[i].printersRoom != 0 &&
          (!fs::create_directories(printers, ec) || !mount(printers.string(), rows[i].printersRoom)))
        return 124;
      auto run = [&](const std::string& command, const char* out) {
        const int status =
            std::system((command + " > " + Q(dir_ / out) + " 2> " + Q(dir_ / (std::string(out) + ".err"))).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 15;
      };
      const std::string staged = "find " + Q(drivers) + " -maxdepth 1 -type f | sort";
      const std::string all = "find " + Q(drivers) + " -type f | sort";
      run(staged, "staged_before.txt");
      run(all, "drivers_before.txt");
      const int first = run(setup, "first.txt");
      run(staged, "staged_after_first.txt");
      run(all, "drivers_after_first.txt");
      run(machine + " list printers", "printers_after_first.txt");
      run(machine + " list ports", "ports_after_first.txt");
      fs::remove(filler);
      if (rows[i].printersRoom != 0) ::umount2(printers.c_str(), MNT_DETACH);
      const int second = run(setup, "second.txt");
      run(machine + " list printers", "printers.txt");
      run("find " + Q(root_) + " -name '*.tmp*'", "temporaries.txt");
      return (std::min(first, 15) << 4) | std::min(second, 15);
    });
    if (codes < 0) GTEST_SKIP() << "no small file system can be made here";
    const std::string said = ReadAll(dir_ / "first.txt.err");
    const std::string first = ReadAll(dir_ / "first.txt") + said;
    EXPECT_EQ(codes >> 4, 3) << "row " << i << ": " << first;
    // The reason is on standard error, not only in the transcript.
    EXPECT_NE(said.find(rows[i].full.substr(rows[i].full.find_first_not_of('\n'))), std::string::npos)
        << "row " << i << ": " << said;
    EXPECT_NE(first.find(rows[i].said), std::string::npos) << "row " << i << ": " << first;
    EXPECT_NE(first.find(rows[i].full), std::string::npos) << "row " << i << ": " << first;
    for (const char* wrong : {"cannot find the file", "Access is denied", "error 112"})
      EXPECT_EQ(first.find(wrong), std::string::npos) << "row " << i << ": " << first;
    EXPECT_EQ(first.find("installed printer"), std::string::npos) << "row " << i << ": " << first;
    EXPECT_EQ(ReadAll(dir_ / "printers_after_first.txt"), "") << "row " << i;
    EXPECT_EQ(ReadAll(dir_ / "staged_after_first.txt"), ReadAll(dir_ / "staged_before.txt")) << "row " << i;
    if (!rows[i].driverKept) {
      EXPECT_EQ(ReadAll(dir_ / "drivers_after_first.txt"), ReadAll(dir_ / "drivers_before.txt")) << "row " << i;
    }
    if (!rows[i].left.empty()) {
      EXPECT_NE(said.find(rows[i].left), std::string::npos) << "row " << i << ": " << said;
      EXPECT_EQ(said.find("nothing was installed"), std::string::npos) << "row " << i << ": " << said;
    }
    // The port the first run could not add is not left behind.
    const bool portAdded = ReadAll(dir_ / "ports_after_first.txt").find("TUIP_lab\t") != std::string::npos;
    EXPECT_EQ(portAdded, i != 0) << "row " << i;
    EXPECT_EQ(codes & 15, 0) << "row " << i << ": " << ReadAll(dir_ / "second.txt") << ReadAll(dir_ / "second.txt.err");
    EXPECT_EQ(ReadAll(dir_ / "printers.txt"), "TLX-R102(KOVZ)(E)\tTLX-R102(KOVZ)\tTUIP_lab\n") << "row " << i;
    EXPECT_EQ(ReadAll(dir_ / "temporaries.txt"), "") << "row " << i;
  }
}

// What a user meets: the uninstall prints what it did (not the page's
// prompt) and says a restart it declined; a failed USB install says why
// once; every failed install names its reason on standard error.
TEST_F(EndToEnd, KovsetupSaysEachThingOnceAndEveryFailureOnStandardError) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init --arch 9"), 0) << Output();
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  // A package whose model has a DRIVERNAME of 3,000 characters.
  const std::string setupIni = ReadAll(fs::path(KOV_PACKAGE_DIR) / "DRVCONFIG" / "setup.ini");
  std::string longName = setupIni;
  const std::size_t at = longName.find("DRIVERNAME=TLX-R102(KOVZ)\r");
  ASSERT_NE(at, std::string::npos);
  longName.replace(at, 25, "DRIVERNAME=" + std::string(3000, 'D'));
  const fs::path spoiled = PackageWithFile(dir_, "DRVCONFIG/setup.ini",
                                           [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << longName; });
  struct Row {
    std::string args;
    int exit;
    std::string out;  // the whole of standard output
    std::string err;  // found on standard error ("" none at all)
  } rows[] = {
      /*0*/ {" --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt"), 0,
             "installed printer: TLX-R102(KOVZ)(P)\n", ""},
      /*1*/ {" --uninstall all -o " + Q(dir_ / "t.txt"), 0,
             "Removing the printer TLX-R102(KOVZ)(P)...\nTLX-R102(KOVZ)(P) was removed.\n"
             "Removing the driver of TLX-R102(KOVZ)(P)...\nThe printer driver was removed.\n"
             "Windows was not restarted: restart it to finish (--reboot accepts the restart)\n",
             ""},
      /*2*/ {" --install-usb", 3, "", "kovsetup: --install-usb: No printer was found.\n"},
      /*3*/ {" --install 'TLX-R102(KOVZ)' --port TUIP_" + std::string(59, 'x') + " --ip 192.0.2.15", 2, "",
             "kovsetup: --port TUIP_" + std::string(59, 'x') + ": a port name has at most 63 characters\n"},
      /*4*/ {" --package " + Q(spoiled) + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt"), 3, "",
             "kovsetup: nothing was installed: the wizard stopped at [Step3] pick=IDC_PRINTERLIST:TLX-R102(KOVZ): the list has no entry \"TLX-R102(KOVZ)\""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int status = std::system((setup + rows[i].args + " > " + Q(dir_ / "out.txt") + " 2> " +
                                    Q(dir_ / "err.txt")).c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, rows[i].exit) << "row " << i;
    const std::string out = ReadAll(dir_ / "out.txt"), err = ReadAll(dir_ / "err.txt");
    EXPECT_EQ(out, rows[i].out) << "row " << i << ": " << err;
    if (rows[i].err.empty()) {
      EXPECT_EQ(err, "") << "row " << i;
    } else {
      EXPECT_NE(err.find(rows[i].err), std::string::npos) << "row " << i << ": " << err;
    }
  }
  // A second install while one runs says so on standard error.
  setenv("KOV_ROOT", root_.c_str(), 1);
  HANDLE first = CreateMutexW(nullptr, TRUE, u"kovsetup");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Run(setup + " --install 'TLX-R102(KOVZ)' --port LPT1: -o " + Q(dir_ / "t.txt")), 3);
  EXPECT_NE(Output().find("kovsetup: The setup program is already running. (another kovsetup runs on this machine)\n"),
            std::string::npos)
      << Output();
  CloseHandle(first);
  unsetenv("KOV_ROOT");
}

TEST_F(EndToEnd, CommandErrorsNameWhatIsWrong) {
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " init"), 0);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(root_);
  struct Row {
    std::string args;
    int exit;
    const char* message;
  } rows[] = {
      {"--install 'NO-SUCH' --port LPT1:", 2, "the package has no such model"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x", 2, "give --ip to add it"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 300.1.1.1", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip '999.999.1.%n;rm -rf /'", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip '192.0.2.15;rm -rf /'", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 192.0.2", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 192.0.2.15.1", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 0.0.0.0", 2, "not an IPv4 address"},
      // A letter in a part, where a hexadecimal or mistyped address has one.
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 192.0.2.1a", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)' --port TUIP_x --ip 192.b.2.1", 2, "not an IPv4 address"},
      {"--install 'TLX-R102(KOVZ)'", 1, "usage"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(Run(setup + " " + rows[i].args), rows[i].exit) << "row " << i;
    EXPECT_NE(Output().find(rows[i].message), std::string::npos) << "row " << i << ": " << Output();
  }
  // Nothing of a refused address is stored.
  ASSERT_EQ(Run(std::string(KOVMACHINE) + " --root " + Q(root_) + " list ports"), 0);
  EXPECT_EQ(Output().find("TUIP_x"), std::string::npos) << Output();
  EXPECT_EQ(Run((fs::path(KOV_PACKAGE_DIR) / "kovsetup").string() + " --root " + Q(dir_ / "none") +
                " --install x --port y"),
            2);
}

}  // namespace
