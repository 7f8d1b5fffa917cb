// kovsetup: runs the installer program headlessly through its install engine,
// as the wizard's install step does, on a simulated machine.
//
//   kovsetup --root R [--package DIR] --install MODEL --port PORT
//            [--ip A.B.C.D] [--default] [-o transcript.txt] [--shots DIR]
//   kovsetup --root R [--package DIR] SCRIPT.ini [-o transcript.txt] [--shots DIR]
//   kovsetup --root R [--package DIR] --install-usb [--model MODEL] [-o transcript.txt]
//   kovsetup --root R [--package DIR] --uninstall-list
//   kovsetup --root R [--package DIR] --uninstall all|ITEM [--uninstall ITEM ...] [--usb-driver]
//            [--reboot] [-o transcript.txt]
//   kovsetup [--root R] [--package DIR] --render PAGE [--lang en|zh] [-o page.png]
//   kovsetup [--root R] [--package DIR] --render-template ID [--lang en|zh] [-o dialog.png]
//
// --render-template draws one of the installer's dialog templates as the
// installer shows it: a wizard page without its sheet, the port dialog and
// each of its two children, the search, restart and progress dialogs.
//
// --install-usb installs the USB printer that is plugged in, as the automatic
// installation does: the printer is asked for its language, resolution and
// name, matched to one of the package's models (with --model, only that
// model is accepted), its USB driver is set up when the package's is newer,
// and the printer is installed on its USB port as the default printer.
// Questions (a printer id to change) are answered Yes.
//
// --uninstall-list prints what the uninstaller offers (printers, monitors,
// the status monitor), one item a line. --uninstall removes the items named
// (all: every item), as the uninstall page does, and prints its message
// lines; --usb-driver also removes the package's USB device driver. The
// reboot it may offer is declined unless --reboot is given (the restart is
// recorded, not done).
//
// The port is prepared as the port page would: a TCP/IP port that does not
// exist is added through the Standard TCP/IP Port monitor with the address
// (stored in the port; nothing is sent over a network); a serial port gets
// the default settings 9600,n,8,1 with hardware flow control. Message boxes
// answer OK (the restart --uninstall offers: No, unless --reboot) and go to
// the transcript ("caption: text -> answer" a box). Time runs on
// the virtual clock, so the installer's waits cost nothing.
//
// Exit codes: 0 installed; 1 usage; 2 the machine, package, model, port or
// address is wrong; 3 the installation failed, or -o cannot be written (said
// before anything is changed when the check finds it; an output that fails
// when written, standard output too, is said with what the run changed
// before it).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/kernel/host_machine.h"
#include "host/machine/unreadable_files.h"
#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "host/machine/machine_init.h"
#include "host/print/model_names.h"
#include "host/print/output_file.h"
#include "host/unidrv/store/new_printer_devmode.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"
#include "platform/mfc/mfc.h"
#include "platform/services/services.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "setup/app/machine_check.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/install_service.h"
#include "setup/uninstall/uninstall_service.h"
#include "setup/usb/usb_auto_install.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/progress_dialog.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitInput = 2;
constexpr int kExitFailed = 3;

// The longest port name the port monitors keep (their records hold 64
// characters with the terminating zero).
constexpr std::size_t kMaxPortChars = 63;

void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: kovsetup --root R [--package DIR] --install MODEL --port PORT\n"
               "                [--ip A.B.C.D] [--default] [-o transcript.txt] [--shots DIR]\n"
               "       kovsetup --root R [--package DIR] --install-usb [--model MODEL] [-o transcript.txt]\n"
               "       kovsetup --root R [--package DIR] --uninstall-list\n"
               "       kovsetup --root R [--package DIR] --uninstall all|ITEM [--uninstall ITEM ...]\n"
               "                [--usb-driver] [--reboot] [-o transcript.txt]\n"
               "       kovsetup --root R [--package DIR] SCRIPT.ini [-o transcript.txt] [--shots DIR]\n"
               "       kovsetup [--root R] [--package DIR] --render PAGE [--lang en|zh] [-o page.png]\n"
               "       kovsetup [--root R] [--package DIR] --render-template ID [--lang en|zh] [-o dialog.png]\n"
               "  PAGE: intro, license, printer, port, param, uninstall, portconfig-serial,\n"
               "        portconfig-net, search, reboot, progress (the spooler's start),\n"
               "        progress-install, progress-monitor\n"
               "  ID:   a dialog template of the installer: %s\n"
               "  --root R          the machine's folder (kovmachine init makes one)\n"
               "  --package DIR     the installer package (default: the folder kovsetup is in)\n"
               "  --install MODEL   install MODEL on PORT (a TCP/IP port that does not exist is\n"
               "                    added with --ip); --default makes it the default printer;\n"
               "                    --shots DIR: a picture of each page, the wait and the result\n"
               "  --install-usb     install the USB printer plugged in (--model: only that model)\n"
               "  --uninstall-list  what the uninstaller offers, one item a line\n"
               "  --uninstall       remove ITEM (all: every item); --usb-driver also removes the\n"
               "                    USB device driver; --reboot accepts the restart it offers\n"
               "  SCRIPT.ini        a scripted wizard run (--shots DIR: where shot=NAME pictures go);\n"
               "                    a step naming a control the page lacks (click=?) lists its\n"
               "                    controls: id, name, kind, text; pick=ID:TEXT a row by its\n"
               "                    text (any case), ID:#N by its index from 0, a row not there\n"
               "                    refused with the rows; ID:TEXT or ID,TEXT alike; key names\n"
               "                    in any case (ESC, Esc)\n"
               "  --render, --render-template  draw a page or a dialog template to a PNG\n"
               "  -o FILE           the transcript (message boxes, steps) or the picture; '-' or\n"
               "                    no -o: standard output (a picture only when it is no terminal)\n"
               "  -h, --help        this text\n"
               "exit codes: 0 done; 1 usage; 2 the machine, package, model, port, address or\n"
               "script is wrong (the message names what is allowed); 3 the installation failed,\n"
               "or an output cannot be written (what the run changed before is said)\n",
               kovhost::InstallerTemplateIds().c_str());
}

