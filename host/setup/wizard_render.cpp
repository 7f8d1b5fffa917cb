// kovsetup --render: one wizard page or installer dialog drawn to a PNG
// file (see kovsetup_wizard.h).
#include <cstdio>

#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "setup/wizard/install_wizard.h"
#include "setup/wizard/port_config_dialog.h"
#include "setup/wizard/search_printer.h"
#include "setup/wizard/wizard_ids.h"

namespace kovhost {

int RenderWizardPage(const std::string& page, const std::string& pngPath) {
  static const char* kPages[] = {"intro", "license", "printer", "port", "param", "uninstall"};
  int index = -1;
  for (int i = 0; i < 6; ++i)
    if (page == kPages[i]) index = i;
  const bool portDialog = page == "portconfig-serial" || page == "portconfig-net";
  const bool search = page == "search";
  if (index < 0 && !portDialog && !search) {
    std::fprintf(stderr, "kovsetup: --render %s: pages are intro, license, printer, port, param, uninstall, "
                         "portconfig-serial, portconfig-net, search\n", page.c_str());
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
