// The printer page (see printer_select_page.h).
#include "setup/wizard/printer_select_page.h"

#include "platform/base/strings.h"
#include "platform/kernel/profile.h"
#include "setup/app/kelvo_binding.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {

std::vector<std::u16string> ListedModels(const std::function<std::u16string()>& supportedList,
                                         std::u16string* current) {
  std::vector<std::u16string> models;
  // ReadSetupString returns the fallback "ERR" when the map name is absent, so the list stays
  // empty and the supported-list callback is never called.
  const std::u16string mapName = ReadSetupString(u"COMMON", u"PrinterMapName", u"ERR", 201);
  if (mapName == u"ERR") {
    GetSetupLogger().Error(u"Step---InitPrinterList: get printerMap failed");
    return models;
  }
  // The map file sits under the W64 folder when IsWow64 reports true and under W32 otherwise, with
  // the name read above appended.
  const std::u16string mapFile = ExePath((IsWow64() ? u"W64/" : u"W32/") + mapName);
  const int count = ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER");
  GetSetupLogger().Trace(u"Step---InitPrinterList: PrinterNum:%d", count);
  if (count < 0) GetSetupLogger().Error(u"Step---InitPrinterList: DEVICENUMBER is no count from 0 to 4095");
  // A negative count is logged as an error first; a negative or zero count ends here with no
  // models.
  if (count <= 0) return models;
  // An empty callback gives an empty supported text, and then the test below adds no model at all.
  const std::u16string supported = supportedList ? supportedList() : std::u16string();
  GetSetupLogger().Trace(u"Step---GetPrinterBuf: PrinterList:%s", supported.c_str());
  // "DEFAULTNAME" is the 1-based number of the preselected model.
  const UINT defaultNumber = ReadSetupInt(u"DEVICENAME", u"DEFAULTNAME", 1);
  // With a count of 3 the keys read are DEVICENAME1, DEVICENAME2 and DEVICENAME3, all in the
  // DEVICENAME section.
  for (int n = 1; n <= count; ++n) {
    const std::u16string key = u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(n));
    const std::u16string model = ReadSetupString(u"DEVICENAME", key.c_str(), u"0", 257);
    // This is set before the support test, so *current may name a model the list leaves out; when
    // DEFAULTNAME is outside 1..count, *current keeps its old value.
    if (static_cast<UINT>(n) == defaultNumber && current) *current = model;
    const std::u16string driver = ReadSetupString(model.c_str(), u"DRIVERNAME", u"0", 257);
    // The 1024-character buffer is cut back to the characters GetPrivateProfileStringW reports
    // copied. A driver missing from PrinterMap yields the text NULL.
    std::u16string mapped(1024, u'\0');
    DWORD got = GetPrivateProfileStringW(u"PrinterMap", driver.c_str(), u"NULL", mapped.data(), 1024, mapFile.c_str());
    mapped.resize(got);
    // A driver mapped to ABC is kept when the supported text is XABCY, because any occurrence
    // counts.
    if (!supported.empty() && supported.find(mapped) != std::u16string::npos) models.push_back(model);
  }
  return models;
}

CPrinterSelect::CPrinterSelect() : mfc::CPropertyPage(IDD_PRINTERSELECT, WizardModule()) {}

void CPrinterSelect::DoDataExchange(bool save) {
  // Only loading attaches controls; saving does nothing. The null-handle tests attach each control
  // once, however often this runs.
  if (save) return;
  if (m_list.GetSafeHwnd() == nullptr) m_list.Attach(GetDlgItem(IDC_PRINTERLIST));
  if (m_default.GetSafeHwnd() == nullptr) m_default.Attach(GetDlgItem(IDC_DEFAULTCHECK));
  if (m_info.GetSafeHwnd() == nullptr) m_info.Attach(GetDlgItem(IDC_PRINTERINFO));
  if (m_info2.GetSafeHwnd() == nullptr) m_info2.Attach(GetDlgItem(IDC_PRINTERINFO2));
}

BOOL CPrinterSelect::OnInitDialog() {
  if (mfc::CPropertySheet* sheet = GetSheet()) sheet->SetPageTitle(kPagePrinter, m_texts.Read(u"PrinterCaption"));
  m_default.SetWindowText(m_texts.Read(u"IDC_PRINTERLIST"));
  // The height and the weight are each applied by their own RecreateFont.
  m_info.Font().lfHeight = 14;
  m_info.RecreateFont();
  m_info.Font().lfWeight = 700;
  m_info.RecreateFont();
  m_info.SetText(m_texts.Read(u"IDC_STATIC_PRINTERINFO"));
  m_info2.SetFontName(u"MS Shell Dlg");
  m_info2.Font().lfHeight = 12;
  m_info2.RecreateFont();
  m_info2.SetText(m_texts.Read(u"IDC_STATIC_PRINTERINFO2"));
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, m_texts.Read(u"IDC_PRNLIST_PRNNAME"), 200);
  m_list.InsertColumn(1, m_texts.Read(u"IDC_PRNLIST_PRNNUM"), 300);
  m_list.InsertColumn(2, u"", -2);
  // The box starts checked, so Next passes makeDefault 1 unless the user clears it.
  m_default.SetCheck(BST_CHECKED);
  InitPrinterList();
  return TRUE;
}