// Four decimal parts of at most 255 each, not 0.0.0.0.
bool ValidAddress(const std::string& ip) {
  int parts = 0, value = -1, sum = 0;
  for (std::size_t i = 0; i <= ip.size(); ++i) {
    if (i == ip.size() || ip[i] == '.') {
      if (value < 0 || value > 255) return false;
      sum += value;
      ++parts;
      value = -1;
    } else if (ip[i] >= '0' && ip[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (ip[i] - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 4 && sum > 0;
}

// Adds a raw TCP/IP port on 9100 as the port dialog does; the monitor's
// status comes back.
DWORD AddTcpPort(const std::u16string& port, const std::u16string& address) {
  HANDLE x = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Standard TCP/IP Port"), &x, &defaults)) return GetLastError();
  std::vector<BYTE> record = setup::TcpPortRecord(port, address);
  DWORD needed = 0, status = 0;
  const BOOL ok = XcvDataW(x, u"AddPort", record.data(), static_cast<DWORD>(record.size()), nullptr, 0, &needed, &status);
  ClosePrinter(x);
  return ok ? status : GetLastError();
}

// The message boxes, one line each, into the transcript ("" or "-":
// standard output) through the commands' one output layer (Run checked it
// before the work); a failure is named on standard error.
bool WriteTranscript(const std::string& path) {
  std::string text;
  for (const setup::MessageRecord& m : setup::MessageTranscript()) text += kovhost::BoxLine(m) + "\n";
  const std::string out = path.empty() ? "-" : path;
  if (const std::string why = kovhost::WriteOutputFile(out, text); !why.empty()) {
    std::fprintf(stderr, "kovsetup: cannot write %s: %s\n", kovhost::OutputName(out).c_str(), why.c_str());
    return false;
  }
  return true;
}

// The models of setup.ini's DEVICENAME entries.
std::vector<std::string> PackageModels() {
  std::vector<std::string> models;
  const int count = setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER");
  for (int i = 1; i <= count; ++i) {
    const std::u16string key = u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(i));
    const std::u16string model = setup::ReadSetupString(u"DEVICENAME", key.c_str(), u"");
    if (!model.empty()) models.push_back(kov::Utf16ToUtf8(model));
  }
  return models;
}

// "; did you mean 'A' or 'B'?" with the names closest to name (the package's
// models, the uninstaller's items).
std::string ClosestModels(const std::string& name, const std::vector<std::string>& models) {
  const std::string near = kovhost::DidYouMean(kovhost::ClosestNames(name, models));
  return near.empty() ? near : "; " + near;
}

// The machine's port names, joined by ", ".
std::string MachinePorts() {
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 4, 0);
  if (!EnumPortsW(nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) return {};
  const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  std::string text;
  for (DWORD i = 0; i < count; ++i)
    if (ports[i].pName) text += (text.empty() ? "" : ", ") + kov::Utf16ToUtf8(ports[i].pName);
  return text;
}

// Whether any USB printer is plugged into the machine.
bool UsbPrinterPlugged() {
  for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices())
    if (d.present) return true;
  return false;
}

}  // namespace

namespace {

// What the command line asks for.
struct Options {
  std::string root, package, model, port, ip, transcript, script, render, lang = "en", shots;
  bool langGiven = false;
  int renderTemplate = 0;
  bool makeDefault = false, usb = false, uninstallList = false, usbDriver = false, reboot = false;
  std::vector<std::string> uninstall;
  // The options given, in order (a script as "SCRIPT.ini").
  std::vector<std::string> given;
  // A template is drawn as the page or dialog made from it.
  bool Drawing() const { return !render.empty() || renderTemplate != 0; }
  bool Removing() const { return uninstallList || !uninstall.empty(); }
};

// The options of the command line into *o; answers -1 to go on, else the
// exit code (help given, or the usage or value that is wrong named).
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovsetup: %s needs a value\n", arg.c_str());
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    o->given.push_back(arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".ini") == 0 ? "SCRIPT.ini" : arg);
    if (arg == "--root") o->root = next();
    else if (arg == "--package") o->package = next();
    else if (arg == "--install") o->model = next();
    else if (arg == "--install-usb") o->usb = true;
    else if (arg == "--model") o->model = next();
    else if (arg == "--uninstall") o->uninstall.push_back(next());
    else if (arg == "--uninstall-list") o->uninstallList = true;
    else if (arg == "--usb-driver") o->usbDriver = true;
    else if (arg == "--reboot") o->reboot = true;
    else if (arg == "--port") o->port = next();
    else if (arg == "--ip") o->ip = next();
    else if (arg == "-o") o->transcript = next();
    else if (arg == "--default") o->makeDefault = true;
    else if (arg == "--render") o->render = next();
    else if (arg == "--render-template") {
      const std::string id = next();
      char* end = nullptr;
      const long v = std::strtol(id.c_str(), &end, 10);
      if (id.empty() || *end || !kovhost::IsInstallerTemplate(static_cast<int>(v))) {
        std::fprintf(stderr, "kovsetup: --render-template %s: the installer's dialog templates are %s\n", id.c_str(),
                     kovhost::InstallerTemplateIds().c_str());
        return kExitInput;
      }
      o->renderTemplate = static_cast<int>(v);
    }
    else if (arg == "--lang") o->lang = next(), o->langGiven = true;
    else if (arg == "--shots") o->shots = next();
    else if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".ini") == 0 && o->script.empty()) o->script = arg;
    else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "kovsetup: unexpected argument '%s'\n", arg.c_str());
      Usage();
      return kExitUsage;
    }
  }
  if (o->renderTemplate != 0 && !o->render.empty()) {
    std::fprintf(stderr, "kovsetup: --render and --render-template draw one picture each: give one of them\n");
    return kExitUsage;
  }
  // A picture without -o goes to standard output, as the other commands'
  // pictures and streams do, unless that is a terminal.
  if (o->Drawing() && o->transcript.empty()) o->transcript = kovhost::DefaultOutput(true);
  if (o->Drawing() && o->transcript.empty()) {
    std::fprintf(stderr, "kovsetup: -o is missing: name the picture's file (-o page.png), or send standard output "
                         "into a file or pipe\n");
    return kExitUsage;
  }
  if (o->lang != "en" && o->lang != "zh") {
    std::fprintf(stderr, "kovsetup: --lang %s: en or zh\n", o->lang.c_str());
    return kExitInput;
  }
  return -1;
}

