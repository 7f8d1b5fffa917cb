// The KOVZ and KOVA other-options dialogs (other_dialogs.h).
#include "barcode/barcodeui/advanced/other_dialogs.h"

#include "barcode/barcodeui/advanced/advanced_lists.h"
#include "barcode/barcodeui/oem_ui.h"
#include "core/property/pidx.h"

namespace {

// Resource template ids handed to CDialog by the two constructors; the section string passed with
// each one selects the dialog's entries in its text table.
constexpr UINT kOtherKovzTemplate = 141;
constexpr UINT kOtherKovaTemplate = 150;

// Child control ids. The KOVA dialog attaches the same kOkButton, kMirrorList and kReverseList ids
// as the KOVZ dialog, so both templates have to use these numbers for those controls.
enum Control : UINT {
  kOkButton = 1300,
  kPauseList = 1301,
  kBackFeedList = 1302,
  kCompressionList = 1303,
  kLineSubstitutionList = 1304,
  kCancelBeforePrintList = 1305,
  kIntervalField = 1306,
  kLineSubstitutionLabel = 1299,
  kMirrorList = 1388,
  kReverseList = 1390,
  kErrorReprintList = 1329,
};

// EM_LIMITTEXT cap for the interval edit: six characters, so an all-digit entry reaches at most
// 999999, which fits easily in the DWORD written back.
constexpr WPARAM kIntervalChars = 6;

}  // namespace

// ---- Shared ----

OtherDialogBase::OtherDialogBase(UINT templateId, const char16_t* section, COemUI* owner)
    : CDialog(templateId),
      m_owner(owner),
      m_text(section, owner ? owner->m_szPrinterName : u"", owner ? owner->UILanguage() : 0) {}

// Every Read and Write goes through this printer. With no owner it is null, just as the
// constructor then falls back to an empty printer name and language 0.
CPrinter* OtherDialogBase::Printer() const { return m_owner ? m_owner->m_pPrinter : nullptr; }

// The combo item data carry the stored value, so the selected item's data is narrowed to a byte
// and written. Write stores it and notifies the sheet only when it differs from the stored value.
void OtherDialogBase::WriteSelection(int id, HWND list) {
  Write<BYTE>(id, static_cast<BYTE>(GetSelectedItemData(list)));
}

// On each showing (WM_SHOWWINDOW with wParam TRUE), the language is re-read from the owner before
// anything else. OnShowing can then refill lists before the child texts and the title are applied.
// Hiding skips this, and every message, the showing one included, still reaches the default
// procedure.
INT_PTR OtherDialogBase::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SHOWWINDOW && wParam == TRUE) {
    m_text.SetLanguage(m_owner ? m_owner->UILanguage() : 0);
    OnShowing();
    m_text.ApplyChildTexts(m_hWnd);
    m_text.SetTitleFromTable(this);
  }
  return DialogProcDefault(msg, wParam, lParam);
}

// Ends the run only while the window still exists. Nothing is rolled back, because each change was
// already written by its handler.
void OtherDialogBase::OnOkButton() {
  if (IsWindow(m_hWnd)) EndDialog(IDOK);
}

// ---- KOVZ ----

CDocDialog_Other_KOVZ::CDocDialog_Other_KOVZ(COemUI* owner)
    : OtherDialogBase(kOtherKovzTemplate, u"IDD_DOC_OTHER_KOVZ", owner) {}

// Binds the wrappers to the template's controls; FillControls and every handler act through these
// handles. The line-substitution label is not bound and is reached through Item instead.
void CDocDialog_Other_KOVZ::DoDataExchange() {
  m_pauseList.AttachDlgItem(kPauseList, m_hWnd);
  m_compressionList.AttachDlgItem(kCompressionList, m_hWnd);
  m_lineSubstitutionList.AttachDlgItem(kLineSubstitutionList, m_hWnd);
  m_intervalField.AttachDlgItem(kIntervalField, m_hWnd);
  m_backFeedList.AttachDlgItem(kBackFeedList, m_hWnd);
  m_cancelList.AttachDlgItem(kCancelBeforePrintList, m_hWnd);
  m_mirrorList.AttachDlgItem(kMirrorList, m_hWnd);
  m_reverseList.AttachDlgItem(kReverseList, m_hWnd);
}

