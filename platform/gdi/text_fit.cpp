// Which control texts do not fit their controls: each visible static,
// button and combo box item measured with the control's font against the
// room its painter gives the text (paint_controls.cpp). Layouts made for
// other fonts or texts grown in translation show up here.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"

namespace kov::gdi {
namespace {

struct Measure {
  HDC dc;
  std::vector<std::string>* cut;
  int id;
  const char* kind;

  // The text laid out in `room` pixels by DrawTextW's rules; cut when a line
  // runs past the room or wrapped lines need more height than there is.
  void Check(const std::u16string& text, int room, int height, UINT format) const {
    if (text.empty()) return;
    RECT r{0, 0, std::max(1, room), 0};
    DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int lineHeight = std::max<LONG>(1, tm.tmHeight);
    const int lines = (r.bottom - r.top) / lineHeight;
    const int fit = std::max(1, height / lineHeight);
    if (r.right - r.left <= room && lines <= fit) return;
    cut->push_back(std::to_string(id) + " " + kind + " \"" + Utf16ToUtf8(text) + "\" needs " +
                   std::to_string(r.right - r.left) + "x" + std::to_string(lines) + " line(s), has " +
                   std::to_string(room) + "x" + std::to_string(fit));
  }
};

void CheckControl(HWND hwnd, std::vector<std::string>* cut) {
  WCHAR cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  const std::u16string className = cls;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HDC dc = GetDC(hwnd);
  auto* font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  Measure m{dc, cut, GetDlgCtrlID(hwnd), nullptr};
  if (className == u"Static") {
    m.kind = "static";
    if (UINT format = 0; detail::StaticTextFormat(style, &format)) m.Check(kov::ui::WindowText(hwnd), w, h, format);
  } else if (className == u"Button") {
    const DWORD kind = style & BS_TYPEMASK;
    const bool box = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
                     kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
    m.kind = box ? "check box" : kind == BS_GROUPBOX ? "group box" : "button";
    if (box)  // the box and the gap after it: 13 + 4 pixels
      m.Check(kov::ui::WindowText(hwnd), w - 17, h, (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
    else if (kind == BS_GROUPBOX)  // the frame's 8 pixels on each side
      m.Check(kov::ui::WindowText(hwnd), w - 16, h, DT_SINGLELINE);
    else if (kind != BS_OWNERDRAW)  // inside the 2-pixel raised frame
      m.Check(kov::ui::WindowText(hwnd), w - 4, h, DT_SINGLELINE);
  } else if (className == u"ComboBox") {
    // The closed box shows an item between its sunken frame and the
    // 17-pixel drop button: 24 pixels less than the box.
    m.kind = "combo item";
    const LRESULT count = SendMessageW(hwnd, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT len = SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
      if (len <= 0) continue;
      std::u16string item(static_cast<std::size_t>(len) + 1, u'\0');
      SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(len));
      m.Check(item, w - 24, 13, DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  ReleaseDC(hwnd, dc);
}

void CheckTree(HWND hwnd, std::vector<std::string>* cut) {
  for (HWND child : kov::ui::Children(hwnd)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    CheckControl(child, cut);
    CheckTree(child, cut);
  }
}

}  // namespace

std::vector<std::string> CutTexts(HWND hwnd) {
  std::vector<std::string> cut;
  if (IsWindow(hwnd)) CheckTree(hwnd, &cut);
  return cut;
}

}  // namespace kov::gdi