// The command's forms: the option that chooses each, and the options it
// takes besides.
struct Form {
  const char* option;
  std::vector<std::string> takes;
};
const Form kForms[] = {
    {"SCRIPT.ini", {"-o", "--shots"}},
    {"--install", {"--port", "--ip", "--default", "-o", "--shots"}},
    {"--install-usb", {"--model", "-o"}},
    {"--uninstall-list", {}},
    {"--uninstall", {"--uninstall", "--usb-driver", "--reboot", "-o"}},
    {"--render", {"-o", "--lang"}},
    {"--render-template", {"-o", "--lang"}},
};

// What keeps the options from making one of the command's forms (a
// drawing, a script, an uninstall, a USB install or an install on a port,
// each with the options it takes), or "" when they make one.
std::string FormProblem(const Options& o) {
  const Form* form = nullptr;
  for (const std::string& option : o.given)
    for (const Form& f : kForms) {
      if (option != f.option) continue;
      if (form != nullptr && form != &f) return std::string(form->option) + " and " + option + " are two commands: give one";
      form = &f;
    }
  std::string forms;
  for (const Form& f : kForms) forms += std::string(forms.empty() ? "" : ", ") + f.option;
  if (form == nullptr) {
    // An option without its command, or nothing to do.
    for (const std::string& option : o.given) {
      if (option == "--root" || option == "--package") continue;
      std::string with;
      for (const Form& f : kForms)
        if (std::find(f.takes.begin(), f.takes.end(), option) != f.takes.end())
          with += std::string(with.empty() ? "" : ", ") + f.option;
      return option + " goes with " + with + ": give one of them";
    }
    return "nothing to do: give a wizard script (SCRIPT.ini) or one of " + forms.substr(forms.find(',') + 2);
  }
  for (const std::string& option : o.given) {
    if (option == "--root" || option == "--package" || option == form->option ||
        std::find(form->takes.begin(), form->takes.end(), option) != form->takes.end())
      continue;
    std::string takes = "--root, --package";
    for (const std::string& t : form->takes)
      if (t != form->option) takes += ", " + t;
    return option + " does not go with " + form->option + " (it takes " + takes + ")" +
           (option == "--shots" ? "; --shots DIR goes with a wizard script (SCRIPT.ini) or --install" : "");
  }
  // What the form needs: a machine (a drawing makes one), and a port.
  const bool drawing = form->option == std::string("--render") || form->option == std::string("--render-template");
  if (o.root.empty() && !drawing)
    return "--root DIR is missing: the machine's folder (kovmachine --root DIR init makes one)";
  if (form->option == std::string("--install") && o.port.empty())
    return "--install MODEL needs --port PORT (kovmachine --root DIR list ports lists the machine's; "
           "a TCP/IP port that is missing is added with --ip)";
  return {};
}

