// The preset name dialog.
#include "barcode/barcodeui/halftone/name_input_dialog.h"

#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/res/halftone_ids.h"

namespace {
// Control ids in the IDD_NAME_INPUT template.
constexpr UINT kEdit = 1508;
constexpr UINT kOk = 1518;
constexpr UINT kCancel = 1519;
}  // namespace

CNameInputDlg::CNameInputDlg(COemUI* owner)
    : CDialog(IDD_NAME_INPUT),
      m_texts(u"IDD_NAME_INPUT", ContextPrinterName(owner),
              ContextLanguage(owner)),
      m_owner(owner) {}

const MessageMap* CNameInputDlg::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(BN_CLICKED, kOk, &CNameInputDlg::OnNameOK),
      CommandRow(BN_CLICKED, kCancel, &CNameInputDlg::OnNameCancel),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

void CNameInputDlg::DoDataExchange() { m_edit.AttachDlgItem(kEdit, m_hWnd); }

BOOL CNameInputDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

INT_PTR CNameInputDlg::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // wParam 1 means the dialog is being shown. The language is read again each time so that the
  // texts and title follow the owner's current language.
  if (msg == WM_SHOWWINDOW && wParam == 1) {
    m_texts.SetLanguage(ContextLanguage(m_owner));
    m_texts.ApplyChildTexts(m_hWnd);
    m_texts.SetTitleFromTable(this);
  }
  return DialogProcDefault(msg, wParam, lParam);
}

void CNameInputDlg::OnNameOK() {
  // With no attached edit there is nothing to check, so the dialog closes as accepted and m_name
  // stays as it was.
  if (m_edit.GetHwnd() == nullptr) {
    EndDialog(IDOK);
    return;
  }
  std::u16string accepted;
  // CheckPresetName trims the typed text and returns the key of a refusal message, or an empty key
  // with the trimmed name in accepted; "  Fine  " is accepted as "Fine".
  const std::u16string refusal =
      kov::halftone::CheckPresetName(ContextPrinter(m_owner), m_edit.GetWindowText(),
                                     ContextLanguage(m_owner), &accepted);
  // When the name is refused, focus goes back to the edit, the key is looked up in the text table
  // for the warning, and the dialog stays open.
  if (!refusal.empty()) {
    SetFocus(m_edit.GetHwnd());
    MessageBoxW(m_hWnd, m_texts.GetText(refusal).c_str(),
                m_texts.GetText(u"IDS_PROMPT_TITLE").c_str(), MB_ICONWARNING);
    return;
  }
  // Only the trimmed, accepted name is kept, and Name() answers it after DoModal returns IDOK.
  m_name = accepted;
  EndDialog(IDOK);
}
