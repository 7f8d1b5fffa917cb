// The control helpers of the plug-in's pages and dialogs.
#include "barcode/barcodeui/window/control_helpers.h"

#include <cmath>
#include <limits>

#include "barcode/barcodeui/window/window_kit.h"

namespace {
// Only the first item can stand for the printer's own setting; a zero value anywhere else has no
// bit in any mask and is skipped by the mask test.
constexpr LPARAM kPrinterSettingData = 255;  // the entry that stands for the printer's own setting
}

int FillComboByMask(HWND combo, DWORD mask, const ComboItems& items, int current) {
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ComboItem& item = items[i];
    LPARAM data;
    if (i == 0 && item.value == 0) {
      data = kPrinterSettingData;
    } else if (static_cast<DWORD>(item.value) & mask) {
      // The item's bit number, rounded: value 8 gives log2 3.0, and adding 0.5 then truncating
      // gives 3. The unsigned cast lets the top bit, negative as an int, give 31.
      data = static_cast<LPARAM>(std::log(static_cast<double>(static_cast<unsigned>(item.value))) / std::log(2.0) + 0.5);
    } else {
      continue;
    }
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    // A failed add (CB_ERR or CB_ERRSPACE, both negative) gets no item data and cannot be
    // selected.
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
    if (data == current) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      selected = static_cast<int>(at);
    }
  }
  // When nothing matched current, entry 0 is taken. On an empty list CB_SETCURSEL fails, so the
  // answer is -1.
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) < 0) {
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  }
  return selected;
}

LRESULT GetSelectedItemData(HWND combo) {
  LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return 0;
  return SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
}

int CurrentValue(HWND combo, int fallback) {
  // The selection is tested first because GetSelectedItemData answers 0 both for no selection and
  // for item data 0.
  return SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR ? fallback : static_cast<int>(GetSelectedItemData(combo));
}

LRESULT NumberItemData(HWND combo) {
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT last = count;
  for (LRESULT i = 0; i < count; ++i) last = SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), i);
  return last;
}

RECT ChildRectIn(HWND parent, HWND child) {
  RECT rc{};
  GetWindowRect(child, &rc);
  // With a null source window the rectangle is in screen coordinates; its two corners are mapped
  // as two POINTs.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void AddIndexedItems(HWND combo, std::initializer_list<const char16_t*> texts, int selected) {
  for (const char16_t* text : texts) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // Item data is numbered after all texts are in, so in a sorted combo it follows the sorted
  // order, not the order of texts.
  NumberItemData(combo);
  if (selected < 0) return;
  if (SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0) == CB_ERR) SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void ForEachChildWindow(CWnd* window, HWND parent, const ChildCallback& callback) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    callback(window, child, GetDlgCtrlID(child));
}

HWND FindTabStop(HWND parent, BOOL wantFirst) {
  if (!parent) return nullptr;
  HWND found = nullptr;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if (!IsWindowEnabled(child) || !IsWindowVisible(child) || !(style & WS_TABSTOP)) continue;
    found = child;
    // Without wantFirst the walk goes on to the end, so found ends as the last match.
    if (wantFirst) break;
  }
  return found;
}

void FocusTabStop(HWND parent, BOOL wantFirst) { SetFocus(FindTabStop(parent, wantFirst)); }

std::u16string ClassNameOf(HWND window) {
  WCHAR name[64] = {};
  // The zeroed buffer gives an empty name when there is no window or the call fails; names over 63
  // characters are cut.
  if (window != nullptr) GetClassNameW(window, name, 64);
  return name;
}

int RoundHalfAwayFromZero(double x) {
  if (std::isnan(x)) return 0;
  double r = x > 0 ? x + 0.5 : x - 0.5;
  // Saturating before the cast keeps an out-of-range double from being converted to int, which is
  // undefined in C++. For example, 2.5 gives 3.0 and then 3, and -2.5 gives -3.
  if (r >= 2147483647.0) return std::numeric_limits<int>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}
