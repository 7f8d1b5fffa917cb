// The IP-address control: four fields, each blank or 0 to 255, set and read
// as one address or as dotted text (a blank field reads as "0", so a blank
// control's text is "0.0.0.0").
#include <algorithm>
#include <iterator>

#include "platform/user/controls/control_base.h"
#include "platform/base/strings.h"

namespace kov::ui::detail {

LRESULT CALLBACK_IpAddressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<IpAddressState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  IpAddressState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  auto text = [&] {
    std::u16string t;
    for (int i = 0; i < 4; ++i) {
      if (i) t += u'.';
      t += Decimal(std::max(0, s->fields[i]));
    }
    return t;
  };
  switch (msg) {
    case IPM_SETADDRESS:
      // The address's top byte goes to the first field. Example: 0xC0A80001 gives 192, 168, 0, 1.
      for (int i = 0; i < 4; ++i) s->fields[i] = static_cast<int>((static_cast<DWORD>(lParam) >> (24 - 8 * i)) & 0xFF);
      w->needsPaint = true;
      return 0;
    case IPM_GETADDRESS: {
      DWORD v = 0;
      LRESULT filled = 0;
      for (int i = 0; i < 4; ++i) {
        v = (v << 8) | static_cast<DWORD>(std::max(0, s->fields[i]));
        // Blank fields add 0 to the address; the return counts only the fields that are not blank.
        filled += s->fields[i] >= 0;
      }
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = v;
      return filled;
    }
    case IPM_CLEARADDRESS:
      for (int& f : s->fields) f = -1;
      w->needsPaint = true;
      return 0;
    case IPM_ISBLANK:
      return std::all_of(std::begin(s->fields), std::end(s->fields), [](int f) { return f < 0; });
    case WM_SETTEXT: {
      std::u16string t = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      int field = 0;
      for (int& f : s->fields) f = -1;
      for (char16_t c : t) {
        if (c == u'.') {
          // A dot past the fourth field ends parsing; any character other than a dot or a digit is
          // skipped.
          if (++field > 3) break;
        } else if (c >= u'0' && c <= u'9') {
          // Each field grows digit by digit and is capped at 255. Example: "300" gives 3, 30, then
          // 255.
          s->fields[field] = std::min(255, std::max(0, s->fields[field]) * 10 + (c - u'0'));
        }
      }
      w->needsPaint = true;
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT:
      // With no buffer or no room nothing is copied and 0 comes back.
      if (wParam == 0 || lParam == 0) return 0;
      return static_cast<LRESULT>(kov::U16CopyTruncated(reinterpret_cast<LPWSTR>(lParam), wParam, text()));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text().size());
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
