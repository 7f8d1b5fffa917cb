// kovsetup --render: one wizard page or installer dialog drawn to a PNG
// file (see kovsetup_wizard.h).
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/uninstall_page.h"
#include "setup/wizard/wizard_ids.h"

namespace kovhost {
namespace {

// The printer's settings page as the wizard shows it after an install: a
// sample printer (the package's first model on LPT1:) is installed through
// the wizard's pages and the page drawn then.
int RenderParamPage(const std::string& pngPath, bool freshMachine) {
  if (!freshMachine) {
    std::fprintf(stderr, "kovsetup: --render param installs a sample printer to draw its settings; "
                         "leave out --root to draw it on a fresh machine\n");
    return 1;
  }
  const std::u16string model = setup::ReadSetupString(u"DEVICENAME", u"DEVICENAME1", u"");
  const std::filesystem::path shots =
      std::filesystem::temp_directory_path() / ("kovsetup-param-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(shots, ec);
  std::vector<Action> actions = InstallActions(model, u"LPT1:", false);
  actions.push_back({"shot", "param", 5});
  actions.push_back({"key", "ESC", 5});
  Runner runner(actions, shots.string());
  const WizardRun run = RunWizard(runner);
  const bool drawn = !run.installedPrinter.empty() && !runner.Failed() &&
                     std::filesystem::copy_file(shots / "param.png", pngPath,
                                                std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::remove_all(shots, ec);
  if (!drawn) {
    std::fprintf(stderr, "kovsetup: cannot draw param into %s: %s", pngPath.c_str(), runner.Transcript().c_str());
    return 3;
  }
  return 0;
}

}  // namespace

int RenderWizardPage(const std::string& page, const std::string& pngPath, bool freshMachine) {
  if (page == "param") return RenderParamPage(pngPath, freshMachine);
  static const char* kPages[] = {"intro", "license", "printer", "port", "param", "uninstall"};
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (page == kPages[i]) index = i;
  const bool portDialog = page == "portconfig-serial" || page == "portconfig-net";
  const bool search = page == "search";
  const bool reboot = page == "reboot";
  if (index < 0 && !portDialog && !search && !reboot) {
    std::fprintf(stderr, "kovsetup: --render %s: pages are intro, license, printer, port, param, uninstall, "
                         "portconfig-serial, portconfig-net, search, reboot\n", page.c_str());
    return 1;
  }
  bool ok = false;
  setup::CInstallWizard wizard;
  kov::ui::SetModalScript([&](HWND dialog) {
    if (dialog == wizard.GetSafeHwnd()) {
      Pump();
      if (portDialog) {
        setup::CPortConfig config(0, wizard.PrinterPage().CurrentModel());
        config.DoModal(dialog);
      } else if (reboot) {
        setup::CRebootDlg rebootDialog;
        rebootDialog.DoModal(dialog);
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
        ok = kov::gdi::RenderWindow(dialog, pngPath);
      }
      kov::ui::EndPropertySheet(dialog, IDCANCEL);
      return;
    }
    if (search) Settle();
    // The port dialog.
    if (page == "portconfig-net") kov::ui::Click(GetDlgItem(dialog, 1038));
    Pump();
    kov::ui::PumpPaint();
    ok = kov::gdi::RenderWindow(dialog, pngPath);
    EndDialog(dialog, IDCANCEL);
  });
  wizard.DoModalWithFont(u"MS Shell Dlg", 10);
  kov::ui::SetModalScript(nullptr);
  if (!ok) {
    std::fprintf(stderr, "kovsetup: cannot draw %s into %s\n", page.c_str(), pngPath.c_str());
    return 3;
  }
  return 0;
}

}  // namespace kovhost
