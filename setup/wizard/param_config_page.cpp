// The page after an install (see param_config_page.h).
#include "setup/wizard/param_config_page.h"

#include "setup/wizard/wizard_ids.h"

namespace setup {

CParamConfig::CParamConfig() : mfc::CPropertyPage(IDD_PARAMCONFIG, WizardModule()) {}

BOOL CParamConfig::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPageParam, m_texts.Read(u"ParamCaption"));
  SetDlgItemText(IDC_PARAMINFO, m_texts.Read(u"IDC_STATIC_PARAMINFO"));
  return TRUE;
}

BOOL CParamConfig::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    sheet->SetWizardButtons(PSWIZB_FINISH);
    SetButtonLabels(sheet->GetSafeHwnd(), nullptr, nullptr, u"InstallNext", u"Help");
    SetWindowTextW(::GetDlgItem(sheet->GetSafeHwnd(), kIdFinish), m_texts.Read(u"Finish").c_str());
  }
  std::u16string text = m_texts.Read(u"IDC_STATIC_PARAMPRINTER");
  const std::size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, m_printerName);
  SetDlgItemText(IDC_PARAMPRINTER, m_installed ? text : std::u16string());
  return TRUE;
}

LRESULT CParamConfig::OnQuerySiblings(WPARAM code, LPARAM lParam) {
  if (code == kSiblingModelName && lParam) m_model = *reinterpret_cast<const std::u16string*>(lParam);
  if (code == kSiblingPrinterName && lParam) m_printerName = reinterpret_cast<const char16_t*>(lParam);
  if (code == kSiblingInstalled) m_installed = lParam == 1;
  if (code == kSiblingGpdName && lParam) m_gpdName = *reinterpret_cast<const std::u16string*>(lParam);
  return 0;
}

}  // namespace setup
