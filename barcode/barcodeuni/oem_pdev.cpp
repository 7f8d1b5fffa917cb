/*
 * Builds the per-device state and serves the option-name callback. OEMPDEV's constructor picks its
 * hook and page-image objects by type byte through the two factories and owns both.
 * SaveUnidrvEntryPoints records Unidrv's own entry points by identifier. OemUniGPDIndexCallback
 * fetches a feature's current option name through the device object held by COemUni and passes it
 * to ParseOptionName, which either reads the option number or copies the name out.
 * DriverVersionFromModulePath cuts a version text out of a module path.
 */
#include "barcode/barcodeuni/oem_pdev.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kova.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_partialcut.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_qe.h"
#include "barcode/barcodeuni/hooks/ddi_hook_kovz_wq.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kova.h"
#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_bitmap.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_qe.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_savepaper.h"
#include "core/devmode/devmode_base.h"

// ---- Class choice -------------------------------------------------------
// Hook classes by property 2065: 1 CDDIHook_KOVZ, 2 CDDIHook_KOVA,
// 4 CDDIHook_KOVZ_WQ, 5 CDDIHook_KOVZ_PartialCut, 13 CDDIHook_KOVZ_QE.
// Page-image classes by property 2066: 1 COemUniImpl_KOVZ_Common,
// 2 COemUniImpl_KOVA_Common, 7 COemUniImpl_KOVZ_SavePaper,
// 10 COemUniImpl_KOVZ_BitmapCard, 15 COemUniImpl_KOVZ_QE.
// Each language class adds its case below; every other value keeps the base.

CDDIHookBase* CreateDDIHook(BYTE hookType, OEMPDEV* pdev) {
  // Any type other than 1, 2, 4, 5 and 13 falls back to CDDIHookBase, so an unknown value still
  // yields a hook object.
  switch (hookType) {
    case 1:
      return new CDDIHook_KOVZ(pdev);
    case 2:
      return new CDDIHook_KOVA(pdev);
    case 4:
      return new CDDIHook_KOVZ_WQ(pdev);
    case 5:
      return new CDDIHook_KOVZ_PartialCut(pdev);
    case 13:
      return new CDDIHook_KOVZ_QE(pdev);
    default:
      return new CDDIHookBase(pdev);
  }
}

COemUniImpl* CreateOemUniImpl(BYTE implType, OEMPDEV* pdev) {
  // Same pattern for the page-image class: values other than 1, 2, 7, 10 and 15 get the plain
  // COemUniImpl.
  switch (implType) {
    case 1:
      return new COemUniImpl_KOVZ_Common(pdev);
    case 2:
      return new COemUniImpl_KOVA_Common(pdev);
    case 7:
      return new COemUniImpl_KOVZ_SavePaper(pdev);
    case 10:
      return new COemUniImpl_KOVZ_BitmapCard(pdev);
    case 15:
      return new COemUniImpl_KOVZ_QE(pdev);
    default:
      return new COemUniImpl(pdev);
  }
}

OEMPDEV::OEMPDEV(COemUni* oemUni, BYTE hookType, BYTE implType) : m_pOemUni(oemUni) {
  // The hook is held by unique_ptr until the page-image object exists: if CreateOemUniImpl throws,
  // the hook is deleted instead of leaking, and only then does the member take ownership.
  std::unique_ptr<CDDIHookBase> hook(CreateDDIHook(hookType, this));
  m_pOemUniImpl = CreateOemUniImpl(implType, this);
  m_pDDIHook = hook.release();
}

OEMPDEV::~OEMPDEV() {
  delete m_pDDIHook;
  delete m_pOemUniImpl;
}

