// The state each built-in control keeps, shared by the control procedures
// (controls/) and the painter (gdi/paint_controls.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/user/engine.h"

namespace kov::ui::detail {

struct ButtonState : ControlState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
};

struct EditState : ControlState {
  DWORD selStart = 0;
  DWORD selEnd = 0;
  DWORD limit = 30000;  // the platform's default text limit of a single-line edit
  bool modified = false;
};

struct StaticState : ControlState {
  HANDLE image = nullptr;  // STM_SETIMAGE
  WPARAM imageType = 0;
};

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;
};

struct ListState : ControlState {  // combo boxes and list boxes
  std::vector<ListItem> items;
  int current = -1;
  int top = 0;
};

// Up-down control. The initial range covers 1 to 9999 (lower 1, upper
// 9999), the position starts at 1.
struct UpDownState : ControlState {
  int lower = 1;
  int upper = 9999;
  int pos = 1;
  HWND buddy = nullptr;
};

struct TrackbarState : ControlState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int ticFreq = 1;
  int pageSize = 20;
  int lineSize = 1;
};

struct TabItem {
  std::u16string text;
  LPARAM param = 0;
};
struct TabState : ControlState {
  std::vector<TabItem> items;
  int current = -1;
};

// Where a tab control's tabs lie, in its client coordinates, measured with
// the font selected into dc. Tabs wider together than the control wrap into
// more rows when it is multi-line (TCS_MULTILINE): every row of a wrapped
// header is stretched to the control's width, and the rows turn so that the
// selected tab's row comes last, next to the body. A single-line control
// keeps one row and lets the tabs run past its right edge.
struct TabLayout {
  std::vector<RECT> items;  // each tab as drawn unselected
  int rows = 1;
  int header = 21;  // the control's top to two pixels below the body's top edge
};
inline constexpr int kTabRowHeight = 17;
TabLayout LayoutTabs(HDC dc, const std::vector<std::u16string>& texts, int current, int width, bool multiline);

struct ListViewColumn {
  std::u16string text;
  int width = 50;
  int format = 0;
};
struct ListViewItem {
  std::vector<std::u16string> texts;  // by sub-item
  LPARAM param = 0;
  UINT state = 0;
};
struct ListViewState : ControlState {
  std::vector<ListViewColumn> columns;
  std::vector<ListViewItem> items;
  DWORD exStyle = 0;
  int selectionMark = -1;
  int top = 0;   // the first row shown
  int left = 0;  // pixels of the columns scrolled out on the left
};

// Where a report view's parts lie in its client area. Rows past a page bring
// the vertical scroll bar (along the right edge, beside the header and the
// rows); columns wider than what is left of the client's width bring the
// horizontal one (along the bottom edge, under the rows); each takes room
// from the other. The page is counted from the client's height less the header and a
// horizontal bar.
// Whether a control draws a sunken border inside its client area.
inline bool HasBorder(const Window& w) {
  return (w.style & WS_BORDER) || (w.exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

inline constexpr int kListHeaderHeight = 20, kListRowHeight = 17, kScrollBarSize = 16;
struct ListViewLayout {
  RECT view{};             // the header and the rows: inside the border, less the bars
  RECT vertical{}, horizontal{};  // the bars, empty when not shown
  int perPage = 1;         // whole rows a page holds
  int columnsWidth = 0;    // all columns side by side
  int maxLeft = 0;         // the furthest the columns scroll left
  int left = 0;            // the state's scroll, kept within 0..maxLeft
};
ListViewLayout LayOutListView(HWND hwnd, const ListViewState& s);

struct ProgressState : ControlState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int step = 10;
};

struct IpAddressState : ControlState {
  int fields[4] = {-1, -1, -1, -1};  // -1: blank
};

}  // namespace kov::ui::detail
