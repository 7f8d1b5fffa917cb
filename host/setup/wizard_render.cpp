// kovsetup --render and --render-template: one wizard page, installer
// dialog or dialog template drawn to a PNG file (see kovsetup_wizard.h).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/print/output_file.h"
#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "platform/base/host_io.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/progress_dialog.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/uninstall_page.h"
#include "setup/wizard/wizard_ids.h"

namespace kovhost {
namespace {

// A dialog's picture is a few tens of kilobytes; a bound for reading it back.
constexpr std::uintmax_t kMaxPictureBytes = 64u << 20;

// The printer's settings page as the wizard shows it after an install: a
// sample printer (the package's first model on LPT1:) is installed through
// the wizard's pages and the page drawn then (alone with pageOnly, else with
// the sheet around it).
int RenderParamPage(const std::string& pngPath, bool freshMachine, bool pageOnly) {
  if (!freshMachine) {
    std::fprintf(stderr, "kovsetup: the settings page is drawn for a sample printer it installs; "
                         "leave out --root to draw it on a fresh machine\n");
    return 1;
  }
  const std::u16string model = setup::ReadSetupString(u"DEVICENAME", u"DEVICENAME1", u"");
  // The wizard's picture goes into a folder of this run alone first.
  kov::TemporaryFolderRemoval removal;
  removal.folder = kov::MakeTemporaryFolder("kovsetup-param");
  if (removal.folder.empty()) {
    std::fprintf(stderr, "kovsetup: cannot make a temporary folder: %s\n", std::strerror(errno));
    return 3;
  }
  const std::filesystem::path shots = removal.folder;
  std::vector<Action> actions = InstallActions(model, u"LPT1:", false);
  actions.push_back({"shot", "param", 5});
  actions.push_back({"key", "ESC", 5});
  Runner runner(actions, shots.string());
  if (pageOnly) runner.ShootPagesOnly();
  const WizardRun run = RunWizard(runner);
  std::string png;
  if (run.installedPrinter.empty() || runner.Failed() ||
      !kov::detail::ReadRegularFile((shots / "param.png").string(), kMaxPictureBytes, 0, &png).empty()) {
    std::fprintf(stderr, "kovsetup: cannot draw param into %s: %s", pngPath.c_str(), runner.Transcript().c_str());
    return 3;
  }
  if (const std::string why = WriteOutputFile(pngPath, png); !why.empty()) {
    std::fprintf(stderr, "kovsetup: cannot draw param into %s: %s\n", OutputName(pngPath).c_str(), why.c_str());
    return 3;
  }
  return 0;
}

// The child dialog of the port dialog that holds the control.
HWND ChildHolding(HWND dialog, int control) {
  for (HWND c : kov::ui::Children(dialog))
    if (GetDlgItem(c, control) != nullptr) return c;
  return nullptr;
}

// The progress dialog's pictures and the wait each shows (its text's key):
// the spooler being started, the install, the port monitor's update.
constexpr struct {
  const char* page;
  const char16_t* textKey;
} kProgressPictures[] = {
    {"progress", u"StartSpooler"},
    {"progress-install", u"Wait"},
    {"progress-monitor", u"UpdateMonitor"},
};

const char16_t* ProgressText(const std::string& page) {
  for (const auto& p : kProgressPictures)
    if (page == p.page) return p.textKey;
  return nullptr;
}

// Draws a page or dialog; with templateId set, only the window made from
// that template (a wizard page without its sheet, a child of the port
// dialog).
int Draw(const std::string& page, const std::string& pngPath, bool freshMachine, int templateId) {
  if (page == "param") return RenderParamPage(pngPath, freshMachine, templateId != 0);
  static const char* kPages[] = {"intro", "license", "printer", "port", "param", "uninstall"};
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (page == kPages[i]) index = i;
  const bool portDialog = page == "portconfig-serial" || page == "portconfig-net";
  const bool search = page == "search";
  const bool reboot = page == "reboot";
  const char16_t* const progressText = ProgressText(page);
  const bool progress = progressText != nullptr;
  if (index < 0 && !portDialog && !search && !reboot && !progress) {
    std::fprintf(stderr, "kovsetup: --render %s: pages are intro, license, printer, port, param, uninstall, "
                         "portconfig-serial, portconfig-net, search, reboot, progress, progress-install, "
                         "progress-monitor\n", page.c_str());
    return 2;
  }
  std::string why = "nothing was drawn";
  setup::CInstallWizard wizard;
  setup::ProgressChannel channel;
  if (progress) channel.textKey = progressText;
  kov::ui::SetModalScript([&](HWND dialog) {
    if (dialog == wizard.GetSafeHwnd()) {
      Pump();
      if (portDialog) {
        setup::CPortConfig config(0, wizard.PrinterPage().CurrentModel());
        config.DoModal(dialog);
      } else if (reboot) {
        setup::CRebootDlg rebootDialog;
        rebootDialog.DoModal(dialog);
      } else if (progress) {
        // A wait that has just begun.
        setup::ShowProgressDialog(channel, [] {});
      } else if (search) {
        // The search with no printer connected: its end after 30 seconds.
        setup::CSearchPrinter searchDialog;
        searchDialog.DoModal(dialog);
        searchDialog.WaitForSearch();
      } else {
        // Pages after the first get the model chosen on the printer page.
        if (index >= setup::kPagePort) {
          wizard.SetActivePage(setup::kPagePrinter);
          Pump();
          std::u16string model = wizard.PrinterPage().CurrentModel();
          wizard.PrinterPage().QuerySiblings(setup::kSiblingModelName, reinterpret_cast<LPARAM>(&model));
        }
        wizard.SetActivePage(index);
        Pump();
        kov::ui::PumpPaint();
        HWND shown = templateId != 0 && wizard.GetActivePage() ? wizard.GetActivePage()->GetSafeHwnd() : dialog;
        why = WriteWindowPicture(shown, pngPath);
      }
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
      return;
    }
    if (progress) {
      kov::ui::PumpPaint();
      why = WriteWindowPicture(dialog, pngPath);
      channel.state = setup::kProgressDone;
      return;
    }
    if (search) {
      // The search's end (its 30 seconds of the machine's clock may take a
      // while on a busy host), shown on the dialog's next timer tick.
      for (int i = 0; i < 100 && (i == 0 || setup::SearchRunning()); ++i) Settle();
      kov::ui::AdvanceClock(200);
      Pump();
    }
    // The port dialog.
    if (page == "portconfig-net") kov::ui::Click(GetDlgItem(dialog, IDC_RADIONET));
    Pump();
    kov::ui::PumpPaint();
    HWND shown = dialog;
    if (templateId == IDD_SERIALPORT) shown = ChildHolding(dialog, IDC_STATIC_BAUDRATE);
    if (templateId == IDD_NETPORT) shown = ChildHolding(dialog, IDC_STATIC_IP);
    why = shown != nullptr ? WriteWindowPicture(shown, pngPath) : "the dialog is not there";
    EndDialog(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  if (!why.empty()) {
    std::fprintf(stderr, "kovsetup: cannot draw %s into %s: %s\n", page.c_str(), OutputName(pngPath).c_str(), why.c_str());
    return 3;
  }
  return 0;
}

// The installer's dialog templates and the drawing that shows each.
struct TemplateDrawing {
  int id;
  const char* page;
};
constexpr TemplateDrawing kTemplates[] = {
    {IDD_INTRODUCE, "intro"},        {IDD_LICENSE, "license"},     {IDD_PRINTERSELECT, "printer"},
    {IDD_PORTSELECT, "port"},        {IDD_PARAMCONFIG, "param"},   {IDD_UNINSTALL, "uninstall"},
    {IDD_PORTCONFIG, "portconfig-serial"}, {IDD_SERIALPORT, "portconfig-serial"},
    {IDD_NETPORT, "portconfig-net"}, {IDD_SEARCHPRINTER, "search"}, {IDD_REBOOT, "reboot"},
    {IDD_PROGRESS, "progress"},
};

}  // namespace

int RenderWizardPage(const std::string& page, const std::string& pngPath, bool freshMachine) {
  return Draw(page, pngPath, freshMachine, 0);
}

std::string InstallerTemplateIds() {
  std::vector<int> ids;
  for (const TemplateDrawing& t : kTemplates) ids.push_back(t.id);
  std::sort(ids.begin(), ids.end());
  std::string text;
  for (int id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

bool IsInstallerTemplate(int id) {
  return std::any_of(std::begin(kTemplates), std::end(kTemplates), [id](const TemplateDrawing& t) { return t.id == id; });
}

int RenderWizardTemplate(int id, const std::string& pngPath, bool freshMachine) {
  for (const TemplateDrawing& t : kTemplates)
    if (t.id == id) return Draw(t.page, pngPath, freshMachine, id == IDD_PORTCONFIG ? 0 : id);
  return 1;
}

}  // namespace kovhost
