#include "barcode/barcodeuni/hooks/ddi_hook_kovz_qe.h"

#include <utility>

int CDDIHook_KOVZ_QE::AchieveStartPage(DWORD dwTop) {
  // Nothing of the label opening before the print width reads the page size,
  // so the exchange may come first.
  PageStocks& st = m_PDEV->m_stStocks;
  if (st.ulHorzRes > st.ulVertRes) std::swap(st.ulHorzRes, st.ulVertRes);
  return CDDIHook_KOVZ::AchieveStartPage(dwTop);
}
