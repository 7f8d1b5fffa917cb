// The rendering plug-in's COM side: the class factory and the object Unidrv
// talks to. One COemUni has one printer object for its whole life, bound on
// the first DevMode or EnablePDEV; its PDEVs come and go while it lives.
#pragma once

#include "platform/com/com.h"
#include "platform/ddk/unidrv.h"

class CPrinter;

// Live COemUni objects and server locks; the plug-in may unload when both are 0.
extern volatile LONG g_lObjectCount;
extern volatile LONG g_lLockCount;

// The plug-in signature "TAVR", first character in the most significant byte.
constexpr DWORD kOemSignature = 0x54415652;
constexpr DWORD kOemVersion = 1;

class COemCF : public IClassFactory {
 public:
  COemCF() = default;
  virtual ~COemCF() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL fLock) override;

 private:
  volatile LONG m_lRefCount = 1;
};

class COemUni : public IPrintOemUniBandSize {
 public:
  COemUni() = default;
  virtual ~COemUni() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
  HRESULT EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) override;
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                     ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                     DRVENABLEDATA* pded, PDEVOEM* pDevOem) override;
  HRESULT DisablePDEV(PDEVOBJ pdevobj) override;
  HRESULT ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) override;
  HRESULT PublishDriverInterface(IUnknown* pIUnknown) override;
  HRESULT GetImplementedMethod(PSTR pMethodName) override;
  HRESULT DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams,
                          INT* piResult) override;
  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
  HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) override;
  HRESULT Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                      DWORD dwOutLen, INT* piResult) override;
  HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                          DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                          PBYTE pResource, DWORD dwResourceSize) override;
  HRESULT MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) override;
  HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                     DWORD* pcbcNeeded) override;
  HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
  HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph, PDWORD pdwWidth,
                            DWORD* pdwResult) override;
  HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) override;
  HRESULT OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                        PVOID pGlyph) override;
  HRESULT SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) override;
  HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                          RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                          BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) override;
  HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf, DWORD cbBuffer,
                            BOOL* pbAdjustmentDone) override;
  HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer, PDWORD pcbWritten) override;
  HRESULT DownloadPattern(PDEVOBJ pdevobj, PBYTE pBuffer, DWORD dwCallbackID,
                          DWORD dwPatternType) override;
  HRESULT SetBandSize(PDEVOBJ pdevobj, DWORD iFormat, DWORD dwPageWidthBytes, DWORD dwPageHeight,
                      DWORD dwMaxHeight, DWORD* pdwRequiredHeight) override;

  // Binds the printer object once: the printer's names from the spooler, then
  // the printer factory. False while none could be bound (the spooler refused).
  bool BindPrinter(HANDLE hPrinter);

  CPrinter* m_pPrinter = nullptr;                  // owned through the device registry
  IPrintOemDriverUni* m_pDriverHelper = nullptr;   // one reference held
  // The PDEVOBJ of the PDEV enabled last and not yet disabled: the option
  // callback reads Unidrv's settings through it.
  PDEVOBJ m_pCurrentDevObj = nullptr;

 private:
  HRESULT EnablePDEVBody(PDEVOBJ pdevobj, GDIINFO* pGdiInfo, DEVINFO* pDevInfo,
                         DRVENABLEDATA* pded, PDEVOEM* pDevOem);

  volatile LONG m_lRefCount = 1;
};
