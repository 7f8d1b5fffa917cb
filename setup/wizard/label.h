// CLabel: a static text with its own colours and font (the information texts
// of the printer and port pages). The owning page changes the font
// description (height, weight, face) and recreates the font.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/mfc/mfc.h"

namespace setup {

class CLabel : public mfc::CStatic {
 public:
  CLabel();
  ~CLabel() override;

  LOGFONTW& Font() { return m_logFont; }
  // Makes the font from the description again and sets it on the control.
  void RecreateFont();
  void SetFontName(const std::u16string& face);
  void SetText(const std::u16string& text);
  // The reflected WM_CTLCOLORSTATIC: the label's font and colour on a
  // transparent background; answers the background brush.
  HBRUSH OnCtlColor(HDC dc) const;
  // The page's WM_CTLCOLORSTATIC for one of its labels, reflected to it:
  // true with *brush set when the message was for a label of the list.
  static bool Reflect(UINT msg, WPARAM wParam, LPARAM lParam, std::initializer_list<const CLabel*> labels,
                      LRESULT* brush);

 private:
  COLORREF m_textColor;
  HBRUSH m_background;
  LOGFONTW m_logFont{};
  HFONT m_font = nullptr;
  std::u16string m_text;
};

}  // namespace setup
