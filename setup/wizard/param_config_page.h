// Wizard page 4: the printer just installed. It receives the installed
// printer's name, GPD file name and the completion flag from the port page;
// its Cancel button means "install another printer".
#pragma once

#include <string>

#include "setup/wizard/wizard_common.h"

namespace setup {

class CParamConfig : public mfc::CPropertyPage {
 public:
  CParamConfig();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam) override;
  // Keeps the page's settings in the new printer and lets it go.
  void SaveAllOption() {}
  const std::u16string& PrinterName() const { return m_printerName; }
  const std::u16string& GpdName() const { return m_gpdName; }
  bool Installed() const { return m_installed; }

 private:
  CMyString m_texts{u"Setup"};
  std::u16string m_printerName;
  std::u16string m_gpdName;
  std::u16string m_model;
  bool m_installed = false;
};

}  // namespace setup
