// The list box and the combo box: one item list behind both (adding in
// sorted order, finding by prefix or whole text, the current item), and what
// each adds of its own (a list box's multiple selection and top row, a combo
// box's edit text).
#include <algorithm>
#include <cstring>

#include "platform/user/controls/control_base.h"
#include "platform/base/strings.h"

namespace kov::ui::detail {

namespace {

constexpr LRESULT kErr = -1;

bool Sorted(const Window& w, bool combo) {
  return (w.style & (combo ? CBS_SORT : LBS_SORT)) != 0;
}

bool IsDropDownList(const Window& w) { return (w.style & 3) == CBS_DROPDOWNLIST; }

// The messages a list box and a combo box both answer, each under its own
// number.
struct ItemMessages {
  UINT add, insert, del, reset, setcur, getcur, getcount, gettext, getlen, setdata, getdata, exact, prefix, select;
};

const ItemMessages& ItemMessagesOf(bool combo) {
  static const ItemMessages kListBox{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                     LB_SETCURSEL, LB_GETCURSEL, LB_GETCOUNT, LB_GETTEXT, LB_GETTEXTLEN,
                                     LB_SETITEMDATA, LB_GETITEMDATA, LB_FINDSTRINGEXACT, LB_FINDSTRING,
                                     LB_SELECTSTRING};
  static const ItemMessages kComboBox{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                      CB_SETCURSEL, CB_GETCURSEL, CB_GETCOUNT, CB_GETLBTEXT, CB_GETLBTEXTLEN,
                                      CB_SETITEMDATA, CB_GETITEMDATA, CB_FINDSTRINGEXACT, CB_FINDSTRING,
                                      CB_SELECTSTRING};
  return combo ? kComboBox : kListBox;
}

// One message to a list or combo box: the window, its items and which of
// the two it is.
struct ListCall {
  HWND hwnd;
  Window& w;
  ListState* s;
  bool combo;
  const ItemMessages& m;
  int count;
  bool Valid(WPARAM i) const { return static_cast<LONG_PTR>(i) >= 0 && static_cast<LONG_PTR>(i) < count; }
};

std::u16string TextOf(LPARAM p) { return std::u16string(p ? reinterpret_cast<LPCWSTR>(p) : u""); }

// The first item after start (wrapping round; from the top when start is
// no item) whose text is p's, whole or as a prefix, ignoring case.
LRESULT FindItem(const ListCall& c, WPARAM start, LPARAM p, bool exact) {
  std::u16string wanted = TextOf(p);
  int from = static_cast<LONG_PTR>(start) < 0 || static_cast<LONG_PTR>(start) >= c.count ? 0 : static_cast<int>(start) + 1;
  for (int k = 0; k < c.count; ++k) {
    int i = (from + k) % std::max(c.count, 1);
    const std::u16string& t = c.s->items[static_cast<std::size_t>(i)].text;
    bool match = exact ? kov::U16EqualNoCase(t, wanted)
                       : t.size() >= wanted.size() && kov::U16EqualNoCase(t.substr(0, wanted.size()), wanted);
    if (match) return i;
  }
  return kErr;
}

// Adding, inserting, deleting and emptying; false for any other message.
bool ChangeItems(const ListCall& c, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ListState* s = c.s;
  if (msg == c.m.add || msg == c.m.insert) {
    std::size_t at = s->items.size();
    if (msg == c.m.add && Sorted(c.w, c.combo)) {
      std::u16string t = TextOf(lParam);
      at = 0;
      while (at < s->items.size() && CompareItems(s->items[at].text, t) <= 0) ++at;
    } else if (msg == c.m.insert && static_cast<LONG_PTR>(wParam) >= 0) {
      if (static_cast<std::size_t>(wParam) > s->items.size()) return *result = kErr, true;
      at = wParam;
    }
    s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{TextOf(lParam), 0, false});
    if (s->current >= static_cast<int>(at)) ++s->current;
    *result = static_cast<LRESULT>(at);
  } else if (msg == c.m.del) {
    if (!c.Valid(wParam)) return *result = kErr, true;
    s->items.erase(s->items.begin() + static_cast<std::ptrdiff_t>(wParam));
    if (s->current == static_cast<int>(wParam)) s->current = -1;
    else if (s->current > static_cast<int>(wParam)) --s->current;
    *result = static_cast<LRESULT>(s->items.size());
  } else if (msg == c.m.reset) {
    s->items.clear();
    s->current = -1;
    s->top = 0;
    if (c.combo) c.w.text.clear();
    *result = 0;
  } else {
    return false;
  }
  return true;
}

// The current item, the items' texts and data, and finding; false for any
// other message.
bool ReadAndSelect(const ListCall& c, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ListState* s = c.s;
  LRESULT& r = *result;
  if (msg == c.m.setcur) {
    if (!c.Valid(wParam)) {  // out of range (or -1) clears the selection
      s->current = -1;
      for (auto& it : s->items) it.selected = false;
      return r = kErr, true;
    }
    s->current = static_cast<int>(wParam);
    for (std::size_t i = 0; i < s->items.size(); ++i) s->items[i].selected = static_cast<int>(i) == s->current;
    r = s->current;
  } else if (msg == c.m.getcur) {
    r = s->current;
  } else if (msg == c.m.getcount) {
    r = c.count;
  } else if (msg == c.m.gettext) {
    if (!c.Valid(wParam) || lParam == 0) return r = kErr, true;
    const std::u16string& t = s->items[wParam].text;
    std::memcpy(reinterpret_cast<LPWSTR>(lParam), t.c_str(), (t.size() + 1) * sizeof(WCHAR));
    r = static_cast<LRESULT>(t.size());
  } else if (msg == c.m.getlen) {
    r = c.Valid(wParam) ? static_cast<LRESULT>(s->items[wParam].text.size()) : kErr;
  } else if (msg == c.m.setdata) {
    if (!c.Valid(wParam)) return r = kErr, true;
    s->items[wParam].data = lParam;
    r = TRUE;
  } else if (msg == c.m.getdata) {
    r = c.Valid(wParam) ? s->items[wParam].data : kErr;
  } else if (msg == c.m.exact || msg == c.m.prefix) {
    r = FindItem(c, wParam, lParam, msg == c.m.exact);
  } else if (msg == c.m.select) {
    r = FindItem(c, wParam, lParam, false);
    if (r >= 0) SendMessageW(c.hwnd, c.m.setcur, static_cast<WPARAM>(r), 0);
  } else {
    return false;
  }
  return true;
}

// A list box's own: the selection of each item and the top row.
bool ListBoxOwnMessage(const ListCall& c, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ListState* s = c.s;
  switch (msg) {
    case LB_GETSEL:
      *result = c.Valid(wParam) ? (s->items[wParam].selected ? 1 : 0) : kErr;
      return true;
    case LB_SETSEL:
      *result = 0;
      if (static_cast<LONG_PTR>(lParam) == -1) {
        for (auto& it : s->items) it.selected = wParam != 0;
        return true;
      }
      if (!c.Valid(static_cast<WPARAM>(lParam))) return *result = kErr, true;
      s->items[static_cast<std::size_t>(lParam)].selected = wParam != 0;
      return true;
    case LB_GETTOPINDEX:
      *result = s->top;
      return true;
    case LB_SETTOPINDEX:
      *result = 0;
      if (!c.Valid(wParam)) return *result = kErr, true;
      s->top = static_cast<int>(wParam);
      return true;
  }
  return false;
}

// A combo box's own: its text is the current item's (or, with no current
// item, what its edit holds, unless it is a drop-down list).
bool ComboBoxOwnMessage(const ListCall& c, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ListState* s = c.s;
  *result = 0;
  switch (msg) {
    case CB_GETDROPPEDSTATE:
    case CB_SHOWDROPDOWN:
    case CB_LIMITTEXT:
      return true;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      std::u16string t = IsDropDownList(c.w) || s->current >= 0
                             ? (s->current >= 0 ? s->items[static_cast<std::size_t>(s->current)].text : u"")
                             : c.w.text;
      if (msg == WM_GETTEXTLENGTH) *result = static_cast<LRESULT>(t.size());
      else if (wParam != 0 && lParam != 0)
        *result = static_cast<LRESULT>(kov::U16CopyTruncated(reinterpret_cast<LPWSTR>(lParam), wParam, t));
      return true;
    }
  }
  return false;
}

