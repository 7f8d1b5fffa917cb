// CDecimalEdit: the character filter of the number fields.
#include "barcode/barcodeui/window/decimal_edit.h"

bool DecimalEditAccepts(char16_t ch, std::u16string_view text, int selStart, int selEnd) {
  constexpr char16_t kBackspace = 8;
  const bool digit = ch >= u'0' && ch <= u'9';
  if (!digit && ch != kBackspace && ch != u'.' && ch != u'-') return false;
  const std::size_t minus = text.find(u'-');
  // For example, text "-12" with the caret at 0 and no selection rejects even a digit.
  if (minus != std::u16string_view::npos && selStart == 0 && selEnd == 0) return false;
  if (digit || ch == kBackspace) return true;
  if (ch == u'.') {
    const std::size_t point = text.find(u'.');
    if (point == std::u16string_view::npos) return selStart != 0;
    // Only the existing point can be typed over: text "1.5" with selection [1, 2) holds the point
    // at 1, so "." is passed on.
    return selStart != 0 && static_cast<int>(point) >= selStart && static_cast<int>(point) < selEnd;
  }
  // '-'
  if (minus == std::u16string_view::npos) return selStart == 0;
  // With "-5" selected from 0 to 1, a new minus is typed over the old one; a bare caret at 0 was
  // already refused above.
  return static_cast<int>(minus) == selStart && selEnd > selStart;
}

LRESULT CDecimalEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    DWORD start = 0, end = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::u16string text = GetWindowText();
    // Returning 0 without calling the default procedure drops the character.
    if (!DecimalEditAccepts(static_cast<char16_t>(wParam), text, static_cast<int>(start), static_cast<int>(end)))
      return 0;
  }
  return WndProcDefault(msg, wParam, lParam);
}
