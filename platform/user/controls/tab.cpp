// The tab control: its items, the current tab, and where the tabs lie
// (LayoutTabs, which the painter and the property sheet measure with too).
#include <algorithm>

#include "platform/user/controls/control_base.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"

namespace kov::ui::detail {

// Tabs are measured with the font selected into dc, packed into rows in their given order, and
// then given rectangles row by row. items is indexed like texts, and rows and header describe the
// tab strip's height.
TabLayout LayoutTabs(HDC dc, const std::vector<std::u16string>& texts, int current, int width, bool multiline) {
  TabLayout layout;
  std::vector<int> widths;
  for (const std::u16string& t : texts) {
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &ext);
    // Each tab is its text width plus 12 pixels, and never less than 40. A 20-pixel text gives 40,
    // and a 50-pixel text gives 62.
    widths.push_back(std::max<int>(ext.cx + 12, 40));
  }
  // Rows as the tabs come, a new row where the next tab would pass the
  // right edge (two pixels in on each side).
  const int room = std::max(width - 4, 1);
  // rowOf[i] is the value of layout.rows - 1 when tab i is placed. Rows are only counted up, so
  // tabs keep their order across rows.
  std::vector<int> rowOf(widths.size(), 0);
  int x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // The x > 0 test lets a tab wider than room start a row on its own rather than leave an empty
    // row before it. Without multiline every tab stays on one row.
    if (multiline && x > 0 && x + widths[i] > room) {
      ++layout.rows;
      x = 0;
    }
    rowOf[i] = layout.rows - 1;
    x += widths[i];
  }
  const int rows = layout.rows;
  // The header is 21 pixels for one row, plus kTabRowHeight for each further row.
  layout.header = 21 + (rows - 1) * kTabRowHeight;
  // With no valid selection, for example current -1 when there are no items, the last row is
  // treated as the selected one.
  const int selectedRow = current >= 0 && current < static_cast<int>(rowOf.size()) ? rowOf[current] : rows - 1;
  layout.items.resize(widths.size());
  // Each row rescans every tab for its members, so the cost is rows times tabs.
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
    // Adding 2 * rows keeps the left side non-negative, since r - selectedRow - 1 is never below
    // -rows. With 3 rows and selectedRow 0, row 0 goes to visual 2 (the bottom), row 1 to visual 0
    // and row 2 to visual 1.
    const int top = 2 + visual * kTabRowHeight;
    // Only multi-row layouts stretch their rows to fill the room; a single row keeps each tab's
    // natural width.
    const int extra = rows > 1 ? std::max(room - used, 0) : 0;
    int left = 2;
    for (std::size_t k = 0; k < members.size(); ++k) {
      int w = widths[members[k]];
      if (extra > 0) {
        int share = extra / static_cast<int>(members.size());
        // The spare width is split evenly and the remainder goes to the row's last tab. With extra
        // 10 and 3 tabs, the shares are 3, 3 and 4.
        w += share + (k + 1 == members.size() ? extra - share * static_cast<int>(members.size()) : 0);
      }
      layout.items[members[k]] = RECT{left, top, left + w, top + kTabRowHeight};
      left += w;
    }
  }
  return layout;
}

LRESULT CALLBACK_TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlCall<TabState> call(hwnd, msg, wParam, lParam);
  if (call.done) return call.result;
  TabState* s = call.s;
  std::shared_ptr<Window> w = call.w;
  // count is signed so that wParam, cast the same way, can be checked against it with a negative
  // index rejected.
  auto count = static_cast<LONG_PTR>(s->items.size());
  auto* item = reinterpret_cast<TCITEMW*>(lParam);
  switch (msg) {
    case TCM_GETITEMCOUNT: return static_cast<LRESULT>(count);
    case TCM_INSERTITEMW: {
      if (item == nullptr) return -1;
      // An index past the end appends. With 3 items, wParam 99 inserts at 3 and returns 3.
      std::size_t at = std::min<std::size_t>(wParam, s->items.size());
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      s->items.insert(s->items.begin() + static_cast<std::ptrdiff_t>(at), t);
      // The first tab inserted becomes current. An insert at or before the current index moves
      // current up by one, so the same tab stays selected.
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
      // current is pulled back only when it now lies past the end. With 3 items and current 2,
      // deleting any item leaves current 1. With no items left it becomes -1.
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
      // The layout is measured again on each query with a memory DC. The old object is selected
      // back before DeleteDC.
      HGDIOBJ old = SelectObject(dc, w->font ? static_cast<HGDIOBJ>(w->font) : GetStockObject(DEFAULT_GUI_FONT));
      std::vector<std::u16string> texts;
      for (const TabItem& t : s->items) texts.push_back(t.text);
      RECT client{};
      GetClientRect(hwnd, &client);
      const TabLayout layout = LayoutTabs(dc, texts, s->current, client.right - client.left, (w->style & TCS_MULTILINE) != 0);
      SelectObject(dc, old);
      DeleteDC(dc);
      if (msg == TCM_GETROWCOUNT) return layout.rows;
      // The row count is answered whatever lParam holds. An item rectangle needs both a buffer and
      // an index in range.
      if (lParam == 0 || static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = layout.items[wParam];
      return TRUE;
    }
    case TCM_SETCURSEL: {
      int old = s->current;
      // An index out of range returns -1 and leaves the selection unchanged. No notification is
      // sent to the parent on either path.
      if (static_cast<LONG_PTR>(wParam) < 0 || static_cast<LONG_PTR>(wParam) >= count) return -1;
      s->current = static_cast<int>(wParam);
      w->needsPaint = true;
      return old;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kov::ui::detail
