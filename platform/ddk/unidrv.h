// What the universal printer driver (Unidrv) and a rendering plug-in exchange:
// the per-PDEV record Unidrv hands every plug-in call (DEVOBJ), Unidrv's
// service functions, the DEVMODE service record, the driver-enable records,
// the DDI entry-point signatures and identifiers, and the plug-in interface
// shapes. The host (host/) plays Unidrv over these same records.
#pragma once

#include "platform/com/com.h"
#include "platform/ddk/gdi_records.h"
#include "platform/base/win_types.h"

struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;
using PDEVOEM = void*;

// Unidrv's spool output: hands cbSize bytes to the spooler. Answers the bytes
// taken, or a negative value on failure. The first argument is the PDEVOBJ.
using PFN_DrvWriteSpoolBuf = LONG (*)(void* pdevobj, void* pBuffer, DWORD cbSize);
// Unidrv's GPD option query: the current option of Feature as an ANSI name into
// pOutput (cbSize bytes); *pcbNeeded gets the size the name needs with its NUL.
using PFN_DrvGetDriverSetting = BOOL (*)(void* pdevobj, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                         PDWORD pcbNeeded, PDWORD pdwOptionsReturned);
using PFN_DrvXMoveTo = INT (*)(void* pdevobj, INT x, DWORD dwFlags);
using PFN_DrvYMoveTo = INT (*)(void* pdevobj, INT y, DWORD dwFlags);
using PFN_DrvGetStandardVariable = BOOL (*)(void* pdevobj, DWORD dwIndex, PVOID pBuffer,
                                            DWORD cbSize, PDWORD pcbNeeded);

struct DRVPROCS {
  PFN_DrvWriteSpoolBuf DrvWriteSpoolBuf;
  PFN_DrvXMoveTo DrvXMoveTo;
  PFN_DrvYMoveTo DrvYMoveTo;
  PFN_DrvGetDriverSetting DrvGetDriverSetting;
  PFN_DrvGetStandardVariable DrvGetStandardVariable;
};
using PDRVPROCS = DRVPROCS*;

// The record Unidrv passes to every plug-in call for one PDEV. pdevOEM is the
// plug-in's own per-PDEV record (whatever EnablePDEV returned), hOEM the
// plug-in module, pOEMDM the plug-in's private DEVMODE of the job.
struct DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  DEVMODEW* pPublicDM;
  PVOID pOEMDM;
  PDRVPROCS pDrvProcs;
};

// The private-DEVMODE service request (IPrintOemUni::DevMode).
struct OEMDMPARAM {
  DWORD cbSize;
  PVOID pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  DEVMODEW* pPublicDMIn;
  DEVMODEW* pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  DWORD cbBufSize;
};
using POEMDMPARAM = OEMDMPARAM*;

constexpr DWORD OEMGI_GETSIGNATURE = 1;
constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
constexpr DWORD OEMGI_GETVERSION = 3;
constexpr DWORD OEMDM_SIZE = 1;
constexpr DWORD OEMDM_DEFAULT = 2;
constexpr DWORD OEMDM_CONVERT = 3;
constexpr DWORD OEMDM_MERGE = 4;

using PFN = void (*)();

// One entry of a DDI hook table: the function's identifier and its entry point.
struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};
using PDRVFN = DRVFN*;

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};
using PDRVENABLEDATA = DRVENABLEDATA*;

constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00020000;
constexpr ULONG PRINTER_OEMINTF_VERSION = 0x00010000;

// DDI function identifiers.
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;

// The DDI entry points a plug-in may hook, with their published arguments.
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*,
                                   BLENDOBJ*);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                               POINTL*, BRUSHOBJ*, POINTL*, ROP4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG iMode, ULONG cjIn, PVOID pvIn,
                                        ULONG cjOut, PVOID pvOut);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG nVertex,
                                     PVOID pMesh, ULONG nMesh, RECTL*, POINTL*, ULONG ulMode);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL*, MIX);
using PFN_DrvPaint = BOOL (*)(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                               COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG iMode, HGLYPH* phg,
                                           PVOID pvWidths, ULONG cGlyphs);
