// What every page and dialog of the plug-in does with its controls: the
// combo item list and the bit-mask fill of list controls, the child-window
// walk, tab-stop focus, selected item data and rounding.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/user/user.h"

class CWnd;

// One entry of a list control: the value stands for the entry. In a list
// for FillComboByMask the first item may have value 0 (the printer's own
// setting); every other value is a single bit whose bit number is what the
// page stores.
struct ComboItem {
  int value;
  std::u16string text;
};
using ComboItems = std::vector<ComboItem>;

// Empties the combo box and adds the items the mask offers: a first item of
// value 0 with item data 255, then each item whose value has a bit in the
// mask with item data = its bit number (round(log2(value)), the value taken
// unsigned). The entry whose data equals current is selected, else entry 0.
// The index each CB_ADDSTRING answers is used (a sorted combo box moves
// entries). Answers the index selected.
int FillComboByMask(HWND combo, DWORD mask, const ComboItems& items, int current);

// The item data of the selected entry; 0 when nothing is selected.
LRESULT GetSelectedItemData(HWND combo);
// The value a list shows: its selection's item data, or fallback without one.
int CurrentValue(HWND combo, int fallback);
// Gives every entry its index as item data; answers the last result of
// CB_SETITEMDATA (the count when the list is empty).
LRESULT NumberItemData(HWND combo);
// The child's window rectangle in the parent's client coordinates.
RECT ChildRectIn(HWND parent, HWND child);
// Adds the texts in order, gives every entry its index as item data and
// selects entry selected, entry 0 when the list has no such entry; a negative
// selected leaves the selection alone.
void AddIndexedItems(HWND combo, std::initializer_list<const char16_t*> texts, int selected);

// Calls back with (window object, child, child's id) for each direct child
// of the window in z-order, first to last.
using ChildCallback = std::function<void(CWnd* window, HWND child, int id)>;
void ForEachChildWindow(CWnd* window, HWND parent, const ChildCallback& callback);

// Among the direct children in z-order, the first (wantFirst) or the last
// one that is enabled, visible and has WS_TABSTOP; null when there is none.
HWND FindTabStop(HWND parent, BOOL wantFirst);

// The window's class name ("Edit", "ComboBox", "ListBox", ...), empty for no
// window.
std::u16string ClassNameOf(HWND window);
// Focuses that child (the focus is cleared when there is none).
void FocusTabStop(HWND parent, BOOL wantFirst);

// x + 0.5 for x > 0, else x - 0.5, truncated toward zero. Values beyond
// the 32-bit range saturate and NaN gives 0 (an imported offset of 1e12
// reaches this).
int RoundHalfAwayFromZero(double x);
