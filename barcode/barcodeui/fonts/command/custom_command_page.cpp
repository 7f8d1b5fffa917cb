// The custom-command page.
#include "barcode/barcodeui/fonts/command/custom_command_page.h"

#include <cstring>
#include <vector>

#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

namespace {

// kEditChars is the typing limit of both edits. InsertControlCharEscape also checks escapes
// against it, and it stays well below the 511 bytes a stored text may hold.
constexpr int kEditChars = 255;
constexpr int kModeEmpty = 0, kModeFile = 1, kModeText = 2;

// The table is indexed by position (Document, Document(data), Page, Page(data)) and then by side
// (start, end). Each entry gives the mode, length and text property ids.
constexpr CustomCommandSlot kSlots[4][2] = {
    {{PIDX_bDocStart, PIDX_wDocStartCommandLength, PIDX_cDocStartCommand},
     {PIDX_bDocEnd, PIDX_wDocEndCommandLength, PIDX_cDocEndCommand}},
    {{PIDX_bDocStart_Data, PIDX_wDocStartCommandLength_Data, PIDX_cDocStartCommand_Data},
     {PIDX_bDocEnd_Data, PIDX_wDocEndCommandLength_Data, PIDX_cDocEndCommand_Data}},
    {{PIDX_bPageStart, PIDX_wPageStartCommandLength, PIDX_cPageStartCommand},
     {PIDX_bPageEnd, PIDX_wPageEndCommandLength, PIDX_cPageEndCommand}},
    {{PIDX_bPageStart_Data, PIDX_wPageStartCommandLength_Data, PIDX_cPageStartCommand_Data},
     {PIDX_bPageEnd_Data, PIDX_wPageEndCommandLength_Data, PIDX_cPageEndCommand_Data}},
};

// The combo box is emptied first, so that Initialise, which runs again on every show, does not
// pile up duplicate items.
void FillIndexed(HWND list, std::initializer_list<const char16_t*> texts) {
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  AddIndexedItems(list, texts, -1);
}

}  // namespace

// The masks keep the indices inside the table: position 5 reads as 1, and side 2 reads as 0.
const CustomCommandSlot& CustomCommandSlotOf(int position, int side) { return kSlots[position & 3][side & 1]; }

CDocPage_Custom_KOVZ::CDocPage_Custom_KOVZ(COemUI& owner)
    : COwnedPage(owner, 120, u"IDD_DOC_CUSTOM_COMMAND_KOVZ") {}

CDocPage_Custom_KOVZ::~CDocPage_Custom_KOVZ() = default;

const MessageMap* CDocPage_Custom_KOVZ::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kPosition, &CDocPage_Custom_KOVZ::OnPositionChange),
      CommandRow(CBN_SELCHANGE, kStartMode, &CDocPage_Custom_KOVZ::OnStartModeChange),
      CommandRow(CBN_SELCHANGE, kEndMode, &CDocPage_Custom_KOVZ::OnEndModeChange),
      CommandRow(EN_CHANGE, kStartText, &CDocPage_Custom_KOVZ::OnStartTextChange),
      CommandRow(EN_CHANGE, kEndText, &CDocPage_Custom_KOVZ::OnEndTextChange),
      CommandRow(BN_CLICKED, kStartButton, &CDocPage_Custom_KOVZ::OnStartButton),
      CommandRow(BN_CLICKED, kEndButton, &CDocPage_Custom_KOVZ::OnEndButton),
      MessageRow(kEnterInEditMessage, &CDocPage_Custom_KOVZ::OnEnterInEdit),
      EndRow(),
  };
  // Messages without an entry fall through to RootMessageMap.
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

BOOL CDocPage_Custom_KOVZ::OnInitDialog() {
  // Both edits are attached as CEdit_WithOutReturn, so Enter in either one arrives as
  // kEnterInEditMessage and is handled by OnEnterInEdit.
  m_edits[0].AttachDlgItem(kStartText, m_hWnd);
  m_edits[1].AttachDlgItem(kEndText, m_hWnd);
  Initialise();
  return TRUE;
}

