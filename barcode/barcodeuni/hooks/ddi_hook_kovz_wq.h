// The KOVZ hook of the WQ printers (the bitmap-card models among them). Each
// page is written as two formats: at page start a format with the label
// opening, a field typeset below the previous page's graphic and the format
// end, then the page graphic as the page-image object writes it (outside any
// format), and at page end a second format with the page's fields and the
// quantity. The stored page graphic is never recalled nor deleted by the
// hook, whatever the compression setting. The document set-up and the label
// opening are the standard ones without their log lines.
#pragma once

#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"

class CDDIHook_KOVZ_WQ : public CDDIHook_KOVZ {
 public:
  using CDDIHook_KOVZ::CDDIHook_KOVZ;

  BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) override;
  BOOL OEMStartPage(SURFOBJ* pso) override;
  int AchieveSendpageAndNextband() override;
  int AchieveStartPage(DWORD dwTop) override;
};
