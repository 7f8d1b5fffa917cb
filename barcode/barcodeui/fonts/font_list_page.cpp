// The barcode-font and command-font list pages.
#include "barcode/barcodeui/fonts/font_list_page.h"


#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

namespace {

// Separator lines and the unnamed control the text pass leaves alone.
constexpr int kSeparatorTop = 1155;
// These ids, together with the list, are passed to ApplyChildTexts as the controls to leave alone.
constexpr int kSeparatorBottom = 1157;
constexpr int kUnnamedControl = 1154;

// Field order is template, section, list, New, Change, Delete, then the count and name properties.
// Here the list is 1192, New 1194, Change 1196 and Delete 1197.
constexpr FontListIds kBarcodeIds{126, u"IDD_DOC_BARCODELIST_KOVZ", 1192, 1194, 1196, 1197,
                                  PIDX_bBarCodeFontNumber, PIDX_strBarCodeFontName};
constexpr FontListIds kCommandIds{135, u"IDD_DOC_CMDLIST_KOVZ", 1265, 1270, 1271, 1272,
                                  PIDX_bCMDFontNumber, PIDX_strCMDFontName};

// The map of the list page with these ids: both pages answer their buttons
// and list alike (a double click changes the font).
template <const FontListIds& kIds>
const MessageMap* ListPageMap() {
  // Each instantiation gets its own static table, so each page's rows carry its own ids while all
  // handlers belong to CFontListPage.
  static const MessageMapEntry kEntries[] = {
      CommandRow(BN_CLICKED, kIds.newButton, &CFontListPage::OnNew),
      CommandRow(BN_CLICKED, kIds.deleteButton, &CFontListPage::OnDelete),
      CommandRow(BN_CLICKED, kIds.changeButton, &CFontListPage::OnChange),
      CommandRow(LBN_SELCHANGE, kIds.list, &CFontListPage::OnSelectionChange),
      CommandRow(LBN_DBLCLK, kIds.list, &CFontListPage::OnChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

}  // namespace

CFontListPage::CFontListPage(COemUI& owner, const FontListIds& ids)
    : COwnedPage(owner, ids.templateId, ids.section), m_ids(ids) {}

CFontListPage::~CFontListPage() = default;

BOOL CFontListPage::OnInitDialog() {
  // The list is filled before the texts are applied, and ApplyButtonStates runs from RefreshList.
  RefreshList();
  ApplyTexts();
  return TRUE;
}

INT_PTR CFontListPage::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR r = DialogProcDefault(msg, wParam, lParam);
  // Each time the page is shown again, the records are reread and the texts reapplied, after
  // default processing.
  if (msg == WM_SHOWWINDOW && wParam == 1) {
    RefreshList();
    ApplyTexts();
  }
  return r;
}

void CFontListPage::ApplyTexts() {
  m_texts.SetLanguage(Language());
  m_texts.ApplyChildTexts(m_hWnd, {m_ids.list, kSeparatorTop, kSeparatorBottom, kUnnamedControl});
}

void CFontListPage::SendChanged() {
  AnnounceChange(m_hWnd);
}

void CFontListPage::RefreshList() {
  HWND list = GetDlgItem(m_ids.list);
  // The selection is read before LB_RESETCONTENT clears it.
  LRESULT remembered = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  BYTE count = 0;
  // The count is one byte. Without a printer it stays 0 and the list stays empty.
  if (CPrinter* printer = Printer()) printer->GetPropertyData(m_ids.countId, &count, 0);
  for (int i = 0; i < count; ++i) {
    std::u16string name;
    // A record whose name cannot be read gets no line.
    if (ReadFontName(Printer(), m_ids.nameId, i, &name))
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  LRESULT lines = SendMessageW(list, LB_GETCOUNT, 0, 0);
  LRESULT select = remembered != LB_ERR && remembered < lines ? remembered : lines - 1;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
  ApplyButtonStates();
}

void CFontListPage::ApplyButtonStates() {
  HWND list = GetDlgItem(m_ids.list);
  const bool shell = ContextIsShellHost(&m_owner);
  // At 12 or more lines New is off everywhere. Below that it is enabled only in the shell.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) >= kMaxFontRecords) {
    EnableWindow(GetDlgItem(m_ids.newButton), FALSE);
    SetFocus(list);
  } else {
    EnableWindow(GetDlgItem(m_ids.newButton), shell);
  }
  // Change only needs a selected line. Delete also needs the shell.
  if (SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR) {
    EnableWindow(GetDlgItem(m_ids.changeButton), TRUE);
    EnableWindow(GetDlgItem(m_ids.deleteButton), shell);
  } else {
    EnableWindow(GetDlgItem(m_ids.changeButton), FALSE);
    EnableWindow(GetDlgItem(m_ids.deleteButton), FALSE);
    SetFocus(list);
  }
}

void CFontListPage::OnNew() {
  // A modal result of 1 announces a change. The list is refreshed on every outcome, cancel
  // included.
  if (RunDialog(0, true) == 1) SendChanged();
  RefreshList();
  HWND list = GetDlgItem(m_ids.list);
  // The last line is selected whether or not a font was added.
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(SendMessageW(list, LB_GETCOUNT, 0, 0) - 1), 0);
  ApplyButtonStates();
}

void CFontListPage::OnChange() {
  LRESULT sel = SendMessageW(GetDlgItem(m_ids.list), LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return;
  // The selected line's index is passed to the dialog as the record index.
  if (RunDialog(static_cast<int>(sel), false) == 1) SendChanged();
  RefreshList();
}

void CFontListPage::OnDelete() {
  LRESULT sel = SendMessageW(GetDlgItem(m_ids.list), LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return;
  // The record is deleted without a question, and a change is announced in every case.
  DeleteRecord(static_cast<int>(sel));
  SendChanged();
  RefreshList();
}

// ---- The barcode-font page ----

CDocPage_BarCode::CDocPage_BarCode(COemUI& owner) : CFontListPage(owner, kBarcodeIds) {}

const MessageMap* CDocPage_BarCode::GetMessageMap() const { return ListPageMap<kBarcodeIds>(); }

INT_PTR CDocPage_BarCode::RunDialog(int index, bool isNew) {
  CDocDialog_BarCode dialog(&m_owner, index, isNew);
  // The dialog lives only for this call, and its modal result (1 written, 0 not) goes back to
  // OnNew or OnChange.
  return dialog.DoModal(m_hWnd);
}

void CDocPage_BarCode::DeleteRecord(int index) {
  // Without a printer nothing is deleted.
  if (CPrinter* printer = Printer()) printer->DeleteBarCodeFont(index);
}

// ---- The command-font page ----

CDocPage_CMD::CDocPage_CMD(COemUI& owner) : CFontListPage(owner, kCommandIds) {}

const MessageMap* CDocPage_CMD::GetMessageMap() const { return ListPageMap<kCommandIds>(); }

INT_PTR CDocPage_CMD::RunDialog(int index, bool isNew) {
  CDocDialog_CMD dialog(&m_owner, index, isNew);
  return dialog.DoModal(m_hWnd);
}

void CDocPage_CMD::DeleteRecord(int index) {
  // Without a printer nothing is deleted, though OnDelete still announces a change.
  if (CPrinter* printer = Printer()) printer->DeleteCMDFont(index);
}
