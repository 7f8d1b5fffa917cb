// The list view control (report view): columns, rows with their sub-item
// texts and states, check boxes, single selection, sorting and scrolling,
// and the change notifications the parent may refuse.
#include <algorithm>

#include "platform/user/controls/control_base.h"
#include "platform/base/strings.h"

namespace kov::ui::detail {

// The new state is the old one with the bits under mask replaced. When that changes nothing the
// call succeeds without notifying anyone. Example: old LVIS_FOCUSED, state LVIS_SELECTED, mask
// LVIS_SELECTED gives both bits.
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
  // A nonzero reply to LVN_ITEMCHANGING refuses the change and leaves the state as it was.
  if (NotifyParentRecord(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return false;
  // The parent may delete rows while it handles the notification, so the index is checked again
  // and the row is reached through the vector afresh instead of through the reference taken
  // before.
  if (index >= static_cast<int>(s->items.size())) return false;
  s->items[static_cast<std::size_t>(index)].state = now;
  // The record is rebuilt because the parent may have written into it during LVN_ITEMCHANGING.
  nm = NMLISTVIEW{};
  nm.iItem = index;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = now;
  nm.lParam = s->items[static_cast<std::size_t>(index)].param;
  NotifyParentRecord(hwnd, &nm.hdr, LVN_ITEMCHANGED);
  return true;
}

void SetStateWithSingleSelection(HWND hwnd, ListViewState* s, int index, UINT state, UINT mask) {
  std::shared_ptr<Window> w = Find(hwnd);
  // In a single-selection list, selecting a row first clears every other selected row, each
  // through SetItemState with its own refusable notifications. The row itself is changed last even
  // when a clearing was refused.
  if (w && (w->style & LVS_SINGLESEL) && (mask & state & LVIS_SELECTED)) {
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
      if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
        SetItemState(hwnd, s, i, 0, LVIS_SELECTED);
  }
  // Focus stays on one row whatever the style, but only when this call sets the focus bit;
  // clearing focus leaves the other rows alone.
  if (w && (mask & state & LVIS_FOCUSED)) {
    for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
      if (i != index && (s->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED))
        SetItemState(hwnd, s, i, 0, LVIS_FOCUSED);
  }
  SetItemState(hwnd, s, index, state, mask);
}

ListViewLayout LayOutListView(HWND hwnd, const ListViewState& s) {
  ListViewLayout l;
  RECT client{};
  GetClientRect(hwnd, &client);
  std::shared_ptr<Window> w = Find(hwnd);
  const bool border = w && HasBorder(*w);
  RECT inner = client;
  // With a border, the view and scroll bars sit two pixels inside the client on each side.
  if (border) inner = RECT{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  for (const ListViewColumn& c : s.columns) l.columnsWidth += std::max(0, c.width);
  const int count = static_cast<int>(s.items.size());
  auto perPage = [&](bool horizontal) {
    // Rows that fit below the header, less the horizontal bar's height when there is one; never
    // fewer than one.
    return std::max<int>(1, (client.bottom - client.top - kListHeaderHeight - (horizontal ? kScrollBarSize : 0)) /
                                kListRowHeight);
  };
  // Measured against the client's width, as a parent that sizes the last
  // column to fill it measures (the border drawn inside the client then
  // covers the column's last pixels, as it covers nothing on Windows).
  auto tooWide = [&](bool vertical) {
    return l.columnsWidth > client.right - client.left - (vertical ? kScrollBarSize : 0);
  };
  // A vertical bar is needed when the rows overflow a page with no horizontal bar; a horizontal
  // bar when the columns overflow the width left beside it. A horizontal bar shortens the page, so
  // the vertical bar is checked again, and with it the horizontal.
  bool vertical = count > perPage(false), horizontal = tooWide(vertical);
  if (horizontal) {
    vertical = count > perPage(true);
    horizontal = tooWide(vertical);
  }
  l.perPage = perPage(horizontal);
  l.view = inner;
  if (vertical) l.view.right -= kScrollBarSize;
  if (horizontal) l.view.bottom -= kScrollBarSize;
  if (vertical) l.vertical = RECT{l.view.right, inner.top, inner.right, l.view.bottom};
  if (horizontal) l.horizontal = RECT{inner.left, l.view.bottom, l.view.right, inner.bottom};
  // How far the columns can scroll: their total width past the view's width, for example 500
  // across a 300-pixel view gives 200; 0 with no horizontal bar.
  l.maxLeft = horizontal ? std::max<int>(0, l.columnsWidth - (l.view.right - l.view.left)) : 0;
  // The stored offset is clamped so that narrower columns or a wider window never leave the view
  // scrolled past the columns' end.
  l.left = std::clamp(s.left, 0, l.maxLeft);
  return l;
}

namespace {

// Scrolling the columns sideways (WM_HSCROLL) or the rows (WM_VSCROLL) as
// the scroll bars do: a line is 16 pixels or a row, a page the view's width
// or its rows.
void ScrollMessage(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam) {
  const ListViewLayout l = LayOutListView(hwnd, *s);
  const bool across = msg == WM_HSCROLL;
  const int now = across ? l.left : s->top;
  // Rows can scroll only until the last page is full: 30 rows at 10 a page stop at top 20.
  const int last = across ? l.maxLeft : std::max(0, static_cast<int>(s->items.size()) - l.perPage);
  const int line = across ? 16 : 1, page = across ? std::max<int>(1, l.view.right - l.view.left) : l.perPage;
  int to = now;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: to = now - line; break;
    case SB_LINERIGHT: to = now + line; break;
    case SB_PAGELEFT: to = now - page; break;
    case SB_PAGERIGHT: to = now + page; break;
    case SB_THUMBPOSITION:
    // The thumb position is the high word read as a signed 16-bit number.
    case SB_THUMBTRACK: to = static_cast<short>(HIWORD(wParam)); break;
    case SB_LEFT: to = 0; break;
    case SB_RIGHT: to = last; break;
    // Any other code (such as SB_ENDSCROLL) leaves the view where it is.
    default: return;
  }
  (across ? s->left : s->top) = std::clamp(to, 0, last);
}

// The rows and their texts.
LRESULT ItemMessage(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  auto count = static_cast<int>(s->items.size());
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  auto validIndex = [&](LONG_PTR i) { return i >= 0 && i < count; };
  switch (msg) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTITEMW: {
      if (item == nullptr) return -1;
      // A negative index inserts at the top, one past the end appends.
      int at = std::clamp(item->iItem, 0, count);
      ListViewItem it;
      // The new row has one empty text per column, and at least one.
      it.texts.assign(std::max<std::size_t>(1, s->columns.size()), u"");
      if ((item->mask & LVIF_TEXT) && item->pszText) it.texts[0] = item->pszText;
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      // With check boxes on, a new row starts with state image 1 unless the caller's state mask
      // covers those bits.
      if (s->exStyle & LVS_EX_CHECKBOXES) it.state = INDEXTOSTATEIMAGEMASK(1);
      // The inserted state is stored directly: no notifications and no single-selection clearing.
      if (item->mask & LVIF_STATE) it.state = (it.state & ~item->stateMask) | (item->state & item->stateMask);
      s->items.insert(s->items.begin() + at, it);
      // The selection mark moves down one when the row goes in at or above it.
      if (s->selectionMark >= at) ++s->selectionMark;
      return at;
    }
    case LVM_SETITEMW: {
      if (item == nullptr || !validIndex(item->iItem)) return FALSE;
      ListViewItem& it = s->items[static_cast<std::size_t>(item->iItem)];
      if ((item->mask & LVIF_TEXT) && item->pszText && item->iSubItem >= 0) {
        // Setting a sub-item past the row's texts grows them with empty texts.
        if (it.texts.size() <= static_cast<std::size_t>(item->iSubItem)) it.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
        it.texts[static_cast<std::size_t>(item->iSubItem)] = item->pszText;
      }
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      // Text and item data are stored before the state, so they stay even when the parent refuses
      // the state change.
      if (item->mask & LVIF_STATE) SetStateWithSingleSelection(hwnd, s, item->iItem, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMW: {
      if (item == nullptr || !validIndex(item->iItem)) return FALSE;
      const ListViewItem& it = s->items[static_cast<std::size_t>(item->iItem)];
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // A negative sub-item converts to a huge unsigned index and reads as empty text.
        std::u16string t = static_cast<std::size_t>(item->iSubItem) < it.texts.size() ? it.texts[static_cast<std::size_t>(item->iSubItem)] : u"";
        kov::U16CopyTruncated(item->pszText, static_cast<std::size_t>(item->cchTextMax), t);
      }
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      // Only the state bits under the caller's stateMask come back.
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return TRUE;
    }
    case LVM_SETITEMTEXTW: {
      // Here the row comes from wParam, not from iItem; a null text empties the sub-item.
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
      // The result is what U16CopyTruncated returns for the copy.
      return static_cast<LRESULT>(kov::U16CopyTruncated(item->pszText, static_cast<std::size_t>(item->cchTextMax), t));
    }
  }
  *handled = false;
  return 0;
}

// The rows' states (selection, focus, check boxes), walking and deleting them.
LRESULT ItemStateMessage(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  auto count = static_cast<int>(s->items.size());
  auto* item = reinterpret_cast<LVITEMW*>(lParam);
  auto validIndex = [&](LONG_PTR i) { return i >= 0 && i < count; };
  switch (msg) {
    case LVM_SETITEMSTATE: {
      if (item == nullptr) return FALSE;
      if (static_cast<LONG_PTR>(wParam) == -1) {
        // wParam -1 sets every row through SetItemState, skipping the single-selection and
        // single-focus clearing.
        for (int i = 0; i < static_cast<int>(s->items.size()); ++i) SetItemState(hwnd, s, i, item->state, item->stateMask);
        return TRUE;
      }
      if (!validIndex(static_cast<LONG_PTR>(wParam))) return FALSE;
      SetStateWithSingleSelection(hwnd, s, static_cast<int>(wParam), item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      // lParam is the mask of state bits to report.
      return validIndex(static_cast<LONG_PTR>(wParam)) ? static_cast<LRESULT>(s->items[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETNEXTITEM: {
      // Only the low byte of flags is read. The search starts after wParam, so -1 starts at the
      // first row; LVNI_ALL returns the next row, other flags a row that is selected or focused as
      // asked.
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
      // Deleting the marked row clears the mark; a mark below it moves up one.
      if (s->selectionMark == static_cast<int>(wParam)) s->selectionMark = -1;
      else if (s->selectionMark > static_cast<int>(wParam)) --s->selectionMark;
      return TRUE;
    case LVM_DELETEALLITEMS:
      s->items.clear();
      s->selectionMark = -1;
      // The row scroll resets; the sideways offset stays.
      s->top = 0;
      return TRUE;
  }
  *handled = false;
  return 0;
}

// Columns, extended styles, sorting, scrolling and the selection mark.
LRESULT ViewMessage(HWND hwnd, ListViewState* s, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  auto count = static_cast<int>(s->items.size());
  auto validIndex = [&](LONG_PTR i) { return i >= 0 && i < count; };
  switch (msg) {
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
      // Deleting a column leaves the rows' sub-item texts where they are.
      if (wParam >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      // A zero mask changes every style bit.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      // Turning check boxes on gives state image 1 to rows that have no state image; turning them
      // off leaves the rows' images.
      if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (auto& it : s->items)
          if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
      // The previous extended style is returned.
      return old;
    }
    case LVM_SORTITEMS: {
      // The comparison gets the rows' item data; a stable sort keeps rows the
      // comparison calls equal in their order.
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return FALSE;
      LPARAM context = static_cast<LPARAM>(wParam);
      std::stable_sort(s->items.begin(), s->items.end(), [&](const ListViewItem& a, const ListViewItem& b) {
        return compare(a.param, b.param, context) < 0;
      });
      return TRUE;
    }
    case LVM_GETCOUNTPERPAGE: return LayOutListView(hwnd, *s).perPage;
    case LVM_SCROLL: {
      // By pixels: wParam across, lParam down (whole rows of 17 pixels). The
      // list scrolls no further than a full last page, the columns no
      // further than their right end at the view's right edge.
      const ListViewLayout l = LayOutListView(hwnd, *s);
      // The division truncates toward zero, so a scroll of less than a row moves no rows.
      const int rows = static_cast<int>(static_cast<LONG_PTR>(lParam)) / kListRowHeight;
      s->top = std::clamp(s->top + rows, 0, std::max(0, count - l.perPage));
      // The sideways scroll starts from the offset already clamped by the layout, not the stored
      // one.
      s->left = std::clamp(l.left + static_cast<int>(static_cast<LONG_PTR>(wParam)), 0, l.maxLeft);
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      ScrollMessage(hwnd, s, msg, wParam);
      if (std::shared_ptr<Window> w = Find(hwnd)) w->needsPaint = true;
      return 0;
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_GETSELECTIONMARK: return s->selectionMark;
    case LVM_SETSELECTIONMARK: {
      int old = s->selectionMark;
      s->selectionMark = static_cast<int>(lParam);
      // The previous mark is returned.
      return old;
    }
    case LVM_ENSUREVISIBLE: {
      if (!validIndex(static_cast<LONG_PTR>(wParam))) return FALSE;
      const int rows = LayOutListView(hwnd, *s).perPage;
      int i = static_cast<int>(wParam);
      // The view scrolls as little as it must: a row above the top becomes the top, a row below
      // the page becomes its last. Example: 10 rows a page, top 0, row 15 gives top 6.
      if (i < s->top) s->top = i;
      if (i >= s->top + rows) s->top = i - rows + 1;
      return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  *handled = false;
  return 0;
}

}  // namespace

LRESULT CALLBACK_ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<ListViewState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  ListViewState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  // List-view messages mark the control for repainting; other messages only when their own
  // handling does.
  if (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) w->needsPaint = true;
  // The three handlers are asked in turn; the first that claims the message answers it, and
  // unclaimed messages go to DefWindowProcW.
  for (auto* part : {ItemMessage, ItemStateMessage, ViewMessage}) {
    bool handled;
    LRESULT r = part(hwnd, s, msg, wParam, lParam, &handled);
    if (handled) return r;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
