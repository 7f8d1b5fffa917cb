// The Tools page: its command lists, the typed command and file fields, and
// the Send button (tools_page.h).
#include "barcode/barcodeui/tools/tools_page.h"

#include <string>

#include "barcode/barcodeui/tools/raw_job.h"
#include "barcode/barcodeui/ui_app.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/spooler/jobs.h"
#include "platform/user/commdlg.h"

namespace {

constexpr UINT kToolsTemplate = 122;

enum Control : UINT {
  kTypeList = 1122,
  kNameList = 1123,
  kDescription = 1124,
  kSeparator = 1125,
  kSendButton = 1127,
  kCommandEdit = 1128,
  kBrowseButton = 1129,
};

constexpr DWORD kBrowseFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT |
                               OFN_PATHMUSTEXIST | OFN_CREATEPROMPT | OFN_LONGNAMES;
// This is in UTF-16 units, with the terminating zero included, as nMaxFile counts.
constexpr DWORD kPathChars = 260;

int ListSelection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

void AddListEntry(HWND list, const std::u16string& text) {
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The edit's text in the system's code page, at most 1023 bytes.
std::string EditTextAnsi(HWND edit) {
  char buf[kToolCommandBytes] = {};
  // The count includes the terminator, so at most 1023 bytes are copied and the result always fits
  // SetToolCommandText whole.
  GetWindowTextA(edit, buf, static_cast<int>(kToolCommandBytes));
  return buf;
}

}  // namespace

CDocPage_Tools::CDocPage_Tools(COemUI& owner) : COwnedPage(owner, kToolsTemplate, u"IDD_DOC_TOOLS_KOVZ") {}

void CDocPage_Tools::DoDataExchange() {
  m_typeList.AttachDlgItem(kTypeList, m_hWnd);
  m_nameList.AttachDlgItem(kNameList, m_hWnd);
  m_description.AttachDlgItem(kDescription, m_hWnd);
}

const MessageMap* CDocPage_Tools::GetMessageMap() const {
  // Only these five notifications reach the page's own handlers. EndRow closes the table, and the
  // parent map is RootMessageMap.
  static const MessageMapEntry kEntries[] = {
      CommandRow(LBN_SELCHANGE, kTypeList, &CDocPage_Tools::OnToolTypeSelChange),
      CommandRow(LBN_SELCHANGE, kNameList, &CDocPage_Tools::OnToolNameSelChange),
      CommandRow(BN_CLICKED, kBrowseButton, &CDocPage_Tools::OnBrowseToolFile),
      CommandRow(BN_CLICKED, kSendButton, &CDocPage_Tools::OnSendTool),
      CommandRow(EN_CHANGE, kCommandEdit, &CDocPage_Tools::OnToolTextChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

BOOL CDocPage_Tools::OnInitDialog() {
  // The command set byte is read once, when the page is created. The page keeps the table of that
  // language, along with any commands typed into it, for its whole life.
  m_language = ReadProperty<BYTE>(Printer(), PIDX_bCommandSet);
  m_table = BuildToolTable(m_language);
  FillToolLists();
  return TRUE;
}

INT_PTR CDocPage_Tools::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // On each showing, the texts switch to the owner's language and every child is relabelled, which
  // also renames the table's records. The lists are then refilled, dropping the current selection
  // but not the typed commands stored in the table.
  if (msg == WM_SHOWWINDOW && wParam == TRUE) {
    m_texts.SetLanguage(Language());
    ForEachChildWindow(this, m_hWnd, [this](CWnd*, HWND child, int id) { RefreshChildText(child, id); });
    FillToolLists();
  }
  return DialogProcDefault(msg, wParam, lParam);
}

void CDocPage_Tools::RefreshChildText(HWND child, int id) {
  const std::u16string cls = ClassNameOf(child);
  // An edit keeps its text across a language switch, so a typed command or path stays in place.
  if (cls == u"Edit") return;
  if (cls == u"ComboBox") {
    m_texts.TranslateCombo(child, static_cast<UINT>(id));
    return;
  }
  if (cls == u"ListBox") {
    // The labels are the lists' entries; FillToolLists shows them next.
    for (std::size_t g = 0; g < m_table.size(); ++g) {
      ToolGroup& group = m_table[g];
      if (id == kTypeList) {
        group[0].label = m_texts.GetText(ToolHeaderKey(static_cast<int>(g)));
        continue;
      }
      for (std::size_t p = 1; p < group.size(); ++p)
        group[p].label = m_texts.GetText(ToolCommandKey(m_language, static_cast<int>(g), static_cast<int>(p)));
    }
    return;
  }
  // The browse button and the separator keep the text they already have.
  if (id == kBrowseButton || id == kSeparator) return;
  SetWindowTextW(child, m_texts.GetText(ControlName(static_cast<UINT>(id))).c_str());
}

void CDocPage_Tools::FillToolLists() {
  SendMessageW(m_typeList, LB_RESETCONTENT, 0, 0);
  SendMessageW(m_nameList, LB_RESETCONTENT, 0, 0);
  // With a table, the first group and its first command are shown selected. LB_SETCURSEL sends no
  // LBN_SELCHANGE, so the edit and browse button stay disabled until the user picks a command,
  // even when the first one is typed.
  if (!m_table.empty()) {
    for (const ToolGroup& group : m_table) AddListEntry(m_typeList, group[0].label);
    SendMessageW(m_typeList, LB_SETCURSEL, 0, 0);
    for (std::size_t p = 1; p < m_table[0].size(); ++p) AddListEntry(m_nameList, m_table[0][p].label);
    SendMessageW(m_nameList, LB_SETCURSEL, 0, 0);
  }
  EnableWindow(GetDlgItem(kCommandEdit), FALSE);
  EnableWindow(GetDlgItem(kBrowseButton), FALSE);
}

ToolCommandRecord* CDocPage_Tools::SelectedRecord() {
  const int t = ListSelection(m_typeList), n = ListSelection(m_nameList);
  if (t < 0 || t >= static_cast<int>(m_table.size())) return nullptr;
  ToolGroup& group = m_table[static_cast<std::size_t>(t)];
  const int at = n + 1;  // no command selected (n = -1): the header
  if (at < 0 || at >= static_cast<int>(group.size())) return nullptr;
  return &group[static_cast<std::size_t>(at)];
}

void CDocPage_Tools::OnToolTypeSelChange() {
  // The name list is rebuilt for the new group with its first entry selected. Since LB_SETCURSEL
  // raises no selection change, both controls are disabled here directly.
  SendMessageW(m_nameList, LB_RESETCONTENT, 0, 0);
  const int t = ListSelection(m_typeList);
  if (t >= 0 && t < static_cast<int>(m_table.size())) {
    const ToolGroup& group = m_table[static_cast<std::size_t>(t)];
    for (std::size_t p = 1; p < group.size(); ++p) AddListEntry(m_nameList, group[p].label);
  }
  SendMessageW(m_nameList, LB_SETCURSEL, 0, 0);
  EnableWindow(GetDlgItem(kCommandEdit), FALSE);
  EnableWindow(GetDlgItem(kBrowseButton), FALSE);
}

void CDocPage_Tools::OnToolNameSelChange() {
  // Both controls start disabled. A header or fixed command leaves them off, and only the control
  // matching the record's kind is turned back on.
  EnableWindow(GetDlgItem(kCommandEdit), FALSE);
  EnableWindow(GetDlgItem(kBrowseButton), FALSE);
  const ToolCommandRecord* record = SelectedRecord();
  if (record == nullptr) return;
  // The edit keeps its text: one edit serves the typed command and the path,
  // and a record takes the text only when the edit changes while it is
  // selected.
  if (record->kind == kToolTypedCommand) EnableWindow(GetDlgItem(kCommandEdit), TRUE);
  if (record->kind == kToolFile) EnableWindow(GetDlgItem(kBrowseButton), TRUE);
}

void CDocPage_Tools::OnToolTextChange() {
  // Whichever record is selected when the edit's text changes takes the whole text. This includes
  // the text set by OnBrowseToolFile.
  ToolCommandRecord* record = SelectedRecord();
  if (record == nullptr) return;
  SetToolCommandText(*record, EditTextAnsi(GetDlgItem(kCommandEdit)));
}

void CDocPage_Tools::OnBrowseToolFile() {
  WCHAR file[kPathChars] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  // The filter is one pair, description *.* and pattern *.*, followed by the double zero that ends
  // the list.
  static constexpr char16_t kFilter[] = u"*.*\0*.*\0";
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kPathChars;
  ofn.Flags = kBrowseFlags;
  std::u16string chosen;
  // A cancelled or failed dialog leaves chosen empty, so the edit below is cleared. The length is
  // taken within the 260-unit buffer.
  if (RunFileDialog(&ofn, false)) chosen = std::u16string(file, kov::U16LenBounded(file, kPathChars));
  // Setting the text runs OnToolTextChange, which stores the path already.
  SetWindowTextW(GetDlgItem(kCommandEdit), chosen.c_str());
  ToolCommandRecord* record = SelectedRecord();
  if (record == nullptr) return;
  SetToolCommandText(*record, EditTextAnsi(GetDlgItem(kCommandEdit)));
  // For file records OnSendTool ignores length, since SendFileToPrinter reads the zero-terminated
  // path instead.
  record->length = static_cast<int>(chosen.size());  // the path's length in UTF-16 units
}

void CDocPage_Tools::OnSendTool() {
  // Without a table nothing is listed, so no type is selected and no job starts.
  if (ListSelection(m_typeList) < 0) return;  // no table: nothing to send
  const ToolCommandRecord* record = SelectedRecord();
  if (record == nullptr) return;
  const ToolCommandRecord command = *record;
  // The job runs on the owner's printer handle and sends a copy of the record as it was when Send
  // was pressed.
  RunRawPrinterJob(m_owner.m_hPrinter, [&command](HANDLE printer) {
    if (command.kind == kToolFile) {
      // Here the command bytes are the zero-terminated ANSI path. SendFileToPrinter reads that
      // file whole and writes it.
      SendFileToPrinter(printer, command.command.data());
      return;
    }
    // A header or an empty typed command has length 0. The job frame still runs, but no data is
    // written.
    if (command.length <= 0) return;
    DWORD written = 0;
    WritePrinter(printer, const_cast<char*>(command.command.data()), static_cast<DWORD>(command.length), &written);
  });
}
