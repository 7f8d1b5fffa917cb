#include "barcode/barcodeuni/hooks/ddi_hook_kovz_partialcut.h"

#include "core/command/command_set_base.h"
#include "core/property/pidx.h"

namespace {
// Operation mode 4 is the cutter.
constexpr BYTE kCutterMode = 4;
constexpr char kPartialCut[] = "^XA^KV1^XZ";
}  // namespace

BOOL CDDIHook_KOVZ_PartialCut::OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  // The standard document start writes nothing before its first custom
  // command, so the partial-cut format sent here still leads the job.
  if (ReadProperty<BYTE>(m_PDEV, PIDX_bOperationMode) == kCutterMode)
    PdevCommandSet(m_PDEV)->Write(kPartialCut, sizeof(kPartialCut) - 1);
  return CDDIHook_KOVZ::OEMStartDoc(pso, pwszDocName, dwJobId);
}
