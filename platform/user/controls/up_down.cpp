// The up-down control: its range and position, the buddy window whose text
// shows the position and is read back as it, and the buddy found by itself
// (UDS_AUTOBUDDY). The spin a person gives it is in simulated_user.cpp.
#include <algorithm>
#include <cstdlib>

#include "platform/user/controls/control_base.h"

namespace kov::ui::detail {

// The buddy's text is rewritten only when the control has UDS_SETBUDDYINT and a buddy is set. The
// position is written as a plain decimal.
void SetBuddyText(HWND hwnd, UpDownState* s) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (w && s->buddy && (w->style & UDS_SETBUDDYINT)) SetWindowTextW(s->buddy, Decimal(s->pos).c_str());
}

namespace {

// The position read back from the buddy's text; false when the text is no
// number in the range.
bool PositionFromBuddy(UpDownState* s, int* out) {
  // Without a buddy the stored position is the answer, and the call always succeeds.
  if (!s->buddy) {
    *out = s->pos;
    return true;
  }
  WCHAR buf[64];
  // At most 63 characters and a terminator are read, so longer text is cut before it is parsed.
  GetWindowTextW(s->buddy, buf, 64);
  std::u16string t = buf;
  std::string narrow;
  for (char16_t c : t) {
    // Commas are dropped wherever they appear, so "1,234" reads as 1234. Any non-ASCII character
    // makes the read fail.
    if (c == u',') continue;  // thousands separators
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  if (narrow.empty()) return false;
  char* end = nullptr;
  // strtol takes leading whitespace and a sign, but a trailing character fails the check below.
  // For example, "12a" stops at 'a', so the read returns false.
  long v = std::strtol(narrow.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  // The range may be stored reversed (lower above upper), so the bounds are ordered first. Lower
  // 100 with upper 0 accepts 0 through 100.
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

LRESULT CALLBACK_UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<UpDownState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  UpDownState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  switch (msg) {
    case WM_CREATE:
      // The automatic buddy is the sibling just before this control in the parent's child order. A
      // control that is first among its siblings gets none.
      if ((w->style & UDS_AUTOBUDDY) && w->parent) {
        std::vector<HWND> siblings = Children(w->parent);
        auto pos = std::find(siblings.begin(), siblings.end(), hwnd);
        if (pos != siblings.end() && pos != siblings.begin()) s->buddy = *(pos - 1);
      }
      return 0;
    case UDM_SETRANGE:
      // The packing is reversed from the progress bar: upper is in the low word and lower in the
      // high word, both sign-extended. UDM_GETRANGE returns them in the same order.
      s->upper = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      s->lower = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(wParam);
      s->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))) : static_cast<int>(lParam);
      int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
      // An out-of-range value is clamped, so with a range of 0..10 a value of 15 gives 10. The
      // buddy text is then rewritten from the clamped value.
      s->pos = std::clamp(v, lo, hi);
      SetBuddyText(hwnd, s);
      w->needsPaint = true;
      return old;
    }
    case UDM_GETPOS: {
      int v;
      // A high word of 1 reports a failed read, and the low word then holds the last stored
      // position. A successful read also updates the stored position.
      if (!PositionFromBuddy(s, &v)) return MAKELONG(static_cast<WORD>(s->pos), 1);
      s->pos = v;
      return MAKELONG(static_cast<WORD>(v), 0);
    }
    case UDM_GETPOS32: {
      int v;
      bool ok = PositionFromBuddy(s, &v);
      if (ok) s->pos = v;
      // The flag written through lParam is TRUE on failure. The return value is the stored
      // position either way.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return s->pos;
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      // Changing the buddy does not rewrite any text; that happens on the next UDM_SETPOS.
      s->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
