// Wizard page 5: the printers of this package, each with a check box; the
// Cancel button (labelled "Uninstall") removes the checked ones, Finish
// checks them all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/wizard/wizard_common.h"

namespace setup {

// The removal the page starts with the checked printers' names.
using UninstallRunner = std::function<void(HWND owner, const std::vector<std::u16string>& printers)>;
void SetUninstallRunner(UninstallRunner runner);

class CUninstall : public mfc::CPropertyPage {
 public:
  CUninstall();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void DoDataExchange(bool save) override;
  void CheckAll();
  void StartUninstall();
  // False while a removal runs: the wizard cannot be closed then.
  bool CanClose() const { return m_canClose; }
  mfc::CListCtrl& List() { return m_list; }

 private:
  void Fill();
  CMyString m_texts{u"Setup"};
  mfc::CListCtrl m_list;
  bool m_canClose = true;
};

}  // namespace setup
