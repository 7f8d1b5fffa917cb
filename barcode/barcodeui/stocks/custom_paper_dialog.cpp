// The custom paper dialog: its list of papers, the fields of the selected
// paper, the margins' show/hide state, and Save and Delete through the
// spooler's forms.
#include "barcode/barcodeui/stocks/custom_paper_dialog.h"

#include <algorithm>

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/paper/custom_paper_forms.h"
#include "barcode/barcodeui/paper/paper_units.h"
#include "barcode/barcodeui/res/control_ids.h"
#include "barcode/barcodeui/res/dialog_ids.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "platform/base/strings.h"

namespace {

// Controls of the dialog's template.
constexpr int kList = 1372;
constexpr int kName = 1340;
constexpr int kWidth = 1342, kWidthSpin = 1354, kWidthRange = 1355;
constexpr int kHeight = 1344, kHeightSpin = 1353, kHeightRange = 1356;
constexpr int kToggle = 1391;
constexpr int kLeft = 1346, kTop = 1348, kRight = 1350, kBottom = 1352;
constexpr int kDelete = 1337, kSave = 1365, kCancel = 1366;
// The margins' captions and fields, shown or hidden together.
constexpr int kFirstMarginControl = 1345, kLastMarginControl = 1352;
constexpr int kRightCaption = 1349;

constexpr int kWidthChars = 6;
constexpr int kHeightChars = 7;

constexpr char16_t kShownMark[] = u"\u2227";   // the margins are shown: "hide"
constexpr char16_t kHiddenMark[] = u"\u2228";  // they are hidden: "show"

// Holds the keys of the messages a Save can end with; on each show their texts are looked up once
// into m_messages at the same index, which Message reads first.
const char* const kMessageKeys[] = {kMsgSetFormFailed, kMsgAddFormFailed, kMsgAddFormNameExists,
                                    kMsgNameTooLong};

// Lives as long as the process: whether the margins are shown and the two
// client heights, measured the first time the dialog opens.
struct MarginState {
  bool shown = false;
  bool measured = false;
  int shownHeight = 0;
  int hiddenHeight = 0;
};
// The state is a function-local static, so every dialog of the process shares it: a margin toggle
// carries over to the next time the dialog opens, and the heights are measured only once.
MarginState& ProcessMarginState() {
  static MarginState state;
  return state;
}

}  // namespace

CDocDialog_CustomPaper::CDocDialog_CustomPaper(COemUI* owner)
    : CDialog(IDD_PRN_EDIT_STOCKS), m_owner(owner) {
  // Without an owner, the text table gets an empty printer name and English.
  m_texts = std::make_unique<UiTextTable>(u"IDD_PRN_EDIT_STOCKS", owner ? std::u16string(owner->m_szPrinterName) : u"",
                                          owner ? owner->UILanguage() : kLanguageEnglish);
}

CDocDialog_CustomPaper::~CDocDialog_CustomPaper() = default;

void CDocDialog_CustomPaper::SetLimits(int minWidth, int maxWidth, int minLength, int maxLength) {
  // The limits are converted into the unit m_unit holds at this call, so the unit must be set
  // before the limits.
  m_limits = LimitsInUnit(minWidth, maxWidth, minLength, maxLength, m_unit);
}

// Puts the shared state back to its defaults, so the next dialog to open hides the margins and
// measures both heights again.
void CDocDialog_CustomPaper::ResetProcessState() { ProcessMarginState() = MarginState(); }