INT_PTR CDocPage_Custom_KOVZ::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Closing the page closes its parent instead. The message is posted, not sent, and the page
  // reports it as handled.
  if (msg == WM_CLOSE) {
    PostMessageW(GetParent(), WM_CLOSE, 0, 0);
    return TRUE;
  }
  INT_PTR r = DialogProcDefault(msg, wParam, lParam);
  // Default processing runs first. Then, on every show (wParam 1), the page picks up the current
  // language, rebuilds its lists and values from the stored properties, and reapplies its texts.
  if (msg == WM_SHOWWINDOW && wParam == 1) {
    m_texts.SetLanguage(Language());
    Initialise();
    ApplyTexts();
  }
  return r;
}

void CDocPage_Custom_KOVZ::Initialise() {
  for (int id : {kStartText, kEndText}) {
    SendDlgItemMessageW(m_hWnd, id, EM_LIMITTEXT, kEditChars, 0);
    SetParent(GetDlgItem(id), m_hWnd);
  }
  FillIndexed(GetDlgItem(kPosition), {u"Document", u"Document(data)", u"Page", u"Page(data)"});
  FillIndexed(GetDlgItem(kStartMode), {u"Empty", u"File", u"Text"});
  FillIndexed(GetDlgItem(kEndMode), {u"Empty", u"File", u"Text"});
  // Each initialisation goes back to Document, and OnPositionChange loads that position's stored
  // modes and texts.
  SendDlgItemMessageW(m_hWnd, kPosition, CB_SETCURSEL, 0, 0);
  OnPositionChange();
}

void CDocPage_Custom_KOVZ::ApplyTexts() {
  m_texts.ApplyChildTexts(m_hWnd, {kStartButton, kEndButton, kSeparator});
}

int CDocPage_Custom_KOVZ::Position() const {
  LRESULT sel = SendDlgItemMessageW(m_hWnd, kPosition, CB_GETCURSEL, 0, 0);
  // No selection (CB_ERR) or an index outside 0..3 counts as Document.
  return sel < 0 || sel > 3 ? 0 : static_cast<int>(sel);
}

int CDocPage_Custom_KOVZ::SideMode(int side) const {
  // The mode is the item data of the selected entry, not its index.
  return static_cast<int>(GetSelectedItemData(GetDlgItem(side == 0 ? kStartMode : kEndMode)));
}

std::string CDocPage_Custom_KOVZ::StoredText(int position, int side) const {
  // The buffer is one byte larger than what is read and starts zeroed, so a text filling all 512
  // bytes still ends in a zero. strnlen caps the length at 512.
  std::vector<char> buffer(kCustomCommandTextBytes + 1, '\0');
  if (CPrinter* printer = Printer())
    printer->GetPropertyString(CustomCommandSlotOf(position, side).text, buffer.data(), kCustomCommandTextBytes, 0);
  return std::string(buffer.data(), strnlen(buffer.data(), kCustomCommandTextBytes));
}

void CDocPage_Custom_KOVZ::SendChanged() {
  AnnounceChange(m_hWnd);
}

void CDocPage_Custom_KOVZ::OnPositionChange() {
  const int p = Position();
  BYTE modes[2] = {0, 0};
  if (CPrinter* printer = Printer()) {
    // Without a printer both modes stay 0 (Empty).
    printer->GetPropertyData(CustomCommandSlotOf(p, 0).mode, &modes[0], 0);
    printer->GetPropertyData(CustomCommandSlotOf(p, 1).mode, &modes[1], 0);
  }
  // The stored texts of every position and side are copied again on each position change. ShowSide
  // shows these copies for File and Text.
  for (int pos = 0; pos < 4; ++pos)
    for (int side = 0; side < 2; ++side) m_copies[pos][side] = StoredText(pos, side);
  for (int side = 0; side < 2; ++side) {
    HWND list = GetDlgItem(side == 0 ? kStartMode : kEndMode);
    // A stored mode the list does not have, such as 7, makes CB_SETCURSEL fail, and Empty is
    // selected instead.
    if (SendMessageW(list, CB_SETCURSEL, modes[side], 0) == CB_ERR) SendMessageW(list, CB_SETCURSEL, 0, 0);
  }
  ShowSide(0);
  ShowSide(1);
  EnableSide(0);
  EnableSide(1);
}

