// The messages every built-in control answers alike, and small helpers the
// control files share (see control_base.h).
#include "platform/user/controls/control_base.h"

#include "platform/base/strings.h"

namespace kov::ui::detail {

LRESULT CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  if (msg == WM_PAINT) {
    PaintBuiltIn(hwnd);
    return 0;
  }
  *handled = false;
  (void)wParam;
  (void)lParam;
  return 0;
}

std::u16string Decimal(int v) { return kov::Utf8ToUtf16(std::to_string(v)); }

}  // namespace kov::ui::detail
