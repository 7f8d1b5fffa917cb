// The page-image object of a PDEV: receives the band, font and output methods
// that Unidrv calls on the COM object. The base class produces no page
// graphic: ImageProcessing and the font and output methods answer E_NOTIMPL,
// command callbacks answer 0, and the band size is always the whole page.
// The language classes override ImageProcessing and FilterGraphics.
#pragma once

#include "barcode/barcodeuni/oem_pdev.h"

class COemUniImpl {
 public:
  explicit COemUniImpl(OEMPDEV* pdev) : m_PDEV(pdev) {}
  virtual ~COemUniImpl() = default;
  COemUniImpl(const COemUniImpl&) = delete;
  COemUniImpl& operator=(const COemUniImpl&) = delete;

  virtual HRESULT DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded);
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                  PDWORD pdwParams, INT* piResult);
  virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                  PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                  DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult);
  virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen);
  virtual HRESULT SetBandSize(PDEVOBJ pdevobj, DWORD iFormat, DWORD dwPageWidthBytes,
                              DWORD dwPageHeight, DWORD dwMaxHeight, DWORD* pdwRequiredHeight);
  virtual HRESULT DownloadPattern(PDEVOBJ pdevobj, PBYTE pBuffer, DWORD dwCallbackID,
                                  DWORD dwPatternType);
  virtual HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten);
  virtual HRESULT Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                              DWORD dwOutLen, INT* piResult);
  virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                  DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                  PBYTE pResource, DWORD dwResourceSize);
  virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage);
  virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                             DWORD* pcbcNeeded);
  virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult);
  virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                    PDWORD pdwWidth, DWORD* pdwResult);
  virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult);
  virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType,
                                DWORD dwCount, PVOID pGlyph);
  virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv);
  virtual HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                  RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                  BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
  // Called by the hook object at each page start, before the page's label is
  // opened: a page image that changed the page geometry for one page puts it
  // back here. The base class has nothing to put back.
  virtual void StartPage() {}
  virtual HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf,
                                    DWORD cbBuffer, BOOL* pbAdjustmentDone);

 protected:
  OEMPDEV* m_PDEV;  // not owned
};