// Focus changes, the arrow keys and the dialog code.
bool FocusAndKeys(const ListCall& c, UINT msg, WPARAM wParam, LRESULT* result) {
  ListState* s = c.s;
  *result = 0;
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (c.combo)
        NotifyParent(c.hwnd, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      else if (c.w.style & LBS_NOTIFY)
        NotifyParent(c.hwnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return true;
    case WM_KEYDOWN:
      if ((wParam == VK_DOWN || wParam == VK_UP) && c.count > 0) {
        int next = s->current + (wParam == VK_DOWN ? 1 : -1);
        if (s->current < 0) next = 0;
        if (next >= 0 && next < c.count && next != s->current) kov::ui::PickItem(c.hwnd, next);
      }
      return true;
    case WM_GETDLGCODE:
      *result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
  }
  return false;
}

// Both procedures: the list's messages, then the list box's or the combo
// box's own.
LRESULT ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool combo) {
  ControlCall<ListState> start(hwnd, msg, wParam, lParam);
  if (start.done) return start.result;
  const ListCall call{hwnd, *start.w, start.s, combo, ItemMessagesOf(combo), static_cast<int>(start.s->items.size())};
  start.w->needsPaint = true;
  LRESULT r = 0;
  if (ChangeItems(call, msg, wParam, lParam, &r) || ReadAndSelect(call, msg, wParam, lParam, &r)) return r;
  if (combo ? ComboBoxOwnMessage(call, msg, wParam, lParam, &r) : ListBoxOwnMessage(call, msg, wParam, lParam, &r))
    return r;
  if (FocusAndKeys(call, msg, wParam, &r)) return r;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK_ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ListProc(hwnd, msg, wParam, lParam, true);
}

LRESULT CALLBACK_ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ListProc(hwnd, msg, wParam, lParam, false);
}

}  // namespace kov::ui::detail