void CPrinterSelect::InitPrinterList() {
  // Clearing first lets a second call rebuild the rows instead of appending duplicates.
  m_list.DeleteAllItems();
  const std::vector<std::u16string> models =
      ListedModels([] { return CGlobalDLL_Kelvo::GetInstance()->GetSupportPrinters(); }, &m_currentModel);
  for (const std::u16string& model : models) m_list.InsertItem(m_list.GetItemCount(), model);
}

BOOL CPrinterSelect::OnSetActive() {
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    SetButtonLabels(sheet->GetSafeHwnd(), u"Back", u"Next", u"Cancel", u"Help");
    GetSetupLogger().Trace(u"NUM:%d", m_list.GetItemCount());
    // With no listed model only Back is enabled, so the wizard cannot move past an empty list.
    sheet->SetWizardButtons(m_list.GetItemCount() > 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  }
  return TRUE;
}

void CPrinterSelect::SelectCurrent() {
  // Row 0 is selected when no first-column text equals m_currentModel.
  int row = 0;
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (m_list.GetItemText(i, 0) == m_currentModel) {
      row = i;
      break;
    }
  m_list.SelectRow(row);
}

LRESULT CPrinterSelect::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  LRESULT brush = 0;
  *handled = CLabel::Reflect(msg, wParam, lParam, {&m_info, &m_info2}, &brush);
  if (*handled) return brush;
  // Each time the page appears, the current model (the DEFAULTNAME model, or the name
  // SetPrinterName gave) is selected again.
  if (msg == WM_SHOWWINDOW && wParam) SelectCurrent();
  return 0;
}

void CPrinterSelect::SetPrinterName(const std::u16string& name) {
  // The name is cut to 1023 characters. Setting m_currentModel too makes the next showing select
  // it.
  m_polledName = name.substr(0, 1023);
  m_currentModel = m_polledName;
  GetSetupLogger().Trace(u"=====SetPrinterName====::mAllPrinter:%s", m_polledName.c_str());
}

LRESULT CPrinterSelect::OnWizardNext() {
  UpdateData(TRUE);
  // Nothing selected gives -1, and row 0 is then used.
  const int row = m_list.GetSelectionMark();
  m_currentModel = m_list.GetItemText(row < 0 ? 0 : row, 0);
  const LPARAM makeDefault = m_default.GetCheck() == BST_CHECKED ? 1 : 0;
  // Siblings receive the address of this page's own string, with the model sent before the default
  // flag.
  QuerySiblings(kSiblingModelName, reinterpret_cast<LPARAM>(&m_currentModel));
  QuerySiblings(kSiblingMakeDefault, makeDefault);
  if (mfc::CPropertySheet* sheet = GetSheet())
    GetSetupLogger().Trace(u"step %d:%s", sheet->GetActiveIndex() + 1, GetWindowText().c_str());
  return 0;
}

BOOL CPrinterSelect::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Notifications other than a double click on this list return FALSE, leaving them to default
  // handling.
  if (hdr == nullptr || hdr->hwndFrom != m_list.GetSafeHwnd() || hdr->code != NM_DBLCLK) return FALSE;
  *result = 0;
  // A double click on an empty list or below the rows (iItem -1) is consumed and does nothing.
  if (m_list.GetItemCount() == 0) return TRUE;
  auto* item = reinterpret_cast<NMITEMACTIVATE*>(lParam);
  if (item->iItem < 0) return TRUE;
  // A double click is the row's choice and Next.
  m_currentModel = m_list.GetItemText(item->iItem, 0);
  const LPARAM makeDefault = m_default.GetCheck() == BST_CHECKED ? 1 : 0;
  QuerySiblings(kSiblingModelName, reinterpret_cast<LPARAM>(&m_currentModel));
  QuerySiblings(kSiblingMakeDefault, makeDefault);
  if (mfc::CPropertySheet* sheet = GetSheet()) {
    // Posting the Next command makes the sheet leave the page as the Next button would.
    sheet->SetActivePage(sheet->GetActiveIndex());
    sheet->PostMessage(WM_COMMAND, kIdNext, 0);
  }
  return TRUE;
}

}  // namespace setup
