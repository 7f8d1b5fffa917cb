// A page of the UI plug-in opened alone in a modeless property sheet of the
// window engine, as the tests of the pages drive it.
#pragma once

#include "barcode/barcodeui/window/window_kit.h"
#include "platform/user/prsht.h"

namespace ui_test {

// Creates the page's sheet page and opens a modeless sheet with it as the
// only (and shown) page; the sheet's window, or null when it failed.
inline HWND OpenPageSheet(CPropertyPage* page, LPCWSTR caption = nullptr) {
  HPROPSHEETPAGE h = page->CreatePage();
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_MODELESS;
  header.pszCaption = caption;
  header.nPages = 1;
  header.phpage = &h;
  return reinterpret_cast<HWND>(PropertySheetW(&header));
}

}  // namespace ui_test
