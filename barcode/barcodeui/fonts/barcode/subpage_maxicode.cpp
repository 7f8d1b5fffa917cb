// The MaxiCode sub-page: the mode list "0", "2", "3", "4".
#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

using namespace subpage_ids;

// The mode is stored as the position in the list, default 0, which is the "0" entry.
CDocPage_BarCode_Maxicode::CDocPage_BarCode_Maxicode(BarcodeSubPageHost* host) : CBarcodeSubPage(132, host) {
  m_mode = Load<BYTE>(PIDX_bMaxicodeMode, 0);
}

BOOL CDocPage_BarCode_Maxicode::OnInitDialog() {
  // The position, not the label, is the value. For example, a stored 1 selects "2".
  AddIndexedItems(GetDlgItem(kMaxiMode), {u"0", u"2", u"3", u"4"}, m_mode);
  m_host->Texts().ApplyChildTexts(m_hWnd, {kMaxiMode});
  return FALSE;
}

bool CDocPage_BarCode_Maxicode::SaveChanges() {
  // Returns true only when the selected position differs from the loaded mode and was written.
  return WriteIfDiffers<BYTE>(PIDX_bMaxicodeMode, static_cast<BYTE>(SelectedIndex(kMaxiMode)), m_mode);
}
