/*
 * Default bodies for the page-image object. Each method here either declines with E_NOTIMPL,
 * reports a zero command result, or, in SetBandSize's case, asks for the full page height.
 * Language classes override only the methods that produce output.
 */
#include "barcode/barcodeuni/page/oem_uni_impl.h"

#include "barcode/barcodeuni/drv_log.h"

HRESULT COemUniImpl::DriverDMS(PVOID, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }

// No GPD command callback of this driver produces output.
HRESULT COemUniImpl::CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT* piResult) {
  // A null piResult is allowed: nothing is stored, and S_OK is still returned.
  if (piResult) *piResult = 0;
  return S_OK;
}

HRESULT COemUniImpl::ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS,
                                     PBYTE*) {
  return E_NOTIMPL;
}

HRESULT COemUniImpl::FilterGraphics(PDEVOBJ, PBYTE, DWORD) { return E_NOTIMPL; }

// One band is the whole page: the page-image classes need the full page at
// once (halftoning, padding and compression work on the complete bitmap).
HRESULT COemUniImpl::SetBandSize(PDEVOBJ, DWORD iFormat, DWORD dwPageWidthBytes,
                                 DWORD dwPageHeight, DWORD dwMaxHeight,
                                 DWORD* pdwRequiredHeight) {
  // With no PDEV bound the log flag is 0, so SetBandSize still answers, just without logging.
  DWORD log = m_PDEV ? m_PDEV->m_bLogEnable : 0;
  DrvLogPrintf(log, "[COemUniImpl] [SetBandSize] entry.");
  // A null out pointer fails after the entry line is logged, so the size line never appears.
  if (pdwRequiredHeight == nullptr) return E_POINTER;
  *pdwRequiredHeight = dwPageHeight;
  // dwMaxHeight is only logged, never enforced: a page of 1200 rows with dwMaxHeight 256 still
  // requests 1200.
  DrvLogPrintf(log,
               "[COemUniImpl] [SetBandSize] iFormat=%d,dwPageWidthBytes=%d,dwPageHeight=%d,"
               "dwMaxHeight=%d,*pdwRequiredHeight=%d",
               static_cast<int>(iFormat), static_cast<int>(dwPageWidthBytes),
               static_cast<int>(dwPageHeight), static_cast<int>(dwMaxHeight),
               static_cast<int>(*pdwRequiredHeight));
  return S_OK;
}

// From here on every method ignores its arguments, null ones included, and answers E_NOTIMPL, so
// none of them writes output or touches the PDEV.
HRESULT COemUniImpl::DownloadPattern(PDEVOBJ, PBYTE, DWORD, DWORD) { return E_NOTIMPL; }
HRESULT COemUniImpl::WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }
HRESULT COemUniImpl::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) { return E_NOTIMPL; }
HRESULT COemUniImpl::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) {
  return E_NOTIMPL;
}
HRESULT COemUniImpl::MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) { return E_NOTIMPL; }
HRESULT COemUniImpl::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT COemUniImpl::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUniImpl::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) {
  return E_NOTIMPL;
}
HRESULT COemUniImpl::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUniImpl::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) { return E_NOTIMPL; }
HRESULT COemUniImpl::SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) { return E_NOTIMPL; }
HRESULT COemUniImpl::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*,
                                     BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return E_NOTIMPL;
}
HRESULT COemUniImpl::GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL*) { return E_NOTIMPL; }
