// The command-font definition dialog.
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"

#include <cstring>
#include <vector>

#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/fonts/command/command_text.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

namespace {

// The edits take a little more than the stored room, so that OK can tell
// the user the data is too long rather than cutting it.
constexpr int kDataEditChars = 261;
// Start and end modes are stored as their positions in the "Empty", "File" and "Text" lists.
constexpr int kModeEmpty = 0, kModeFile = 1, kModeText = 2;
// OnOkButton reads up to this many bytes of each edit, enough to see a text that is too long and
// refuse it rather than cut it.
constexpr int kDataTextReadBytes = 4 * kCommandDataBytes;

// The zeroed buffer has one byte more than the read, and strnlen stops at the room. Stored data
// without a terminator still yields at most kCommandDataBytes characters. Without a printer the
// result is empty.
std::string ReadData(CPrinter* printer, int id, int index) {
  std::vector<char> buffer(kCommandDataBytes + 1, '\0');
  if (printer) printer->GetPropertyString(id, buffer.data(), kCommandDataBytes, index);
  return std::string(buffer.data(), strnlen(buffer.data(), kCommandDataBytes));
}


}  // namespace

// Side 0 is the start (prefix) and side 1 the end (postfix). Only an existing font loads its
// stored values. Each side's working text starts as the loaded text, so OnOkButton rewrites only
// data that changed.
CDocDialog_CMD::CDocDialog_CMD(COemUI* context, int index, bool isNew)
    : FontDialogBase(139, u"IDD_DOC_CMD_KOVZ", context, index, isNew, kName) {
  m_sides[0].modeList = kStartMode;
  m_sides[0].edit = kStartData;
  m_sides[0].button = kStartButton;
  m_sides[1].modeList = kEndMode;
  m_sides[1].edit = kEndData;
  m_sides[1].button = kEndButton;
  if (!m_isNew && m_printer) {
    ReadFontName(m_printer, PIDX_strCMDFontName, m_index, &m_name);
    m_printer->GetPropertyData(PIDX_bCMDPosition, &m_position, m_index);
    m_printer->GetPropertyData(PIDX_bCMDPrefixType, &m_sides[0].loadedMode, m_index);
    m_printer->GetPropertyData(PIDX_bCMDPostfixType, &m_sides[1].loadedMode, m_index);
    m_sides[0].loaded = ReadData(m_printer, PIDX_strCMDPrefixData, m_index);
    m_sides[1].loaded = ReadData(m_printer, PIDX_strCMDPostfixData, m_index);
  }
  for (Side& s : m_sides) s.working = s.loaded;
}

CDocDialog_CMD::~CDocDialog_CMD() = default;

const MessageMap* CDocDialog_CMD::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(BN_CLICKED, kOk, &CDocDialog_CMD::OnOkButton),
      CommandRow(BN_CLICKED, kCancel, &CDocDialog_CMD::OnCancelButton),
      CommandRow(CBN_SELCHANGE, kStartMode, &CDocDialog_CMD::OnStartModeChange),
      CommandRow(CBN_SELCHANGE, kEndMode, &CDocDialog_CMD::OnEndModeChange),
      CommandRow(BN_CLICKED, kStartButton, &CDocDialog_CMD::OnStartButton),
      CommandRow(BN_CLICKED, kEndButton, &CDocDialog_CMD::OnEndButton),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// The mode lists are filled before RefreshSide, because it reads each side's selected mode.
BOOL CDocDialog_CMD::OnInitDialog() {
  UseUserLanguage();
  ShowNameField();
  for (Side& s : m_sides) SendDlgItemMessageW(m_hWnd, s.edit, EM_LIMITTEXT, kDataEditChars, 0);
  AddIndexedItems(GetDlgItem(kStartMode), {u"Empty", u"File", u"Text"}, m_sides[0].loadedMode);
  AddIndexedItems(GetDlgItem(kEndMode), {u"Empty", u"File", u"Text"}, m_sides[1].loadedMode);
  AddIndexedItems(GetDlgItem(kPosition), {u"Element Position", u"Before End Page", u"After End Page"}, m_position);
  RefreshSide(0);
  RefreshSide(1);
  ApplyTexts({kStartButton, kEndButton}, u"MSG_CMD_BOXTITILE");
  return TRUE;
}

int CDocDialog_CMD::SideMode(int side) const {
  return static_cast<int>(GetSelectedItemData(GetDlgItem(m_sides[side].modeList)));
}

// The button works for File and Text, and the edit is editable only for Text. Empty shows a blank
// edit but keeps the working text in memory. The button caption comes from SideButtonCaption for
// the mode.
void CDocDialog_CMD::RefreshSide(int side) {
  const Side& s = m_sides[side];
  const int mode = SideMode(side);
  EnableWindow(GetDlgItem(s.button), mode == kModeFile || mode == kModeText);
  EnableWindow(GetDlgItem(s.edit), mode == kModeText);
  SetEditTextAnsi(GetDlgItem(s.edit), mode == kModeEmpty ? std::string() : s.working);
  const std::u16string caption = SideButtonCaption(mode, m_texts->GetText(u"BTN_TEXT_SELECTFILE"),
                                                   m_texts->GetText(u"BTN_TEXT_INSERT"));
  SetDlgItemTextW(m_hWnd, s.button, caption.c_str());
}

