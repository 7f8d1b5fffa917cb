// The fixture and small helpers of the font and command page tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts_machine.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/user/user.h"

namespace fonts_test {

// Copies at most 39 units into a zeroed 40-unit buffer, so a longer name is cut and the string
// stays terminated; 80 is the buffer's size in bytes.
inline void WriteName(CPrinter* printer, int id, int index, const std::u16string& name) {
  char16_t buffer[40] = {};
  name.copy(buffer, 39);
  printer->SetPropertyString(id, buffer, 80, index);
}

// A negative index from AddBarCodeFont is returned as is, with nothing written.
inline int AddBarcodeFont(CPrinter* printer, const std::u16string& name, BYTE type) {
  int index = printer->AddBarCodeFont();
  if (index < 0) return index;
  WriteName(printer, PIDX_strBarCodeFontName, index, name);
  printer->SetPropertyData(PIDX_bBarcodeType, &type, index);
  return index;
}

inline int AddCommandFont(CPrinter* printer, const std::u16string& name) {
  int index = printer->AddCMDFont();
  if (index >= 0) WriteName(printer, PIDX_strCMDFontName, index, name);
  return index;
}

template <class T>
T Read(CPrinter* printer, int id, int index = 0) {
  T value{};
  printer->GetPropertyData(id, &value, index);
  return value;
}

inline std::string ReadBytes(CPrinter* printer, int id, int size, int index = 0) {
  // One byte beyond size stays zero, so the string ends even when the property fills all size
  // bytes.
  std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
  printer->GetPropertyString(id, buffer.data(), size, index);
  return std::string(buffer.data());
}

inline std::u16string Text(HWND window) {
  WCHAR buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

inline std::u16string ItemText(HWND combo, int index) {
  WCHAR buffer[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Finds a combo item by its item data; returns -1 when no item has it.
inline int IndexOfData(HWND combo, LRESULT value) {
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) return static_cast<int>(i);
  return -1;
}

// Widens byte by byte, which is right for ASCII text such as the model names.
inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace fonts_test
