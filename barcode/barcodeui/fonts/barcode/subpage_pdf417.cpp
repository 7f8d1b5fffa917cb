// The PDF417 sub-page: narrow width, symbol height and security lists, the
// columns and rows edits (clamped as typed), and on KOVA the truncation.
#include <cstdlib>
#include <string>

#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

using namespace subpage_ids;

namespace {

// Reads up to 15 characters of the edit as an integer. atoi turns empty or non-numeric text into
// 0.
int EditNumber(HWND page, int id) {
  WCHAR buffer[16] = {};
  GetDlgItemTextW(page, id, buffer, 16);
  return std::atoi(kov::Utf16ToUtf8(buffer).c_str());
}

// Replaces the edit's number by the nearest bound when it lies outside.
void Clamp(HWND page, int id, int low, int high) {
  // Rewriting the text sends EN_CHANGE again. The new text is inside the bounds, so the second
  // call changes nothing. For example, columns "45" becomes "30", and an empty columns edit reads
  // 0 and becomes "1". An empty rows edit reads 0, so it stays empty.
  const int value = EditNumber(page, id);
  if (value < low) SetDlgItemTextW(page, id, kov::Utf8ToUtf16(std::to_string(low)).c_str());
  else if (value > high) SetDlgItemTextW(page, id, kov::Utf8ToUtf16(std::to_string(high)).c_str());
}

}  // namespace

// The columns default of 1 is the lowest value the columns clamp allows. The rows default of 0 is
// inside its range.
CDocPage_BarCode_PDF417::CDocPage_BarCode_PDF417(BarcodeSubPageHost* host) : CBarcodeSubPage(130, host) {
  m_narrow = Load<BYTE>(PIDX_bPDF417NarrowWidth, 0);
  m_height = Load<BYTE>(PIDX_bPDF417SymbolHeight, 0);
  m_security = Load<BYTE>(PIDX_bPDF417Security, 0);
  m_columns = Load<BYTE>(PIDX_bPDF417Columns, 1);
  m_rows = Load<BYTE>(PIDX_bPDF417Rows, 0);
  m_truncate = Load<BYTE>(PIDX_bPDF417Truncate, 0);
}

const MessageMap* CDocPage_BarCode_PDF417::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(EN_CHANGE, kPdfColumns, &CDocPage_BarCode_PDF417::OnColumnsChange),
      CommandRow(EN_CHANGE, kPdfRows, &CDocPage_BarCode_PDF417::OnRowsChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

BOOL CDocPage_BarCode_PDF417::OnInitDialog() {
  // KOVA gets a 24-entry height list and the truncation list. Every other language gets 99 heights
  // and no truncation.
  const bool kova = m_host->PrinterLanguage() == kLanguageKova;
  FillIndexList(kPdfNarrow, 9, "%d", 1, m_narrow);
  FillIndexList(kPdfHeight, kova ? 24 : 99, "%d", 1, m_height);
  FillIndexList(kPdfSecurity, 9, "%d", 0, m_security);
  // Two digits at most, so the edits never hold more than 99 before clamping.
  SendDlgItemMessageW(m_hWnd, kPdfColumns, EM_LIMITTEXT, 2, 0);
  SendDlgItemMessageW(m_hWnd, kPdfRows, EM_LIMITTEXT, 2, 0);
  // Setting the text sends EN_CHANGE, so the stored columns and rows also pass through the clamps.
  // For example, a stored 0 columns shows as "1".
  SetDlgItemTextW(m_hWnd, kPdfColumns, kov::Utf8ToUtf16(std::to_string(m_columns)).c_str());
  SetDlgItemTextW(m_hWnd, kPdfRows, kov::Utf8ToUtf16(std::to_string(m_rows)).c_str());
  HWND truncate = GetDlgItem(kPdfTruncate);
  if (kova) {
    ShowWindow(GetDlgItem(kPdfTypeLabel), SW_SHOW);
    ShowWindow(truncate, SW_SHOW);
    // Truncation is offered only on KOVA. SaveChanges writes it only while the list is visible, so
    // other languages keep the stored value.
    AddIndexedItems(truncate, {u"Standard", u"Truncated"}, m_truncate);
  }
  m_host->Texts().ApplyChildTexts(m_hWnd, {kPdfNarrow, kPdfHeight, kPdfSecurity});
  return FALSE;
}

void CDocPage_BarCode_PDF417::OnColumnsChange() { Clamp(m_hWnd, kPdfColumns, 1, 30); }
void CDocPage_BarCode_PDF417::OnRowsChange() { Clamp(m_hWnd, kPdfRows, 0, 90); }

// The columns and rows are saved from the edits' numbers, and the lists from their selected
// positions.
bool CDocPage_BarCode_PDF417::SaveChanges() {
  bool wrote = false;
  wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417NarrowWidth, static_cast<BYTE>(SelectedIndex(kPdfNarrow)), m_narrow);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417SymbolHeight, static_cast<BYTE>(SelectedIndex(kPdfHeight)), m_height);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417Security, static_cast<BYTE>(SelectedIndex(kPdfSecurity)), m_security);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417Columns, static_cast<BYTE>(EditNumber(m_hWnd, kPdfColumns)), m_columns);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417Rows, static_cast<BYTE>(EditNumber(m_hWnd, kPdfRows)), m_rows);
  if (IsWindowVisible(GetDlgItem(kPdfTruncate)))
    wrote |= WriteIfDiffers<BYTE>(PIDX_bPDF417Truncate, static_cast<BYTE>(SelectedIndex(kPdfTruncate)), m_truncate);
  return wrote;
}
