#include "barcode/barcodeuni/hooks/ddi_hook_kovz_wq.h"

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "core/command/command_set_base.h"

namespace {
constexpr char kHook[] = "CDDIHook_KOVZ_WQ";
}  // namespace

BOOL CDDIHook_KOVZ_WQ::OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  const DWORD log = m_PDEV->m_bLogEnable;
  DrvLogPrintf(log, "[%s] [OEMStartDoc] entry!", kHook);
  DrvLogPrintf(log, "[CDDIHook_KOVZ] [OEMStartDoc] Print Driver JobId = %d",
               static_cast<int>(dwJobId));
  m_PDEV->m_dwCurPages = 0;
  SendDocumentSetup(0);
  auto fn = m_PDEV->m_pfnDrvStartDoc;
  return fn ? fn(pso, pwszDocName, dwJobId) : FALSE;
}

int CDDIHook_KOVZ_WQ::AchieveStartPage(DWORD dwTop) {
  OpenLabel(dwTop, 0);
  return 1;
}

BOOL CDDIHook_KOVZ_WQ::OEMStartPage(SURFOBJ* pso) {
  m_PDEV->m_dwCurPages += 1;
  if (m_PDEV->m_pOemUniImpl != nullptr) m_PDEV->m_pOemUniImpl->StartPage();
  // The margins stay 0 (see CDDIHook_KOVZ::OEMStartPage), so no form lookup.
  const DWORD offset = PageOffset();
  AchieveStartPage(offset);
  // Whatever the compression setting: the typeset sits below the previous
  // page's graphic (0 rows on the first page of the PDEV).
  CCommandSetBase* c = PdevCommandSet(m_PDEV);
  c->SendFieldTypeset(0, static_cast<LONG>(offset + static_cast<DWORD>(m_PDEV->m_lHeight)));
  c->SendFormatDelimiter(1);
  // From here on the geometry is this page's own: none until the page-image
  // object sends a graphic, so the reverse box never covers a stale one.
  m_PDEV->m_lWidth = 0;
  m_PDEV->m_lHeight = 0;
  DrvLogPrintf(m_PDEV->m_bLogEnable, "[%s] [OEMStartPage] entry!", kHook);
  m_Store.Reset();
  auto fn = m_PDEV->m_pfnDrvStartPage;
  return fn ? fn(pso) : FALSE;
}

int CDDIHook_KOVZ_WQ::AchieveSendpageAndNextband() {
  PdevCommandSet(m_PDEV)->SendFormatDelimiter(0);
  SendFieldsAndCloseLabel(PageOffset(), false);
  return 1;
}
