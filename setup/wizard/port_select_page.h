// Wizard page 3: the ports the chosen model can be installed on, the used
// ones greyed, the best one preselected; Install runs the install engine.
#pragma once

#include <string>
#include <vector>

#include "setup/engine/install_service.h"
#include "setup/wizard/label.h"
#include "setup/wizard/usb_poller.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

class CPortSelect : public mfc::CPropertyPage {
 public:
  CPortSelect();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
  void DoDataExchange(bool save) override;

  void RefreshPortList();
  mfc::CListCtrl& List() { return m_list; }
  const std::vector<int>& UsedRows() const { return m_usedRows; }
  const std::u16string& Model() const { return m_model; }
  const std::u16string& InstalledPrinter() const { return m_installedPrinter; }
  // Whether the last install this page started failed (its message box
  // said why; the page stays).
  bool InstallFailed() const { return m_installFailed; }
  SerialPortSettings& Serial() { return m_serial; }

 private:
  bool InitPortList();
  void MarkUsedPorts();
  void SelectDefaultPort();
  int InstallOnPort(const std::u16string& port, const std::u16string& model, BYTE makeDefault);
  std::vector<std::u16string> RowNames() const;

  CInstallService m_service;
  SerialPortSettings m_serial;
  std::vector<int> m_usedRows;
  std::u16string m_model;
  BYTE m_makeDefault = 0;
  CMyString m_texts{u"Setup"};
  FoundPrinters m_found;
  int m_enableApiPort = 1;
  mfc::CListCtrl m_list;
  CLabel m_info;
  CLabel m_info2;
  std::u16string m_installedPrinter;
  std::u16string m_installedGpd;
  bool m_installFailed = false;
};

}  // namespace setup
