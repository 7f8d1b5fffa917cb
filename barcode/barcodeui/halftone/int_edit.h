// CIntEdit: an edit control for a signed integer: digits, Backspace and one
// leading minus sign; every other character is dropped.
#pragma once

#include "barcode/barcodeui/window/window_kit.h"

class CIntEdit : public CEdit {
 public:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