// Function-local statics: the table is built on the first call and shared by all instances.
// Commands not listed here fall through to RootMessageMap.
const MessageMap* CDocDialog_Other_KOVZ::GetMessageMap() const {
  using D = CDocDialog_Other_KOVZ;
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kPauseList, &D::OnPauseChange),
      CommandRow(EN_CHANGE, kIntervalField, &D::OnIntervalChange),
      CommandRow(CBN_SELCHANGE, kBackFeedList, &D::OnBackFeedChange),
      CommandRow(CBN_SELCHANGE, kCancelBeforePrintList, &D::OnCancelBeforePrintChange),
      CommandRow(CBN_SELCHANGE, kCompressionList, &D::OnCompressionChange),
      CommandRow(CBN_SELCHANGE, kLineSubstitutionList, &D::OnLineSubstitutionChange),
      CommandRow(BN_CLICKED, kOkButton, &D::OnOkButton),
      CommandRow(EN_KILLFOCUS, kIntervalField, &D::OnIntervalKillFocus),
      CommandRow(CBN_SELCHANGE, kMirrorList, &D::OnMirrorChange),
      CommandRow(CBN_SELCHANGE, kReverseList, &D::OnReverseChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// The edit is limited first, then the controls are filled, and only after that are the list and
// its label hidden.
BOOL CDocDialog_Other_KOVZ::OnInitDialog() {
  m_intervalField.SendMessage(EM_LIMITTEXT, kIntervalChars);
  FillControls();
  // The line substitution is never offered, yet its list is filled and its
  // stored value kept.
  ShowWindow(Item(kLineSubstitutionList), SW_HIDE);
  // The label is hidden together with its list so that no caption is left without a control.
  ShowWindow(Item(kLineSubstitutionLabel), SW_HIDE);
  return TRUE;
}

// m_loading stays true for the whole fill. SetWindowTextW on the interval edit raises EN_CHANGE,
// and OnIntervalChange must ignore it rather than write the loaded text back.
void CDocDialog_Other_KOVZ::FillControls() {
  m_loading = true;
  // Mirror and reverse use the DefaultOnOffItems texts; compression, line substitution and cancel
  // use OnOffItems. All five are offered under the fixed kOnOffMask.
  FillComboByMask(m_mirrorList, kOnOffMask, DefaultOnOffItems(), Read<BYTE>(PIDX_bMirror));
  FillComboByMask(m_reverseList, kOnOffMask, DefaultOnOffItems(), Read<BYTE>(PIDX_bReverse));
  FillComboByMask(m_compressionList, kOnOffMask, OnOffItems(), Read<BYTE>(PIDX_bZip));
  FillComboByMask(m_lineSubstitutionList, kOnOffMask, OnOffItems(), Read<BYTE>(PIDX_bLineSubstitution));
  // Unlike the on/off lists, the pause entries offered are chosen by a mask stored on the printer.
  FillComboByMask(m_pauseList, Read<BYTE>(PIDX_bPauseMask), PauseItems(), Read<BYTE>(PIDX_bPause));
  // A back-feed mask of 0 leaves the list disabled and unfilled, so it shows no selection and the
  // stored back-feed value is never touched.
  const BYTE backFeedMask = Read<BYTE>(PIDX_bBackFeedMask);
  EnableWindow(m_backFeedList, backFeedMask != 0);
  if (backFeedMask != 0) FillComboByMask(m_backFeedList, backFeedMask, BackFeedItems(), Read<BYTE>(PIDX_bBackFeed));
  FillComboByMask(m_cancelList, kOnOffMask, OnOffItems(), Read<BYTE>(PIDX_bCancelBeforePrint));
  // The interval edit is disabled and shows the stored number. It is re-enabled only when the
  // pause selection is kPauseAfterInterval, the same rule OnPauseChange applies.
  EnableWindow(m_intervalField, FALSE);
  SetWindowTextW(m_intervalField, DecimalText(Read<DWORD>(PIDX_dwInterval)).c_str());
  if (GetSelectedItemData(m_pauseList) == kPauseAfterInterval) EnableWindow(m_intervalField, TRUE);
  m_loading = false;
}

// The edit's enabled state follows the new pause selection. Its value is kept even when the edit
// is disabled.
void CDocDialog_Other_KOVZ::OnPauseChange() {
  EnableWindow(m_intervalField, GetSelectedItemData(m_pauseList) == kPauseAfterInterval);
  WriteSelection(PIDX_bPause, m_pauseList);
}

// Writes on every keystroke the text's leading integer, as LeadingInteger reads it, cast to DWORD.
// Changes raised during FillControls are skipped.
void CDocDialog_Other_KOVZ::OnIntervalChange() {
  if (m_loading) return;
  Write<DWORD>(PIDX_dwInterval, static_cast<DWORD>(LeadingInteger(kov::ui::WindowText(m_intervalField))));
}

// When the text's leading integer reads as 0, the edit is reset to "0". The resulting EN_CHANGE
// writes 0, which Write skips if 0 is already stored.
void CDocDialog_Other_KOVZ::OnIntervalKillFocus() {
  if (LeadingInteger(kov::ui::WindowText(m_intervalField)) == 0) SetWindowTextW(m_intervalField, u"0");
}

void CDocDialog_Other_KOVZ::OnBackFeedChange() { WriteSelection(PIDX_bBackFeed, m_backFeedList); }
void CDocDialog_Other_KOVZ::OnCancelBeforePrintChange() { WriteSelection(PIDX_bCancelBeforePrint, m_cancelList); }
void CDocDialog_Other_KOVZ::OnCompressionChange() { WriteSelection(PIDX_bZip, m_compressionList); }
// Stays mapped even though OnInitDialog hides the list.
void CDocDialog_Other_KOVZ::OnLineSubstitutionChange() {
  WriteSelection(PIDX_bLineSubstitution, m_lineSubstitutionList);
}
void CDocDialog_Other_KOVZ::OnMirrorChange() { WriteSelection(PIDX_bMirror, m_mirrorList); }
void CDocDialog_Other_KOVZ::OnReverseChange() { WriteSelection(PIDX_bReverse, m_reverseList); }

// ---- KOVA ----

CDocDialog_Other_KOVA::CDocDialog_Other_KOVA(COemUI* owner)
    : OtherDialogBase(kOtherKovaTemplate, u"IDD_DOC_OTHER_KOVA", owner) {}

// Only three controls; mirror and reverse use the same ids as in the KOVZ dialog.
void CDocDialog_Other_KOVA::DoDataExchange() {
  m_errorReprintList.AttachDlgItem(kErrorReprintList, m_hWnd);
  m_mirrorList.AttachDlgItem(kMirrorList, m_hWnd);
  m_reverseList.AttachDlgItem(kReverseList, m_hWnd);
}

const MessageMap* CDocDialog_Other_KOVA::GetMessageMap() const {
  using D = CDocDialog_Other_KOVA;
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kErrorReprintList, &D::OnErrorReprintChange),
      CommandRow(BN_CLICKED, kOkButton, &D::OnOkButton),
      CommandRow(CBN_SELCHANGE, kMirrorList, &D::OnMirrorChange),
      CommandRow(CBN_SELCHANGE, kReverseList, &D::OnReverseChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// OnShowing calls FillControls again at every showing, so a reopened dialog starts from the stored
// values.
BOOL CDocDialog_Other_KOVA::OnInitDialog() {
  FillControls();
  return TRUE;
}

void CDocDialog_Other_KOVA::FillControls() {
  // A sorted list: entries take the places their texts give them; the
  // stored value always follows the item data.
  FillComboByMask(m_errorReprintList, kOnOffMask, OnOffItems(), Read<BYTE>(PIDX_bErrRePrint));
  FillComboByMask(m_mirrorList, kOnOffMask, DefaultOnOffItems(), Read<BYTE>(PIDX_bMirror));
  FillComboByMask(m_reverseList, kOnOffMask, DefaultOnOffItems(), Read<BYTE>(PIDX_bReverse));
}

// As in the KOVZ dialog, each selection is written at once through WriteSelection.
void CDocDialog_Other_KOVA::OnErrorReprintChange() { WriteSelection(PIDX_bErrRePrint, m_errorReprintList); }
void CDocDialog_Other_KOVA::OnMirrorChange() { WriteSelection(PIDX_bMirror, m_mirrorList); }
void CDocDialog_Other_KOVA::OnReverseChange() { WriteSelection(PIDX_bReverse, m_reverseList); }
