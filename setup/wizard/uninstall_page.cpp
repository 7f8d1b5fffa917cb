// The uninstall page (see uninstall_page.h).
#include "setup/wizard/uninstall_page.h"

#include "platform/base/strings.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/port_rules.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {
UninstallRunner& Runner() {
  static auto* runner = new UninstallRunner();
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
  // The printers whose driver is one of the package's models.
  std::vector<PrinterOnPort> printers;
  ListPrinters(&printers);
  const UINT count = ReadSetupInt(u"DEVICENAME", u"DEVICENUMBER", 0);
  for (const PrinterOnPort& p : printers)
    for (UINT n = 1; n <= count && n < 4096; ++n) {
      const std::u16string key = u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(n));
      const std::u16string model = ReadSetupString(u"DEVICENAME", key.c_str(), u"");
      if (!model.empty() && p.name.rfind(model, 0) == 0) {
        m_list.InsertItem(m_list.GetItemCount(), p.name);
        break;
      }
    }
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