void CDocDialog_CMD::SideButton(int side) {
  Side& s = m_sides[side];
  HWND edit = GetDlgItem(s.edit);
  const int mode = SideMode(side);
  // The chooser is seeded with the current path, cut to MAX_PATH - 1 characters. Cancelling it
  // leaves the path and the edit untouched.
  if (mode == kModeFile) {
    std::u16string initial = kov::AnsiToUtf16(s.working);
    if (initial.size() > MAX_PATH - 1) initial.resize(MAX_PATH - 1);
    std::u16string path;
    if (!ChooseCommandFile(m_hWnd, initial, &path)) return;
    s.working = kov::Utf16ToAnsi(path);
    SetEditTextAnsi(edit, s.working);
  } else if (mode == kModeText) {
    // The selection is saved before the menu opens, so the escape goes where the user's caret was.
    // The caret is moved only when InsertControlCharEscape returns a position of 0 or more.
    const EditSelection selection = RememberSelection(edit);
    const UINT command = TrackInsertMenu(GetDlgItem(s.button), m_hWnd);
    const int caret = InsertControlCharEscape(command, edit, selection);
    if (caret >= 0) PlaceCaretAfterEscape(edit, caret);
  }
}

// Enter in either data edit inserts the carriage-return escape at the selection. Any other key or
// window returns FALSE and is handled normally.
BOOL CDocDialog_CMD::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN) return FALSE;
  HWND edit = nullptr;
  for (const Side& s : m_sides)
    if (msg->hwnd == GetDlgItem(s.edit)) edit = msg->hwnd;
  if (!edit) return FALSE;
  const EditSelection selection = RememberSelection(edit);
  const int caret = InsertControlCharEscape(kCarriageReturnCommand, edit, selection);
  if (caret >= 0) PlaceCaretAfterEscape(edit, caret);
  return TRUE;  // Enter in a data edit never presses OK
}

// The order is: gather the values, check the name and lengths, append a new font, write only the
// fields that changed, and close with 1 if anything was written, otherwise 0.
void CDocDialog_CMD::OnOkButton() {
  const std::u16string name = ReadNameField(m_hWnd, kName);
  const BYTE position = static_cast<BYTE>(GetSelectedItemData(GetDlgItem(kPosition)));
  const BYTE modes[2] = {static_cast<BYTE>(SideMode(0)), static_cast<BYTE>(SideMode(1))};
  // Read far enough to tell a text of the room or more from one that fits.
  for (Side& s : m_sides) s.working = EditTextAnsi(GetDlgItem(s.edit), kDataTextReadBytes);
  const bool nameChanged = name != m_name;

  // One reserved list for both printer languages.
  if (!NameAccepted(name, kLanguageKovz, u"MSG_CMD_ENTERNAME", u"MSG_CMD_MUSTUNIQUENAME")) return;
  for (const Side& s : m_sides) {
    // Data must be shorter than the room. The zero-filled block written below then always keeps at
    // least one terminating zero.
    if (s.working.size() >= static_cast<std::size_t>(kCommandDataBytes)) {
      SetFocus(GetDlgItem(s.edit));
      Message(u"MSG_CMD_DATATOOLONG");
      return;
    }
  }
  // When appending a new font fails, the dialog stays open and nothing is written.
  if (!AppendIfNew(&CPrinter::AddCMDFont)) return;
  bool wrote = false;
  if (nameChanged) {
    WriteFontName(m_printer, PIDX_strCMDFontName, m_index, name);
    wrote = true;
  }
  // SetPropertyData takes a pointer, so each byte is first assigned to this local.
  BYTE value;
  if (position != m_position) {
    m_printer->SetPropertyData(PIDX_bCMDPosition, &(value = position), m_index);
    wrote = true;
  }
  if (modes[0] != m_sides[0].loadedMode) {
    m_printer->SetPropertyData(PIDX_bCMDPrefixType, &(value = modes[0]), m_index);
    wrote = true;
  }
  if (modes[1] != m_sides[1].loadedMode) {
    m_printer->SetPropertyData(PIDX_bCMDPostfixType, &(value = modes[1]), m_index);
    wrote = true;
  }
  const int dataIds[2] = {PIDX_strCMDPrefixData, PIDX_strCMDPostfixData};
  const int lengthIds[2] = {PIDX_wCMDPrefixDataLength, PIDX_wCMDPostfixDataLength};
  for (int side = 0; side < 2; ++side) {
    const Side& s = m_sides[side];
    if (s.working == s.loaded) continue;
    // The whole block is zero-filled, so shorter new data leaves no tail of the old data. The
    // length is stored separately as a WORD.
    std::vector<char> data(kCommandDataBytes, '\0');
    std::memcpy(data.data(), s.working.data(), s.working.size());
    m_printer->SetPropertyString(dataIds[side], data.data(), kCommandDataBytes, m_index);
    WORD length = static_cast<WORD>(s.working.size());
    m_printer->SetPropertyData(lengthIds[side], &length, m_index);
    wrote = true;
  }
  EndDialog(wrote ? 1 : 0);
}
