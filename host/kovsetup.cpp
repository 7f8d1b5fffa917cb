// kovsetup: runs the installer program headlessly through its install engine,
// as the wizard's install step does, on a simulated machine.
//
//   kovsetup --root R [--package DIR] --install MODEL --port PORT
//            [--ip A.B.C.D] [--default] [-o transcript.txt]
//   kovsetup --root R [--package DIR] --install-usb [--model MODEL] [-o transcript.txt]
//   kovsetup --root R [--package DIR] --uninstall-list
//   kovsetup --root R [--package DIR] --uninstall all|ITEM [--uninstall ITEM ...] [--usb-driver]
//            [--reboot] [-o transcript.txt]
//   kovsetup [--root R] [--package DIR] --render PAGE [--lang en|zh] -o page.png
//   kovsetup [--root R] [--package DIR] --render-template ID [--lang en|zh] -o dialog.png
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
// answer OK and go to the transcript ("caption: text" a box). Time runs on
// the virtual clock, so the installer's waits cost nothing.
//
// Exit codes: 0 installed; 1 usage; 2 the machine, package, model, port or
// address is wrong; 3 the installation failed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/machine/unreadable_files.h"
#include "host/setup/kovsetup_wizard.h"
#include "host/machine/machine_init.h"
#include "host/print/model_names.h"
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
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"
#include "setup/engine/install_service.h"
#include "setup/uninstall/uninstall_service.h"
#include "setup/usb/usb_auto_install.h"
#include "setup/wizard/port_config_dialog.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitInput = 2;
constexpr int kExitFailed = 3;

void Usage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: kovsetup --root R [--package DIR] --install MODEL --port PORT\n"
               "                [--ip A.B.C.D] [--default] [-o transcript.txt]\n"
               "       kovsetup --root R [--package DIR] --install-usb [--model MODEL] [-o transcript.txt]\n"
               "       kovsetup --root R [--package DIR] --uninstall-list\n"
               "       kovsetup --root R [--package DIR] --uninstall all|ITEM [--uninstall ITEM ...]\n"
               "                [--usb-driver] [--reboot] [-o transcript.txt]\n"
               "       kovsetup --root R [--package DIR] SCRIPT.ini [-o transcript.txt] [--shots DIR]\n"
               "       kovsetup [--root R] [--package DIR] --render PAGE [--lang en|zh] -o page.png\n"
               "       kovsetup [--root R] [--package DIR] --render-template ID [--lang en|zh] -o dialog.png\n"
               "  PAGE: intro, license, printer, port, param, uninstall, portconfig-serial,\n"
               "        portconfig-net, search, reboot, progress\n"
               "  ID:   a dialog template of the installer: %s\n"
               "  --root R          the machine's folder (kovmachine init makes one)\n"
               "  --package DIR     the installer package (default: the folder kovsetup is in)\n"
               "  --install MODEL   install MODEL on PORT (a TCP/IP port that does not exist is\n"
               "                    added with --ip); --default makes it the default printer\n"
               "  --install-usb     install the USB printer plugged in (--model: only that model)\n"
               "  --uninstall-list  what the uninstaller offers, one item a line\n"
               "  --uninstall       remove ITEM (all: every item); --usb-driver also removes the\n"
               "                    USB device driver; --reboot accepts the restart it offers\n"
               "  SCRIPT.ini        a scripted wizard run (--shots DIR: a picture per step)\n"
               "  --render, --render-template  draw a page or a dialog template to a PNG\n"
               "  -o FILE           the transcript (message boxes, steps) or the picture\n"
               "  -h, --help        this text\n"
               "exit codes: 0 done; 1 usage; 2 the machine, package, model, port, address or\n"
               "script is wrong (the message names what is allowed); 3 the installation failed\n",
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

