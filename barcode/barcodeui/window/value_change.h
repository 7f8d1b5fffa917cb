// The value-change pattern of the pages: a control's new value is compared
// with the stored property and, when it differs, written at once through the
// printer object and announced to the sheet with PSM_CHANGED. Nothing is
// buffered in the page; OK and Cancel of the sheet decide over the DEVMODE.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/printer/printer.h"
#include "platform/user/user.h"

// Reads property id (index) into a zeroed value of T's width, and answers it.
template <class T>
T ReadProperty(CPrinter* printer, int id, int index = 0) {
  T value;
  std::memset(&value, 0, sizeof value);
  if (printer) printer->GetPropertyData(id, &value, index);
  return value;
}

// Tells the page's parent (the sheet) that the page changed a value: the
// sheet's Apply comes on.
inline void AnnounceChange(HWND page) {
  SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Writes value when it differs from the stored one and tells the page's
// parent (the sheet). Answers true when it wrote.
template <class T>
bool WriteIfChanged(CPrinter* printer, HWND page, int id, T value, int index = 0) {
  if (!printer) return false;
  T stored = ReadProperty<T>(printer, id, index);
  if constexpr (std::is_floating_point_v<T>) {
    if (stored == value) return false;  // -0.0 is the 0.0 stored
  } else {
    if (std::memcmp(&stored, &value, sizeof value) == 0) return false;
  }
  printer->SetPropertyData(id, &value, index);
  AnnounceChange(page);
  return true;
}
