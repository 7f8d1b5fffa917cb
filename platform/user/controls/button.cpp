// The button control: push buttons, check boxes (two- and three-state),
// radio buttons with their group, and group boxes.
#include "platform/user/controls/control_base.h"

namespace kov::ui::detail {

namespace {

DWORD ButtonKind(const Window& w) { return w.style & BS_TYPEMASK; }

void CheckRadioInGroup(HWND button) {
  std::shared_ptr<Window> w = Find(button);
  if (!w || !w->parent) return;
  std::vector<HWND> siblings = Children(w->parent);
  auto pos = std::find(siblings.begin(), siblings.end(), button);
  if (pos == siblings.end()) return;
  // The group runs from the last WS_GROUP control at or before the button to
  // the next WS_GROUP control after it.
  std::size_t first = static_cast<std::size_t>(pos - siblings.begin());
  while (first > 0) {
    std::shared_ptr<Window> s = Find(siblings[first]);
    if (s && (s->style & WS_GROUP)) break;
    --first;
  }
  for (std::size_t i = first; i < siblings.size(); ++i) {
    std::shared_ptr<Window> s = Find(siblings[i]);
    if (!s) continue;
    if (i > first && (s->style & WS_GROUP)) break;
    if (s->className == u"Button" && (ButtonKind(*s) == BS_AUTORADIOBUTTON || ButtonKind(*s) == BS_RADIOBUTTON))
      SendMessageW(siblings[i], BM_SETCHECK, siblings[i] == button ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void ButtonClicked(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w || (w->style & WS_DISABLED)) return;
  ButtonState* s = Ensure<ButtonState>(hwnd);
  switch (ButtonKind(*w)) {
    case BS_GROUPBOX:
      return;
    case BS_AUTOCHECKBOX:
      s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      s->check = (s->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      CheckRadioInGroup(hwnd);
      break;
  }
  w->needsPaint = true;
  NotifyParent(hwnd, BN_CLICKED);
}

}  // namespace

LRESULT CALLBACK_ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<ButtonState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  ButtonState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  switch (msg) {
    case BM_GETCHECK:
      return static_cast<LRESULT>(s->check);
    case BM_SETCHECK:
      s->check = wParam;
      w->needsPaint = true;
      return 0;
    case BM_GETSTATE:
      return static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
      s->pushed = wParam != 0;
      w->needsPaint = true;
      return 0;
    case BM_SETSTYLE:
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      w->needsPaint = true;
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_CLICK:
      // A click as the mouse makes it: pressed (the focus moves here), then
      // released.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (IsWindow(hwnd)) SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
      // The press takes the focus and shows the button pushed until the
      // release.
      if (ButtonKind(*w) == BS_GROUPBOX || (w->style & WS_DISABLED)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (ButtonState* pressed = StateOf<ButtonState>(hwnd)) {
        pressed->pushed = true;
        w->needsPaint = true;
      }
      return 0;
    case WM_LBUTTONUP:
      // Released before the parent hears of the click.
      s->pushed = false;
      w->needsPaint = true;
      ButtonClicked(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) ButtonClicked(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      w->needsPaint = true;
      return 0;
    case WM_GETDLGCODE: {
      DWORD kind = ButtonKind(*w);
      if (kind == BS_GROUPBOX) return DLGC_STATIC;
      if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) return DLGC_RADIOBUTTON | DLGC_BUTTON;
      if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      return DLGC_BUTTON;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
