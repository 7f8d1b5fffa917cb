// CLabel (see label.h).
#include "setup/wizard/label.h"

namespace setup {

CLabel::CLabel()
    : m_textColor(GetSysColor(COLOR_WINDOWTEXT)),
      m_background(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))) {
  // The font description starts as the default GUI font. No HFONT exists until RecreateFont makes
  // one.
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof m_logFont, &m_logFont);
}

CLabel::~CLabel() {
  if (m_font) DeleteObject(m_font);
  DeleteObject(m_background);
}

void CLabel::RecreateFont() {
  if (m_font) DeleteObject(m_font);
  m_font = CreateFontIndirectW(&m_logFont);
  if (m_hWnd) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
}

void CLabel::SetFontName(const std::u16string& face) {
  // lfFaceName holds 32 characters including its terminator, so a longer face keeps only its first
  // 31.
  std::size_t n = face.size() < 31 ? face.size() : 31;
  for (std::size_t i = 0; i < n; ++i) m_logFont.lfFaceName[i] = face[i];
  m_logFont.lfFaceName[n] = 0;
  RecreateFont();
  if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CLabel::SetText(const std::u16string& text) {
  m_text = text;
  SetWindowText(text);
}

HBRUSH CLabel::OnCtlColor(HDC dc) const {
  if (m_font) SelectObject(dc, m_font);
  SetTextColor(dc, m_textColor);
  SetBkMode(dc, TRANSPARENT);
  return m_background;
}

bool CLabel::Reflect(UINT msg, WPARAM wParam, LPARAM lParam, std::initializer_list<const CLabel*> labels,
                     LRESULT* brush) {
  if (msg != WM_CTLCOLORSTATIC) return false;
  for (const CLabel* label : labels) {
    // A label matches when its own window is the control in lParam. Labels without a window are
    // skipped.
    if (label->GetSafeHwnd() == nullptr || label->GetSafeHwnd() != reinterpret_cast<HWND>(lParam)) continue;
    *brush = reinterpret_cast<LRESULT>(label->OnCtlColor(reinterpret_cast<HDC>(wParam)));
    return true;
  }
  return false;
}

}  // namespace setup
