// What the five symbology sub-pages share: loaded values, writes of changed
// fields, index lists and the Tab key at the page's first and last stop.
#include <cstdio>

#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "core/printer/printer.h"
#include "platform/base/strings.h"

// A new font, a missing printer or a failed read (a negative result) all return the fallback.
template <class T>
T CBarcodeSubPage::Load(int id, T fallback) const {
  if (m_host->IsNewFont() || !m_host->Printer()) return fallback;
  T value = fallback;
  if (m_host->Printer()->GetPropertyData(id, &value, m_host->RecordIndex()) < 0) return fallback;
  return value;
}

// Returns false without writing when the value equals the loaded one; doubles are compared
// exactly.
template <class T>
bool CBarcodeSubPage::WriteIfDiffers(int id, T value, T loaded) const {
  if (value == loaded || !m_host->Printer()) return false;
  m_host->Printer()->SetPropertyData(id, &value, m_host->RecordIndex());
  return true;
}

// Only these instantiations exist, because the templates are defined in this file.
template BYTE CBarcodeSubPage::Load<BYTE>(int, BYTE) const;
template double CBarcodeSubPage::Load<double>(int, double) const;
template bool CBarcodeSubPage::WriteIfDiffers<BYTE>(int, BYTE, BYTE) const;
template bool CBarcodeSubPage::WriteIfDiffers<double>(int, double, double) const;

// Item data is the position i, not the number shown. For example, format "%d", first 1 and count 3
// give "1", "2", "3" with data 0, 1 and 2. An out-of-range selection makes CB_SETCURSEL fail, so
// the first item is selected.
void CBarcodeSubPage::FillIndexList(int id, int count, const char* format, int first, int selected) const {
  HWND list = GetDlgItem(id);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, format, first + i);
    std::u16string t = kov::Utf8ToUtf16(text);
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  if (SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0) == CB_ERR)
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// With no selection, index 0 is returned.
int CBarcodeSubPage::SelectedIndex(int id) const {
  LRESULT sel = SendMessageW(GetDlgItem(id), CB_GETCURSEL, 0, 0);
  return sel == CB_ERR ? 0 : static_cast<int>(sel);
}

// Leaving the page's edges hands focus back to the host: Shift+Tab on the first stop goes to the
// rotation list, and Tab on the last stop goes to OK.
BOOL CBarcodeSubPage::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return FALSE;
  HWND focus = GetFocus();
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  if (shift && focus == FindTabStop(m_hWnd, TRUE)) {
    SetFocus(m_host->RotationList());
    return TRUE;
  }
  if (!shift && focus == FindTabStop(m_hWnd, FALSE)) {
    SetFocus(m_host->OkButton());
    return TRUE;
  }
  return FALSE;
}