// Points the installer at the machine and the package: the machine's folder,
// the package mounted as a drive (the installer's own folder), the virtual
// clock, the WOW64 process and the providers the spooler asks the UI plug-in
// through. A drawing without --root gets a fresh machine in a temporary
// folder (*temporaryRoot). Answers -1 to go on, else the exit code.
int PrepareMachine(Options* o, std::string* temporaryRoot) {
  std::error_code ec;
  if (o->Drawing() && o->root.empty()) {
    // A drawing needs a machine: a fresh one in a temporary folder of its
    // own (Run removes it).
    *temporaryRoot = o->root = kov::MakeTemporaryFolder("kovsetup-render");
    if (o->root.empty()) {
      const int error = errno;
      const fs::path folder = fs::temp_directory_path(ec);
      std::fprintf(stderr, "kovsetup: cannot make a temporary folder in %s: %s\n",
                   folder.empty() ? "/tmp" : folder.c_str(), std::strerror(error));
      return kExitFailed;
    }
    setenv("KOV_ROOT", o->root.c_str(), 1);
    try {
      kovhost::InitMachine({"--arch", "9", "--lang", o->lang == "zh" ? "2052" : "1033"});
    } catch (const std::exception& e) {
      // Run removes the folder as it ends.
      std::fprintf(stderr, "kovsetup: cannot make the drawing's machine in %s: %s\n", o->root.c_str(), e.what());
      return kExitFailed;
    }
  }
  if (const int code = kovhost::RefuseUnlessMachine("kovsetup", o->root); code != 0) return code;
  setenv("KOV_ROOT", kov::detail::AbsolutePath(o->root).c_str(), 1);
  // The package is the folder of the program itself, however it was
  // started (through PATH, a link, a relative path).
  if (o->package.empty()) o->package = fs::path(kov::detail::OwnProgramFile()).parent_path().string();
  if (!fs::exists(fs::path(o->package) / "DRVCONFIG" / "setup.ini", ec)) {
    std::fprintf(stderr, "kovsetup: %s: no DRVCONFIG/setup.ini (name the package with --package)\n",
                 o->package.c_str());
    return kExitInput;
  }
  kov::SetClockMode(kov::ClockMode::kVirtual);
  // The spooler asks a new printer's UI plug-in for its default DEVMODE.
  kov::SetNewPrinterDevModeProvider(&kovhost::UiPluginDefaultDevMode);
  // DeviceCapabilitiesW on an installed printer goes to its driver's UI side.
  kov::SetDeviceCapabilitiesProvider(&kovhost::UiPluginDeviceCapabilities);
  // The installer is a 32-bit program: on a 64-bit machine it runs under WOW64.
  SYSTEM_INFO native{};
  GetNativeSystemInfo(&native);
  kov::SetCurrentProcess("kovsetup.exe", 0, true, native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64);
  return -1;
}

// The package reached as a drive of the machine, as an installer runs from
// a disc: its names then resolve without regard to case. The drive is made
// once the machine's check has passed; the installer's own check of its
// stores, which reads the package's log settings, follows it (a file it
// reads whole and cannot, such as one too large, only that check finds; the
// drive, a host folder and not the machine's, then stays). Answers -1 to go
// on, else the exit code.
int ReachPackage(const Options& o) {
  const std::u16string letter =
      kov::host::MountFolderAsDrive(fs::path(kov::detail::AbsolutePath(o.package)).lexically_normal().string());
  if (letter.empty()) {
    std::fprintf(stderr,
                 "kovsetup: %s: cannot reach the package from the machine %s (no drive letter free, or its root "
                 "cannot be written)\n",
                 o.package.c_str(), o.root.c_str());
    return kExitFailed;
  }
  setup::SetExeDir(letter);
  // From here the installer reaches the package through its drive; no other
  // host file but its own program (its version resource) and the libraries'
  // folder.
  kov::RestrictHostPaths({kovhost::DefaultRuntimeDir(), fs::path(kov::detail::OwnProgramFile()).parent_path().string()});
  return -1;
}

