// The KOVZ hook of the partial-cut printer: the standard KOVZ job, except
// that in the cutter operation mode the job first switches the printer's
// partial cut on ("^XA^KV1^XZ"), before any other byte of the job.
#pragma once

#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"

class CDDIHook_KOVZ_PartialCut : public CDDIHook_KOVZ {
 public:
  using CDDIHook_KOVZ::CDDIHook_KOVZ;

  BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) override;
};
