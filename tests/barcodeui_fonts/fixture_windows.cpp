// The fixture's window side: the stand-in sheet and the engine reset.
#include "fonts_fixture.h"

namespace fonts_test {

int& ChangedCount() {
  static int count = 0;
  return count;
}

namespace {
LRESULT SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == PSM_CHANGED) ++ChangedCount();
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

HWND NewSheetWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &SheetProc;
  wc.lpszClassName = u"FontsTestSheet";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"FontsTestSheet", u"sheet", WS_POPUP, 0, 0, 640, 640, nullptr, nullptr, nullptr,
                         nullptr);
}

void ResetEngineForFixture() { kov::ui::ResetEngine(); }

}  // namespace fonts_test