// The installer's start: one instance at a time, its log, the spooler
// started when it is not running, the application's profile key. Answers
// -1 to go on, else the exit code.
int StartInstaller(const Options& o, mfc::CWinApp* app) {
  const setup::CMyString messages;
  const std::u16string caption = setup::GetSetupText().Read(u"Caption");
  // A listing changes nothing, so it reads a root it may not write: it takes
  // no instance mutex (a kernel object kept in the machine) and keeps no log.
  const bool changes = !o.uninstallList;
  // One instance: the program's named mutex.
  HANDLE mutex = changes ? CreateMutexW(nullptr, TRUE, u"kovsetup") : nullptr;
  if (mutex != nullptr && GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
    const std::u16string text = messages.Read(u"IDS_ERR_PROGRAMRUN");
    setup::SetupMessageBox(nullptr, text, caption, setup::MB_ICONINFORMATION);
    if (!o.transcript.empty() && o.transcript != "-") WriteTranscript(o.transcript);
    std::fprintf(stderr, "kovsetup: %s (another kovsetup runs on this machine)\n", kov::Utf16ToUtf8(text).c_str());
    return kExitFailed;
  }
  if (changes) {
    setup::CSetupLogger& log = setup::GetSetupLogger();
    log.Init();
    log.Info(u"printer driver setup version:%s", setup::GetExeVersionText().c_str());
  }

  if (!setup::StartSpoolerAtStartup()) {
    const std::u16string text = messages.Read(u"IDS_ERR_SPOOLERFAILED");
    setup::SetupMessageBox(nullptr, text, caption, setup::MB_ICONINFORMATION);
    WriteTranscript(o.transcript);
    std::fprintf(stderr, "kovsetup: the print spooler could not be started\n");
    return kExitFailed;
  }
  app->SetRegistryKey(u"TAVR PrinterDriver Setup");
  return -1;
}

// Draws the page or template asked for (--render, --render-template).
int DrawPicture(const Options& o, const std::string& temporaryRoot) {
  // The installer shows the machine's own language; a given machine is
  // drawn as it is, never changed to draw it in another.
  const bool machineZh = GetSystemDefaultLangID() == 2052;
  if (temporaryRoot.empty() && o.langGiven && machineZh != (o.lang == "zh")) {
    std::fprintf(stderr,
                 "kovsetup: --lang %s: the installer shows the machine's language, and the machine at %s is %s "
                 "(language %u); leave out --root to draw on a fresh machine in %s\n",
                 o.lang.c_str(), o.root.c_str(), machineZh ? "Chinese" : "not Chinese",
                 static_cast<unsigned>(GetSystemDefaultLangID()), o.lang == "zh" ? "Chinese" : "English");
    return kExitInput;
  }
  const std::string& png = o.transcript;
  const int r = o.renderTemplate != 0 ? kovhost::RenderWizardTemplate(o.renderTemplate, png, !temporaryRoot.empty())
                                      : kovhost::RenderWizardPage(o.render, png, !temporaryRoot.empty());
  return r == 0 ? 0 : r == 1 ? kExitUsage : r == 2 ? kExitInput : kExitFailed;
}

// Why --usb-driver cannot be done, and what to do; "" when the page offers
// the USB device driver, or when only USB port monitors hold it that the
// run removes (*afterRun: the driver goes once they are gone, as the page
// offers it after its run).
std::string UsbDriverRefusal(setup::CUninstallService& service, const std::string& root, bool* afterRun) {
  using Hold = setup::CUninstallService::UsbDriverHold;
  *afterRun = false;
  switch (service.UsbDriverHeldBy()) {
    case Hold::kOffered:
      return "";
    case Hold::kNotInstalled:
      return "the package's USB device driver is not installed on this machine (no TUPUSB.sys or BULKUSB.sys in " +
             kov::Utf16ToUtf8(setup::GetSystemDir()) +
             "\\drivers; the package's driver setup, USBDRV\\Pontix.exe, puts it there): leave out --usb-driver";
    case Hold::kNoPrinterOnIt:
      return "the uninstaller offers the USB device driver only while a USB printer that runs on it is plugged in, "
             "and none is (kovmachine --root " + root + " usb list): plug it in again (usb add ... --api), or "
             "leave out --usb-driver";
    case Hold::kUsbMonitorListed:
      break;
  }
  std::string kept;
  for (const setup::UninstallItem& item : service.Items())
    if (setup::CUninstallService::IsUsbPortMonitor(item) && !item.checked)
      kept += (kept.empty() ? "'" : ", '") + kov::Utf16ToUtf8(item.name) + "'";
  *afterRun = kept.empty();
  return kept.empty() ? "" : "the package's USB port monitor " + kept + " stays installed and would lose its driver: "
                                 "remove it in the same run (--uninstall all, or --uninstall NAME for it)";
}

// Prints the messages of a run after the page's own prompt (the first
// `prompt` lines).
void PrintRunMessages(setup::CUninstallService& service, std::size_t prompt) {
  for (std::size_t i = prompt; i < service.Messages().size(); ++i)
    std::printf("%s\n", kov::Utf16ToUtf8(service.Messages()[i]).c_str());
}

