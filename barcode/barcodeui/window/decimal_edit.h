// The number field of the pages and dialogs: an edit control that takes
// signed decimal numbers only. Attach it to its edit control by id (the
// kit's data exchange); every message but WM_CHAR goes on unchanged.
#pragma once

#include <string_view>

#include "barcode/barcodeui/window/window_kit.h"

// Whether a typed character is passed on, given the field's text and its
// selection [selStart, selEnd). Digits and backspace always; "." never first
// and only once (or over the selected point); "-" only first and only once (or
// over the selected minus); nothing in front of a leading minus; every other
// character, control characters (Ctrl+C, Ctrl+V) included, is discarded.
bool DecimalEditAccepts(char16_t ch, std::u16string_view text, int selStart, int selEnd);

class CDecimalEdit : public CEdit {
 public:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
