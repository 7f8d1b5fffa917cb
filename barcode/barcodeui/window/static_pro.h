// CStaticPro: a heading static that makes its window exactly as large as its
// text whenever the text changes. A WM_SETTEXT marks it pending; the next
// paint draws the text and then resizes the control (left and top kept). A
// text change that is never painted leaves the old size; moving or
// re-fonting the control from outside does not resize it.
#pragma once

#include "barcode/barcodeui/window/window_kit.h"

class CStaticPro : public CStatic {
 public:
  CStaticPro() = default;

  LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  bool ResizePending() const { return m_resizePending; }

 private:
  void ResizeToText();
  // Set at construction, so the first paint after attaching resizes too.
  bool m_resizePending = true;
};
