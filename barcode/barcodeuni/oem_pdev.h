// The plug-in's record of one enabled PDEV (pdevobj->pdevOEM): the hook and
// page-image objects, the COM object whose printer object they use, the page
// geometry, the log state, and Unidrv's own implementations of the hooked
// drawing functions.
#pragma once

#include <string>

#include "platform/ddk/unidrv.h"

class CDDIHookBase;
class COemUniImpl;
class COemUni;
struct GPDIndexRequest;

struct PageStocks {
  ULONG ulHorzRes;  // printable width in dots after the orientation swap
  ULONG ulVertRes;  // printable height in dots
  DWORD dwTop;      // margins in dots, computed by the hook classes per page
  DWORD dwLeft;
  DWORD dwBottom;
  DWORD dwRight;
};

struct OEMPDEV {
  CDDIHookBase* m_pDDIHook = nullptr;     // owned; chosen by property 2065
  COemUniImpl* m_pOemUniImpl = nullptr;   // owned; chosen by property 2066
  COemUni* m_pOemUni = nullptr;           // the COM object that enabled the PDEV
  LONG m_lWidth = 0;                      // row bytes of the last page graphic
  LONG m_lHeight = 0;                     // rows of the last page graphic
  DWORD m_dwImageSize = 0;                // bytes of the last band image
  PageStocks m_stStocks{203, 203, 0, 0, 0, 0};
  DWORD m_dwDPI = 0;                      // dmPrintQuality at EnablePDEV
  DWORD m_dwCurPages = 0;                 // pages of the current document
  DWORD m_bLogEnable = 0;
  WCHAR m_szLogPath[MAX_PATH] = {};
  DWORD m_bRasterText = 0;                // text outside the device fonts went to the raster
  // The document-start gate of this PDEV: set by the first StartDoc that
  // reaches the hook object, cleared by EndDoc. Kept per PDEV so that one
  // printer's open document cannot swallow another's set-up, and a job that
  // never ended cannot swallow the next job's (each job enables its own PDEV).
  DWORD m_bDocStarted = 0;

  // Unidrv's own entry points of the 29 hooked functions (null when Unidrv
  // did not offer one; the hooks then answer failure instead of calling it).
  PFN_DrvAlphaBlend m_pfnDrvAlphaBlend = nullptr;
  PFN_DrvBitBlt m_pfnDrvBitBlt = nullptr;
  PFN_DrvCopyBits m_pfnDrvCopyBits = nullptr;
  PFN_DrvDitherColor m_pfnDrvDitherColor = nullptr;
  PFN_DrvEndDoc m_pfnDrvEndDoc = nullptr;
  PFN_DrvEscape m_pfnDrvEscape = nullptr;
  PFN_DrvFillPath m_pfnDrvFillPath = nullptr;
  PFN_DrvFontManagement m_pfnDrvFontManagement = nullptr;
  PFN_DrvGetGlyphMode m_pfnDrvGetGlyphMode = nullptr;
  PFN_DrvGradientFill m_pfnDrvGradientFill = nullptr;
  PFN_DrvLineTo m_pfnDrvLineTo = nullptr;
  PFN_DrvNextBand m_pfnDrvNextBand = nullptr;
  PFN_DrvPaint m_pfnDrvPaint = nullptr;
  PFN_DrvPlgBlt m_pfnDrvPlgBlt = nullptr;
  PFN_DrvQueryAdvanceWidths m_pfnDrvQueryAdvanceWidths = nullptr;
  PFN_DrvQueryFont m_pfnDrvQueryFont = nullptr;
  PFN_DrvQueryFontData m_pfnDrvQueryFontData = nullptr;
  PFN_DrvQueryFontTree m_pfnDrvQueryFontTree = nullptr;
  PFN_DrvRealizeBrush m_pfnDrvRealizeBrush = nullptr;
  PFN_DrvSendPage m_pfnDrvSendPage = nullptr;
  PFN_DrvStartBanding m_pfnDrvStartBanding = nullptr;
  PFN_DrvStartDoc m_pfnDrvStartDoc = nullptr;
  PFN_DrvStartPage m_pfnDrvStartPage = nullptr;
  PFN_DrvStretchBlt m_pfnDrvStretchBlt = nullptr;
  PFN_DrvStretchBltROP m_pfnDrvStretchBltROP = nullptr;
  PFN_DrvStrokeAndFillPath m_pfnDrvStrokeAndFillPath = nullptr;
  PFN_DrvStrokePath m_pfnDrvStrokePath = nullptr;
  PFN_DrvTextOut m_pfnDrvTextOut = nullptr;
  PFN_DrvTransparentBlt m_pfnDrvTransparentBlt = nullptr;

  // Builds the hook and page-image objects by the two type properties.
  // Throws std::bad_alloc when either cannot be made.
  OEMPDEV(COemUni* oemUni, BYTE hookType, BYTE implType);
  ~OEMPDEV();
  OEMPDEV(const OEMPDEV&) = delete;
  OEMPDEV& operator=(const OEMPDEV&) = delete;

  // Stores each entry of Unidrv's table whose function is one of the 29
  // hooked ones; other identifiers are skipped.
  void SaveUnidrvEntryPoints(const DRVENABLEDATA* pded);
};

// The classes by property value; any value without a class of its own gets
// the base class (which forwards to Unidrv, or produces no page graphic).
CDDIHookBase* CreateDDIHook(BYTE hookType, OEMPDEV* pdev);
COemUniImpl* CreateOemUniImpl(BYTE implType, OEMPDEV* pdev);

// The renderer's option callback: reads Unidrv's current GPD option of a
// feature. context is the COemUni whose printer object registered it.
// 0 done, 1 bad arguments, 2 the option name holds no "Option<number>",
// 3 request not served, 4 the caller's name buffer is too small.
int OemUniGPDIndexCallback(void* context, GPDIndexRequest* request);

// Reads an option name into the request: format 0 the number after "Option",
// format 1 the name itself. Codes as above.
int ParseOptionName(const char* name, GPDIndexRequest* request);

// The text between the first "UNI" of a module path and the path's first
// "." (at most 19 characters); empty when either is missing or out of order.
std::string DriverVersionFromModulePath(const char* path);
