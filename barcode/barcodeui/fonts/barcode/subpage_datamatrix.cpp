// The DataMatrix sub-page: cell width, number of cells, error correction
// (shown, never editable) and format ID.
#include <cstdio>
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
// The position of "200" in the ECC list (sixth item) and the constructor's default ECC.
// OnEccChange compares the selection with it.
constexpr int kEcc200 = 5;
}

// Each field keeps the stored list position, except the cells, which are kept as the stored A and
// B counts. SaveChanges compares against these.
CDocPage_BarCode_Datamatrix::CDocPage_BarCode_Datamatrix(BarcodeSubPageHost* host) : CBarcodeSubPage(131, host) {
  m_width = Load<BYTE>(PIDX_bDatamatrixWidth, 0);
  m_cellsA = Load<BYTE>(PIDX_bDatamatrixNoOfCellA, 0);
  m_cellsB = Load<BYTE>(PIDX_bDatamatrixNoOfCellB, 0);
  m_ecc = Load<BYTE>(PIDX_bDatamatrixECC, 5);
  m_format = Load<BYTE>(PIDX_bDatamatrixFormatID, 0);
}

const MessageMap* CDocPage_BarCode_Datamatrix::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kDmEcc, &CDocPage_BarCode_Datamatrix::OnEccChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// The width and format lists are filled with generated numbers. The ECC list's stored value is its
// position among the six labels. OnEccChange runs only after that list exists, because it reads
// the selection.
BOOL CDocPage_BarCode_Datamatrix::OnInitDialog() {
  FillIndexList(kDmWidth, 50, "%d", 1, m_width);
  AddIndexedItems(GetDlgItem(kDmEcc), {u"000", u"050", u"080", u"100", u"140", u"200"}, m_ecc);
  FillIndexList(kDmFormat, 6, "%02d", 1, m_format);

  // The cells list is "Auto" followed by one entry per item, added in item order. The list
  // position therefore equals the item number that DataMatrixCellsItem and DataMatrixCellsOfItem
  // use.
  HWND cells = GetDlgItem(kDmCells);
  const std::u16string autoText = m_host->Texts().GetText(u"IDC_BARCODE_COMBO_DM_AUTO");
  SendMessageW(cells, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(autoText.c_str()));
  // Items 1 to 74 are added. For example, item 1 reads "10 x 10", item 68 "144 x 144" and item 69
  // "18 x 8".
  for (int item = 1; item < kDataMatrixCellsItems; ++item) {
    int a = 0, b = 0;
    DataMatrixCellsOfItem(item, &a, &b);
    char text[24];
    std::snprintf(text, sizeof text, "%d x %d", a, b);
    SendMessageW(cells, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kov::Utf8ToUtf16(text).c_str()));
  }
  // Selects by position. A stored pair the list does not have gives 0, "Auto".
  SendMessageW(cells, CB_SETCURSEL, static_cast<WPARAM>(DataMatrixCellsItem(m_cellsA, m_cellsB)), 0);
  OnEccChange();
  m_host->Texts().ApplyChildTexts(m_hWnd, {kDmWidth, kDmCells, kDmEcc, kDmFormat});
  return FALSE;
}

// The format ID can be chosen only when ECC is not 200.
void CDocPage_BarCode_Datamatrix::OnEccChange() {
  EnableWindow(GetDlgItem(kDmFormat), SelectedIndex(kDmEcc) != kEcc200);
}

// The cells position is turned back into A and B, so "Auto" saves 0 and 0. The format is saved
// from its selection even while it is disabled.
bool CDocPage_BarCode_Datamatrix::SaveChanges() {
  int a = 0, b = 0;
  DataMatrixCellsOfItem(SelectedIndex(kDmCells), &a, &b);
  bool wrote = false;
  wrote |= WriteIfDiffers<BYTE>(PIDX_bDatamatrixWidth, static_cast<BYTE>(SelectedIndex(kDmWidth)), m_width);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bDatamatrixFormatID, static_cast<BYTE>(SelectedIndex(kDmFormat)), m_format);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bDatamatrixECC, static_cast<BYTE>(SelectedIndex(kDmEcc)), m_ecc);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bDatamatrixNoOfCellA, static_cast<BYTE>(a), m_cellsA);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bDatamatrixNoOfCellB, static_cast<BYTE>(b), m_cellsB);
  return wrote;
}
