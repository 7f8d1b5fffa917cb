// CStaticPro: the auto-sizing heading (see static_pro.h).
#include "barcode/barcodeui/window/static_pro.h"

#include <string>

LRESULT CStaticPro::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) {
    m_resizePending = true;
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  return WndProcDefault(msg, wParam, lParam);
}

LRESULT CStaticPro::OnPaint(UINT msg, WPARAM wParam, LPARAM lParam) {
  CStatic::OnPaint(msg, wParam, lParam);  // the static draws its text
  if (m_resizePending && m_hWnd) {
    ResizeToText();
    m_resizePending = false;
  }
  return 1;
}

// Measured in the control's own font, the one its text is drawn in.
void CStaticPro::ResizeToText() {
  InvalidateRect(m_hWnd, nullptr, TRUE);
  HDC dc = GetDC(m_hWnd);
  if (!dc) return;
  HGDIOBJ oldFont = nullptr;
  if (auto font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0))) oldFont = SelectObject(dc, font);
  const std::u16string text = GetWindowText();
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  RECT r;
  GetWindowRect(m_hWnd, &r);
  MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&r), 2);
  MoveWindow(m_hWnd, r.left, r.top, extent.cx, extent.cy, TRUE);
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(m_hWnd, dc);
}
