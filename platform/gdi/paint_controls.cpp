// How the built-in controls draw themselves (the classic look: 3-D frames,
// check marks, radio dots, combo arrows, tab headers, list-view grid,
// disabled grey), and the renderer that paints a window tree into a PNG.
// Owner-drawn buttons and statics ask their parent through WM_DRAWITEM.

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"
#include "platform/base/strings.h"
#include "platform/user/controls.h"

namespace kov::gdi::detail {
namespace {

using kov::ui::detail::Find;
using kov::ui::detail::HasBorder;
using kov::ui::detail::StateOf;
using kov::ui::detail::Window;

struct Painter {
  HDC dc;
  RECT rc;  // client rectangle
  bool enabled;
  bool focused;
  std::u16string text;
  DWORD style;

  void Fill(const RECT& r, COLORREF c) const {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  void Fill(int l, int t, int r, int b, COLORREF c) const { Fill(RECT{l, t, r, b}, c); }
  void Line(int x1, int y1, int x2, int y2, COLORREF c) const {
    HPEN p = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, p);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(p);
  }
  void Sunken(RECT r) const { DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT); }
  void Raised(RECT r) const { DrawEdge(dc, &r, EDGE_RAISED, BF_RECT); }
  void Etched(RECT r) const { DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); }
  // Text in the control's colours; disabled text is grey with a white
  // shadow, as the classic look draws it.
  // With parentColours, enabled text keeps the colour and background mode
  // the parent set on the DC when it was asked.
  void Text(std::u16string_view t, RECT r, UINT format, bool parentColours = false) const {
    std::u16string s(t);
    if (!enabled) {
      SetBkMode(dc, TRANSPARENT);
      RECT shadow{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
      SetTextColor(dc, SysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, s.c_str(), -1, &shadow, format);
      SetTextColor(dc, SysColor(COLOR_GRAYTEXT));
    } else if (!parentColours) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, SysColor(COLOR_BTNTEXT));
    }
    DrawTextW(dc, s.c_str(), -1, &r, format);
  }
  void Arrow(int cx, int cy, bool down, COLORREF c) const {
    // A small filled triangle, 7 pixels wide.
    for (int i = 0; i < 4; ++i) {
      int y = down ? cy - 1 + i : cy + 2 - i;
      Fill(cx - 3 + i, y, cx + 4 - i, y + 1, c);
    }
  }
};

// Asks a control's parent for its colours, as Windows does before the
// control paints: msg (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, ...) with the
// control's DC and handle. The parent may set the text colour, the
// background colour and mode on the DC and answers the brush that fills the
// background. Without a brush in answer, the default colours: window text
// over def. Answers the brush to fill with.
HBRUSH ParentColours(HWND hwnd, HDC dc, UINT msg, int def) {
  HWND parent = GetParent(hwnd);
  auto* brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(hwnd)))
                       : nullptr;
  if (brush != nullptr && GetObjectType(brush) == OBJ_BRUSH) return brush;
  SetTextColor(dc, SysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, SysColor(def));
  SetBkMode(dc, TRANSPARENT);
  return GetSysColorBrush(def);
}

// A dialog asks itself (WM_CTLCOLORDLG) for the brush of its background.
void PaintDialog(HWND hwnd, const Window& w, const Painter& p) {
  if (!w.dialog) {
    p.Fill(p.rc, SysColor(COLOR_BTNFACE));
    return;
  }
  auto* brush = reinterpret_cast<HBRUSH>(
      SendMessageW(hwnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(p.dc), reinterpret_cast<LPARAM>(hwnd)));
  FillRect(p.dc, &p.rc, brush != nullptr && GetObjectType(brush) == OBJ_BRUSH ? brush : GetSysColorBrush(COLOR_BTNFACE));
}