using PFN_DrvQueryFont = PIFIMETRICS (*)(DHPDEV, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV, FONTOBJ*, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                      PVOID pv, ULONG cjSize);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                       ULONG_PTR* pid);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                     SURFOBJ* psoMask, XLATEOBJ*, ULONG iHatch);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                   COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                      COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG,
                                      BRUSHOBJ*, DWORD rop4);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*,
                                          LINEATTRS*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                                   LINEATTRS*, MIX);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                                POINTL* pptlOrg, MIX);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*,
                                       ULONG iTransColor, ULONG ulReserved);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ*, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ*, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ*);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ*);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ*, POINTL*);
using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                PVOID pvOut);

// Records of the plug-in methods that this system passes through unread.
struct IPPARAMS;
using PIPPARAMS = IPPARAMS*;
struct OEMMEMORYUSAGE;
using POEMMEMORYUSAGE = OEMMEMORYUSAGE*;
struct UNIFONTOBJ;
using PUNIFONTOBJ = UNIFONTOBJ*;
struct FINVOCATION;
using PFINVOCATION = FINVOCATION*;

// Unidrv's helper interface for rendering plug-ins. The plug-ins only hold it.
struct IPrintOemDriverUni : IUnknown {
 protected:
  ~IPrintOemDriverUni() = default;
};

inline constexpr IID IID_IPrintOemDriverUni = {
    0xD67EBBF1, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// The class Unidrv asks a rendering plug-in's DllGetClassObject for.
inline constexpr CLSID CLSID_OEMRENDER = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// The rendering plug-in interfaces of the two versions a plug-in answers for.
inline constexpr IID IID_IPrintOemUni2 = {
    0x4E4A7747, 0xBC76, 0x4AED, {0xAC, 0xC8, 0xC7, 0x6A, 0xF2, 0x2A, 0xAD, 0x43}};
inline constexpr IID IID_IPrintOemUni3 = {
    0xB91220AC, 0x15CC, 0x4E7A, {0xA2, 0x1E, 0x95, 0x91, 0xF3, 0x4D, 0x6F, 0x6C}};

// The rendering plug-in interface, methods in vtable order.
struct IPrintOemUni3 : IUnknown {
  // Common part.
  virtual HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
  // Engine part.
  virtual HRESULT EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                             HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                             ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                             PDEVOEM* pDevOem) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
  // Unidrv part.
  virtual HRESULT PublishDriverInterface(IUnknown* pIUnknown) = 0;
  virtual HRESULT GetImplementedMethod(PSTR pMethodName) = 0;
  virtual HRESULT DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                  PDWORD pdwParams, INT* piResult) = 0;
  virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                  PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                  DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;
  virtual HRESULT Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                              DWORD dwOutLen, INT* piResult) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                  DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                  PBYTE pResource, DWORD dwResourceSize) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                             DWORD* pcbcNeeded) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                    PDWORD pdwWidth, DWORD* pdwResult) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType,
                                DWORD dwCount, PVOID pGlyph) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) = 0;
  virtual HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                  RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                  BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;
  // Version 2 additions.
  virtual HRESULT GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf,
                                    DWORD cbBuffer, BOOL* pbAdjustmentDone) = 0;
  virtual HRESULT WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                               PDWORD pcbWritten) = 0;
  // Version 3 addition.
  virtual HRESULT DownloadPattern(PDEVOBJ pdevobj, PBYTE pBuffer, DWORD dwCallbackID,
                                  DWORD dwPatternType) = 0;

 protected:
  ~IPrintOemUni3() = default;
};

// A plug-in that announces "SetBandSize" through GetImplementedMethod has the
// band-size method in the slot after the interface's last one; Unidrv calls
// it there to learn the band height it wants.
struct IPrintOemUniBandSize : IPrintOemUni3 {
  virtual HRESULT SetBandSize(PDEVOBJ pdevobj, DWORD iFormat, DWORD dwPageWidthBytes,
                              DWORD dwPageHeight, DWORD dwMaxHeight,
                              DWORD* pdwRequiredHeight) = 0;

 protected:
  ~IPrintOemUniBandSize() = default;
};