// Lists (--uninstall-list) or removes (--uninstall) what the uninstall page
// offers.
int Uninstall(const Options& o) {
  setup::CUninstallService service;
  // A damaged list would remove nothing and say nothing.
  if (const std::u16string problem = service.ListFileProblem(); !problem.empty()) {
    std::fprintf(stderr, "kovsetup: %s: %s\n", kov::Utf16ToUtf8(setup::ExePath(u"DRVCONFIG\\Uninstall.ini")).c_str(),
                 kov::Utf16ToUtf8(problem).c_str());
    return kExitInput;
  }
  // The list is what an uninstall would remove: read from a machine that
  // can be read whole, or not at all.
  if (o.uninstallList && !kovhost::MachineUsable("kovsetup", false)) return kExitFailed;
  service.FillList();
  if (o.uninstallList) {
    for (const setup::UninstallItem& item : service.Items()) std::printf("%s\n", kov::Utf16ToUtf8(item.name).c_str());
    return 0;
  }
  const bool everything =
      std::all_of(o.uninstall.begin(), o.uninstall.end(), [](const std::string& w) { return w == "all"; });
  if (service.Items().empty() && everything && !o.usbDriver) {
    std::printf("nothing to remove: no printer, monitor or status monitor of the package is installed\n");
    return WriteTranscript(o.transcript) ? 0 : kExitFailed;
  }
  for (const std::string& wanted : o.uninstall) {
    if (wanted == "all") {
      service.CheckAll();
      continue;
    }
    // Named in any case, as Windows names printers (the exact spelling first).
    bool found = false;
    std::vector<std::string> names;
    for (setup::UninstallItem& item : service.Items()) {
      names.push_back(kov::Utf16ToUtf8(item.name));
      if (names.back() == wanted) found = item.checked = true;
    }
    for (setup::UninstallItem& item : service.Items())
      if (!found && kov::U8EqualNoCase(kov::Utf16ToUtf8(item.name), wanted)) found = item.checked = true;
    if (!found) {
      std::fprintf(stderr, "kovsetup: --uninstall %s: no such item%s (see --uninstall-list)\n", wanted.c_str(),
                   ClosestModels(wanted, names).c_str());
      return kExitInput;
    }
  }
  bool driverAfterRun = false;
  if (o.usbDriver) {
    if (const std::string refusal = UsbDriverRefusal(service, o.root, &driverAfterRun); !refusal.empty()) {
      std::fprintf(stderr, "kovsetup: --usb-driver: nothing was changed: %s\n", refusal.c_str());
      return kExitInput;
    }
  }
  setup::SetQuestionAnswer(o.reboot ? setup::IDYES : setup::IDNO);
  // The page's own prompt heads the list: only what the run says is printed.
  const std::size_t prompt = service.Messages().size();
  const bool ran = service.Uninstall(o.usbDriver && !driverAfterRun);
  PrintRunMessages(service, prompt);
  bool driverLeft = o.usbDriver && !driverAfterRun && service.UsbDriverCheckEnabled();
  if (driverAfterRun && ran) {
    // The monitors that held the driver are gone: the page, shown again,
    // offers it.
    setup::CUninstallService after;
    after.FillList();
    if (after.UsbDriverCheckEnabled()) {
      const std::size_t afterPrompt = after.Messages().size();
      // Still offered after its removal ran: it was not removed.
      driverLeft = !after.Uninstall(true) || after.UsbDriverCheckEnabled();
      PrintRunMessages(after, afterPrompt);
    } else {
      driverLeft = true;
      std::fprintf(stderr, "kovsetup: --usb-driver: the USB device driver was kept: a USB port monitor of the "
                           "package is still installed (see --uninstall-list)\n");
    }
  }
  if (!WriteTranscript(o.transcript)) return kExitFailed;
  if (service.RebootOffered() && !o.reboot)
    std::printf("Windows was not restarted: restart it to finish (--reboot accepts the restart)\n");
  // A driver still offered after its removal ran was not removed.
  bool left = driverLeft;
  for (const setup::UninstallItem& item : service.Items()) left = left || item.checked;
  return ran && !left ? 0 : kExitFailed;
}

// Whether the package's model list can be read and names the model asked
// for (when one is); answers -1 to go on, else the exit code.
int CheckModel(const Options& o) {
  if (setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER") < 0) {
    std::fprintf(stderr, "kovsetup: %s: [DEVICENAME] DEVICENUMBER=%s: not a count from 0 to %d\n",
                 kov::Utf16ToUtf8(setup::ExePath(u"DRVCONFIG/setup.ini")).c_str(),
                 kov::Utf16ToUtf8(setup::ReadSetupString(u"DEVICENAME", u"DEVICENUMBER", u"", 64)).c_str(),
                 setup::kMaxSetupCount);
    return kExitInput;
  }
  const std::vector<std::string> models = PackageModels();
  if (!o.model.empty() && std::find(models.begin(), models.end(), o.model) == models.end()) {
    std::fprintf(stderr, "kovsetup: %s %s: the package has no such model%s (DRVCONFIG/setup.ini [DEVICENAME] lists %zu)\n",
                 o.usb ? "--model" : "--install", o.model.c_str(), ClosestModels(o.model, models).c_str(),
                 models.size());
    return kExitInput;
  }
  return -1;
}

