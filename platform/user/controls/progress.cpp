// The progress bar: range, position and step, wrapping past the end as a
// step does.
#include "platform/user/controls/control_base.h"

namespace kov::ui::detail {

LRESULT CALLBACK_ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<ProgressState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  ProgressState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  // old is read before any case changes pos, so the setters and PBM_STEPIT return the position as
  // it was before the message.
  int old = s->pos;
  switch (msg) {
    case PBM_SETRANGE: {
      // The previous range is packed as two 16-bit halves, min low and max high. A range set
      // through PBM_SETRANGE32 that does not fit in a WORD comes back cut to its low 16 bits.
      LRESULT prev = MAKELONG(static_cast<WORD>(s->min), static_cast<WORD>(s->max));
      s->min = LOWORD(static_cast<std::uintptr_t>(lParam));
      s->max = HIWORD(static_cast<std::uintptr_t>(lParam));
      ClampPos(s);
      return prev;
    }
    case PBM_SETRANGE32: {
      LRESULT prev = MAKELONG(static_cast<WORD>(s->min), static_cast<WORD>(s->max));
      s->min = static_cast<int>(wParam);
      s->max = static_cast<int>(lParam);
      ClampPos(s);
      return prev;
    }
    // PBM_SETPOS and PBM_DELTAPOS mark the bar for repainting, but PBM_SETSTEP does not. For a
    // delta, wParam is cast to int, so a negative delta moves the bar back.
    case PBM_SETPOS: s->pos = static_cast<int>(wParam); ClampPos(s); w->needsPaint = true; return old;
    case PBM_DELTAPOS: s->pos += static_cast<int>(wParam); ClampPos(s); w->needsPaint = true; return old;
    case PBM_SETSTEP: { int prev = s->step; s->step = static_cast<int>(wParam); return prev; }
    case PBM_STEPIT:
      s->pos += s->step;
      // With min 0, max 100, pos 95 and step 10, pos reaches 105, which is past max, so it
      // restarts at 0 + (105 - 100) = 5.
      if (s->pos > s->max) s->pos = s->min + (s->pos - s->max);  // the bar wraps as the platform's does
      ClampPos(s);
      w->needsPaint = true;
      return old;
    case PBM_GETPOS: return s->pos;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
