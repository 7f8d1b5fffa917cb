// The trackbar control: range, position, tick frequency, page and line
// sizes. A person's drag is in simulated_user.cpp.
#include "platform/user/controls/control_base.h"

namespace kov::ui::detail {

LRESULT CALLBACK_TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<TrackbarState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  TrackbarState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  switch (msg) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
      // The position comes from lParam, and wParam is not read. The repaint is marked in every
      // case.
      s->pos = static_cast<int>(lParam);
      ClampPos(s);
      w->needsPaint = true;
      return 0;
    case TBM_SETRANGE:
      // Each 16-bit half is sign-extended through SHORT, so a low word of 0xFFFF gives min -1.
      // TBM_SETRANGEMIN and TBM_SETRANGEMAX instead take the full int from lParam.
      s->min = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      s->max = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      ClampPos(s);
      return 0;
    case TBM_SETRANGEMIN: s->min = static_cast<int>(lParam); ClampPos(s); return 0;
    case TBM_SETRANGEMAX: s->max = static_cast<int>(lParam); ClampPos(s); return 0;
    // TBM_SETTICFREQ returns 0, while the page and line size setters return the previous size.
    case TBM_SETTICFREQ: s->ticFreq = static_cast<int>(wParam); return 0;
    case TBM_SETPAGESIZE: { int old = s->pageSize; s->pageSize = static_cast<int>(lParam); return old; }
    case TBM_SETLINESIZE: { int old = s->lineSize; s->lineSize = static_cast<int>(lParam); return old; }
    // The control only asks for arrow keys, so Tab, Enter and Esc stay with the dialog's keyboard
    // routing.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