const MessageMap* CDocDialog_CustomPaper::GetMessageMap() const {
  using D = CDocDialog_CustomPaper;
  // The table and map are built once, on the first call, and chained to the root map. The margin
  // fields react to every change, but width and height only when they lose the focus.
  static const MessageMapEntry kEntries[] = {
      CommandRow(BN_CLICKED, kSave, &D::OnSave),
      CommandRow(BN_CLICKED, kCancel, &D::OnCancelButton),
      CommandRow(EN_CHANGE, kLeft, &D::OnLeftChange),
      CommandRow(EN_CHANGE, kTop, &D::OnTopChange),
      CommandRow(EN_CHANGE, kRight, &D::OnRightChange),
      CommandRow(EN_CHANGE, kBottom, &D::OnBottomChange),
      CommandRow(BN_CLICKED, kDelete, &D::OnDelete),
      CommandRow(EN_KILLFOCUS, kWidth, &D::OnWidthKillFocus),
      CommandRow(EN_KILLFOCUS, kHeight, &D::OnHeightKillFocus),
      CommandRow(BN_CLICKED, kToggle, &D::OnToggleMargins),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

void CDocDialog_CustomPaper::DoDataExchange() {
  m_width.AttachDlgItem(kWidth, m_hWnd);
  m_height.AttachDlgItem(kHeight, m_hWnd);
  m_left.AttachDlgItem(kLeft, m_hWnd);
  m_top.AttachDlgItem(kTop, m_hWnd);
  m_right.AttachDlgItem(kRight, m_hWnd);
  m_bottom.AttachDlgItem(kBottom, m_hWnd);
}

BOOL CDocDialog_CustomPaper::OnInitDialog() {
  m_width.SendMessage(EM_LIMITTEXT, kWidthChars);
  m_height.SendMessage(EM_LIMITTEXT, kHeightChars);
  // The name field takes no more than the DEVMODE's form name carries back.
  SendDlgItemMessageW(m_hWnd, kName, EM_LIMITTEXT, kMaxCustomPaperName, 0);
  // Full-row selection is the extended style's only bit here: it is named as both the mask and the
  // value.
  SendDlgItemMessageW(m_hWnd, kList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // The spooler's form names are read once here and read again only after a form is added; Save
  // checks new names against this list.
  m_formNames = EnumFormNames(m_owner ? m_owner->m_hPrinter : nullptr);

  MarginState& state = ProcessMarginState();
  if (!state.measured) {
    const RECT cancel = ChildRectIn(m_hWnd, GetDlgItem(kCancel));
    const RECT caption = ChildRectIn(m_hWnd, GetDlgItem(kRightCaption));
    // This is the Cancel button's bottom plus two button heights. For example, with top 300 and
    // bottom 323, 969 - 600 = 369 = 323 + 2 * 23. MoveButtons then puts each button at 369 - 3 *
    // 23 = 300, Cancel's own top.
    state.shownHeight = 3 * cancel.bottom - 2 * cancel.top;
    // With the margins hidden, the client area ends at the bottom of the right margin's caption.
    state.hiddenHeight = caption.bottom;
    state.measured = true;
  }
  ApplyMarginState();
  return TRUE;
}

INT_PTR CDocDialog_CustomPaper::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The nonzero wParam means the window is being shown. Each show picks up the owner's current
  // language, rebuilds the list, shows Delete and locks the name field only in modify mode, and
  // caches the message texts again.
  if (msg == WM_SHOWWINDOW && wParam) {
    if (m_owner) m_texts->SetLanguage(m_owner->UILanguage());
    FillList();
    const bool modify = m_mode == CustomPaperMode::kModify;
    ShowWindow(GetDlgItem(kDelete), modify ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(kName), !modify);
    m_texts->ApplyChildTexts(m_hWnd, {kList, kWidthRange, kHeightRange, kToggle});
    m_texts->SetTitleFromTable(this);
    for (std::size_t i = 0; i < std::size(kMessageKeys); ++i)
      m_messages[i] = m_texts->GetText(kov::Utf8ToUtf16(kMessageKeys[i]));
  }
  return DialogProcDefault(msg, wParam, lParam);
}

std::u16string CDocDialog_CustomPaper::UnitText() {
  // The unit's caption key ends in m_unit's decimal value, so each unit needs its own row in the
  // text table.
  return m_texts->GetText(u"IDC_EDIT_STOCKS_UNITS" + kov::Utf8ToUtf16(std::to_string(m_unit)));
}

void CDocDialog_CustomPaper::InsertRow(int row, const PaperRecord& record) {
  const std::u16string unit = UnitText();
  InsertRow(row, PaperName(record),
            {FormatInUnit(record.width, m_unit) + u" " + unit, FormatInUnit(record.height, m_unit) + u" " + unit});
}

int CDocDialog_CustomPaper::InsertRow(int row, std::u16string name, const RowSizes& size) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = name.data();
  // LVM_INSERTITEMW answers the index the row actually got, and the sizes go to that index rather
  // than the one asked for.
  const int at = static_cast<int>(SendMessageW(GetDlgItem(kList), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  SetRowSizes(at, size);
  return at;
}

// RowSizes comes by value because pszText needs writable buffers. Subitem 1 takes size[0] (the
// width) and subitem 2 takes size[1] (the height).
void CDocDialog_CustomPaper::SetRowSizes(int row, RowSizes size) {
  for (int sub = 1; sub <= 2; ++sub) {
    LVITEMW text{};
    text.iSubItem = sub;
    text.pszText = size[static_cast<std::size_t>(sub - 1)].data();
    SendMessageW(GetDlgItem(kList), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&text));
  }
}

void CDocDialog_CustomPaper::SelectRow(int row) {
  HWND list = GetDlgItem(kList);
  // A negative row leaves the list's selection as it was.
  if (row < 0) return;
  LVITEMW state{};
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Selecting raises LVN_ITEMCHANGED, so OnNotify also shows the record of this row.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  // The selection mark is what OnDelete reads to find the row to delete.
  SendMessageW(list, LVM_SETSELECTIONMARK, 0, row);
}

void CDocDialog_CustomPaper::FillList() {
  HWND list = GetDlgItem(kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Columns are removed from the front until none is left, so a repeated show does not stack a
  // second set of columns.
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  struct Column {
    const char16_t* key;
    int width;
  } const columns[] = {{u"IDC_EDIT_STOCKS_STRFORMNAME", 200},
                       {u"IDC_EDIT_STOCKS_STRFORMWIDTH", 125},
                       {u"IDC_EDIT_STOCKS_STRFORMHEIGHT", 125},
                       {nullptr, 0}};
  RECT client{};
  GetClientRect(list, &client);
  for (int i = 0; i < 4; ++i) {
    std::u16string title = columns[i].key ? m_texts->GetText(columns[i].key) : u"";
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    // The fourth column takes what the three leave of the header.
    col.cx = columns[i].key ? columns[i].width : std::max<int>(0, client.right - 450);
    col.pszText = title.data();
    col.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
  }
  // The rows are inserted in m_papers order, so a row's index is its paper's index; Save and
  // Delete keep the two in step.
  if (m_owner) m_owner->BuildPaperList(m_papers);
  const std::u16string initial = PaperName(m_initial);
  int selected = -1;
  for (std::size_t i = 0; i < m_papers.size(); ++i) {
    InsertRow(static_cast<int>(i), m_papers[i]);
    // The first paper whose name matches the initial paper is selected. When none matches,
    // selected stays -1, and the fields are filled as for no paper.
    if (selected < 0 && PaperName(m_papers[i]) == initial) selected = static_cast<int>(i);
  }
  SelectRow(selected);
  ShowRecord(selected);
}

void CDocDialog_CustomPaper::ShowRecord(int row) {
  // A row outside the list, such as -1, shows the texts made for no record.
  const bool valid = row >= 0 && row < static_cast<int>(m_papers.size());
  const PaperRecord* record = valid ? &m_papers[static_cast<std::size_t>(row)] : nullptr;
  // The paper's own values, whatever the fields held before: no margin is
  // kept against the previous paper's opposite margin or size.
  m_showingRecord = true;
  WriteFields(TextsForRecord(record, m_unit, m_limits));
  m_showingRecord = false;
  SetDlgItemTextW(m_hWnd, kWidthRange, FormatRange(m_limits.minWidth, m_limits.maxWidth).c_str());
  SetDlgItemTextW(m_hWnd, kHeightRange, FormatRange(m_limits.minLength, m_limits.maxLength).c_str());
  if (m_mode == CustomPaperMode::kModify) {
    EnableWindow(GetDlgItem(kList), TRUE);
    EnableWindow(GetDlgItem(kName), FALSE);
    // Forms of the printer or of the system cannot be changed; without a
    // selected paper there is nothing to change either.
    const BOOL editable = record != nullptr && record->formFlags == FORM_USER;
    for (int id : {kDelete, kSave, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kWidthSpin, kHeightSpin})
      EnableWindow(GetDlgItem(id), editable);
  }
}

void CDocDialog_CustomPaper::SetField(int id, const std::u16string& text) {
  // The text is written only when it differs, because writing an edit field raises EN_CHANGE. An
  // unchanged text therefore starts no margin correction.
  if (GetDlgItemText(id) != text) SetDlgItemText(id, text);
}

PaperFieldTexts CDocDialog_CustomPaper::ReadFields() const {
  return {GetDlgItemText(kName), GetDlgItemText(kWidth), GetDlgItemText(kHeight), GetDlgItemText(kLeft),
          GetDlgItemText(kTop), GetDlgItemText(kRight), GetDlgItemText(kBottom)};
}

void CDocDialog_CustomPaper::WriteFields(const PaperFieldTexts& t) {
  // The name is written every time: no change handler listens to it.
  SetDlgItemTextW(m_hWnd, kName, t.name.c_str());
  SetField(kWidth, t.width);
  SetField(kHeight, t.height);
  SetField(kLeft, t.left);
  SetField(kRight, t.right);
  SetField(kTop, t.top);
  SetField(kBottom, t.bottom);
}

void CDocDialog_CustomPaper::KeepMarginInRange(Margin margin) {
  if (m_showingRecord) return;
  // The Margin value indexes this array, so its values must run from 0 to 3 in the order left,
  // top, right, bottom.
  static constexpr int kIds[] = {kLeft, kTop, kRight, kBottom};
  // CorrectMargin floors at 0 and answers nothing for a text that would not
  // change, so the change its own write raises ends the chain.
  if (auto text = CorrectMargin(ReadFields(), margin)) SetField(kIds[static_cast<int>(margin)], *text);
}

void CDocDialog_CustomPaper::CorrectSizeField(int id, double minimum, double maximum) {
  // Nothing is written when CorrectSize answers no corrected text.
  if (auto text = CorrectSize(GetDlgItemText(id), minimum, maximum)) SetDlgItemText(id, *text);
}

void CDocDialog_CustomPaper::ApplyMarginState() {
  const MarginState& state = ProcessMarginState();
  RECT window{}, client{};
  GetWindowRect(m_hWnd, &window);
  GetClientRect(m_hWnd, &client);
  // The frame is the window's height minus its client height. Adding it makes the client area
  // exactly the stored height; for example, a 30-pixel frame and a 369 shown height give a window
  // 399 high.
  const int frame = (window.bottom - window.top) - (client.bottom - client.top);
  const int height = (state.shown ? state.shownHeight : state.hiddenHeight) + frame;
  SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemTextW(m_hWnd, kToggle, state.shown ? kShownMark : kHiddenMark);
  // Every id from the first to the last margin control is switched, captions and fields alike.
  for (int id = kFirstMarginControl; id <= kLastMarginControl; ++id)
    ShowWindow(GetDlgItem(id), state.shown ? SW_SHOW : SW_HIDE);
  MoveButtons();
}

void CDocDialog_CustomPaper::MoveButtons() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // Delete moves with the others even while hidden, so it is in place when
  // mode modify shows it.
  for (int id : {kDelete, kSave, kCancel}) {
    HWND button = GetDlgItem(id);
    const RECT rc = ChildRectIn(m_hWnd, button);
    const int h = rc.bottom - rc.top;
    // Each button keeps its left edge and size and is placed three button heights above the client
    // bottom.
    MoveWindow(button, rc.left, client.bottom - 3 * h, rc.right - rc.left, h, TRUE);
  }
}

void CDocDialog_CustomPaper::OnToggleMargins() {
  MarginState& state = ProcessMarginState();
  state.shown = !state.shown;
  ApplyMarginState();
}

LRESULT CDocDialog_CustomPaper::OnNotify(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr == nullptr) return 0;
  const int id = GetDlgCtrlID(hdr->hwndFrom);
  // The stepped text is written straight to the field, and 0 is answered, which lets the spinner's
  // own position change go ahead.
  if (hdr->code == UDN_DELTAPOS && (id == kWidthSpin || id == kHeightSpin)) {
    const int field = id == kWidthSpin ? kWidth : kHeight;
    const auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
    SetDlgItemTextW(m_hWnd, field, StepSize(GetDlgItemText(field), nm->iDelta).c_str());
    return 0;
  }
  if (hdr->code == LVN_ITEMCHANGED && id == kList) {
    const auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
    // Only a change that leaves a row selected shows it; losing the selection keeps the fields as
    // they were.
    if ((nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED)) ShowRecord(nm->iItem);
  }
  return 0;
}

BOOL CDocDialog_CustomPaper::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return FALSE;
  const int id = GetDlgCtrlID(GetFocus());
  // The focus must be a direct child of this dialog. Enter in any other window, or on any control
  // not listed, is left to the normal handling.
  if (::GetParent(GetFocus()) != m_hWnd) return FALSE;
  static constexpr int kSaving[] = {kName, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kSave};
  if (std::find(std::begin(kSaving), std::end(kSaving), id) == std::end(kSaving)) return FALSE;
  OnSave();
  return TRUE;
}

