// Wizard page 2: the printer models of the package that Kelvo supports, the
// number of each connected by USB, and the default-printer choice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/wizard/label.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

// The models the list shows: setup.ini's [DEVICENAME] models whose driver
// name, looked up in the model map's "PrinterMap" section, is contained in
// the supported list (a substring test). The map's name is checked first and
// the model count read next; the supported list (Kelvo's) is asked for only
// when both are there. *current gets the model that "DEFAULTNAME" numbers
// (even when it is not shown).
std::vector<std::u16string> ListedModels(const std::function<std::u16string()>& supportedList,
                                         std::u16string* current);

class CPrinterSelect : public mfc::CPropertyPage {
 public:
  CPrinterSelect();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
  void DoDataExchange(bool save) override;

  // Message 1150: the poller's first model name becomes the current one.
  void SetPrinterName(const std::u16string& name);
  const std::u16string& CurrentModel() const { return m_currentModel; }
  mfc::CListCtrl& List() { return m_list; }

 private:
  void InitPrinterList();
  void SelectCurrent();
  CMyString m_texts{u"Setup"};
  std::u16string m_currentModel;
  std::u16string m_polledName;
  mfc::CButton m_default;
  CLabel m_info;
  CLabel m_info2;
  mfc::CListCtrl m_list;
};

}  // namespace setup