void OEMPDEV::SaveUnidrvEntryPoints(const DRVENABLEDATA* pded) {
  // A null table or function array leaves every saved pointer as it was.
  if (pded == nullptr || pded->pdrvfn == nullptr) return;
  // Only the first c entries are read; identifiers not listed are skipped, and a repeated
  // identifier keeps its last pointer.
  for (ULONG i = 0; i < pded->c; ++i) {
    PFN pfn = pded->pdrvfn[i].pfn;
    // Each pointer goes back to the exact type of its function identifier.
    switch (pded->pdrvfn[i].iFunc) {
      case INDEX_DrvAlphaBlend: m_pfnDrvAlphaBlend = reinterpret_cast<PFN_DrvAlphaBlend>(pfn); break;
      case INDEX_DrvBitBlt: m_pfnDrvBitBlt = reinterpret_cast<PFN_DrvBitBlt>(pfn); break;
      case INDEX_DrvCopyBits: m_pfnDrvCopyBits = reinterpret_cast<PFN_DrvCopyBits>(pfn); break;
      case INDEX_DrvDitherColor: m_pfnDrvDitherColor = reinterpret_cast<PFN_DrvDitherColor>(pfn); break;
      case INDEX_DrvEndDoc: m_pfnDrvEndDoc = reinterpret_cast<PFN_DrvEndDoc>(pfn); break;
      case INDEX_DrvEscape: m_pfnDrvEscape = reinterpret_cast<PFN_DrvEscape>(pfn); break;
      case INDEX_DrvFillPath: m_pfnDrvFillPath = reinterpret_cast<PFN_DrvFillPath>(pfn); break;
      case INDEX_DrvFontManagement: m_pfnDrvFontManagement = reinterpret_cast<PFN_DrvFontManagement>(pfn); break;
      case INDEX_DrvGetGlyphMode: m_pfnDrvGetGlyphMode = reinterpret_cast<PFN_DrvGetGlyphMode>(pfn); break;
      case INDEX_DrvGradientFill: m_pfnDrvGradientFill = reinterpret_cast<PFN_DrvGradientFill>(pfn); break;
      case INDEX_DrvLineTo: m_pfnDrvLineTo = reinterpret_cast<PFN_DrvLineTo>(pfn); break;
      case INDEX_DrvNextBand: m_pfnDrvNextBand = reinterpret_cast<PFN_DrvNextBand>(pfn); break;
      case INDEX_DrvPaint: m_pfnDrvPaint = reinterpret_cast<PFN_DrvPaint>(pfn); break;
      case INDEX_DrvPlgBlt: m_pfnDrvPlgBlt = reinterpret_cast<PFN_DrvPlgBlt>(pfn); break;
      case INDEX_DrvQueryAdvanceWidths: m_pfnDrvQueryAdvanceWidths = reinterpret_cast<PFN_DrvQueryAdvanceWidths>(pfn); break;
      case INDEX_DrvQueryFont: m_pfnDrvQueryFont = reinterpret_cast<PFN_DrvQueryFont>(pfn); break;
      case INDEX_DrvQueryFontData: m_pfnDrvQueryFontData = reinterpret_cast<PFN_DrvQueryFontData>(pfn); break;
      case INDEX_DrvQueryFontTree: m_pfnDrvQueryFontTree = reinterpret_cast<PFN_DrvQueryFontTree>(pfn); break;
      case INDEX_DrvRealizeBrush: m_pfnDrvRealizeBrush = reinterpret_cast<PFN_DrvRealizeBrush>(pfn); break;
      case INDEX_DrvSendPage: m_pfnDrvSendPage = reinterpret_cast<PFN_DrvSendPage>(pfn); break;
      case INDEX_DrvStartBanding: m_pfnDrvStartBanding = reinterpret_cast<PFN_DrvStartBanding>(pfn); break;
      case INDEX_DrvStartDoc: m_pfnDrvStartDoc = reinterpret_cast<PFN_DrvStartDoc>(pfn); break;
      case INDEX_DrvStartPage: m_pfnDrvStartPage = reinterpret_cast<PFN_DrvStartPage>(pfn); break;
      case INDEX_DrvStretchBlt: m_pfnDrvStretchBlt = reinterpret_cast<PFN_DrvStretchBlt>(pfn); break;
      case INDEX_DrvStretchBltROP: m_pfnDrvStretchBltROP = reinterpret_cast<PFN_DrvStretchBltROP>(pfn); break;
      case INDEX_DrvStrokeAndFillPath: m_pfnDrvStrokeAndFillPath = reinterpret_cast<PFN_DrvStrokeAndFillPath>(pfn); break;
      case INDEX_DrvStrokePath: m_pfnDrvStrokePath = reinterpret_cast<PFN_DrvStrokePath>(pfn); break;
      case INDEX_DrvTextOut: m_pfnDrvTextOut = reinterpret_cast<PFN_DrvTextOut>(pfn); break;
      case INDEX_DrvTransparentBlt: m_pfnDrvTransparentBlt = reinterpret_cast<PFN_DrvTransparentBlt>(pfn); break;
      default: break;
    }
  }
}

// ---- Option callback ----------------------------------------------------