// Whether every store of the machine an installation or (removal) an
// uninstall touches can be used: its locks, the driver folders, the setup
// log and, for a removal, every store it reads. Nothing on the machine is
// changed otherwise; each is named again when the command ends.
bool StoresUsable(bool removal) {
  const std::vector<kov::host::StoreTrouble> unusable = setup::UnusableMachineStores(removal);
  if (unusable.empty()) return true;
  std::fprintf(stderr, "kovsetup: nothing was changed: %s cannot be used: %s\n",
               kov::Utf16ToUtf8(unusable.front().path).c_str(), unusable.front().why.c_str());
  return false;
}

// Whether every package file the run reads can be read (the model's files
// with a model): nothing on the machine is changed otherwise. The files are
// named when the command ends.
bool InputsReadable(const std::string& model, int portType) {
  if (setup::UnreadableInstallInputs(kov::Utf8ToUtf16(model), portType).empty()) return true;
  std::fprintf(stderr, "kovsetup: nothing was changed: a file of the package that the installation needs cannot be read\n");
  return false;
}

// Installs the USB printer plugged in, as the automatic installation does.
int InstallUsb(const Options& o) {
  if (!InputsReadable(o.model, setup::kPortUsbApi)) return kExitFailed;
  const std::u16string caption = setup::GetSetupText().Read(u"Caption");
  setup::SetQuestionAnswer(setup::IDYES);
  const setup::UsbAutoInstallResult r = setup::AutoInstallUsbPrinter(nullptr, kov::Utf8ToUtf16(o.model));
  if (r.outcome != 0) kovhost::NameFailedRun("the failed installation");
  // A failure is said once, on standard error; a transcript file keeps it
  // as the box the search dialog's text stands for.
  if (r.outcome != 0 && !o.transcript.empty() && o.transcript != "-")
    setup::SetupMessageBox(nullptr, r.text, caption, setup::MB_ICONINFORMATION);
  if (!WriteTranscript(o.transcript)) return kExitFailed;
  if (r.outcome != 0) {
    std::fprintf(stderr, "kovsetup: --install-usb: %s%s\n", kov::Utf16ToUtf8(r.text).c_str(),
                 r.engineText.empty() ? "" : (" (the installer said: " + kovhost::OneLine(r.engineText) + ")").c_str());
    // A device's record that could not be read is named as the command
    // ends: that printer may well be plugged in.
    if (!UsbPrinterPlugged() && kovhost::StoreTrouble().empty())
      std::fprintf(stderr,
                   "kovsetup: no USB printer is plugged into the machine; plug one in with\n"
                   "  kovmachine --root %s usb add --model NAME   (a model of kovprint --models)\n",
                   o.root.c_str());
    return kExitFailed;
  }
  std::printf("installed printer: %s on %s\n", kov::Utf16ToUtf8(r.printerName).c_str(),
              kov::Utf16ToUtf8(r.portName).c_str());
  return 0;
}

// Makes sure the port named exists: a TCP/IP port that does not is added
// with the address given. Answers -1 to go on, else the exit code.
int PreparePort(const Options& o) {
  const std::u16string port16 = kov::Utf8ToUtf16(o.port);
  if (port16.size() > kMaxPortChars) {
    std::fprintf(stderr, "kovsetup: --port %s: a port name has at most %zu characters\n", o.port.c_str(), kMaxPortChars);
    return kExitInput;
  }
  const int portType = setup::PortTypeOfName(port16);
  if (portType == setup::kPortUsbApi || portType == setup::kPortUsbClass) {
    std::fprintf(stderr, "kovsetup: --port %s: USB ports are installed by the USB setup\n", o.port.c_str());
    return kExitInput;
  }
  if (!kov::PortMonitorOf(port16).empty()) return -1;
  if (portType != setup::kPortTcp || o.ip.empty()) {
    std::fprintf(stderr, "kovsetup: --port %s: no such port on the machine%s; its ports: %s\n", o.port.c_str(),
                 portType == setup::kPortTcp ? " (give --ip to add it)" : "", MachinePorts().c_str());
    return kExitInput;
  }
  if (!ValidAddress(o.ip)) {
    std::fprintf(stderr, "kovsetup: --ip %s: not an IPv4 address\n", o.ip.c_str());
    return kExitInput;
  }
  if (const DWORD status = AddTcpPort(port16, kov::Utf8ToUtf16(o.ip))) {
    // A store of the machine it could not use is the reason, not the code
    // the monitor answered for it.
    const std::string trouble = kovhost::StoreTrouble();
    std::fprintf(stderr, "kovsetup: --port %s: the TCP/IP port could not be added: %s\n", o.port.c_str(),
                 trouble.empty() ? kov::ErrorReason(status).c_str() : trouble.substr(2).c_str());
    // A name or record the monitor refuses is the caller's; anything else
    // (a full disk) is the machine's failure.
    const bool refused =
        status == ERROR_INVALID_NAME || status == ERROR_INVALID_PARAMETER || status == ERROR_ALREADY_EXISTS;
    return refused ? kExitInput : kExitFailed;
  }
  return -1;
}