// A scroll bar in bar, upright or lying: arrow buttons at both ends and a
// thumb sized and placed by the first shown unit (row or pixel), the units
// a page holds and the units in all (the classic look: raised buttons over a
// light track).
void ScrollBar(const Painter& p, RECT bar, bool vertical, int first, int perPage, int count) {
  constexpr int kButton = 16;
  p.Fill(bar, RGB(236, 235, 231));
  RECT back = vertical ? RECT{bar.left, bar.top, bar.right, bar.top + kButton}
                       : RECT{bar.left, bar.top, bar.left + kButton, bar.bottom};
  RECT forth = vertical ? RECT{bar.left, bar.bottom - kButton, bar.right, bar.bottom}
                        : RECT{bar.right - kButton, bar.top, bar.right, bar.bottom};
  DrawFrameControl(p.dc, &back, DFC_SCROLL, vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT);
  DrawFrameControl(p.dc, &forth, DFC_SCROLL, vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
  const int start = vertical ? back.bottom : back.right;
  const int track = (vertical ? forth.top : forth.left) - start;
  if (count <= 0 || track <= 8) return;
  const int thumbLength = std::max(8, track * std::min(perPage, count) / count);
  const int range = std::max(1, count - perPage);
  const int thumbStart = start + (track - thumbLength) * std::clamp(first, 0, range) / range;
  RECT thumb = vertical ? RECT{bar.left, thumbStart, bar.right, thumbStart + thumbLength}
                        : RECT{thumbStart, bar.top, thumbStart + thumbLength, bar.bottom};
  p.Fill(thumb, SysColor(COLOR_BTNFACE));
  p.Raised(thumb);
}

void OwnerDraw(HWND hwnd, const Window& w, HDC dc, const RECT& rc, UINT type) {
  struct {
    UINT CtlType, CtlID, itemID, itemAction, itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
  } dis{type, static_cast<UINT>(w.id), 0, 1, IsWindowEnabled(hwnd) ? 0u : 4u, hwnd, dc, rc, 0};
  SendMessageW(w.parent, WM_DRAWITEM, w.id, reinterpret_cast<LPARAM>(&dis));
}

void PaintButton(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::ButtonState>(hwnd);
  DWORD kind = w.style & BS_TYPEMASK;
  const RECT& rc = p.rc;
  if (kind == BS_OWNERDRAW) {
    OwnerDraw(hwnd, w, p.dc, rc, 4);  // ODT_BUTTON
    return;
  }
  bool check = kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
  bool radio = kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
  // Group boxes, check boxes and radio buttons take their colours from the
  // parent as statics do (WM_CTLCOLORSTATIC); push buttons ask with
  // WM_CTLCOLORBTN but keep their face and text colours.
  HBRUSH back = ParentColours(hwnd, p.dc, kind == BS_GROUPBOX || check || radio ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN,
                              COLOR_BTNFACE);
  if (kind == BS_GROUPBOX) {  // transparent inside: the controls it frames show through
    SIZE ext{0, 0};
    GetTextExtentPoint32W(p.dc, p.text.c_str(), static_cast<int>(p.text.size()), &ext);
    int mid = ext.cy / 2;
    p.Etched(RECT{rc.left, rc.top + mid, rc.right, rc.bottom});
    if (!p.text.empty()) {
      RECT caption{rc.left + 6, rc.top, rc.left + 10 + ext.cx, rc.top + ext.cy};
      FillRect(p.dc, &caption, back);
      p.Text(p.text, RECT{rc.left + 8, rc.top, rc.right - 8, rc.top + ext.cy}, DT_LEFT | DT_SINGLELINE, true);
    }
    return;
  }
  if (check || radio) FillRect(p.dc, &rc, back);
  else p.Fill(rc, SysColor(COLOR_BTNFACE));
  WPARAM state = s ? s->check : 0;
  if (check || radio) {
    int box = 13;
    bool left = (w.style & BS_LEFTTEXT) != 0;
    int bx = left ? rc.right - box : rc.left;
    int by = rc.top + (rc.bottom - rc.top - box) / 2;
    COLORREF face = p.enabled ? RGB(255, 255, 255) : SysColor(COLOR_BTNFACE);
    if (check) {
      p.Fill(bx, by, bx + box, by + box, face);
      p.Sunken(RECT{bx, by, bx + box, by + box});
      if (state) {
        COLORREF mark = state == BST_INDETERMINATE || !p.enabled ? SysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
        // The check mark: a short stroke down and a long one up, 3 pixels thick.
        for (int i = 0; i < 7; ++i) {
          int x = bx + 3 + i;
          int y = i < 3 ? by + 5 + i : by + 7 - (i - 2);
          p.Fill(x, y, x + 1, y + 3, mark);
        }
      }
    } else {
      HBRUSH fill = CreateSolidBrush(face);
      HPEN dark = CreatePen(PS_SOLID, 1, SysColor(COLOR_BTNSHADOW));
      HGDIOBJ ob = SelectObject(p.dc, fill), op = SelectObject(p.dc, dark);
      Ellipse(p.dc, bx, by, bx + 12, by + 12);
      SelectObject(p.dc, ob);
      SelectObject(p.dc, op);
      DeleteObject(fill);
      DeleteObject(dark);
      if (state == BST_CHECKED) p.Fill(bx + 4, by + 4, bx + 8, by + 8, p.enabled ? RGB(0, 0, 0) : SysColor(COLOR_GRAYTEXT));
    }
    RECT tr = left ? RECT{rc.left, rc.top, bx - 4, rc.bottom} : RECT{bx + box + 4, rc.top, rc.right, rc.bottom};
    UINT format = (w.style & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    p.Text(p.text, tr, format | (left ? DT_RIGHT : DT_LEFT), true);
    if (p.focused && !p.text.empty()) {
      SIZE ext{0, 0};
      GetTextExtentPoint32W(p.dc, p.text.c_str(), static_cast<int>(p.text.size()), &ext);
      int ty = tr.top + (tr.bottom - tr.top - ext.cy) / 2;
      RECT f{tr.left - 1, ty - 1, tr.left + ext.cx + 2, ty + ext.cy + 1};
      DrawFocusRect(p.dc, &f);
    }
    return;
  }
  // Push buttons; the default button has a black outer frame.
  RECT r = rc;
  bool isDefault = kind == BS_DEFPUSHBUTTON;
  if (isDefault) {
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(p.dc, &r, black);
    DeleteObject(black);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  if (s && s->pushed) p.Sunken(r);
  else p.Raised(r);
  p.Text(p.text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (p.focused) {
    RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    DrawFocusRect(p.dc, &f);
  }
}

void PaintStatic(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::StaticState>(hwnd);
  DWORD kind = w.style & SS_TYPEMASK;
  const RECT& rc = p.rc;
  switch (kind) {
    case SS_OWNERDRAW:
      OwnerDraw(hwnd, w, p.dc, rc, 5);  // ODT_STATIC
      return;
    case SS_ETCHEDHORZ:
      p.Line(rc.left, rc.top, rc.right, rc.top, SysColor(COLOR_BTNSHADOW));
      p.Line(rc.left, rc.top + 1, rc.right, rc.top + 1, SysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDVERT:
      p.Line(rc.left, rc.top, rc.left, rc.bottom, SysColor(COLOR_BTNSHADOW));
      p.Line(rc.left + 1, rc.top, rc.left + 1, rc.bottom, SysColor(COLOR_BTNHIGHLIGHT));
      return;
    case SS_ETCHEDFRAME:
      p.Etched(rc);
      return;
    case SS_BLACKRECT: p.Fill(rc, RGB(0, 0, 0)); return;
    case SS_GRAYRECT: p.Fill(rc, SysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: p.Fill(rc, RGB(255, 255, 255)); return;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
      COLORREF c = kind == SS_BLACKFRAME ? RGB(0, 0, 0) : kind == SS_GRAYFRAME ? SysColor(COLOR_BTNSHADOW) : RGB(255, 255, 255);
      HBRUSH b = CreateSolidBrush(c);
      FrameRect(p.dc, &rc, b);
      DeleteObject(b);
      return;
    }
  }
  // The parent's colours: its brush fills the control, its text colour and
  // background mode draw the text.
  FillRect(p.dc, &rc, ParentColours(hwnd, p.dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
  if (kind == SS_BITMAP) {
    if (s && s->image && GetObjectType(s->image) == OBJ_BITMAP) {
      BITMAP bm{};
      GetObjectW(s->image, sizeof bm, &bm);
      HDC mem = CreateCompatibleDC(p.dc);
      HGDIOBJ old = SelectObject(mem, s->image);
      int x = 0, y = 0;
      if (w.style & SS_CENTERIMAGE) {
        x = (rc.right - bm.bmWidth) / 2;
        y = (rc.bottom - bm.bmHeight) / 2;
      }
      BitBlt(p.dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    return;
  }
  if (w.style & SS_SUNKEN) p.Sunken(rc);
  if (!p.enabled && !p.text.empty() && p.text.find_first_not_of(u'_') == std::u16string::npos) {
    // A greyed rule of underscores: one etched line where the glyphs' line
    // runs (a pixel under the baseline), grey over its white shadow, as
    // greyed text draws it without the dots overlapping glyphs leave.
    SIZE ext{0, 0};
    GetTextExtentPoint32W(p.dc, p.text.c_str(), static_cast<int>(p.text.size()), &ext);
    TEXTMETRICW tm{};
    GetTextMetricsW(p.dc, &tm);
    const int y = rc.top + tm.tmAscent + 1, right = std::min<int>(rc.right, rc.left + ext.cx);
    p.Fill(rc.left + 1, y + 1, std::min<int>(rc.right, right + 1), y + 2, SysColor(COLOR_BTNHIGHLIGHT));
    p.Fill(rc.left, y, right, y + 1, SysColor(COLOR_GRAYTEXT));
    return;
  }
  UINT format = 0;
  if (!StaticTextFormat(w.style, &format)) return;
  if (!p.enabled) {
    p.Text(p.text, rc, format);
    return;
  }
  RECT r = rc;
  DrawTextW(p.dc, p.text.c_str(), -1, &r, format);
}

void PaintEdit(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::EditState>(hwnd);
  RECT rc = p.rc;
  bool grey = !p.enabled || (w.style & ES_READONLY);
  // The parent picks the colours: WM_CTLCOLORSTATIC for a read-only or
  // disabled edit, WM_CTLCOLOREDIT for the others. A text colour it sets is
  // kept.
  SetTextColor(p.dc, SysColor(COLOR_WINDOWTEXT));
  FillRect(p.dc, &rc, ParentColours(hwnd, p.dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, grey ? COLOR_BTNFACE : COLOR_WINDOW));
  const COLORREF textColor = GetTextColor(p.dc);
  if (HasBorder(w)) {
    p.Sunken(rc);
    rc = RECT{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
  }
  RECT tr{rc.left + 2, rc.top + 1, rc.right - 2, rc.bottom - 1};
  std::u16string t = p.text;
  if (w.style & ES_PASSWORD) t.assign(t.size(), u'*');
  UINT align = (w.style & ES_CENTER) ? DT_CENTER : (w.style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
  bool multi = (w.style & ES_MULTILINE) != 0;
  UINT format = align | DT_NOPREFIX | (multi ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
  Painter q = p;
  if (!p.enabled) q.enabled = false;
  if (p.enabled) {
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, textColor);
    if (!multi && p.focused && s && s->selEnd > s->selStart && s->selEnd <= t.size()) {
      // The selection: highlight behind its part of the line.
      SIZE before{0, 0}, sel{0, 0};
      GetTextExtentPoint32W(p.dc, t.c_str(), static_cast<int>(s->selStart), &before);
      GetTextExtentPoint32W(p.dc, t.c_str() + s->selStart, static_cast<int>(s->selEnd - s->selStart), &sel);
      TEXTMETRICW tm{};
      GetTextMetricsW(p.dc, &tm);
      int y = tr.top + (tr.bottom - tr.top - tm.tmHeight) / 2;
      p.Fill(tr.left + before.cx, y, tr.left + before.cx + sel.cx, y + tm.tmHeight, SysColor(COLOR_HIGHLIGHT));
      std::u16string a = t.substr(0, s->selStart), b = t.substr(s->selStart, s->selEnd - s->selStart), c = t.substr(s->selEnd);
      RECT ra = tr;
      DrawTextW(p.dc, a.c_str(), -1, &ra, format & ~(DT_CENTER | DT_RIGHT));
      SetTextColor(p.dc, SysColor(COLOR_HIGHLIGHTTEXT));
      RECT rb{tr.left + before.cx, tr.top, tr.right, tr.bottom};
      DrawTextW(p.dc, b.c_str(), -1, &rb, format & ~(DT_CENTER | DT_RIGHT));
      SetTextColor(p.dc, textColor);
      RECT rcc{tr.left + before.cx + sel.cx, tr.top, tr.right, tr.bottom};
      DrawTextW(p.dc, c.c_str(), -1, &rcc, format & ~(DT_CENTER | DT_RIGHT));
      return;
    }
    DrawTextW(p.dc, t.c_str(), -1, &tr, format);
  } else {
    q.Text(t, tr, format);
  }
}

void PaintComboBox(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::ListState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, p.enabled ? RGB(255, 255, 255) : SysColor(COLOR_BTNFACE));
  p.Sunken(rc);
  int bw = 17;
  RECT button{rc.right - 2 - bw, rc.top + 2, rc.right - 2, rc.bottom - 2};
  p.Fill(button, SysColor(COLOR_BTNFACE));
  p.Raised(button);
  p.Arrow((button.left + button.right) / 2, (button.top + button.bottom) / 2 - 1, true,
          p.enabled ? RGB(0, 0, 0) : SysColor(COLOR_GRAYTEXT));
  std::u16string t = s && s->current >= 0 && s->current < static_cast<int>(s->items.size())
                         ? s->items[static_cast<std::size_t>(s->current)].text
                         : ((w.style & 3) == CBS_DROPDOWNLIST ? std::u16string() : p.text);
  RECT tr{rc.left + 3, rc.top + 3, button.left - 1, rc.bottom - 3};
  if (p.focused && (w.style & 3) == CBS_DROPDOWNLIST) {
    p.Fill(tr, SysColor(COLOR_HIGHLIGHT));
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, SysColor(COLOR_HIGHLIGHTTEXT));
    RECT inner{tr.left + 1, tr.top, tr.right, tr.bottom};
    DrawTextW(p.dc, t.c_str(), -1, &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return;
  }
  Painter q = p;
  if (p.enabled) {
    SetBkMode(p.dc, TRANSPARENT);
    SetTextColor(p.dc, SysColor(COLOR_WINDOWTEXT));
    RECT inner{tr.left + 1, tr.top, tr.right, tr.bottom};
    DrawTextW(p.dc, t.c_str(), -1, &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else {
    q.Text(t, RECT{tr.left + 1, tr.top, tr.right, tr.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void PaintListBox(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::ListState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, p.enabled ? RGB(255, 255, 255) : SysColor(COLOR_BTNFACE));
  if (HasBorder(w)) p.Sunken(rc);
  if (!s) return;
  TEXTMETRICW tm{};
  GetTextMetricsW(p.dc, &tm);
  int rowH = tm.tmHeight + 2;
  int y = rc.top + 2;
  // Rows that do not all fit get a scroll bar along the right edge.
  const int fits = std::max(1, static_cast<int>((rc.bottom - rc.top - 4) / rowH));
  // Scrolled no further than the last row at the bottom, as the system does.
  const int top = std::clamp(s->top, 0, std::max(0, static_cast<int>(s->items.size()) - fits));
  int right = rc.right - 2;
  if ((w.style & WS_VSCROLL) && static_cast<int>(s->items.size()) > fits) {
    right -= 16;
    ScrollBar(p, RECT{right, rc.top + 2, rc.right - 2, rc.bottom - 2}, true, top, fits,
              static_cast<int>(s->items.size()));
  }
  SetBkMode(p.dc, TRANSPARENT);
  const int saved = SaveDC(p.dc);
  IntersectClipRect(p.dc, rc.left + 2, rc.top + 2, right, rc.bottom - 2);
  for (std::size_t i = static_cast<std::size_t>(top); i < s->items.size() && y < rc.bottom - 2; ++i) {
    RECT row{rc.left + 2, y, right, y + rowH};
    bool sel = s->items[i].selected || static_cast<int>(i) == s->current;
    if (sel) p.Fill(row, SysColor(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, sel ? SysColor(COLOR_HIGHLIGHTTEXT) : (p.enabled ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_GRAYTEXT)));
    RECT tr{row.left + 2, row.top, row.right, row.bottom};
    DrawTextW(p.dc, s->items[i].text.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    y += rowH;
  }
  RestoreDC(p.dc, saved);
}

void PaintUpDown(HWND, const Window& w, const Painter& p) {
  RECT rc = p.rc;
  bool horizontal = (w.style & UDS_HORZ) != 0;
  COLORREF arrow = p.enabled ? RGB(0, 0, 0) : SysColor(COLOR_GRAYTEXT);
  if (horizontal) {
    int mid = (rc.left + rc.right) / 2;
    RECT a{rc.left, rc.top, mid, rc.bottom}, b{mid, rc.top, rc.right, rc.bottom};
    p.Fill(rc, SysColor(COLOR_BTNFACE));
    p.Raised(a);
    p.Raised(b);
    return;
  }
  int mid = (rc.top + rc.bottom) / 2;
  RECT up{rc.left, rc.top, rc.right, mid}, down{rc.left, mid, rc.right, rc.bottom};
  p.Fill(rc, SysColor(COLOR_BTNFACE));
  p.Raised(up);
  p.Raised(down);
  int cx = (rc.left + rc.right) / 2;
  p.Arrow(cx, (up.top + up.bottom) / 2 - 2, false, arrow);
  p.Arrow(cx, (down.top + down.bottom) / 2 - 1, true, arrow);
}

void PaintTrackbar(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::TrackbarState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, SysColor(COLOR_BTNFACE));
  if (!s) return;
  int left = rc.left + 8, right = rc.right - 8;
  int cy = rc.top + 11;
  p.Sunken(RECT{left, cy - 2, right, cy + 2});
  int span = std::max(1, s->max - s->min);
  const bool ticks = !(w.style & TBS_NOTICKS);
  auto tick = [&](int v) {
    int x = left + (right - left - 1) * (v - s->min) / span;
    p.Line(x, cy + 9, x, cy + 12, RGB(0, 0, 0));
  };
  // Every step's tick with auto ticks, else the two ends only.
  if (ticks && (w.style & TBS_AUTOTICKS) && s->ticFreq > 0 && span / s->ticFreq <= 200)
    for (int v = s->min; v <= s->max; v += s->ticFreq) tick(v);
  else if (ticks) {
    tick(s->min);
    tick(s->max);
  }
  int x = left + (right - left - 1) * (s->pos - s->min) / span;
  if (!ticks) {
    RECT thumb{x - 5, cy - 9, x + 6, cy + 7};
    p.Fill(thumb, SysColor(COLOR_BTNFACE));
    p.Raised(thumb);
    return;
  }
  // With the ticks below, the thumb points down at them: a raised box whose
  // lower part narrows to a point.
  const int top = cy - 9, shoulder = cy + 2, tip = cy + 7;
  const int l = x - 5, r = x + 5;
  p.Fill(RECT{l, top, r + 1, shoulder + 1}, SysColor(COLOR_BTNFACE));
  for (int y = shoulder + 1; y <= tip; ++y) {
    const int in = y - shoulder;
    p.Fill(RECT{l + in, y, r + 1 - in, y + 1}, SysColor(COLOR_BTNFACE));
  }
  const COLORREF light = RGB(255, 255, 255), dark = SysColor(COLOR_3DDKSHADOW), shade = SysColor(COLOR_BTNSHADOW);
  p.Line(l, top, r, top, light);
  p.Line(l, top, l, shoulder + 1, light);
  p.Line(r, top, r, shoulder + 1, dark);
  p.Line(r - 1, top + 1, r - 1, shoulder + 1, shade);
  for (int y = shoulder + 1; y <= tip; ++y) {
    const int in = y - shoulder;
    p.Fill(RECT{l + in - 1, y, l + in, y + 1}, light);
    p.Fill(RECT{r - in + 1, y, r - in + 2, y + 1}, dark);
    if (r - in > l + in) p.Fill(RECT{r - in, y, r - in + 1, y + 1}, shade);
  }
}

void PaintTab(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::TabState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, SysColor(COLOR_BTNFACE));
  std::vector<std::u16string> texts;
  if (s)
    for (const auto& item : s->items) texts.push_back(item.text);
  const kov::ui::detail::TabLayout layout = kov::ui::detail::LayoutTabs(
      p.dc, texts, s ? s->current : -1, rc.right - rc.left, (w.style & TCS_MULTILINE) != 0);
  RECT body{rc.left, rc.top + layout.header - 2, rc.right, rc.bottom};
  // The body frame: white top and left, shadows bottom and right.
  p.Line(body.left, body.top, body.right - 1, body.top, RGB(255, 255, 255));
  p.Line(body.left, body.top, body.left, body.bottom - 1, RGB(255, 255, 255));
  p.Line(body.right - 1, body.top, body.right - 1, body.bottom, SysColor(COLOR_3DDKSHADOW));
  p.Line(body.right - 2, body.top + 1, body.right - 2, body.bottom - 1, SysColor(COLOR_BTNSHADOW));
  p.Line(body.left, body.bottom - 1, body.right, body.bottom - 1, SysColor(COLOR_3DDKSHADOW));
  p.Line(body.left + 1, body.bottom - 2, body.right - 1, body.bottom - 2, SysColor(COLOR_BTNSHADOW));
  if (!s) return;
  auto draw = [&](std::size_t i) {
    bool sel = static_cast<int>(i) == s->current;
    RECT t = layout.items[i];
    t = RECT{t.left + rc.left, t.top + rc.top, t.right + rc.left, t.bottom + rc.top};
    // The selected tab stands out: two pixels wider on each side and up,
    // joined to the body below.
    if (sel) t = RECT{t.left - 2, t.top - 2, t.right + 2, t.bottom + 1};
    p.Fill(t, SysColor(COLOR_BTNFACE));
    p.Line(t.left, t.bottom - 1, t.left, t.top + 2, RGB(255, 255, 255));
    p.Line(t.left + 1, t.top + 1, t.left + 2, t.top + 1, RGB(255, 255, 255));
    p.Line(t.left + 2, t.top, t.right - 2, t.top, RGB(255, 255, 255));
    p.Line(t.right - 2, t.top + 1, t.right - 1, t.top + 1, SysColor(COLOR_3DDKSHADOW));
    p.Line(t.right - 1, t.top + 2, t.right - 1, t.bottom - (sel ? 1 : 0), SysColor(COLOR_3DDKSHADOW));
    p.Line(t.right - 2, t.top + 2, t.right - 2, t.bottom - (sel ? 1 : 0), SysColor(COLOR_BTNSHADOW));
    // The label hangs from just under the top edge, so its descenders stay
    // above the row in front (a row is only a little taller than a line).
    p.Text(s->items[i].text, RECT{t.left, t.top + 2, t.right, t.bottom}, DT_CENTER | DT_SINGLELINE);
  };
  // The selected tab last, over its neighbours' edges.
  for (std::size_t i = 0; i < s->items.size(); ++i)
    if (static_cast<int>(i) != s->current) draw(i);
  if (s->current >= 0 && s->current < static_cast<int>(s->items.size())) draw(static_cast<std::size_t>(s->current));
}

// The report header: a raised button per column, and one for the rest.
// Columns start at x (the view's left edge less the columns scrolled out);
// the view's clip cuts the ones that pass its edges.
void PaintListViewHeader(const Painter& p, const kov::ui::detail::ListViewState& s, const RECT& view, int x) {
  const int bottom = view.top + kov::ui::detail::kListHeaderHeight;
  for (const auto& c : s.columns) {
    if (x >= view.right) break;
    const int width = std::max(0, c.width);
    if (x + width > view.left) {
      RECT h{x, view.top, x + width, bottom};
      p.Fill(h, SysColor(COLOR_BTNFACE));
      p.Raised(h);
      p.Text(c.text, RECT{h.left + 6, h.top, h.right - 4, h.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    x += width;
  }
  if (x < view.right) {
    RECT rest{x, view.top, view.right, bottom};
    p.Fill(rest, SysColor(COLOR_BTNFACE));
    p.Raised(rest);
  }
}

// One report row's cells at y, the first column starting at x: the check box
// of the first, the texts, the selection's highlight and the grid's column
// lines.
void PaintListViewCells(const Painter& p, const kov::ui::detail::ListViewState& s,
                        const kov::ui::detail::ListViewItem& item, const RECT& view, int x, int y, COLORREF rowText) {
  constexpr int rowH = kov::ui::detail::kListRowHeight;
  const bool grid = (s.exStyle & LVS_EX_GRIDLINES) != 0;
  const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
  const bool checks = (s.exStyle & LVS_EX_CHECKBOXES) != 0;
  const bool sel = (item.state & LVIS_SELECTED) != 0;
  int cx = x;
  for (std::size_t c = 0; c < std::max<std::size_t>(1, s.columns.size()); ++c) {
    int cw = c < s.columns.size() ? std::max(0, s.columns[c].width) : view.right - view.left;
    RECT cell{cx, y, cx + cw, y + rowH};
    cx += cw;
    if (cell.right <= view.left || cell.left >= view.right) continue;
    int textLeft = cell.left + 4;
    if (c == 0 && checks) {
      RECT box{cell.left + 3, y + 2, cell.left + 16, y + 15};
      p.Fill(box, RGB(255, 255, 255));
      p.Sunken(box);
      if ((item.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2))
        for (int k = 0; k < 7; ++k) {
          int mx = box.left + 3 + k, my = k < 3 ? box.top + 5 + k : box.top + 7 - (k - 2);
          p.Fill(mx, my, mx + 1, my + 3, RGB(0, 0, 0));
        }
      textLeft = box.right + 4;
    }
    std::u16string t = c < item.texts.size() ? item.texts[c] : u"";
    bool highlight = sel && (fullRow || c == 0);
    if (highlight) {
      SIZE ext{0, 0};
      GetTextExtentPoint32W(p.dc, t.c_str(), static_cast<int>(t.size()), &ext);
      RECT hl = fullRow ? RECT{c == 0 ? textLeft - 2 : cell.left, y, cell.right, y + rowH}
                        : RECT{textLeft - 2, y, std::min<LONG>(cell.right, textLeft + ext.cx + 2), y + rowH};
      if (hl.right > hl.left) p.Fill(hl, SysColor(COLOR_HIGHLIGHT));
    }
    SetTextColor(p.dc, highlight ? SysColor(COLOR_HIGHLIGHTTEXT) : rowText);
    RECT tr{textLeft, y, cell.right - 2, y + rowH};
    if (tr.right > tr.left)
      DrawTextW(p.dc, t.c_str(), -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (grid) p.Line(cell.right - 1, y, cell.right - 1, y + rowH, SysColor(COLOR_BTNFACE));
  }
}

void PaintListView(HWND hwnd, const Window& w, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::ListViewState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, RGB(255, 255, 255));
  if (HasBorder(w)) p.Sunken(rc);
  if (!s || (w.style & 3) != LVS_REPORT) return;
  // The scroll bars are drawn last, over what the view's clip lets pass.
  const kov::ui::detail::ListViewLayout layout = kov::ui::detail::LayOutListView(hwnd, *s);
  const RECT view = layout.view;
  const int x = view.left - layout.left;
  const int saved = SaveDC(p.dc);
  IntersectClipRect(p.dc, view.left, view.top, view.right, view.bottom);
  SetBkMode(p.dc, TRANSPARENT);
  PaintListViewHeader(p, *s, view, x);
  const bool grid = (s->exStyle & LVS_EX_GRIDLINES) != 0;
  constexpr int rowH = kov::ui::detail::kListRowHeight;
  int y = view.top + kov::ui::detail::kListHeaderHeight;
  // Custom draw: the parent is asked before the rows and, when it wants to,
  // before each row (it may change the row's text colour).
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = p.dc;
  cd.nmcd.rc = view;
  const bool itemDraw = (kov::ui::detail::NotifyParentRecord(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_NOTIFYITEMDRAW) != 0;
  s = StateOf<kov::ui::detail::ListViewState>(hwnd);
  for (std::size_t i = static_cast<std::size_t>(std::max(0, s ? s->top : 0)); s && i < s->items.size() && y < view.bottom;
       ++i) {
    const auto item = s->items[i];
    COLORREF rowText = SysColor(COLOR_WINDOWTEXT);
    if (itemDraw) {
      cd = NMLVCUSTOMDRAW{};
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nmcd.hdc = p.dc;
      cd.nmcd.rc = RECT{view.left, y, view.right, y + rowH};
      cd.nmcd.dwItemSpec = i;
      cd.nmcd.uItemState = item.state;
      cd.nmcd.lItemlParam = item.param;
      cd.clrText = rowText;
      cd.clrTextBk = RGB(255, 255, 255);
      kov::ui::detail::NotifyParentRecord(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
      rowText = cd.clrText;
      s = StateOf<kov::ui::detail::ListViewState>(hwnd);
      if (!s) break;
    }
    PaintListViewCells(p, *s, item, view, x, y, rowText);
    if (grid) p.Line(view.left, y + rowH - 1, view.right, y + rowH - 1, SysColor(COLOR_BTNFACE));
    y += rowH;
  }
  RestoreDC(p.dc, saved);
  if (!s) return;
  const RECT& vbar = layout.vertical;
  const RECT& hbar = layout.horizontal;
  if (vbar.right > vbar.left) ScrollBar(p, vbar, true, s->top, layout.perPage, static_cast<int>(s->items.size()));
  if (hbar.right > hbar.left) {
    ScrollBar(p, hbar, false, layout.left, view.right - view.left, layout.columnsWidth);
    // The corner where the two bars meet.
    if (vbar.right > vbar.left) p.Fill(RECT{hbar.right, hbar.top, vbar.right, hbar.bottom}, SysColor(COLOR_BTNFACE));
  }
}

// A pop-up menu's rows and columns: a row an item, a new column at each
// MF_MENUBARBREAK; every column as wide as its widest text.
constexpr int kMenuRowHeight = 17, kMenuTextMargin = 17, kMenuFrame = 3;
struct MenuLayout {
  std::vector<RECT> items;  // in the window's client area
  std::vector<int> breaks;  // x of each column's etched line
  SIZE size{0, 0};
};

MenuLayout LayOutMenu(HDC dc, HMENU menu) {
  MenuLayout layout;
  const int count = std::max(0, GetMenuItemCount(menu));
  int x = kMenuFrame, row = 0, rows = 0, width = 0;
  std::vector<std::size_t> column;
  auto endColumn = [&] {
    for (std::size_t i : column) {
      layout.items[i].left = x;
      layout.items[i].right = x + width;
    }
    x += width;
    column.clear();
    width = 0;
  };
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK)) {
      endColumn();
      layout.breaks.push_back(x + 1);
      x += 4;
      row = 0;
    }
    WCHAR text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::u16string_view(text).size()), &ext);
    width = std::max<int>(width, ext.cx + 2 * kMenuTextMargin);
    const int top = kMenuFrame + row * kMenuRowHeight;
    layout.items.push_back(RECT{0, top, 0, top + kMenuRowHeight});
    column.push_back(layout.items.size() - 1);
    rows = std::max(rows, ++row);
  }
  endColumn();
  layout.size = SIZE{x + kMenuFrame, 2 * kMenuFrame + rows * kMenuRowHeight};
  return layout;
}

// The classic pop-up menu: a raised frame over the menu colour, the texts
// in the menu's text colour (greyed items engraved), etched lines between
// columns.
void PaintMenuWindow(HWND hwnd, const Window&, const Painter& p) {
  auto menu = reinterpret_cast<HMENU>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  p.Fill(p.rc, SysColor(COLOR_MENU));
  p.Raised(p.rc);
  if (!menu) return;
  const MenuLayout layout = LayOutMenu(p.dc, menu);
  for (int x : layout.breaks) {
    p.Line(x, kMenuFrame, x, p.rc.bottom - kMenuFrame, SysColor(COLOR_BTNSHADOW));
    p.Line(x + 1, kMenuFrame, x + 1, p.rc.bottom - kMenuFrame, RGB(255, 255, 255));
  }
  SetBkMode(p.dc, TRANSPARENT);
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    WCHAR text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    const RECT& r = layout.items[i];
    RECT t{r.left + kMenuTextMargin, r.top, r.right - kMenuTextMargin / 2, r.bottom};
    Painter item = p;
    item.enabled = !(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED);
    SetTextColor(p.dc, SysColor(COLOR_MENUTEXT));
    item.Text(text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE, true);
  }
}

void PaintProgress(HWND hwnd, const Window&, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::ProgressState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, SysColor(COLOR_BTNFACE));
  p.Sunken(rc);
  if (!s || s->max <= s->min) return;
  int inner = rc.right - rc.left - 4;
  int filled = inner * (s->pos - s->min) / (s->max - s->min);
  for (int x = 0; x + 2 < filled; x += 10)
    p.Fill(rc.left + 2 + x, rc.top + 3, rc.left + 2 + std::min(x + 8, filled), rc.bottom - 3, SysColor(COLOR_HIGHLIGHT));
}

void PaintIpAddress(HWND hwnd, const Window&, const Painter& p) {
  auto* s = StateOf<kov::ui::detail::IpAddressState>(hwnd);
  RECT rc = p.rc;
  p.Fill(rc, p.enabled ? RGB(255, 255, 255) : SysColor(COLOR_BTNFACE));
  p.Sunken(rc);
  int fieldW = (rc.right - rc.left - 4) / 4;
  SetBkMode(p.dc, TRANSPARENT);
  SetTextColor(p.dc, p.enabled ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_GRAYTEXT));
  for (int i = 0; i < 4; ++i) {
    RECT f{rc.left + 2 + i * fieldW, rc.top + 2, rc.left + 2 + (i + 1) * fieldW, rc.bottom - 2};
    if (s && s->fields[i] >= 0) {
      std::u16string t = kov::Utf8ToUtf16(std::to_string(s->fields[i]));
      DrawTextW(p.dc, t.c_str(), -1, &f, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (i < 3) {
      RECT dot{f.right - 3, f.top, f.right + 3, f.bottom};
      DrawTextW(p.dc, u".", -1, &dot, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
}

}  // namespace

bool StaticTextFormat(DWORD style, UINT* format) {
  const DWORD kind = style & SS_TYPEMASK;
  switch (kind) {
    case SS_LEFT: *format = DT_LEFT | DT_WORDBREAK; break;
    case SS_CENTER: *format = DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: *format = DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFTNOWORDWRAP: *format = DT_LEFT; break;
    case SS_SIMPLE: *format = DT_LEFT | DT_SINGLELINE; break;
    default: return false;
  }
  if ((style & SS_CENTERIMAGE) && kind != SS_SIMPLE) *format |= DT_SINGLELINE | DT_VCENTER;
  if (style & SS_NOPREFIX) *format |= DT_NOPREFIX;
  return true;
}

}  // namespace kov::gdi::detail

namespace kov::ui::detail {

void PaintBuiltIn(HWND hwnd) {
  using namespace kov::gdi::detail;
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  HFONT font = w->font ? w->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SelectObject(dc, font);
  Painter p{dc, ps.rcPaint, IsWindowEnabled(hwnd) != FALSE, GetFocus() == hwnd, w->text, w->style};
  const std::u16string& c = w->className;
  if (c == u"Button") PaintButton(hwnd, *w, p);
  else if (c == u"Static") PaintStatic(hwnd, *w, p);
  else if (c == u"Edit") PaintEdit(hwnd, *w, p);
  else if (c == u"ComboBox") PaintComboBox(hwnd, *w, p);
  else if (c == u"ListBox") PaintListBox(hwnd, *w, p);
  else if (c == u"msctls_updown32") PaintUpDown(hwnd, *w, p);
  else if (c == u"msctls_trackbar32") PaintTrackbar(hwnd, *w, p);
  else if (c == u"SysTabControl32") PaintTab(hwnd, *w, p);
  else if (c == u"SysListView32") PaintListView(hwnd, *w, p);
  else if (c == u"msctls_progress32") PaintProgress(hwnd, *w, p);
  else if (c == u"SysIPAddress32") PaintIpAddress(hwnd, *w, p);
  else if (c == u"#32768") PaintMenuWindow(hwnd, *w, p);
  else PaintDialog(hwnd, *w, p);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK_MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PaintBuiltIn(hwnd);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail

namespace kov::ui {

HWND OpenMenuWindow(HMENU popup, HWND parent, int x, int y) {
  if (GetMenuItemCount(popup) < 0) return nullptr;
  HWND hwnd = CreateWindowExW(0, u"#32768", u"", WS_CHILD | WS_VISIBLE, x, y, 0, 0, parent, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(popup));
  // Measured in the menu font, as the painter lays it out.
  HDC dc = GetDC(hwnd);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const SIZE size = kov::gdi::detail::LayOutMenu(dc, popup).size;
  ReleaseDC(hwnd, dc);
  RECT client{};
  GetClientRect(parent, &client);
  if (x + size.cx > client.right) x -= size.cx;
  // On top of its siblings (the engine paints the bottom of the z-order last).
  SetWindowPos(hwnd, HWND_BOTTOM, x, y, size.cx, size.cy, 0);
  return hwnd;
}

}  // namespace kov::ui