void CDocPage_Custom_KOVZ::ShowSide(int side) {
  const int p = Position();
  const std::string stored = StoredText(p, side);
  HWND edit = GetDlgItem(side == 0 ? kStartText : kEndText);
  // In Empty mode the stored text is kept in the copy and only the edit is cleared. The property
  // itself is left as it was, and switching back to File or Text shows the copy again.
  if (SideMode(side) == kModeEmpty) {
    m_copies[p][side] = stored;
    SetEditTextAnsi(edit, std::string());
  } else {
    SetEditTextAnsi(edit, m_copies[p][side]);
  }
}

void CDocPage_Custom_KOVZ::EnableSide(int side) {
  const int mode = SideMode(side);
  // The edit and its button are enabled only in File or Text mode.
  const bool on = mode == kModeFile || mode == kModeText;
  const int button = side == 0 ? kStartButton : kEndButton;
  EnableWindow(GetDlgItem(side == 0 ? kStartText : kEndText), on);
  EnableWindow(GetDlgItem(button), on);
  const std::u16string caption = SideButtonCaption(mode, m_texts.GetText(u"BTN_TEXT_SELECTFILE"),
                                                   m_texts.GetText(u"BTN_TEXT_INSERT"));
  SetDlgItemTextW(m_hWnd, button, caption.c_str());
}

void CDocPage_Custom_KOVZ::ModeChange(int side) {
  ShowSide(side);
  EnableSide(side);
  // The new mode goes at once into the current position's slot, and then the change is announced.
  BYTE mode = static_cast<BYTE>(SideMode(side));
  if (CPrinter* printer = Printer()) printer->SetPropertyData(CustomCommandSlotOf(Position(), side).mode, &mode, 0);
  SendChanged();
}

void CDocPage_Custom_KOVZ::TextChange(int side) {
  // The text is read in ANSI, capped one byte short of the room so the terminator always fits.
  const std::string text = EditTextAnsi(GetDlgItem(side == 0 ? kStartText : kEndText), kCustomCommandTextBytes - 1);
  const int p = Position();
  CPrinter* printer = Printer();
  // Nothing is written or announced when the edit matches the stored text, as it does after
  // ShowSide refills it, or when there is no printer.
  if (text == StoredText(p, side) || !printer) return;
  const CustomCommandSlot& slot = CustomCommandSlotOf(p, side);
  // The length is the byte count without the terminator, written before the text.
  WORD length = static_cast<WORD>(text.size());
  printer->SetPropertyData(slot.length, &length, 0);
  // The whole 512-byte room is written, zero-padded after the text.
  std::vector<char> buffer(kCustomCommandTextBytes, '\0');
  std::memcpy(buffer.data(), text.data(), text.size());
  printer->SetPropertyString(slot.text, buffer.data(), kCustomCommandTextBytes, 0);
  SendChanged();
}

void CDocPage_Custom_KOVZ::SideButton(int side) {
  HWND edit = GetDlgItem(side == 0 ? kStartText : kEndText);
  const int mode = SideMode(side);
  if (mode == kModeFile) {
    std::u16string path;
    // The file dialog always starts empty. The chosen path replaces the edit's text.
    if (ChooseCommandFile(m_hWnd, u"", &path)) SetWindowTextW(edit, path.c_str());
  } else if (mode == kModeText) {
    // The selection is taken before the menu opens, because the menu then holds the input.
    const EditSelection selection = RememberSelection(edit);
    const UINT command = TrackInsertMenu(GetDlgItem(side == 0 ? kStartButton : kEndButton), m_hWnd);
    const int caret = InsertControlCharEscape(command, edit, selection);
    // Negative results (dismissed menu, unknown id, no room) leave the text and the caret as they
    // were.
    if (caret >= 0) PlaceCaretAfterEscape(edit, caret);
  }
}

LRESULT CDocPage_Custom_KOVZ::OnEnterInEdit(WPARAM wParam, LPARAM) {
  // Any handle other than the start edit is treated as the end edit.
  HWND edit = reinterpret_cast<HWND>(wParam) == GetDlgItem(kStartText) ? GetDlgItem(kStartText) : GetDlgItem(kEndText);
  const EditSelection selection = RememberSelection(edit);
  const int caret = InsertControlCharEscape(kCarriageReturnCommand, edit, selection);
  if (caret >= 0) PlaceCaretAfterEscape(edit, caret);
  return 1;
}
