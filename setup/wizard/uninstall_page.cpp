// The uninstall page (see uninstall_page.h).
#include "setup/wizard/uninstall_page.h"

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/uninstall/uninstall_service.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {
// The uninstaller over the items checked.
void RunUninstaller(HWND, const std::vector<std::u16string>& chosen) {
  CUninstallService service;
  service.FillList();
  for (UninstallItem& item : service.Items())
    for (const std::u16string& name : chosen) item.checked = item.checked || item.name == name;
  service.Uninstall(false);
}

UninstallRunner& Runner() {
  static auto* runner = new UninstallRunner(&RunUninstaller);
  return *runner;
}
}  // namespace

void SetUninstallRunner(UninstallRunner runner) { Runner() = std::move(runner); }

CUninstall::CUninstall() : mfc::CPropertyPage(IDD_UNINSTALL, WizardModule()) {}

void CUninstall::DoDataExchange(bool save) {
  if (!save && m_list.GetSafeHwnd() == nullptr) m_list.Attach(GetDlgItem(IDC_UNINSTALLLIST));
}

BOOL CUninstall::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageUninstall, m_texts.Read(u"UninstallCaption"));
  SetDlgItemText(IDC_UNINSTALLINFO, m_texts.Read(u"IDC_STATIC_UNINSTALLINFO"));
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  m_list.InsertColumn(0, m_texts.Read(u"IDC_UNINSTALLLIST_NAME"), 300);
  m_list.InsertColumn(1, u"", -2);
  return TRUE;
}

void CUninstall::Fill() {
  m_list.DeleteAllItems();
  // What the uninstaller offers: the package's printers, its monitors and
  // the status monitor.
  CUninstallService service;
  service.FillList();
  for (const UninstallItem& item : service.Items()) m_list.InsertItem(m_list.GetItemCount(), item.name);
}

BOOL CUninstall::OnSetActive() {
  Fill();
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", nullptr, u"Uninstall", u"Help");
    SetWindowTextW(::GetDlgItem(sheet->GetSafeHwnd(), kIdFinish), m_texts.Read(u"SelectAll").c_str());
  }
  return TRUE;
}

void CUninstall::CheckAll() {
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_list.SetCheck(i, TRUE);
}

void CUninstall::StartUninstall() {
  std::vector<std::u16string> chosen;
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (m_list.GetCheck(i)) chosen.push_back(m_list.GetItemText(i, 0));
  if (chosen.empty() || !Runner()) return;
  m_canClose = false;
  Runner()(GetSafeHwnd(), chosen);
  m_canClose = true;
  Fill();
}

}  // namespace setup