int ParseOptionName(const char* name, GPDIndexRequest* request) {
  // Return codes: 0 done, 1 null argument or no output buffer, 2 no option number, 3 unknown
  // format, 4 buffer too small.
  if (name == nullptr || request == nullptr) return 1;
  if (request->format == 0) {
    // GPD option names of this driver are "Option" followed by the option
    // number; the number is read right after the word, wherever it stands.
    request->option = 0;
    // strstr matches the word anywhere, so "PaperOption3" also gives 3; the digit run ends at the
    // first non-digit, so "Option12b" gives 12.
    const char* word = std::strstr(name, "Option");
    if (word == nullptr) return 2;
    const char* digits = word + 6;
    // A name with no digit right after the word, such as "Option" alone, answers 2 with option
    // left at 0.
    if (*digits < '0' || *digits > '9') return 2;
    unsigned long long value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
      value = value * 10 + static_cast<unsigned>(*digits - '0');
      // Checked at every digit, so a long digit run stops before the value can overflow; anything
      // above INT_MAX answers 2.
      if (value > INT_MAX) return 2;
    }
    request->option = static_cast<ULONG_PTR>(value);
    return 0;
  }
  if (request->format == 1) {
    // Format 1 wants the name itself. needed counts the terminator, e.g. 9 for "Option12", and is
    // reported through pcbNeeded even when the buffer is too small, so the caller can retry.
    DWORD needed = static_cast<DWORD>(std::strlen(name) + 1);
    if (request->pcbNeeded) *request->pcbNeeded = needed;
    if (needed > request->cbBuffer) return 4;
    // In this format the option field carries the caller's buffer address rather than a number.
    char* buffer = reinterpret_cast<char*>(request->option);
    if (buffer == nullptr) return 1;
    // Zeroing first supplies the terminator, since the copy that follows leaves out the last byte.
    std::memset(buffer, 0, needed);
    std::memcpy(buffer, name, needed - 1);
    return 0;
  }
  return 3;
}

int OemUniGPDIndexCallback(void* context, GPDIndexRequest* request) {
  if (context == nullptr || request == nullptr) return 1;
  PDEVOBJ pdevobj = static_cast<COemUni*>(context)->m_pCurrentDevObj;
  GPDIndexRequest local{};
  // A caller may pass a shorter structure: only cbSize bytes, at most the local structure's size,
  // are read in and the same count is written back, and the local copy's other fields stay zero.
  size_t count = request->cbSize < sizeof(local) ? request->cbSize : sizeof(local);
  std::memcpy(&local, request, count);
  // Formats other than 0 need a buffer address in option, so a zero there is refused before Unidrv
  // is asked.
  if (local.format != 0 && local.option == 0) return 1;
  // The renderer never selects Unidrv options and serves features by keyword only.
  if (local.bSet != 0 || local.selector != 0) return 3;
  if (pdevobj == nullptr || pdevobj->pDrvProcs == nullptr ||
      pdevobj->pDrvProcs->DrvGetDriverSetting == nullptr || local.feature == nullptr)
    return 3;
  DWORD needed = 0;
  DWORD options = 0;
  // The first call, with no buffer, only learns the size; a zero size answers 3.
  pdevobj->pDrvProcs->DrvGetDriverSetting(pdevobj, local.feature, nullptr, 0, &needed, &options);
  if (needed == 0) return 3;
  std::vector<char> name(needed + 1, '\0');  // one spare byte keeps the name terminated
  if (!pdevobj->pDrvProcs->DrvGetDriverSetting(pdevobj, local.feature, name.data(), needed,
                                               &needed, &options))
    return 3;
  // The result lands in local and is copied back to the caller only here, so a failed Unidrv call
  // leaves the caller's structure untouched.
  int code = ParseOptionName(name.data(), &local);
  std::memcpy(request, &local, count);
  return code;
}

std::string DriverVersionFromModulePath(const char* path) {
  if (path == nullptr) return std::string();
  // Takes the text between the first "UNI" and the first '.' of the whole path, capped at 19
  // characters. "ABCUNI210.DLL" gives "210", while a '.' earlier in the path, such as in a
  // directory name, gives an empty string.
  const char* uni = std::strstr(path, "UNI");
  const char* dot = std::strchr(path, '.');
  if (uni == nullptr || dot == nullptr || dot < uni + 3) return std::string();
  size_t length = static_cast<size_t>(dot - (uni + 3));
  if (length > 19) length = 19;
  return std::string(uni + 3, length);
}
