// What every built-in control procedure shares: its state made on first use,
// the messages all controls answer alike (painting), a range control's
// clamp, and the operations the simulated user (simulated_user.cpp) drives
// past the message interface.
//
// Programmatic changes notify nobody (CB_SETCURSEL, LB_SETCURSEL,
// BM_SETCHECK, TBM_SETPOS, EnableWindow); what the user does does
// (CBN_SELCHANGE, LBN_SELCHANGE, BN_CLICKED after the toggle). The one
// exception is the edit: WM_SETTEXT raises EN_CHANGE at once, multi-line
// edits included, as typing does.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "platform/user/controls.h"

namespace kov::ui::detail {

void PaintBuiltIn(HWND hwnd);  // gdi/paint_controls.cpp

// The control's state, made when the control first needs it.
template <class T>
T* Ensure(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return dynamic_cast<T*>(w->control.get());
}

// Keeps a range control's position (trackbar, progress bar) inside its
// range; a range given upside down holds the position at its minimum.
template <class S>
void ClampPos(S* s) {
  s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
}

// The messages every control answers alike; *handled says whether msg was one.
LRESULT CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);

// How a control procedure starts: painting is answered here; any other
// message finds the window and its state (made on first use). done says the
// procedure returns result at once (painted, or the window is gone).
template <class S>
struct ControlCall {
  std::shared_ptr<Window> w;
  S* s = nullptr;
  bool done = false;
  LRESULT result = 0;
  ControlCall(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    result = CommonMessage(hwnd, msg, wParam, lParam, &done);
    if (done) return;
    s = Ensure<S>(hwnd);
    w = Find(hwnd);
    done = !s || !w;
  }
};

// v in decimal digits.
std::u16string Decimal(int v);

// Writes the up-down's position into its buddy when it sets the buddy's
// number (UDS_SETBUDDYINT).
void SetBuddyText(HWND hwnd, UpDownState* s);

// Sets a list-view item's state under mask, asking the parent first
// (LVN_ITEMCHANGING) and telling it after (LVN_ITEMCHANGED); false when the
// parent refused or the item is gone.
bool SetItemState(HWND hwnd, ListViewState* s, int index, UINT state, UINT mask);
// The same, first taking the selection from the other items in a
// single-selection list and the focus from the other items always.
void SetStateWithSingleSelection(HWND hwnd, ListViewState* s, int index, UINT state, UINT mask);

}  // namespace kov::ui::detail