void CDocDialog_CustomPaper::Message(const char* key) {
  if (key == nullptr) return;
  std::u16string text;
  for (std::size_t i = 0; i < std::size(kMessageKeys); ++i)
    if (std::string_view(kMessageKeys[i]) == key) text = m_messages[i];
  // A key outside the cached list, or one whose cached text is empty, is looked up in the text
  // table now.
  if (text.empty()) text = m_texts->GetText(kov::Utf8ToUtf16(key));
  const std::u16string caption = m_texts->GetText(u"MSG_STOCKS_BOXTITILE");
  MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

void CDocDialog_CustomPaper::OnSave() {
  const SavePlan plan = PlanSave(ReadFields(), m_unit, m_limits, m_mode);
  // The planned texts are shown even when the plan fails, so the fields show what was checked when
  // the message appears.
  ShowPlannedFields(plan.texts);
  if (!plan.ok) {
    Message(plan.messageKey);
    return;
  }
  const RowSizes size = SavedRowSizes(plan.texts);
  if (m_mode == CustomPaperMode::kAdd) {
    SaveNewForm(plan.record, size);
  } else {
    SaveChangedForm(plan.record, size);
  }
}

void CDocDialog_CustomPaper::ShowPlannedFields(const PaperFieldTexts& texts) {
  // Enter saves without the focus leaving a field, so the corrections a
  // lost focus makes are applied here, and the fields show them.
  m_showingRecord = true;
  WriteFields(texts);
  m_showingRecord = false;
}

CDocDialog_CustomPaper::RowSizes CDocDialog_CustomPaper::SavedRowSizes(const PaperFieldTexts& texts) {
  const std::u16string unit = UnitText();
  // Each size is read as a number and formatted again, so the row shows the number in the same
  // form as FormatNumber writes it, not the text as typed.
  return {FormatNumber(ReadNumber(texts.width)) + u" " + unit, FormatNumber(ReadNumber(texts.height)) + u" " + unit};
}

void CDocDialog_CustomPaper::SaveNewForm(const PaperRecord& record, const RowSizes& size) {
  HANDLE printer = m_owner ? m_owner->m_hPrinter : nullptr;
  // On failure, the dialog, the list and the name cache stay unchanged.
  const FormResult result = CreateForm(printer, record, m_formNames);
  if (!result.ok) {
    Message(result.messageKey);
    return;
  }
  m_formNames = EnumFormNames(printer);
  PaperRecord added = record;
  // The record is appended to m_papers and its row is added at the same index, so row and paper
  // stay paired.
  added.formFlags = FORM_USER;
  const int row = static_cast<int>(m_papers.size());
  m_papers.push_back(added);
  const int at = InsertRow(row, PaperName(record), size);
  SendMessageW(GetDlgItem(kList), LVM_ENSUREVISIBLE, static_cast<WPARAM>(at), FALSE);
}

void CDocDialog_CustomPaper::SaveChangedForm(const PaperRecord& record, const RowSizes& size) {
  const FormResult result = ModifyForm(m_owner ? m_owner->m_hPrinter : nullptr, record, m_formNames);
  if (!result.ok) {
    Message(result.messageKey);
    return;
  }
  const std::u16string name = PaperName(record);
  for (std::size_t i = 0; i < m_papers.size(); ++i) {
    PaperRecord& r = m_papers[i];
    // Every user paper of that name is updated, not just the selected one; papers that are not
    // user forms are skipped even when their names match.
    if (PaperName(r) != name || r.formFlags != FORM_USER) continue;
    SetRowSizes(static_cast<int>(i), size);
    const WORD id = r.paperId;
    r = record;
    r.paperId = id;  // the saved record keeps the paper's place among the printer's papers
    r.formFlags = FORM_USER;
  }
}

void CDocDialog_CustomPaper::OnCancelButton() { EndDialog(0); }

void CDocDialog_CustomPaper::OnDelete() {
  HWND list = GetDlgItem(kList);
  const int row = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
  // No selected row: nothing to delete.
  if (row < 0 || row >= static_cast<int>(m_papers.size())) return;
  const std::u16string name = PaperName(m_papers[static_cast<std::size_t>(row)]);
  // When the spooler refuses the deletion, the list and the records stay as they were.
  if (!DeleteForm(m_owner ? m_owner->m_hPrinter : nullptr, name)) return;
  SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  m_papers.erase(m_papers.begin() + row);
  // The name cache drops the name ignoring case, so a later Add of the same name in any case
  // passes the check.
  m_formNames.erase(std::remove_if(m_formNames.begin(), m_formNames.end(),
                                   [&](const std::u16string& n) { return kov::U16EqualNoCase(n, name); }),
                    m_formNames.end());
  if (m_papers.empty()) {
    ShowRecord(-1);
    return;
  }
  // The row above the deleted one is selected. For example, deleting row 3 selects row 2, and
  // deleting row 0 selects the new row 0, which was row 1.
  const int next = std::max(0, row - 1);
  SelectRow(next);
  ShowRecord(next);
}
