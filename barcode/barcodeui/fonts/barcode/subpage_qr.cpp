// The QR sub-page: X dimension (shared with the 1D page's field), model,
// error level and mask; the mask is fixed to its stored value on KOVZ.
#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

using namespace subpage_ids;

// Reads the same PIDX_bXDimensions property as the 1D page, so each page saves the value the other
// one shows. The mask default is 9.
CDocPage_BarCode_QR::CDocPage_BarCode_QR(BarcodeSubPageHost* host) : CBarcodeSubPage(133, host) {
  m_xDimension = Load<BYTE>(PIDX_bXDimensions, 0);
  m_type = Load<BYTE>(PIDX_bQRType, 1);
  m_errorLevel = Load<BYTE>(PIDX_bQRErrorLevel, 1);
  m_mask = Load<BYTE>(PIDX_bQRMask, 9);
}

BOOL CDocPage_BarCode_QR::OnInitDialog() {
  UiTextTable& t = m_host->Texts();
  // This X dimension list has nine entries, where the 1D page's list has ten.
  FillIndexList(kQrXDimension, 9, "%d", 1, m_xDimension);
  FillIndexList(kQrType, 2, "%d", 1, m_type);
  AddIndexedItems(GetDlgItem(kQrError), {u"Extra High", u"Standard", u"High", u"High Density"}, m_errorLevel);
  // Eight numbered masks are added first, then the "none" and "automatic" entries. CB_ADDSTRING
  // returns each new entry's position, which is tagged with 8 and 9. A stored mask 0..9 is
  // therefore also the entry's position, and any other value selects the first entry.
  FillIndexList(kQrMask, 8, "%d", 0, 0);
  HWND mask = GetDlgItem(kQrMask);
  const std::u16string none = t.GetText(u"IDC_BARCODE_COMBO_HRI0"), automatic = t.GetText(u"IDC_BARCODE_COMBO_DM_AUTO");
  SendMessageW(mask, CB_SETITEMDATA, static_cast<WPARAM>(SendMessageW(mask, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()))), 8);
  SendMessageW(mask, CB_SETITEMDATA, static_cast<WPARAM>(SendMessageW(mask, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(automatic.c_str()))), 9);
  if (SendMessageW(mask, CB_SETCURSEL, m_mask, 0) == CB_ERR) SendMessageW(mask, CB_SETCURSEL, 0, 0);
  // On KOVZ the list is disabled, so SaveChanges writes back the stored mask unchanged.
  EnableWindow(mask, m_host->PrinterLanguage() != kLanguageKovz);
  t.ApplyChildTexts(m_hWnd, {kQrXDimension, kQrType, kQrMask});
  return FALSE;
}

// The mask is saved as its position, which equals the stored value because of how OnInitDialog
// built the list.
bool CDocPage_BarCode_QR::SaveChanges() {
  bool wrote = false;
  wrote |= WriteIfDiffers<BYTE>(PIDX_bXDimensions, static_cast<BYTE>(SelectedIndex(kQrXDimension)), m_xDimension);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bQRType, static_cast<BYTE>(SelectedIndex(kQrType)), m_type);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bQRErrorLevel, static_cast<BYTE>(SelectedIndex(kQrError)), m_errorLevel);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bQRMask, static_cast<BYTE>(SelectedIndex(kQrMask)), m_mask);
  return wrote;
}
