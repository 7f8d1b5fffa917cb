// What a person does to the built-in controls, as tests and tools drive
// them: click, pick an item, type, spin, drag a trackbar, pick a tab, click
// list-view rows. Each acts only on a control that is visible and enabled,
// and raises the notifications the same act by hand raises.
#include <algorithm>

#include "platform/user/controls/control_base.h"

namespace kov::ui {

using detail::Find;

namespace {

bool Reachable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// Whether a press of the mouse moves the focus to the control: buttons other
// than group boxes, edits, lists, trackbars, list views and address fields.
// Statics, tabs, up-downs, progress bars and windows of other classes keep
// the focus where it is.
bool TakesFocusWhenPressed(const detail::Window& w) {
  if (w.className == u"Button") return (w.style & BS_TYPEMASK) != BS_GROUPBOX;
  for (const char16_t* name : {u"Edit", u"ComboBox", u"ListBox", u"msctls_trackbar32", u"SysListView32",
                               u"SysIPAddress32"})
    if (w.className == name) return true;
  return false;
}

}  // namespace

bool Click(HWND control) {
  if (!Reachable(control)) return false;
  std::shared_ptr<detail::Window> w = Find(control);
  if (w && TakesFocusWhenPressed(*w) && GetFocus() != control) {
    SetFocus(control);
    // What the control being left did on losing the focus may have hidden,
    // disabled or destroyed this one: the press then reaches nothing.
    if (!Reachable(control)) return true;
  }
  SendMessageW(control, WM_LBUTTONDOWN, 1, 0);
  SendMessageW(control, WM_LBUTTONUP, 0, 0);
  return true;
}

bool PickItem(HWND control, int index) {
  std::shared_ptr<detail::Window> w = Find(control);
  if (!w || !Reachable(control)) return false;
  bool combo = w->className == u"ComboBox";
  if (!combo && w->className != u"ListBox") return false;
  LRESULT r = SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (r < 0) return false;
  if (combo) {
    detail::NotifyParent(control, CBN_SELENDOK);
    detail::NotifyParent(control, CBN_SELCHANGE);
  } else if (w->style & LBS_NOTIFY) {
    detail::NotifyParent(control, LBN_SELCHANGE);
  }
  return true;
}

bool DoubleClickItem(HWND listBox, int index) {
  std::shared_ptr<detail::Window> w = Find(listBox);
  if (!w || !PickItem(listBox, index)) return false;
  if (w->style & LBS_NOTIFY) detail::NotifyParent(listBox, LBN_DBLCLK);
  return true;
}

bool TypeText(HWND control, std::u16string_view text) {
  if (!Reachable(control)) return false;
  SetFocus(control);
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 1);
  return true;
}

bool Spin(HWND upDown, int delta) {
  detail::UpDownState* s = detail::StateOf<detail::UpDownState>(upDown);
  std::shared_ptr<detail::Window> w = Find(upDown);
  if (!s || !w || !Reachable(upDown)) return false;
  SendMessageW(upDown, UDM_GETPOS, 0, 0);
  NMUPDOWN nm{};
  nm.iPos = s->pos;
  nm.iDelta = delta;
  if (detail::NotifyParentRecord(upDown, &nm.hdr, UDN_DELTAPOS) != 0) return true;  // refused
  s = detail::StateOf<detail::UpDownState>(upDown);
  if (!s) return true;
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  int step = s->lower > s->upper ? -nm.iDelta : nm.iDelta;
  int next = s->pos + step;
  if (next < lo || next > hi) next = (w->style & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
  if (next != s->pos) {
    s->pos = next;
    detail::SetBuddyText(upDown, s);
  }
  UINT scroll = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(w->parent, scroll, MAKEWPARAM(4, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(upDown));
  SendMessageW(w->parent, scroll, MAKEWPARAM(8, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(upDown));
  return true;
}

bool MoveTrackbar(HWND trackbar, int position) {
  detail::TrackbarState* s = detail::StateOf<detail::TrackbarState>(trackbar);
  std::shared_ptr<detail::Window> w = Find(trackbar);
  if (!s || !w || !Reachable(trackbar)) return false;
  s->pos = std::clamp(position, s->min, std::max(s->min, s->max));
  w->needsPaint = true;
  UINT scroll = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(w->parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(trackbar));
  SendMessageW(w->parent, scroll, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
  return true;
}

bool PickTab(HWND tab, int index) {
  detail::TabState* s = detail::StateOf<detail::TabState>(tab);
  if (!s || !Reachable(tab) || index < 0 || index >= static_cast<int>(s->items.size())) return false;
  NMHDR hdr{};
  if (detail::NotifyParentRecord(tab, &hdr, TCN_SELCHANGING) != 0) return false;
  SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  hdr = NMHDR{};
  detail::NotifyParentRecord(tab, &hdr, TCN_SELCHANGE);
  return true;
}

bool ClickListViewItem(HWND listView, int index) {
  detail::ListViewState* s = detail::StateOf<detail::ListViewState>(listView);
  if (!s || !Reachable(listView) || index < 0 || index >= static_cast<int>(s->items.size())) return false;
  SetFocus(listView);
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
    if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
      detail::SetItemState(listView, s, i, 0, LVIS_SELECTED);
  detail::SetStateWithSingleSelection(listView, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  s = detail::StateOf<detail::ListViewState>(listView);
  if (s) s->selectionMark = index;
  NMHDR hdr{};
  detail::NotifyParentRecord(listView, &hdr, NM_CLICK);
  return true;
}

bool DoubleClickListViewItem(HWND listView, int index) {
  if (!ClickListViewItem(listView, index)) return false;
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  detail::NotifyParentRecord(listView, &nm.hdr, NM_DBLCLK);
  return true;
}

}  // namespace kov::ui
