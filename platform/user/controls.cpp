// The built-in controls: button, edit, static, combo box, list box, up-down,
// trackbar, tab control, list view, progress bar and IP-address control, and
// the user actions (click, pick, type, spin) that tests and tools drive.
//
// Programmatic changes notify nobody (CB_SETCURSEL, LB_SETCURSEL,
// BM_SETCHECK, TBM_SETPOS, EnableWindow); what the user does does
// (CBN_SELCHANGE, LBN_SELCHANGE, BN_CLICKED after the toggle). The one
// exception is the edit: WM_SETTEXT raises EN_CHANGE at once, multi-line
// edits included, as typing does.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"

namespace kov::ui::detail {

// CommonMessage routes every WM_PAINT of the built-in controls here, so none of the control
// procedures below paints on its own.
void PaintBuiltIn(HWND hwnd);  // gdi/paint_controls.cpp

namespace {

// Returns the window's control state, making a default T the first time it is asked for. It
// returns null when the handle names no window, or when the window already holds state of another
// type (the dynamic_cast then fails), so each procedure below checks the result before use.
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
  // Example: min 0, max 100, pos 130 gives 100; min 10, max 0 makes the bounds 10..10, so any pos
  // becomes 10.
  s->pos = std::clamp(s->pos, s->min, std::max(s->min, s->max));
}

// Runs before each control's own handling and takes only WM_PAINT. For every other message it
// clears *handled so the caller goes on to its own switch; the returned 0 means nothing then.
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

// ---- Button ----

DWORD ButtonKind(const Window& w) { return w.style & BS_TYPEMASK; }

// Checks button and unchecks each other radio button of its group. This goes through BM_SETCHECK,
// which raises no notification. A button with no parent, or one not found among its parent's
// children, changes nothing.
void CheckRadioInGroup(HWND button) {
  std::shared_ptr<Window> w = Find(button);
  if (!w || !w->parent) return;
  // The group bounds are positions in the list Children returns for the parent.
  std::vector<HWND> siblings = Children(w->parent);
  auto pos = std::find(siblings.begin(), siblings.end(), button);
  if (pos == siblings.end()) return;
  // The group runs from the last WS_GROUP control at or before the button to
  // the next WS_GROUP control after it.
  std::size_t first = static_cast<std::size_t>(pos - siblings.begin());
  // Walks back to the nearest WS_GROUP sibling, or stops at index 0 when none is found, so the
  // first child then starts the group. Example: A(WS_GROUP), B, C(WS_GROUP), D with button D:
  // first stops at C, index 2.
  while (first > 0) {
    std::shared_ptr<Window> s = Find(siblings[first]);
    if (s && (s->style & WS_GROUP)) break;
    --first;
  }
  // Example: A(WS_GROUP), B, C, D(WS_GROUP) with button C: the walk back ends at index 0, and this
  // loop covers A, B and C, stopping at D.
  for (std::size_t i = first; i < siblings.size(); ++i) {
    std::shared_ptr<Window> s = Find(siblings[i]);
    if (!s) continue;
    // The i > first test keeps the group's own leading WS_GROUP control inside the group instead
    // of ending the loop at once.
    if (i > first && (s->style & WS_GROUP)) break;
    // Only plain and automatic radio buttons are touched; other buttons and controls inside the
    // group keep their state.
    if (s->className == u"Button" && (ButtonKind(*s) == BS_AUTORADIOBUTTON || ButtonKind(*s) == BS_RADIOBUTTON))
      SendMessageW(siblings[i], BM_SETCHECK, siblings[i] == button ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// A user click. A disabled button does nothing and raises nothing, and a group box takes no click.
// Check boxes toggle and automatic radio buttons check themselves before BN_CLICKED goes out, so
// the parent reads the new state. Other kinds, push buttons among them, only notify.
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
      // The three-state box cycles 0, 1, 2, 0 (unchecked, checked, indeterminate); a value set
      // otherwise through BM_SETCHECK, say 5, gives (5 + 1) % 3 = 0.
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

// The button state is made on the first message that gets past CommonMessage.
LRESULT CALLBACK_ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  ButtonState* s = Ensure<ButtonState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  switch (msg) {
    case BM_GETCHECK:
      return static_cast<LRESULT>(s->check);
    case BM_SETCHECK:
      // Stores wParam as given and notifies nobody; CheckRadioInGroup relies on this to set
      // siblings quietly.
      s->check = wParam;
      w->needsPaint = true;
      return 0;
    case BM_GETSTATE:
      // The pushed flag adds 4 above the check state: checked and pushed gives 1 | 4 = 5.
      return static_cast<LRESULT>(s->check | (s->pushed ? 4 : 0));
    case BM_SETSTATE:
      s->pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 style bits are replaced, so WS_* bits such as WS_GROUP and WS_DISABLED
      // survive.
      w->style = (w->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      w->needsPaint = true;
      return 0;
    case BM_SETIMAGE: {
      // The previous image handle is returned to the caller, who keeps ownership of it.
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    // BM_CLICK and a button release each run the full user click; no preceding WM_LBUTTONDOWN is
    // needed, which is why Click below only adds one for completeness.
    case BM_CLICK:
    case WM_LBUTTONUP:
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
      // Group boxes answer as statics, radio buttons as radio buttons, and push buttons tell
      // whether they are the default one; every other kind is a plain button.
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

// ---- Edit ----

namespace {

// EN_UPDATE always goes before EN_CHANGE, and both are raised for each change, whether typed or
// set by a message.
void EditChanged(HWND hwnd) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (!w) return;
  w->needsPaint = true;
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with text and leaves an empty caret just after what was inserted. Only
// typed input (typed true) is held to the limit, so EM_REPLACESEL and deletions never raise
// EN_MAXTEXT.
void EditReplaceSelection(HWND hwnd, const std::u16string& text, bool typed) {
  std::shared_ptr<Window> w = Find(hwnd);
  EditState* s = Ensure<EditState>(hwnd);
  if (!w || !s) return;
  // Selection ends are ordered and clamped to the text, so a selection left past a shorter text
  // still works: text "abc" with selection 5..7 becomes 3..3, an insert at the end.
  DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  a = std::min<DWORD>(a, static_cast<DWORD>(w->text.size()));
  b = std::min<DWORD>(b, static_cast<DWORD>(w->text.size()));
  std::u16string insert = text;
  if (typed) {
    // room is the limit less the text that stays once the selection is removed. Example: limit 5,
    // text "abcd", selection 1..3: 2 characters stay, room is 3, so typing "xyzw" inserts "xyz"
    // and raises EN_MAXTEXT. When the remaining text already reaches the limit, room is 0.
    std::size_t room = s->limit > w->text.size() - (b - a) ? s->limit - (w->text.size() - (b - a)) : 0;
    if (insert.size() > room) {
      insert.resize(room);
      NotifyParent(hwnd, EN_MAXTEXT);
      // A cut-down insert of nothing leaves text, selection and modify flag untouched and raises
      // only EN_MAXTEXT.
      if (insert.empty()) return;
    }
  }
  w->text.replace(a, b - a, insert);
  s->selStart = s->selEnd = a + static_cast<DWORD>(insert.size());
  s->modified = true;
  EditChanged(hwnd);
}

// Handles one WM_CHAR. A read-only edit ignores every character, backspace included.
void EditTyped(HWND hwnd, char16_t ch) {
  std::shared_ptr<Window> w = Find(hwnd);
  EditState* s = Ensure<EditState>(hwnd);
  if (!w || !s || (w->style & ES_READONLY)) return;
  if (ch == 8) {  // Back: the selection, or the character before the caret
    // Backspace on a caret widens the selection one character to the left and deletes it without
    // the limit check; at position 0 nothing changes.
    if (s->selStart == s->selEnd) {
      if (s->selStart == 0) return;
      s->selStart -= 1;
    }
    EditReplaceSelection(hwnd, u"", false);
    return;
  }
  // Return inserts CR LF only in a multi-line edit; a single-line edit drops it without a beep.
  if (ch == u'\r') {
    if (w->style & ES_MULTILINE) EditReplaceSelection(hwnd, u"\r\n", true);
    return;
  }
  // Other control characters are dropped.
  if (ch < 0x20) return;
  // With ES_NUMBER, anything but the digits 0 to 9 beeps and is dropped, signs and separators
  // included.
  if ((w->style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
    MessageBeep(0);
    return;
  }
  if (w->style & ES_UPPERCASE) ch = kov::U16ToUpper(ch);
  // When both case styles are set, this later lowercase conversion wins.
  if (w->style & ES_LOWERCASE) ch = kov::U16ToLower(ch);
  EditReplaceSelection(hwnd, std::u16string(1, ch), true);
}

}  // namespace

LRESULT CALLBACK_EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  EditState* s = Ensure<EditState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  DWORD len = static_cast<DWORD>(w->text.size());
  switch (msg) {
    case WM_CREATE:
      // Only multi-line edits get the large limit here; single-line edits keep the limit EditState
      // starts with.
      if (w->style & ES_MULTILINE) s->limit = 0x7FFFFFFE;
      return 0;
    case WM_SETTEXT:
      // Setting the text puts the caret at 0, clears the modified flag and raises EN_UPDATE and
      // EN_CHANGE. The text limit is not applied, so a program can set more text than a user may
      // type.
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
        // Delete with an empty caret before the end widens the selection one character to the
        // right; an existing selection is deleted as it is.
        if (s->selStart == s->selEnd && s->selEnd < len) s->selEnd += 1;
        EditReplaceSelection(hwnd, u"", false);
      } else if (wParam == VK_HOME) {
        s->selStart = s->selEnd = 0;
      } else if (wParam == VK_END) {
        s->selStart = s->selEnd = len;
      }
      return 0;
    case EM_GETSEL: {
      // Full positions go through the out pointers. The packed return clips each end to 0xFFFF, so
      // positions past 65535 read back from the return as 65535.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = s->selStart;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = s->selEnd;
      return MAKELONG(static_cast<WORD>(std::min<DWORD>(s->selStart, 0xFFFF)),
                      static_cast<WORD>(std::min<DWORD>(s->selEnd, 0xFFFF)));
    }
    case EM_SETSEL: {
      // A start of -1 collapses the selection onto its end. Otherwise a negative end selects to
      // the text's end and the ends are ordered: on "abcdef", (5, 2) selects 2..5 and (0, -1)
      // selects all six characters.
      LONG a = static_cast<LONG>(wParam), b = static_cast<LONG>(lParam);
      if (a == -1) {
        s->selStart = s->selEnd;  // removes the selection
        return 0;
      }
      DWORD start = a < 0 ? len : std::min<DWORD>(static_cast<DWORD>(a), len);
      DWORD end = b < 0 ? len : std::min<DWORD>(static_cast<DWORD>(b), len);
      s->selStart = std::min(start, end);
      s->selEnd = std::max(start, end);
      w->needsPaint = true;
      return 0;
    }
    case EM_REPLACESEL:
      // Not counted as typing, so the limit does not cut the text, while the modify flag is still
      // set.
      EditReplaceSelection(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", false);
      return 0;
    case EM_LIMITTEXT:
      // A limit of 0 means the largest limit, the same one multi-line edits start with.
      s->limit = wParam ? static_cast<DWORD>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return s->limit;
    // Read-only is a style bit, so EditTyped and the Delete key see the change at once.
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
      // Counts LF characters plus one, so "a\r\nb\r\n" gives 3; a single-line edit always reports
      // 1.
      LRESULT lines = 1;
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
      // Only a multi-line edit with ES_WANTRETURN asks for all keys.
      if ((w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Static ----

LRESULT CALLBACK_StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  StaticState* s = Ensure<StaticState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  switch (msg) {
    // STM_SETICON carries the icon in wParam and always records IMAGE_ICON; STM_SETIMAGE carries
    // the handle in lParam and its type in wParam. Either one returns the previous handle.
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
      // STN_CLICKED goes out only with SS_NOTIFY on an enabled static.
      if ((w->style & SS_NOTIFY) && !(w->style & WS_DISABLED)) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Combo box and list box ----

namespace {

bool Sorted(const Window& w, bool combo) {
  return (w.style & (combo ? CBS_SORT : LBS_SORT)) != 0;
}

// The low two style bits hold the combo kind.
bool IsDropDownList(const Window& w) { return (w.style & 3) == CBS_DROPDOWNLIST; }

// Shared by combo and list boxes: each CB_/LB_ pair runs the same code by choosing the message
// numbers for the kind. *handled stays true for every message taken here and turns false only for
// those neither kind handles, which the callers pass on to DefWindowProcW.
LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo, bool* handled) {
  *handled = true;
  std::shared_ptr<Window> w = Find(hwnd);
  ListState* s = Ensure<ListState>(hwnd);
  if (!w || !s) return 0;
  const LRESULT kErr = -1;
  auto count = static_cast<int>(s->items.size());
  // Indices are checked as signed, so a WPARAM of -1 is out of range rather than a huge number.
  auto valid = [&](WPARAM i) { return static_cast<LONG_PTR>(i) >= 0 && static_cast<LONG_PTR>(i) < count; };
  auto text = [&](LPARAM p) { return std::u16string(p ? reinterpret_cast<LPCWSTR>(p) : u""); };
  // Searches start after start and wrap round to it, and any out-of-range start (-1 included)
  // searches from item 0. Example: Apple, Banana, Avocado with start 0 and prefix "a": Banana is
  // skipped and 2 is found; with start 2 the search wraps and finds 0. Case is ignored, and an
  // empty prefix matches the first item searched.
  auto find = [&](WPARAM start, LPARAM p, bool exact) -> LRESULT {
    std::u16string wanted = text(p);
    int from = static_cast<LONG_PTR>(start) < 0 || static_cast<LONG_PTR>(start) >= count ? 0 : static_cast<int>(start) + 1;
    for (int k = 0; k < count; ++k) {
      int i = (from + k) % std::max(count, 1);
      const std::u16string& t = s->items[static_cast<std::size_t>(i)].text;
      bool match = exact ? kov::U16EqualNoCase(t, wanted)
                         : t.size() >= wanted.size() && kov::U16EqualNoCase(t.substr(0, wanted.size()), wanted);
      if (match) return i;
    }
    return kErr;
  };
  UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING, insert = combo ? CB_INSERTSTRING : LB_INSERTSTRING;
  UINT del = combo ? CB_DELETESTRING : LB_DELETESTRING, reset = combo ? CB_RESETCONTENT : LB_RESETCONTENT;
  UINT setcur = combo ? CB_SETCURSEL : LB_SETCURSEL, getcur = combo ? CB_GETCURSEL : LB_GETCURSEL;
  UINT getcount = combo ? CB_GETCOUNT : LB_GETCOUNT, gettext = combo ? CB_GETLBTEXT : LB_GETTEXT;
  UINT getlen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, setdata = combo ? CB_SETITEMDATA : LB_SETITEMDATA;
  UINT getdata = combo ? CB_GETITEMDATA : LB_GETITEMDATA, exact = combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT;
  UINT prefix = combo ? CB_FINDSTRING : LB_FINDSTRING, select = combo ? CB_SELECTSTRING : LB_SELECTSTRING;
  // Every message that reaches this function marks the control for repaint, reads and unhandled
  // ones included.
  w->needsPaint = true;
  if (msg == add || msg == insert) {
    std::size_t at = s->items.size();
    // A sorted add goes after every item that CompareItems ranks at or below the new text, so
    // equal texts keep their arrival order. An insert message ignores sorting.
    if (msg == add && Sorted(*w, combo)) {
      std::u16string t = text(lParam);
      at = 0;
      while (at < s->items.size() && CompareItems(s->items[at].text, t) <= 0) ++at;
    } else if (msg == insert && static_cast<LONG_PTR>(wParam) >= 0) {
      if (static_cast<std::size_t>(wParam) > s->items.size()) return kErr;
      at = wParam;
    }
    s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{text(lParam), 0, false});
    // The current index follows its entry when something is inserted at or before it: current 2,
    // insert at 1 gives current 3. Selection flags move with their items.
    if (s->current >= static_cast<int>(at)) ++s->current;
    return static_cast<LRESULT>(at);
  }
  if (msg == del) {
    if (!valid(wParam)) return kErr;
    s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(wParam));
    // Deleting the current item leaves no current item; items after it move down one. The return
    // is the count that remains.
    if (s->current == static_cast<int>(wParam)) s->current = -1;
    else if (s->current > static_cast<int>(wParam)) --s->current;
    return static_cast<LRESULT>(s->items.size());
  }
  if (msg == reset) {
    s->items.clear();
    s->current = -1;
    s->top = 0;
    // Only a combo clears its edit text on reset; the top index also goes back to 0.
    if (combo) w->text.clear();
    return 0;
  }
  if (msg == setcur) {
    // An out-of-range index clears both the current index and each item's selected flag, and -1 is
    // returned even for the intended clear with -1.
    if (!valid(wParam)) {  // out of range (or -1) clears the selection
      s->current = -1;
      for (auto& it : s->items) it.selected = false;
      return kErr;
    }
    s->current = static_cast<int>(wParam);
    // Only the new current item keeps its selected flag, so marks made earlier with LB_SETSEL are
    // dropped.
    for (std::size_t i = 0; i < s->items.size(); ++i) s->items[i].selected = static_cast<int>(i) == s->current;
    return s->current;
  }
  if (msg == getcur) return s->current;
  if (msg == getcount) return count;
  if (msg == gettext) {
    // No buffer size comes with this message: the whole item text and its terminator are copied,
    // so the caller's buffer must hold the text length plus one.
    if (!valid(wParam) || lParam == 0) return kErr;
    const std::u16string& t = s->items[wParam].text;
    std::memcpy(reinterpret_cast<LPWSTR>(lParam), t.c_str(), (t.size() + 1) * sizeof(WCHAR));
    return static_cast<LRESULT>(t.size());
  }
  if (msg == getlen) return valid(wParam) ? static_cast<LRESULT>(s->items[wParam].text.size()) : kErr;
  if (msg == setdata) {
    if (!valid(wParam)) return kErr;
    s->items[wParam].data = lParam;
    return TRUE;
  }
  if (msg == getdata) return valid(wParam) ? s->items[wParam].data : kErr;
  if (msg == exact) return find(wParam, lParam, true);
  if (msg == prefix) return find(wParam, lParam, false);
  if (msg == select) {
    // Selects by prefix through setcur, so no notification goes out; with no match it returns -1
    // and the selection is left as it was.
    LRESULT i = find(wParam, lParam, false);
    if (i >= 0) SendMessageW(hwnd, setcur, static_cast<WPARAM>(i), 0);
    return i;
  }
  if (!combo) {
    switch (msg) {
      case LB_GETSEL:
        return valid(wParam) ? (s->items[wParam].selected ? 1 : 0) : kErr;
      case LB_SETSEL:
        // lParam -1 sets or clears every item's flag; neither form moves the current index.
        if (static_cast<LONG_PTR>(lParam) == -1) {
          for (auto& it : s->items) it.selected = wParam != 0;
          return 0;
        }
        if (!valid(static_cast<WPARAM>(lParam))) return kErr;
        s->items[static_cast<std::size_t>(lParam)].selected = wParam != 0;
        return 0;
      case LB_GETTOPINDEX:
        return s->top;
      case LB_SETTOPINDEX:
        if (!valid(wParam)) return kErr;
        s->top = static_cast<int>(wParam);
        return 0;
    }
  } else {
    switch (msg) {
      case CB_GETDROPPEDSTATE:
      // These combo messages are accepted and do nothing; the list is never shown dropped down.
      case CB_SHOWDROPDOWN:
      case CB_LIMITTEXT:
        return 0;
      case WM_GETTEXT:
      case WM_GETTEXTLENGTH: {
        // The combo text is the current item's text when one is picked, and for a drop-down list
        // it is that text or empty. Only an editable combo with no pick reads its own window text.
        // Example: an editable combo with current -1 and window text "x" gives "x"; after a pick
        // of "Red" it gives "Red".
        std::u16string t = IsDropDownList(*w) || s->current >= 0
                               ? (s->current >= 0 ? s->items[static_cast<std::size_t>(s->current)].text : u"")
                               : w->text;
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
        // A zero-size or null buffer copies nothing; otherwise the text is cut to fit and the
        // copied count returned.
        if (wParam == 0 || lParam == 0) return 0;
        return static_cast<LRESULT>(kov::U16CopyTruncated(reinterpret_cast<LPWSTR>(lParam), wParam, t));
      }
    }
  }
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A combo always reports focus changes; a list box does so only with LBS_NOTIFY.
      if (combo)
        NotifyParent(hwnd, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      else if (w->style & LBS_NOTIFY)
        NotifyParent(hwnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      // Up and Down move the current item through PickItem, so the same notifications as a pick go
      // out. From no current item either arrow picks item 0, and the ends do not wrap: with 3
      // items and current 2, Down gives 3, which is outside, so nothing happens.
      if ((wParam == VK_DOWN || wParam == VK_UP) && count > 0) {
        int next = s->current + (wParam == VK_DOWN ? 1 : -1);
        if (s->current < 0) next = 0;
        if (next >= 0 && next < count && next != s->current) kov::ui::PickItem(hwnd, next);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  *handled = false;
  return 0;
}

}  // namespace

LRESULT CALLBACK_ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  r = ListMessage(hwnd, msg, wParam, lParam, true, &handled);
  return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK_ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  r = ListMessage(hwnd, msg, wParam, lParam, false, &handled);
  return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Up-down ----

namespace {

std::u16string Decimal(int v) { return kov::Utf8ToUtf16(std::to_string(v)); }

// Writes the position only with UDS_SETBUDDYINT. It goes through SetWindowTextW, so an edit buddy
// raises EN_CHANGE as its WM_SETTEXT does.
void SetBuddyText(HWND hwnd, UpDownState* s) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (w && s->buddy && (w->style & UDS_SETBUDDYINT)) SetWindowTextW(s->buddy, Decimal(s->pos).c_str());
}

// The position read back from the buddy's text; false when the text is no
// number in the range.
bool PositionFromBuddy(UpDownState* s, int* out) {
  // Without a buddy the stored position is taken as read.
  if (!s->buddy) {
    *out = s->pos;
    return true;
  }
  // At most 64 characters of the buddy's text are read.
  WCHAR buf[64];
  GetWindowTextW(s->buddy, buf, 64);
  std::u16string t = buf;
  std::string narrow;
  for (char16_t c : t) {
    // Commas are dropped wherever they stand, and any non-ASCII character fails the read: "1,024"
    // reads 1024.
    if (c == u',') continue;  // thousands separators
    if (c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  if (narrow.empty()) return false;
  char* end = nullptr;
  // strtol allows leading spaces and a sign, but the whole text must be used, so trailing spaces
  // or letters fail the read.
  long v = std::strtol(narrow.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return false;
  // The range is ordered first, so a reversed range (lower above upper) accepts values as well.
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

LRESULT CALLBACK_UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  UpDownState* s = Ensure<UpDownState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  switch (msg) {
    case WM_CREATE:
      // With UDS_AUTOBUDDY the buddy is the sibling just before the up-down in the parent's list;
      // a first child gets no buddy.
      if ((w->style & UDS_AUTOBUDDY) && w->parent) {
        std::vector<HWND> siblings = Children(w->parent);
        auto pos = std::find(siblings.begin(), siblings.end(), hwnd);
        if (pos != siblings.end() && pos != siblings.begin()) s->buddy = *(pos - 1);
      }
      return 0;
    case UDM_SETRANGE:
      // The maximum comes in the low word and the minimum in the high word, each sign-extended
      // from 16 bits: lParam 0xFFFF0064 gives upper 100 and lower -1.
      s->upper = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      s->lower = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case UDM_SETRANGE32:
      s->lower = static_cast<int>(wParam);
      s->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE:
      // Packed the same way as UDM_SETRANGE takes it, so 32-bit ranges come back cut to 16 bits.
      return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s->lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = s->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      // Both forms clamp into the ordered range, write the buddy and return the old position,
      // without notifying the parent. UDM_SETPOS takes a signed 16-bit value from the low word.
      // Example: range 0..10 with lParam 25 stores 10.
      int v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam))) : static_cast<int>(lParam);
      int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
      s->pos = std::clamp(v, lo, hi);
      SetBuddyText(hwnd, s);
      w->needsPaint = true;
      return old;
    }
    case UDM_GETPOS: {
      int v;
      // The buddy's text is read again first. On failure the stored position comes back with a
      // high word of 1 and stays as it was; on success the read value is stored. The low word
      // holds the position cut to 16 bits.
      if (!PositionFromBuddy(s, &v)) return MAKELONG(static_cast<WORD>(s->pos), 1);
      s->pos = v;
      return MAKELONG(static_cast<WORD>(v), 0);
    }
    case UDM_GETPOS32: {
      int v;
      bool ok = PositionFromBuddy(s, &v);
      if (ok) s->pos = v;
      // *lParam receives TRUE when the read failed and FALSE when it worked.
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return s->pos;
    }
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      // Changing the buddy writes nothing into it; the new buddy shows the position only at the
      // next set or spin.
      s->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Trackbar ----

LRESULT CALLBACK_TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  TrackbarState* s = Ensure<TrackbarState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  switch (msg) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
      // The position comes from lParam and is clamped, with no notification to the parent.
      s->pos = static_cast<int>(lParam);
      ClampPos(s);
      w->needsPaint = true;
      return 0;
    case TBM_SETRANGE:
      // Unlike the up-down, the trackbar takes the minimum in the low word and the maximum in the
      // high word, each sign-extended; the position is then clamped into the new range.
      s->min = static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      s->max = static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      ClampPos(s);
      return 0;
    case TBM_SETRANGEMIN: s->min = static_cast<int>(lParam); ClampPos(s); return 0;
    case TBM_SETRANGEMAX: s->max = static_cast<int>(lParam); ClampPos(s); return 0;
    case TBM_SETTICFREQ: s->ticFreq = static_cast<int>(wParam); return 0;
    // Both size messages return the previous size.
    case TBM_SETPAGESIZE: { int old = s->pageSize; s->pageSize = static_cast<int>(lParam); return old; }
    case TBM_SETLINESIZE: { int old = s->lineSize; s->lineSize = static_cast<int>(lParam); return old; }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Tab control ----

TabLayout LayoutTabs(HDC dc, const std::vector<std::u16string>& texts, int current, int width, bool multiline) {
  TabLayout layout;
  std::vector<int> widths;
  for (const std::u16string& t : texts) {
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &ext);
    // A tab is its text width plus 12 pixels, at least 40: text 50 wide gives 62, text 20 wide
    // gives 40.
    widths.push_back(std::max<int>(ext.cx + 12, 40));
  }
  // Rows as the tabs come, a new row where the next tab would pass the
  // right edge (two pixels in on each side).
  const int room = std::max(width - 4, 1);
  std::vector<int> rowOf(widths.size(), 0);
  int x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // A tab that starts a row is never moved, so an over-wide tab still gets a row of its own; a
    // single-line layout keeps every tab on one row past the edge. Example: width 204, room 200,
    // three tabs of 80: the first two fit (160), the third would reach 240 and starts row two.
    if (multiline && x > 0 && x + widths[i] > room) {
      ++layout.rows;
      x = 0;
    }
    rowOf[i] = layout.rows - 1;
    x += widths[i];
  }
  const int rows = layout.rows;
  // The header grows by one row height for each row beyond the first.
  layout.header = 21 + (rows - 1) * kTabRowHeight;
  // A current index out of range counts as being on the last row.
  const int selectedRow = current >= 0 && current < static_cast<int>(rowOf.size()) ? rowOf[current] : rows - 1;
  layout.items.resize(widths.size());
  for (int r = 0; r < rows; ++r) {
    std::vector<std::size_t> members;
    int used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
      if (rowOf[i] == r) {
        members.push_back(i);
        used += widths[i];
      }
    // The row turned so the selected one is last.
    const int visual = (r - selectedRow - 1 + 2 * rows) % rows;
    const int top = 2 + visual * kTabRowHeight;
    // Only layouts of more than one row stretch each row to the full width. The extra is split
    // evenly and the last tab takes the remainder: room 200 with tabs 80 and 80 gives 100 each;
    // with three tabs and 40 spare, shares are 13, 13 and 14.
    const int extra = rows > 1 ? std::max(room - used, 0) : 0;
    int left = 2;
    for (std::size_t k = 0; k < members.size(); ++k) {
      int w = widths[members[k]];
      if (extra > 0) {
        int share = extra / static_cast<int>(members.size());
        w += share + (k + 1 == members.size() ? extra - share * static_cast<int>(members.size()) : 0);
      }
      layout.items[members[k]] = RECT{left, top, left + w, top + kTabRowHeight};
      left += w;
    }
  }
  return layout;
}


LRESULT CALLBACK_TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  TabState* s = Ensure<TabState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  auto count = static_cast<LONG_PTR>(s->items.size());
  // lParam is read as an item record for every message, but only the item messages use it.
  auto* item = reinterpret_cast<TCITEMW*>(lParam);
  switch (msg) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(count);
    case TCM_INSERTITEMW: {
      if (item == nullptr) return -1;
      // An index past the end appends.
      std::size_t at = std::min<std::size_t>(wParam, s->items.size());
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), t);
      // The first tab inserted becomes current at once; an insert at or before the current tab
      // moves it: current 1, insert at 0 gives 2.
      if (s->current < 0) s->current = 0;
      else if (s->current >= static_cast<int>(at) && s->items.size() > 1) ++s->current;
      w->needsPaint = true;
      return static_cast<LRESULT>(at);
    }
    case TCM_SETITEMW:
      if (item == nullptr || static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return FALSE;
      if ((item->mask & TCIF_TEXT) && item->pszText) s->items[wParam].text = item->pszText;
      if (item->mask & TCIF_PARAM) s->items[wParam].param = item->lParam;
      w->needsPaint = true;
      return TRUE;
    case TCM_GETITEMW:
      if (item == nullptr || static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return FALSE;
      if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
        kov::U16CopyTruncated(item->pszText, static_cast<std::size_t>(item->cchTextMax), s->items[wParam].text);
      if (item->mask & TCIF_PARAM) item->lParam = s->items[wParam].param;
      return TRUE;
    case TCM_DELETEITEM:
      if (static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return FALSE;
      s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // The current index changes only when it falls past the end, so it can then name a different
      // tab: current 1 of 3, delete 0, and current stays 1, now the former third tab.
      if (s->current >= static_cast<int>(s->items.size())) s->current = static_cast<int>(s->items.size()) - 1;
      return TRUE;
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->current = -1;
      return TRUE;
    case TCM_GETCURSEL: return s->current;
    case TCM_GETITEMRECT:
    case TCM_GETROWCOUNT: {
      // Measured with the control's font, as it draws its tabs.
      HDC dc = CreateCompatibleDC(nullptr);
      // Without a font of its own the control is measured with the stock DEFAULT_GUI_FONT.
      HGDIOBJ old = SelectObject(dc, w->font ? static_cast<HGDIOBJ>(w->font) : GetStockObject(DEFAULT_GUI_FONT));
      std::vector<std::u16string> texts;
      for (const TabItem& t : s->items) texts.push_back(t.text);
      RECT client{};
      GetClientRect(hwnd, &client);
      const TabLayout layout = LayoutTabs(dc, texts, s->current, client.right - client.left, (w->style & TCS_MULTILINE) != 0);
      SelectObject(dc, old);
      DeleteDC(dc);
      // The row count is answered before the index check, which only TCM_GETITEMRECT needs.
      if (msg == TCM_GETROWCOUNT) return layout.rows;
      if (lParam == 0 || static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = layout.items[wParam];
      return TRUE;
    }
    case TCM_SETCURSEL: {
      int old = s->current;
      // A bad index returns -1 and keeps the selection; a good one switches without any TCN_
      // notification and returns the old index.
      if (static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return -1;
      s->current = static_cast<int>(wParam);
      w->needsPaint = true;
      return old;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- List view ----

namespace {

// Applies state under mask. An unchanged state returns true with no notifications. A nonzero
// answer to LVN_ITEMCHANGING refuses the change; the index is checked again afterwards, since the
// handler runs before the write and the list may have shrunk.
bool SetItemState(HWND hwnd, ListViewState* s, int index, UINT state, UINT mask) {
  if (index < 0 || index >= static_cast<int>(s->items.size())) return false;
  ListViewItem& item = s->items[static_cast<std::size_t>(index)];
  UINT old = item.state;
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = now;
  nm.lParam = item.param;
  if (NotifyParentRecord(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return false;
  if (index >= static_cast<int>(s->items.size())) return false;
  s->items[static_cast<std::size_t>(index)].state = now;
  // The record is rebuilt and the item data read again, so what a handler left in the first record
  // does not reach LVN_ITEMCHANGED.
  nm = NMLISTVIEW{};
  nm.iItem = index;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = now;
  nm.lParam = s->items[static_cast<std::size_t>(index)].param;
  NotifyParentRecord(hwnd, &nm.hdr, LVN_ITEMCHANGED);
  return true;
}

// With LVS_SINGLESEL, selecting an item first deselects each other selected one, each with its own
// notifications. Focus is taken from other items whatever the style. The item's own change comes
// last.
void SetStateWithSingleSelection(HWND hwnd, ListViewState* s, int index, UINT state, UINT mask) {
  std::shared_ptr<Window> w = Find(hwnd);
  if (w && (w->style & LVS_SINGLESEL) && (mask & state & LVIS_SELECTED)) {
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
      if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
        SetItemState(hwnd, s, i, 0, LVIS_SELECTED);
  }
  if (w && (mask & state & LVIS_FOCUSED)) {
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
      if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED))
        SetItemState(hwnd, s, i, 0, LVIS_FOCUSED);
  }
  SetItemState(hwnd, s, index, state, mask);
}

}  // namespace

LRESULT CALLBACK_ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  ListViewState* s = Ensure<ListViewState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  auto count = static_cast<int>(s->items.size());
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  auto validIndex = [&](LONG_PTR i) { return i >= 0 && i < count; };
  // Every list-view message marks the control for repaint, reads included.
  if (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) w->needsPaint = true;
  switch (msg) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (col == nullptr) return -1;
      // A column index past the end appends.
      std::size_t at = std::min<std::size_t>(wParam, s->columns.size());
      ListViewColumn c;
      if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
      if (col->mask & LVCF_WIDTH) c.width = col->cx;
      if (col->mask & LVCF_FMT) c.format = col->fmt;
      s->columns.insert(s->columns.begin() + static_cast<std::ptrdiff_t>(at), c);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN:
      // wParam is compared unsigned, so a negative index is refused as too large.
      if (wParam >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_INSERTITEMW: {
      if (item == nullptr) return -1;
      // The position is clamped into 0..count: a negative index prepends, a large one appends.
      // Inserting raises no notification.
      int at = std::clamp(item->iItem, 0, count);
      ListViewItem it;
      // Each item gets one text per column, at least one.
      it.texts.assign(std::max<std::size_t>(1, s->columns.size()), u"");
      if ((item->mask & LVIF_TEXT) && item->pszText) it.texts[0] = item->pszText;
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      // With check boxes on, a new item starts with state image index 1, unless the caller's
      // LVIF_STATE mask covers those bits.
      if (s->exStyle & LVS_EX_CHECKBOXES) it.state = INDEXTOSTATEIMAGEMASK(1);
      if (item->mask & LVIF_STATE) it.state = (it.state & ~item->stateMask) | (item->state & item->stateMask);
      s->items.insert(s->items.begin() + at, it);
      // The selection mark follows its item as the list-box current does; a mark of -1 stays -1.
      if (s->selectionMark >= at) ++s->selectionMark;
      return at;
    }
    case LVM_SETITEMW: {
      if (item == nullptr || !validIndex(item->iItem)) return FALSE;
      ListViewItem& it = s->items[static_cast<std::size_t>(item->iItem)];
      // Setting a subitem's text grows the item's texts up to that subitem, so a column added
      // later still reads as empty.
      if ((item->mask & LVIF_TEXT) && item->pszText && item->iSubItem >= 0) {
        if (it.texts.size() <= static_cast<std::size_t>(item->iSubItem)) it.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
        it.texts[static_cast<std::size_t>(item->iSubItem)] = item->pszText;
      }
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      if (item->mask & LVIF_STATE) SetStateWithSingleSelection(hwnd, s, item->iItem, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMW: {
      if (item == nullptr || !validIndex(item->iItem)) return FALSE;
      const ListViewItem& it = s->items[static_cast<std::size_t>(item->iItem)];
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // A negative subitem turns into a huge index and reads as empty.
        std::u16string t = static_cast<std::size_t>(item->iSubItem) < it.texts.size() ? it.texts[static_cast<std::size_t>(item->iSubItem)] : u"";
        kov::U16CopyTruncated(item->pszText, static_cast<std::size_t>(item->cchTextMax), t);
      }
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return TRUE;
    }
    case LVM_SETITEMTEXTW: {
      if (item == nullptr || !validIndex(static_cast<LONG_PTR>(wParam)) || item->iSubItem < 0) return FALSE;
      ListViewItem& it = s->items[wParam];
      if (it.texts.size() <= static_cast<std::size_t>(item->iSubItem)) it.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
      it.texts[static_cast<std::size_t>(item->iSubItem)] = item->pszText ? item->pszText : u"";
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      if (item == nullptr || !validIndex(static_cast<LONG_PTR>(wParam)) || item->pszText == nullptr || item->cchTextMax <= 0) return 0;
      const ListViewItem& it = s->items[wParam];
      std::u16string t = item->iSubItem >= 0 && static_cast<std::size_t>(item->iSubItem) < it.texts.size() ? it.texts[static_cast<std::size_t>(item->iSubItem)] : u"";
      return static_cast<LRESULT>(kov::U16CopyTruncated(item->pszText, static_cast<std::size_t>(item->cchTextMax), t));
    }
    case LVM_SETITEMSTATE: {
      if (item == nullptr) return FALSE;
      // wParam -1 applies the change to each item directly, skipping the single-selection and
      // focus rules, with one notification pair per item that changes.
      if (static_cast<LONG_PTR>(wParam) == -1) {
        for (int i = 0; i < static_cast<int>(s->items.size()); ++i) SetItemState(hwnd, s, i, item->state, item->stateMask);
        return TRUE;
      }
      if (!validIndex(static_cast<LONG_PTR>(wParam))) return FALSE;
      SetStateWithSingleSelection(hwnd, s, static_cast<int>(wParam), item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      // The item's state is returned masked by lParam; a bad index gives 0.
      return validIndex(static_cast<LONG_PTR>(wParam)) ? static_cast<LRESULT>(s->items[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      // The search starts after wParam, so -1 starts at item 0, and only the low byte of flags
      // counts. LVNI_ALL matches the next item of any state. Example: items 1 and 3 selected,
      // start 1 with LVNI_SELECTED gives 3.
      UINT flags = static_cast<UINT>(lParam) & 0xFF;
      for (int i = static_cast<int>(static_cast<LONG_PTR>(wParam)) + 1; i < count; ++i) {
        UINT st = s->items[static_cast<std::size_t>(i)].state;
        if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (st & LVIS_SELECTED)) ||
            ((flags & LVNI_FOCUSED) && (st & LVIS_FOCUSED)))
          return i;
      }
      return -1;
    }
    case LVM_DELETEITEM:
      if (!validIndex(static_cast<LONG_PTR>(wParam))) return FALSE;
      s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(wParam));
      if (s->selectionMark == static_cast<int>(wParam)) s->selectionMark = -1;
      else if (s->selectionMark > static_cast<int>(wParam)) --s->selectionMark;
      return TRUE;
    case LVM_DELETEALLITEMS:
      s->items.clear();
      s->selectionMark = -1;
      s->top = 0;
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      // A mask of 0 means every bit.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Turning check boxes on gives state image index 1 to each item that has no state image yet.
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      return old;
    }
    case LVM_SORTITEMS: {
      // The comparison gets the rows' item data; a stable sort keeps rows the
      // comparison calls equal in their order.
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return FALSE;
      LPARAM context = static_cast<LPARAM>(wParam);
      std::stable_sort(s->items.begin(), s->items.end(), [&](const ListViewItem& a, const ListViewItem& b) {
        // A row moves ahead only when the comparison returns below zero.
        return compare(a.param, b.param, context) < 0;
      });
      return TRUE;
    }
    case LVM_GETCOUNTPERPAGE: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Rows per page are the client height less a 20-pixel header, in 17-pixel rows, at least 1:
      // 200 high gives 180 / 17 = 10.
      return std::max<int>(1, (rc.bottom - 20) / 17);
    }
    case LVM_SCROLL: {
      // Vertical scrolling by pixels, a row being 17 pixels high.
      // The list scrolls no further than a full last page.
      int rows = static_cast<int>(static_cast<LONG_PTR>(lParam)) / 17;
      RECT rc;
      GetClientRect(hwnd, &rc);
      const int perPage = std::max<int>(1, (rc.bottom - 20) / 17);
      s->top = std::clamp(s->top + rows, 0, std::max(0, count - perPage));
      return TRUE;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_GETSELECTIONMARK: return s->selectionMark;
    case LVM_SETSELECTIONMARK: {
      int old = s->selectionMark;
      // The mark is stored as given, without a range check.
      s->selectionMark = static_cast<int>(lParam);
      return old;
    }
    case LVM_ENSUREVISIBLE: {
      if (!validIndex(static_cast<LONG_PTR>(wParam))) return FALSE;
      RECT rc;
      GetClientRect(hwnd, &rc);
      int rows = std::max<int>(1, (rc.bottom - 20) / 17);  // header and row heights of the painter
      int i = static_cast<int>(wParam);
      // Example: top 0, 10 rows per page, item 15 gives top 6, which puts the item last on the
      // page.
      if (i < s->top) s->top = i;
      if (i >= s->top + rows) s->top = i - rows + 1;
      return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- Progress bar ----

LRESULT CALLBACK_ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  ProgressState* s = Ensure<ProgressState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  // The old position is taken before any change, for the set, delta and step messages to return.
  int old = s->pos;
  switch (msg) {
    case PBM_SETRANGE: {
      // PBM_SETRANGE reads unsigned 16-bit words, minimum low and maximum high, unlike the
      // trackbar's sign-extended ones. Both set forms return the previous range packed in that
      // way, cut to 16 bits.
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
    case PBM_SETPOS: s->pos = static_cast<int>(wParam); ClampPos(s); w->needsPaint = true; return old;
    case PBM_DELTAPOS: s->pos += static_cast<int>(wParam); ClampPos(s); w->needsPaint = true; return old;
    case PBM_SETSTEP: { int prev = s->step; s->step = static_cast<int>(wParam); return prev; }
    case PBM_STEPIT:
      s->pos += s->step;
      // Example: range 0..100, pos 95, step 10: 105 wraps to 5. A negative step below the minimum
      // is clamped, not wrapped, and ClampPos also catches an overshoot wider than the range.
      if (s->pos > s->max) s->pos = s->min + (s->pos - s->max);  // the bar wraps as the platform's does
      ClampPos(s);
      w->needsPaint = true;
      return old;
    case PBM_GETPOS: return s->pos;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// ---- IP address ----

LRESULT CALLBACK_IpAddressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled;
  LRESULT r = CommonMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  IpAddressState* s = Ensure<IpAddressState>(hwnd);
  std::shared_ptr<Window> w = Find(hwnd);
  if (!s || !w) return 0;
  // Fields below 0 are blank and print as nothing between the dots: fields 10, -1, 0, 1 read
  // "10..0.1".
  auto text = [&] {
    std::u16string t;
    for (int i = 0; i < 4; ++i) {
      if (i) t += u'.';
      if (s->fields[i] >= 0) t += Decimal(s->fields[i]);
    }
    return t;
  };
  switch (msg) {
    case IPM_SETADDRESS:
      // Field 0 comes from the top byte: 0x0A000001 gives 10, 0, 0, 1.
      for (int i = 0; i < 4; ++i) s->fields[i] = static_cast<int>((static_cast<DWORD>(lParam) >> (24 - 8 * i)) & 0xFF);
      w->needsPaint = true;
      return 0;
    case IPM_GETADDRESS: {
      DWORD v = 0;
      LRESULT filled = 0;
      for (int i = 0; i < 4; ++i) {
        // Blank fields count as 0 in the address; the return is the number of fields that are
        // filled.
        v = (v << 8) | static_cast<DWORD>(std::max(0, s->fields[i]));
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
      // Digits build up the current field and dots move to the next one. Other characters are
      // skipped, a field stops at 255, and a fifth field ends the parse. Example: "10.0.300.x"
      // gives 10, 0, 255 and a blank. EN_CHANGE is always raised.
      int field = 0;
      for (int& f : s->fields) f = -1;
      for (char16_t c : t) {
        if (c == u'.') {
          if (++field > 3) break;
        } else if (c >= u'0' && c <= u'9') {
          s->fields[field] = std::min(255, std::max(0, s->fields[field]) * 10 + (c - u'0'));
        }
      }
      w->needsPaint = true;
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT:
      // A zero-size or null buffer copies nothing; otherwise the dotted text is cut to fit.
      if (wParam == 0 || lParam == 0) return 0;
      return static_cast<LRESULT>(kov::U16CopyTruncated(reinterpret_cast<LPWSTR>(lParam), wParam, text()));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text().size());
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail

// ---- What a person does ----

namespace kov::ui {

using detail::Find;

namespace {
// A control a person can reach must be both visible and enabled.
bool Reachable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }
}  // namespace

// Sends the press and then the release. Buttons act on the release, and a static with SS_NOTIFY
// notifies on it.
bool Click(HWND control) {
  if (!Reachable(control)) return false;
  SendMessageW(control, WM_LBUTTONDOWN, 1, 0);
  SendMessageW(control, WM_LBUTTONUP, 0, 0);
  return true;
}

// Only combo and list boxes can be picked from. A bad index fails, and the set message has already
// cleared the selection. Picking the item that is already current still raises the notifications:
// CBN_SELENDOK then CBN_SELCHANGE for a combo, and LBN_SELCHANGE for a list box only with
// LBS_NOTIFY.
bool PickItem(HWND control, int index) {
  std::shared_ptr<detail::Window> w = Find(control);
  if (!w || !Reachable(control)) return false;
  bool combo = w->className == u"ComboBox";
  if (!combo && w->className != u"ListBox") return false;
  LRESULT r = SendMessageW(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (r < 0) return false;
  if (combo) {
    detail::NotifyParent(control, CBN_SELENDOK);
    detail::NotifyParent(control, CBN_SELCHANGE);
  } else if (w->style & LBS_NOTIFY) {
    detail::NotifyParent(control, LBN_SELCHANGE);
  }
  return true;
}

// LBN_DBLCLK follows the pick's own notifications and needs LBS_NOTIFY.
bool DoubleClickItem(HWND listBox, int index) {
  std::shared_ptr<detail::Window> w = Find(listBox);
  if (!w || !PickItem(listBox, index)) return false;
  if (w->style & LBS_NOTIFY) detail::NotifyParent(listBox, LBN_DBLCLK);
  return true;
}

// Focus is set first so focus notifications come before the characters; each character is one
// WM_CHAR with a repeat count of 1.
bool TypeText(HWND control, std::u16string_view text) {
  if (!Reachable(control)) return false;
  SetFocus(control);
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 1);
  return true;
}

// UDM_GETPOS first reads the buddy back, so a value typed there counts. A nonzero answer to
// UDN_DELTAPOS refuses the spin, and a handler may change iDelta, which is then used. The state is
// fetched again because the handler ran in between.
bool Spin(HWND upDown, int delta) {
  detail::UpDownState* s = detail::StateOf<detail::UpDownState>(upDown);
  std::shared_ptr<detail::Window> w = Find(upDown);
  if (!s || !w || !Reachable(upDown)) return false;
  SendMessageW(upDown, UDM_GETPOS, 0, 0);
  NMUPDOWN nm{};
  nm.iPos = s->pos;
  nm.iDelta = delta;
  if (detail::NotifyParentRecord(upDown, &nm.hdr, UDN_DELTAPOS) != 0) return true;  // refused
  s = detail::StateOf<detail::UpDownState>(upDown);
  if (!s) return true;
  int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
  // In a reversed range (lower above upper) the direction flips: lower 10, upper 0, pos 5, delta
  // +1 gives 4.
  int step = s->lower > s->upper ? -nm.iDelta : nm.iDelta;
  int next = s->pos + step;
  // Out of range, UDS_WRAP jumps to the other end and otherwise the position clamps: range 0..10,
  // pos 10, delta 3 gives 0 with wrap and 10 without.
  if (next < lo || next > hi) next = (w->style & UDS_WRAP) ? (next < lo ? hi : lo) : std::clamp(next, lo, hi);
  if (next != s->pos) {
    s->pos = next;
    detail::SetBuddyText(upDown, s);
  }
  // The parent gets two scroll messages, with codes 4 and 8 in the low word and the position cut
  // to 16 bits in the high word, even when the position did not move.
  UINT scroll = (w->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessageW(w->parent, scroll, MAKEWPARAM(4, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(upDown));
  SendMessageW(w->parent, scroll, MAKEWPARAM(8, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(upDown));
  return true;
}

// Clamps as ClampPos does and reports to the parent with WM_HSCROLL, or WM_VSCROLL for TBS_VERT:
// first the thumb position, then the end of tracking. Both go out even when the position is
// unchanged.
bool MoveTrackbar(HWND trackbar, int position) {
  detail::TrackbarState* s = detail::StateOf<detail::TrackbarState>(trackbar);
  std::shared_ptr<detail::Window> w = Find(trackbar);
  if (!s || !w || !Reachable(trackbar)) return false;
  s->pos = std::clamp(position, s->min, std::max(s->min, s->max));
  w->needsPaint = true;
  UINT scroll = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(w->parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(s->pos)), reinterpret_cast<LPARAM>(trackbar));
  SendMessageW(w->parent, scroll, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(trackbar));
  return true;
}

// A bad index fails before any notification. A nonzero answer to TCN_SELCHANGING refuses the
// change; picking the tab that is already current still sends both notifications.
bool PickTab(HWND tab, int index) {
  detail::TabState* s = detail::StateOf<detail::TabState>(tab);
  if (!s || !Reachable(tab) || index < 0 || index >= static_cast<int>(s->items.size())) return false;
  NMHDR hdr{};
  if (detail::NotifyParentRecord(tab, &hdr, TCN_SELCHANGING) != 0) return false;
  SendMessageW(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  hdr = NMHDR{};
  detail::NotifyParentRecord(tab, &hdr, TCN_SELCHANGE);
  return true;
}

// Each other selected item is deselected whatever LVS_SINGLESEL says, and then the item is
// selected and focused. The state is fetched again afterwards since handlers ran, and the mark is
// set. NM_CLICK goes out and true is returned even if a handler refused the selection.
bool ClickListViewItem(HWND listView, int index) {
  detail::ListViewState* s = detail::StateOf<detail::ListViewState>(listView);
  if (!s || !Reachable(listView) || index < 0 || index >= static_cast<int>(s->items.size())) return false;
  SetFocus(listView);
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
    if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
      detail::SetItemState(listView, s, i, 0, LVIS_SELECTED);
  detail::SetStateWithSingleSelection(listView, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  s = detail::StateOf<detail::ListViewState>(listView);
  if (s) s->selectionMark = index;
  NMHDR hdr{};
  detail::NotifyParentRecord(listView, &hdr, NM_CLICK);
  return true;
}

bool DoubleClickListViewItem(HWND listView, int index) {
  if (!ClickListViewItem(listView, index)) return false;
  // NM_DBLCLK carries the item's index, after the click's own notifications.
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  detail::NotifyParentRecord(listView, &nm.hdr, NM_DBLCLK);
  return true;
}

}  // namespace kov::ui
