// The signed-integer edit's character filter.
#include "barcode/barcodeui/halftone/int_edit.h"

#include "barcode/barcodeui/halftone/presets.h"

LRESULT CIntEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    DWORD start = 0, end = 0;
    // EM_GETSEL fills in the selection's start and end, so the filter can tell where a typed minus
    // sign would land.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A refused character returns 0 and never reaches the default procedure, so the edit never
    // sees it.
    if (!kov::halftone::IntEditAccepts(GetWindowText(), static_cast<int>(start),
                                       static_cast<int>(end), static_cast<char16_t>(wParam)))
      return 0;
  }
  return WndProcDefault(msg, wParam, lParam);
}
