// The edit control: typed characters under the style's rules (digits only,
// upper or lower case, read-only), the selection, the text limit and the
// modified flag, and the notifications typing raises.
#include <algorithm>

#include "platform/user/controls/control_base.h"
#include "platform/base/strings.h"

namespace kov::ui::detail {

namespace {

// Each change made by EditReplaceSelection or WM_SETTEXT ends here: the control is marked for
// repainting, then the parent gets EN_UPDATE and after it EN_CHANGE.
void EditChanged(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) return;
  w->needsPaint = true;
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// The selection is put in order and clamped to the text's length before it is replaced, and the
// caret ends just after the inserted text. Only typed input (typed true) is held to the text
// limit; EM_REPLACESEL and deletions pass false and may exceed it.
void EditReplaceSelection(HWND hwnd, const std::u16string& text, bool typed) {
  std::shared_ptr<Window> w = Find(hwnd);
  EditState* s = Ensure<EditState>(hwnd);
  if (!w || !s) return;
  DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  a = std::min<DWORD>(a, static_cast<DWORD>(w->text.size()));
  b = std::min<DWORD>(b, static_cast<DWORD>(w->text.size()));
  std::u16string insert = text;
  if (typed) {
    // Room is the limit less the text that stays once the selection goes. Example: limit 10, text
    // 8, selection 2: 6 stay, room 4. Text already at or over the limit leaves room 0.
    std::size_t room = s->limit > w->text.size() - (b - a) ? s->limit - (w->text.size() - (b - a)) : 0;
    if (insert.size() > room) {
      insert.resize(room);
      NotifyParent(hwnd, EN_MAXTEXT);
      // When nothing fits, the text, caret and modified flag stay as they were and only EN_MAXTEXT
      // is sent.
      if (insert.empty()) return;
    }
  }
  w->text.replace(a, b - a, insert);
  s->selStart = s->selEnd = a + static_cast<DWORD>(insert.size());
  s->modified = true;
  EditChanged(hwnd);
}

void EditTyped(HWND hwnd, char16_t ch) {
  std::shared_ptr<Window> w = Find(hwnd);
  EditState* s = Ensure<EditState>(hwnd);
  // A read-only edit drops every character, Backspace included.
  if (!w || !s || (w->style & ES_READONLY)) return;
  if (ch == 8) {  // Back: the selection, or the character before the caret
    if (s->selStart == s->selEnd) {
      // A caret at the start with no selection has nothing before it to delete.
      if (s->selStart == 0) return;
      // Widening the empty selection one character back makes the replacement below delete that
      // character.
      s->selStart -= 1;
    }
    EditReplaceSelection(hwnd, u"", false);
    return;
  }
  if (ch == u'\r') {
    // Enter gives CR LF, two characters against the limit, and only in a multi-line edit; a
    // single-line edit ignores it.
    if (w->style & ES_MULTILINE) EditReplaceSelection(hwnd, u"\r\n", true);
    return;
  }
  // Other control characters are ignored.
  if (ch < 0x20) return;
  if ((w->style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  // Upper case is applied first, so with both styles set the character ends in lower case.
  if (w->style & ES_UPPERCASE) ch = kov::U16ToUpper(ch);
  if (w->style & ES_LOWERCASE) ch = kov::U16ToLower(ch);
  EditReplaceSelection(hwnd, std::u16string(1, ch), true);
}

}  // namespace

// One short case per message the edit answers; it reads as a table, so it
// stays one switch though it runs past eighty lines.
LRESULT CALLBACK_EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<EditState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  EditState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  DWORD len = static_cast<DWORD>(w->text.size());
  switch (msg) {
    case WM_CREATE:
      // A multi-line edit raises its limit when it is created; a single-line edit keeps the limit
      // its state starts with.
      if (w->style & ES_MULTILINE) s->limit = 0x7FFFFFFE;
      return 0;
    case WM_SETTEXT:
      // A null lParam empties the text. The caret goes to the start and the modified flag is
      // cleared, yet EN_CHANGE is still raised.
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      s->selStart = s->selEnd = 0;
      s->modified = false;
      EditChanged(hwnd);
      return TRUE;
    case WM_CHAR:
      EditTyped(hwnd, static_cast<char16_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_DELETE && !(w->style & ES_READONLY)) {
        // Delete with no selection takes the character after the caret; at the end of the text the
        // selection stays empty.
        if (s->selStart == s->selEnd && s->selEnd < len) s->selEnd += 1;
        EditReplaceSelection(hwnd, u"", false);
      } else if (wParam == VK_HOME) {
        s->selStart = s->selEnd = 0;
      } else if (wParam == VK_END) {
        s->selStart = s->selEnd = len;
      }
      return 0;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = s->selStart;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = s->selEnd;
      // The out-pointers get the full 32-bit positions; the return value packs both into 16-bit
      // halves, each capped at 0xFFFF.
      return MAKELONG(static_cast<WORD>(std::min<DWORD>(s->selStart, 0xFFFF)),
                      static_cast<WORD>(std::min<DWORD>(s->selEnd, 0xFFFF)));
    }
    case EM_SETSEL: {
      LONG a = static_cast<LONG>(wParam), b = static_cast<LONG>(lParam);
      if (a == -1) {
        s->selStart = s->selEnd;  // removes the selection
        return 0;
      }
      // A negative end reaches the end of the text, so (0, -1) selects everything. Example: length
      // 5, EM_SETSEL(3, 1) gives the selection 1 to 3.
      DWORD start = a < 0 ? len : std::min<DWORD>(static_cast<DWORD>(a), len);
      DWORD end = b < 0 ? len : std::min<DWORD>(static_cast<DWORD>(b), len);
      s->selStart = std::min(start, end);
      s->selEnd = std::max(start, end);
      w->needsPaint = true;
      return 0;
    }
    case EM_REPLACESEL:
      EditReplaceSelection(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", false);
      return 0;
    case EM_LIMITTEXT:
      // A limit of zero sets the largest limit.
      s->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return s->limit;
    case EM_SETREADONLY:
      if (wParam)
        w->style |= ES_READONLY;
      else
        w->style &= ~ES_READONLY;
      w->needsPaint = true;
      return TRUE;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT: {
      LRESULT lines = 1;
      // Lines are the newlines plus one; a single-line edit always reports 1.
      for (char16_t c : w->text) lines += c == u'\n';
      return (w->style & ES_MULTILINE) ? lines : 1;
    }
    case WM_SETFOCUS:
      w->needsPaint = true;
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      w->needsPaint = true;
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Return is asked for only by a multi-line edit with ES_WANTRETURN.
      if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
