// The KOVZ hook of the QE printers: the standard KOVZ job, except that the
// label is always opened with the page's shorter side as the print width.
// A page wider than tall has its width and height exchanged in the PDEV when
// its label is opened, and they stay exchanged for the rest of the job (the
// later pages and the turned text and barcode fields use them), matching the
// QE page image, which turns such a page a quarter turn.
#pragma once

#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"

class CDDIHook_KOVZ_QE : public CDDIHook_KOVZ {
 public:
  using CDDIHook_KOVZ::CDDIHook_KOVZ;

  int AchieveStartPage(DWORD dwTop) override;
};