// Installs the model on the port through the wizard's own pages (a serial
// port with its default settings).
int InstallOnPort(const Options& o) {
  if (!InputsReadable(o.model, setup::PortTypeOfName(kov::Utf8ToUtf16(o.port)))) return kExitFailed;
  if (const int r = PreparePort(o); r >= 0) return r;
  std::u16string printer;
  std::string failure;
  const int result = kovhost::InstallThroughWizard(kov::Utf8ToUtf16(o.model), kov::Utf8ToUtf16(o.port),
                                                   o.makeDefault, o.shots, &printer, &failure);
  if (result != 0 && !printer.empty()) {
    // Installed, and a picture of it could not be written.
    std::fprintf(stderr, "kovsetup: %s\n", failure.c_str());
  } else if (result != 0) {
    kovhost::NameFailedRun("the failed installation");
    std::fprintf(stderr, "kovsetup: %s: %s\n",
                 kovhost::ChangesSaid().empty() ? "nothing was installed" : "the printer was not installed",
                 failure.c_str());
  }
  if (!WriteTranscript(o.transcript)) return kExitFailed;
  if (result != 0) return kExitFailed;
  std::printf("installed printer: %s\n", kov::Utf16ToUtf8(printer).c_str());
  return 0;
}

// The pictures a run with --shots draws: a wizard script's shot= steps, or
// an install's.
std::vector<std::string> PicturesOf(const Options& o, const std::vector<kovhost::Action>& actions) {
  if (o.script.empty()) return kovhost::InstallPictures();
  std::vector<std::string> names;
  for (const kovhost::Action& a : actions)
    if (a.key == "shot") names.push_back(a.value);
  return names;
}

int Run(int argc, char** argv) {
  Options o;
  if (const int r = ParseOptions(argc, argv, &o); r >= 0) return r;
  if (const std::string problem = FormProblem(o); !problem.empty()) {
    std::fprintf(stderr, "kovsetup: %s\n", problem.c_str());
    Usage();
    return kExitUsage;
  }
  // A root is a machine kovmachine init made, and no output lies among its
  // own entries.
  if (!o.root.empty())
    if (const int code = kovhost::RefuseUnlessMachine("kovsetup", o.root); code != 0) return code;
  // A script is read whole before anything is written (the installer's log
  // among them): one that is missing or wrong changes nothing.
  std::vector<kovhost::Action> actions;
  if (std::string error; !o.script.empty() && !kovhost::ReadScript(o.script, &actions, &error)) {
    std::fprintf(stderr, "kovsetup: %s: %s\n", o.script.c_str(), error.c_str());
    return kExitInput;
  }
  // The output is checked before anything is made or changed.
  if (const std::string why = kovhost::CheckOutputFile(o.transcript.empty() ? "-" : o.transcript); !why.empty()) {
    std::fprintf(stderr, "kovsetup: cannot write %s: %s\n", o.transcript.c_str(), why.c_str());
    return kExitFailed;
  }
  if (const std::string why = o.shots.empty() ? "" : kovhost::CheckPictures(o.shots, PicturesOf(o, actions)); !why.empty()) {
    std::fprintf(stderr, "kovsetup: %s\n", why.c_str());
    return kExitFailed;
  }
  // A drawing's temporary machine goes on every way out.
  kov::TemporaryFolderRemoval temporary;
  if (const int r = PrepareMachine(&o, &temporary.folder); r >= 0) return r;
  const std::string& temporaryRoot = temporary.folder;
  // The installer's start writes its log and its profile key and starts the
  // spooler: a run that could not finish (an install, an uninstall, a
  // wizard's script) stops before them, and before the package's drive.
  const bool changes = !o.Drawing() && !o.uninstallList;
  if (changes && !kovhost::MachineChangeable("kovsetup")) return kExitFailed;
  if (const int r = ReachPackage(o); r >= 0) return r;
  if (changes && !StoresUsable(o.Removing())) return kExitFailed;
  mfc::CWinApp app(u"kovsetup");
  if (const int r = StartInstaller(o, &app); r >= 0) return r;
  if (o.Drawing()) return DrawPicture(o, temporaryRoot);
  if (o.uninstallList) return Uninstall(o);
  int code = 0;
  if (!o.script.empty()) {
    if (!InputsReadable("", setup::kPortTcp)) return kExitFailed;  // no model: no port type looked at
    bool installFailed = false;
    code = kovhost::RunWizardScript(o.script, actions, o.transcript, o.shots, &installFailed);
    if (installFailed) kovhost::NameFailedRun("the failed installation");
  } else if (o.Removing()) {
    code = Uninstall(o);
  } else {
    if (const int r = CheckModel(o); r >= 0) return r;
    code = o.usb ? InstallUsb(o) : InstallOnPort(o);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  kovhost::StartCommand();
  return kovhost::EndCommand("kovsetup", Run(argc, argv));
}
