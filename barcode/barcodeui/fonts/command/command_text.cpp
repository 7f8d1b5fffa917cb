// Escaped command text: insertion of control-byte escapes, the insert menu
// and the edit that turns Enter into an insertion.
#include "barcode/barcodeui/fonts/command/command_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "barcode/barcodeui/ui_app.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "platform/base/strings.h"
#include "platform/user/commdlg.h"

// The selection comes from EM_GETSEL as start and end. Callers read it before the insert menu
// opens or the Enter key is handled, so the escape goes where the selection was at that moment.
EditSelection RememberSelection(HWND edit) {
  EditSelection s;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s.start), reinterpret_cast<LPARAM>(&s.end));
  return s;
}

int InsertControlCharEscape(UINT commandId, HWND edit, const EditSelection& selection) {
  // A dismissed menu gives 0, which lands here like any other id outside 40001..40032, and the
  // edit is left untouched.
  if (commandId < kFirstControlCharCommand || commandId > kLastControlCharCommand) return kEscapeBadCommand;
  char escape[8];
  // Every escape is exactly six characters, which the later "+ 6" relies on. For example, command
  // 40014 gives byte 13 and "<\x0D>". The eight-byte buffer holds the six characters and the
  // terminator.
  std::snprintf(escape, sizeof escape, "<\\x%02X>", commandId - kFirstControlCharCommand);
  const std::u16string escape16 = kov::Utf8ToUtf16(escape);

  const std::u16string text = kov::ui::WindowText(edit);

  // s is the selection start clipped to the text, and a counts the characters kept after the
  // selection's end (0 when the end is past the text). For example, with a text of 10 characters
  // and selection 3..5, s = 3 and a = 5, so the new length is 3 + 6 + 5 = 14.
  const long long L = static_cast<long long>(text.size());
  const long long s = std::min<long long>(selection.start, L);
  long long a = L - static_cast<long long>(selection.end);
  if (a < 1) a = 0;
  const long long limit = static_cast<long long>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0));
  // The new length is checked against the edit's own limit. With the limit 255 and s + a = 250,
  // the total of 256 is refused and nothing changes.
  if (s + a + 6 > limit) return kEscapeDoesNotFit;

  std::u16string result = text.substr(0, static_cast<std::size_t>(s));
  result += escape16;
  // When text is selected, the selected text is dropped. With only a caret, everything from the
  // caret on is kept behind the escape.
  if (selection.start != selection.end) {
    result += text.substr(static_cast<std::size_t>(L - a));
  } else {
    result += text.substr(static_cast<std::size_t>(s));
  }
  SetWindowTextW(edit, result.c_str());
  // The caret goes just after the inserted escape.
  return static_cast<int>(s + 6);
}

void PlaceCaretAfterEscape(HWND edit, int caret) {
  // Equal start and end give an empty selection, which is a plain caret.
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
  SetFocus(edit);
}

UINT TrackInsertMenu(HWND button, HWND owner) {
  // The menu is loaded from the text module. When loading fails the result is 0, which
  // InsertControlCharEscape refuses.
  HMENU menu = LoadMenuW(TextModule(), MAKEINTRESOURCEW(kInsertMenuResource));
  if (!menu) return 0;
  RECT r{};
  GetWindowRect(button, &r);
  // The button stays pushed while its menu is open.
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND to the owner. The menu opens
  // at the button's bottom-right corner, taken in screen coordinates from GetWindowRect.
  UINT chosen = static_cast<UINT>(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_NONOTIFY, r.right,
                                                 r.bottom, 0, owner, nullptr));
  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  DestroyMenu(menu);
  return chosen;
}

// Mode 0 and any unknown mode get "...".
std::u16string SideButtonCaption(int mode, const std::u16string& selectFile, const std::u16string& insert) {
  if (mode == 1) return selectFile;
  if (mode == 2) return insert;
  return u"...";
}

std::string EditTextAnsi(HWND edit, int maxBytes) {
  const std::u16string wide = kov::ui::WindowText(edit);
  // Character by character, so that a text longer than the room is cut
  // between characters, never inside one.
  std::string out;
  for (std::size_t i = 0; i < wide.size();) {
    std::size_t units = 1;
    // A high surrogate is converted together with the unit after it, so a character outside the
    // basic plane is never split.
    if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) units = 2;
    char bytes[16] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data() + i, static_cast<int>(units), bytes, sizeof bytes,
                                      nullptr, nullptr);
    // Conversion stops at the first character that fails or would pass maxBytes. For example, with
    // maxBytes 511 and 510 bytes already converted, a two-byte character and everything after it
    // are dropped.
    if (n <= 0 || static_cast<int>(out.size()) + n > maxBytes) break;
    out.append(bytes, static_cast<std::size_t>(n));
    i += units;
  }
  return out;
}

void SetEditTextAnsi(HWND edit, const std::string& text) { SetWindowTextA(edit, text.c_str()); }

bool ChooseCommandFile(HWND owner, const std::u16string& initial, std::u16string* path) {
  WCHAR file[MAX_PATH] = {};
  // At most MAX_PATH - 1 characters are copied, so the zero-filled buffer always keeps a
  // terminator.
  std::copy_n(initial.begin(), std::min<std::size_t>(initial.size(), MAX_PATH - 1), file);
  // The filter is a pair of display text and pattern, ended by a double zero: one entry that
  // matches every file.
  static const WCHAR kFilter[] = u"*.*\0*.*\0";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST |
              OFN_CREATEPROMPT | OFN_LONGNAMES;
  if (!RunFileDialog(&ofn, false)) return false;
  *path = std::u16string(file, kov::U16LenBounded(file, MAX_PATH));
  return true;
}

LRESULT CEdit_WithOutReturn::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the carriage-return character is taken over: it is swallowed and the edit's handle is
  // sent to the parent. Every other message gets default processing.
  if (msg == WM_CHAR && wParam == u'\r') {
    SendMessageW(GetParent(), kEnterInEditMessage, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return 0;
  }
  return WndProcDefault(msg, wParam, lParam);
}
