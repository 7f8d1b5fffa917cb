// The static control: text and pictures (STM_SETIMAGE, STM_SETICON), and
// STN_CLICKED for one that asks to be told of clicks (SS_NOTIFY).
#include "platform/user/controls/control_base.h"

namespace kov::ui::detail {

LRESULT CALLBACK_StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<StaticState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  StaticState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  switch (msg) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      s->imageType = msg == STM_SETICON ? IMAGE_ICON : wParam;
      w->needsPaint = true;
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONUP:
      if ((w->style & SS_NOTIFY) && !(w->style & WS_DISABLED)) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
