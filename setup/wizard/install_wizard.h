// The setup program's wizard: CBaseWizard (a sheet with a font of its own)
// and CInstallWizard, which owns the six pages, the table of USB printers
// the poller found, and the navigation that does not follow page order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "setup/wizard/introduce_page.h"
#include "setup/wizard/license_page.h"
#include "setup/wizard/param_config_page.h"
#include "setup/wizard/port_select_page.h"
#include "setup/wizard/printer_select_page.h"
#include "setup/wizard/uninstall_page.h"
#include "setup/wizard/usb_poller.h"

namespace setup {

class CBaseWizard : public mfc::CPropertySheet {
 public:
  explicit CBaseWizard(const std::u16string& caption);
  // A modal run with the sheet's font (face and point size): the sheet and
  // every page take it.
  INT_PTR DoModalWithFont(const std::u16string& face, WORD pointSize);
  BOOL OnInitDialog() override;
  // With a font set, every page's template is rewritten with it.
  void BuildPropPageArray(std::vector<PROPSHEETPAGEW>& records) override;

 protected:
  std::u16string m_fontFace;
  WORD m_fontSize = 0;
  HFONT m_font = nullptr;
  std::vector<std::vector<BYTE>> m_pageTemplates;
};

class CInstallWizard : public CBaseWizard {
 public:
  CInstallWizard();
  ~CInstallWizard() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* message) override;

  // A copy of the found-printer table (under its lock).
  FoundPrinters FoundTable();
  // Message 1151's work: the table replaced, the printer page's counts.
  void UpdateTable(int count, const SearchPrintData* records);

  CIntroduce& Introduce() { return m_introduce; }
  CLicense& License() { return m_license; }
  CPrinterSelect& PrinterPage() { return m_printer; }
  CPortSelect& PortPage() { return m_port; }
  CParamConfig& ParamPage() { return m_param; }
  CUninstall& UninstallPage() { return m_uninstall; }

  // A page's title as the page set it (its item in the sheet's tab
  // control); the sheet's caption shows the active page's.
  std::u16string PageTitle(int index) const;

  // How the user closed the wizard: by its Finish or Cancel button (whose
  // label the page had made it, kept in label), by Esc, or by the window's
  // Close command. kOpen: the wizard was not closed by the user.
  enum class CloseWay { kOpen, kFinish, kCancel, kEscape, kCloseCommand };
  struct Closing {
    CloseWay way = CloseWay::kOpen;
    std::u16string label;
  };
  const Closing& ClosedBy() const { return m_closing; }

 private:
  void OnBack();
  void OnFinish();
  void OnCancel();
  void CloseBy(CloseWay way, int button);
  // The caption follows the active page.
  void ShowPageCaption();

  SearchPrintData m_table[kFoundPrinterCapacity];
  int m_count = 0;
  std::mutex m_tableLock;
  CIntroduce m_introduce;
  CLicense m_license;
  CPrinterSelect m_printer;
  CPortSelect m_port;
  CParamConfig m_param;
  CUninstall m_uninstall;
  Closing m_closing;
  bool m_escape = false;
};

}  // namespace setup