bool WriteTranscript(const std::string& path) {
  std::string text;
  for (const setup::MessageRecord& m : setup::MessageTranscript())
    text += kov::Utf16ToUtf8(m.caption) + ": " + kov::Utf16ToUtf8(m.text) + "\n";
  if (path.empty() || path == "-") return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return out.write(text.data(), static_cast<std::streamsize>(text.size())).good();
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

// "; did you mean 'A' or 'B'?" with the package's models closest to name.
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

int Run(int argc, char** argv) {
  std::string root, package, model, port, ip, transcript, script, render, lang = "en", shots;
  bool langGiven = false;
  int renderTemplate = 0;
  bool makeDefault = false, usb = false, uninstallList = false, usbDriver = false, reboot = false;
  std::vector<std::string> uninstall;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovsetup: %s needs a value\n", arg.c_str());
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (arg == "--root") root = next();
    else if (arg == "--package") package = next();
    else if (arg == "--install") model = next();
    else if (arg == "--install-usb") usb = true;
    else if (arg == "--model") model = next();
    else if (arg == "--uninstall") uninstall.push_back(next());
    else if (arg == "--uninstall-list") uninstallList = true;
    else if (arg == "--usb-driver") usbDriver = true;
    else if (arg == "--reboot") reboot = true;
    else if (arg == "--port") port = next();
    else if (arg == "--ip") ip = next();
    else if (arg == "-o") transcript = next();
    else if (arg == "--default") makeDefault = true;
    else if (arg == "--render") render = next();
    else if (arg == "--render-template") {
      const std::string id = next();
      char* end = nullptr;
      const long v = std::strtol(id.c_str(), &end, 10);
      if (id.empty() || *end || !kovhost::IsInstallerTemplate(static_cast<int>(v))) {
        std::fprintf(stderr, "kovsetup: --render-template %s: the installer's dialog templates are %s\n", id.c_str(),
                     kovhost::InstallerTemplateIds().c_str());
        return kExitInput;
      }
      renderTemplate = static_cast<int>(v);
    }
    else if (arg == "--lang") lang = next(), langGiven = true;
    else if (arg == "--shots") shots = next();
    else if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".ini") == 0 && script.empty()) script = arg;
    else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "kovsetup: unexpected argument '%s'\n", arg.c_str());
      Usage();
      return kExitUsage;
    }
  }
  if (renderTemplate != 0 && !render.empty()) {
    std::fprintf(stderr, "kovsetup: --render and --render-template draw one picture each: give one of them\n");
    return kExitUsage;
  }
  // A template is drawn as the page or dialog made from it.
  const bool drawing = !render.empty() || renderTemplate != 0;
  const bool wizardRun = !script.empty() || drawing;
  if (lang != "en" && lang != "zh") {
    std::fprintf(stderr, "kovsetup: --lang %s: en or zh\n", lang.c_str());
    return kExitInput;
  }
  std::error_code ec;
  std::string temporaryRoot;
  if (drawing && root.empty()) {
    // A drawing needs a machine: a fresh one in a temporary folder.
    temporaryRoot = root = (fs::temp_directory_path() / ("kovsetup-render-" + std::to_string(getpid()))).string();
    fs::create_directories(root, ec);
    setenv("KOV_ROOT", root.c_str(), 1);
    kovhost::InitMachine({"--arch", "9", "--lang", lang == "zh" ? "2052" : "1033"});
  }
  const bool removing = uninstallList || !uninstall.empty();
  bool wrong = root.empty();
  if (wizardRun)
    wrong = wrong || removing || usb;
  else if (removing)
    wrong = wrong || usb || !port.empty() || !ip.empty() || makeDefault || !model.empty() ||
            (uninstallList && (!uninstall.empty() || usbDriver || reboot));
  else if (usb)
    wrong = wrong || !port.empty() || !ip.empty() || makeDefault || usbDriver || reboot;
  else
    wrong = wrong || model.empty() || port.empty() || usbDriver || reboot;
  if (wrong) {
    Usage();
    return kExitUsage;
  }
  // Something else than a file at machine.ini is named as such below; only
  // a root without one is no machine folder.
  if (!fs::exists(fs::symlink_status(fs::path(root) / "machine.ini", ec))) {
    std::fprintf(stderr, "kovsetup: %s: not a machine folder (make one with kovmachine --root %s init)\n",
                 root.c_str(), root.c_str());
    return kExitInput;
  }
  setenv("KOV_ROOT", fs::absolute(root).string().c_str(), 1);
  if (package.empty()) package = fs::path(argv[0]).parent_path().string();
  if (!fs::exists(fs::path(package) / "DRVCONFIG" / "setup.ini", ec)) {
    std::fprintf(stderr, "kovsetup: %s: no DRVCONFIG/setup.ini (name the package with --package)\n",
                 package.c_str());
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
  // The package is reached as a drive of the machine, as an installer runs
  // from a disc: its names then resolve without regard to case.
  const std::u16string drive = setup::MountPackage(fs::absolute(package).lexically_normal().string());
  if (drive.empty()) {
    std::fprintf(stderr, "kovsetup: %s: cannot reach the package from the machine\n", package.c_str());
    return kExitInput;
  }
  setup::SetExeDir(drive);
  // From here the installer reaches the package through its drive; no other
  // host file but its own program (its version resource) and the libraries'
  // folder.
  kov::RestrictHostPaths({kovhost::DefaultRuntimeDir(), fs::read_symlink("/proc/self/exe", ec).parent_path().string()});

  const setup::CMyString messages;
  const std::u16string caption = setup::GetSetupText().Read(u"Caption");
  // One instance: the program's named mutex.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"kovsetup");
  if (mutex != nullptr && GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
    setup::SetupMessageBox(nullptr, messages.Read(u"IDS_ERR_PROGRAMRUN"), caption, setup::MB_ICONINFORMATION);
    WriteTranscript(transcript);
    return kExitFailed;
  }
  setup::CSetupLogger& log = setup::GetSetupLogger();
  log.Init();
  log.Info(u"printer driver setup version:%s", setup::GetExeVersionText().c_str());

  if (setup::GetSpoolerState() != SERVICE_RUNNING) {
    log.Trace(u"spooler service not open");
    setup::ProgressChannel channel;
    channel.textKey = u"StartSpooler";
    if (setup::RunWithProgress(channel, [](setup::ProgressChannel* c) { setup::StartSpoolerProc(c); }) ==
        setup::kProgressFailed) {
      setup::SetupMessageBox(nullptr, messages.Read(u"IDS_ERR_SPOOLERFAILED"), caption, setup::MB_ICONINFORMATION);
      WriteTranscript(transcript);
      return kExitFailed;
    }
  }

  // The application's profile key.
  mfc::CWinApp app(u"kovsetup");
  app.SetRegistryKey(u"TAVR PrinterDriver Setup");

  if (drawing) {
    // The installer shows the machine's own language; a given machine is
    // drawn as it is, never changed to draw it in another.
    const bool machineZh = GetSystemDefaultLangID() == 2052;
    if (temporaryRoot.empty() && langGiven && machineZh != (lang == "zh")) {
      std::fprintf(stderr,
                   "kovsetup: --lang %s: the installer shows the machine's language, and the machine at %s is %s "
                   "(language %u); leave out --root to draw on a fresh machine in %s\n",
                   lang.c_str(), root.c_str(), machineZh ? "Chinese" : "not Chinese",
                   static_cast<unsigned>(GetSystemDefaultLangID()), lang == "zh" ? "Chinese" : "English");
      return kExitInput;
    }
    const std::string png = !transcript.empty() ? transcript
                            : renderTemplate != 0 ? std::to_string(renderTemplate) + ".png"
                                                  : render + ".png";
    const int r = renderTemplate != 0 ? kovhost::RenderWizardTemplate(renderTemplate, png, !temporaryRoot.empty())
                                      : kovhost::RenderWizardPage(render, png, !temporaryRoot.empty());
    if (!temporaryRoot.empty()) fs::remove_all(temporaryRoot, ec);
    return r == 0 ? 0 : r == 1 ? kExitUsage : r == 2 ? kExitInput : kExitFailed;
  }
  if (!script.empty()) return kovhost::RunWizardScript(script, transcript, shots);

  if (removing) {
    setup::CUninstallService service;
    // A damaged list would remove nothing and say nothing.
    if (const std::u16string problem = service.ListFileProblem(); !problem.empty()) {
      std::fprintf(stderr, "kovsetup: %s: %s\n", kov::Utf16ToUtf8(setup::ExePath(u"DRVCONFIG\\Uninstall.ini")).c_str(),
                   kov::Utf16ToUtf8(problem).c_str());
      return kExitInput;
    }
    service.FillList();
    if (uninstallList) {
      for (const setup::UninstallItem& item : service.Items()) std::printf("%s\n", kov::Utf16ToUtf8(item.name).c_str());
      return 0;
    }
    const bool everything = std::all_of(uninstall.begin(), uninstall.end(), [](const std::string& w) { return w == "all"; });
    if (service.Items().empty() && everything) {
      std::printf("nothing to remove: no printer, monitor or status monitor of the package is installed\n");
      return WriteTranscript(transcript) ? 0 : kExitFailed;
    }
    for (const std::string& wanted : uninstall) {
      if (wanted == "all") {
        service.CheckAll();
        continue;
      }
      bool found = false;
      for (setup::UninstallItem& item : service.Items())
        if (kov::Utf16ToUtf8(item.name) == wanted) found = item.checked = true;
      if (!found) {
        std::fprintf(stderr, "kovsetup: --uninstall %s: no such item (see --uninstall-list)\n", wanted.c_str());
        return kExitInput;
      }
    }
    if (usbDriver && !service.UsbDriverCheckEnabled()) {
      std::fprintf(stderr, "kovsetup: --usb-driver: the USB device driver cannot be removed now\n");
      return kExitInput;
    }
    setup::SetQuestionAnswer(reboot ? setup::IDYES : setup::IDNO);
    const bool ran = service.Uninstall(usbDriver);
    for (const std::u16string& line : service.Messages()) std::printf("%s\n", kov::Utf16ToUtf8(line).c_str());
    if (!WriteTranscript(transcript)) {
      std::fprintf(stderr, "kovsetup: cannot write %s\n", transcript.c_str());
      return kExitFailed;
    }
    bool left = false;
    for (const setup::UninstallItem& item : service.Items()) left = left || item.checked;
    return ran && !left ? 0 : kExitFailed;
  }

  const std::u16string model16 = kov::Utf8ToUtf16(model), port16 = kov::Utf8ToUtf16(port);
  if (setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER") < 0) {
    std::fprintf(stderr, "kovsetup: %s: [DEVICENAME] DEVICENUMBER=%s: not a count from 0 to %d\n",
                 kov::Utf16ToUtf8(setup::ExePath(u"DRVCONFIG/setup.ini")).c_str(),
                 kov::Utf16ToUtf8(setup::ReadSetupString(u"DEVICENAME", u"DEVICENUMBER", u"", 64)).c_str(),
                 setup::kMaxSetupCount);
    return kExitInput;
  }
  const std::vector<std::string> models = PackageModels();
  if (!model.empty() && std::find(models.begin(), models.end(), model) == models.end()) {
    std::fprintf(stderr, "kovsetup: %s %s: the package has no such model%s (DRVCONFIG/setup.ini [DEVICENAME] lists %zu)\n",
                 usb ? "--model" : "--install", model.c_str(), ClosestModels(model, models).c_str(), models.size());
    return kExitInput;
  }
  if (usb) {
    setup::SetQuestionAnswer(setup::IDYES);
    const setup::UsbAutoInstallResult r = setup::AutoInstallUsbPrinter(nullptr, model16);
    if (r.outcome != 0) setup::SetupMessageBox(nullptr, r.text, caption, setup::MB_ICONINFORMATION);
    if (!WriteTranscript(transcript)) {
      std::fprintf(stderr, "kovsetup: cannot write %s\n", transcript.c_str());
      return kExitFailed;
    }
    if (r.outcome != 0) {
      std::fprintf(stderr, "kovsetup: --install-usb: %s\n", kov::Utf16ToUtf8(r.text).c_str());
      if (!UsbPrinterPlugged())
        std::fprintf(stderr,
                     "kovsetup: no USB printer is plugged into the machine; plug one in with\n"
                     "  kovmachine --root %s usb add --model NAME --lang KOVZ|KOVA --dpi 203|300\n",
                     root.c_str());
      return kExitFailed;
    }
    std::printf("installed printer: %s on %s\n", kov::Utf16ToUtf8(r.printerName).c_str(),
                kov::Utf16ToUtf8(r.portName).c_str());
    return 0;
  }
  const int portType = setup::PortTypeOfName(port16);
  if (portType == setup::kPortUsbApi || portType == setup::kPortUsbClass) {
    std::fprintf(stderr, "kovsetup: --port %s: USB ports are installed by the USB setup\n", port.c_str());
    return kExitInput;
  }
  if (kov::PortMonitorOf(port16).empty()) {
    if (portType != setup::kPortTcp || ip.empty()) {
      std::fprintf(stderr, "kovsetup: --port %s: no such port on the machine%s; its ports: %s\n", port.c_str(),
                   portType == setup::kPortTcp ? " (give --ip to add it)" : "", MachinePorts().c_str());
      return kExitInput;
    }
    if (!ValidAddress(ip)) {
      std::fprintf(stderr, "kovsetup: --ip %s: not an IPv4 address\n", ip.c_str());
      return kExitInput;
    }
    if (const DWORD status = AddTcpPort(port16, kov::Utf8ToUtf16(ip))) {
      std::fprintf(stderr, "kovsetup: --port %s: the TCP/IP port could not be added: %s\n", port.c_str(),
                   kov::ErrorReason(status).c_str());
      // A name or record the monitor refuses is the caller's; anything else
      // (a full disk) is the machine's failure.
      const bool refused = status == ERROR_INVALID_NAME || status == ERROR_INVALID_PARAMETER ||
                           status == ERROR_ALREADY_EXISTS;
      return refused ? kExitInput : kExitFailed;
    }
  }
  // The wizard's own pages install it (a serial port with its default settings).
  std::u16string printer;
  const int result = kovhost::InstallThroughWizard(model16, port16, makeDefault, &printer);
  if (!WriteTranscript(transcript)) {
    std::fprintf(stderr, "kovsetup: cannot write %s\n", transcript.c_str());
    return kExitFailed;
  }
  if (result != 0) return kExitFailed;
  std::printf("installed printer: %s\n", kov::Utf16ToUtf8(printer).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kovhost::ExitNamingUnreadable("kovsetup", Run(argc, argv));
}
