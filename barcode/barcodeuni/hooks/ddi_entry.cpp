// The 29 drawing entry points the plug-in hands Unidrv. Each finds the PDEV's
// hook object through the PDEVOBJ (from the surface given first, the target
// surface for RealizeBrush, or the dhpdev argument itself) and calls the hook
// operation with its arguments unchanged. StartDoc and EndDoc also keep the
// PDEV's document-start gate: of the StartDoc calls GDI makes for one
// document, only the first reaches the hook object.
#include <cstdint>

#include "barcode/barcodeuni/hooks/ddi_hook_base.h"
#include "barcode/barcodeuni/no_throw.h"

namespace {

// The dhpdev is cast to a PDEVOBJ, whose pdevOEM field holds this plug-in's OEMPDEV. A PDEV whose
// m_pDDIHook is null counts as absent, so its entries return their failure value rather than
// calling through a null hook pointer.
OEMPDEV* PdevOf(DHPDEV dhpdev) {
  if (dhpdev == nullptr) return nullptr;
  auto* pdev = static_cast<OEMPDEV*>(static_cast<PDEVOBJ>(dhpdev)->pdevOEM);
  return pdev && pdev->m_pDDIHook ? pdev : nullptr;
}

// Surface-based entries go through the surface's dhpdev. A null surface, like a null dhpdev,
// yields no PDEV.
OEMPDEV* PdevOf(SURFOBJ* pso) { return pso ? PdevOf(pso->dhpdev) : nullptr; }

// Calls the hook operation of pdev's hook object; failure without a PDEV.
template <class R, class F>
R Dispatch(OEMPDEV* pdev, const char* where, R failure, F&& call) {
  // Nothing is logged on this path, because the log switch itself lives in the PDEV that is
  // missing.
  if (pdev == nullptr) return failure;
  // R is deduced only from the failure argument, so each entry spells that value in its own return
  // type, as ULONG{0} or PVOID{nullptr}. The lambda captures by reference, so no argument is
  // copied on the way to the hook.
  return NoThrow(pdev->m_bLogEnable, where, failure, [&] { return call(pdev->m_pDDIHook); });
}

// The PDEV comes from psoDest alone. A blend whose destination leads to no hooked PDEV returns
// FALSE, whatever psoSrc belongs to.
BOOL HookAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                    RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj) {
  return Dispatch(PdevOf(psoDest), "OEMAlphaBlend", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMAlphaBlend(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj);
  });
}

// Only psoTrg decides the PDEV. psoSrc and psoMask can be null without affecting the lookup.
BOOL HookBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                POINTL* pptlBrush, ROP4 rop4) {
  return Dispatch(PdevOf(psoTrg), "OEMBitBlt", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo,
                        pptlBrush, rop4);
  });
}

// A null destination surface gives FALSE, and the hook is not called.
BOOL HookCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                  RECTL* prclDest, POINTL* pptlSrc) {
  return Dispatch(PdevOf(psoDest), "OEMCopyBits", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  });
}

// This is one of the entries keyed by dhpdev rather than a surface. Writing the failure as
// ULONG{0} makes this Dispatch return ULONG, where a bare 0 would make it int.
ULONG HookDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  return Dispatch(PdevOf(dhpdev), "OEMDitherColor", ULONG{0}, [&](CDDIHookBase* h) {
    return h->OEMDitherColor(dhpdev, iMode, rgb, pul);
  });
}

// The path, clip and brush objects are only passed along; this entry reads nothing but
// pso->dhpdev.
BOOL HookFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                  MIX mix, FLONG flOptions) {
  return Dispatch(PdevOf(pso), "OEMFillPath", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  });
}

// Font management is reached through a surface, unlike the font queries below, which take dhpdev.
// Its failure value is 0.
ULONG HookFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn,
                         ULONG cjOut, PVOID pvOut) {
  return Dispatch(PdevOf(pso), "OEMFontManagement", ULONG{0}, [&](CDDIHookBase* h) {
    return h->OEMFontManagement(pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut);
  });
}

// This entry is keyed by dhpdev; with no PDEV the glyph mode returned is 0.
ULONG HookGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  return Dispatch(PdevOf(dhpdev), "OEMGetGlyphMode", ULONG{0},
                  [&](CDDIHookBase* h) { return h->OEMGetGlyphMode(dhpdev, pfo); });
}

// The vertex and mesh arrays travel with their counts nVertex and nMesh. Only psoDest is read
// here.
BOOL HookGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                      ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                      POINTL* pptlDitherOrg, ULONG ulMode) {
  return Dispatch(PdevOf(psoDest), "OEMGradientFill", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMGradientFill(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents,
                              pptlDitherOrg, ulMode);
  });
}

BOOL HookLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                RECTL* prclBounds, MIX mix) {
  return Dispatch(PdevOf(pso), "OEMLineTo", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMLineTo(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  });
}

// With no hooked PDEV behind pso, the paint is not done and FALSE goes back.
BOOL HookPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  return Dispatch(PdevOf(pso), "OEMPaint", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMPaint(pso, pco, pbo, pptlBrushOrg, mix); });
}

// The PDEV is found from psoTrg. pptfx, the parallelogram's corner points, is handed on without
// being read.
BOOL HookPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                POINTL* pptl, ULONG iMode) {
  return Dispatch(PdevOf(psoTrg), "OEMPlgBlt", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMPlgBlt(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl,
                        iMode);
  });
}

// This entry is keyed by dhpdev. Without a hook object nothing writes pvWidths, and FALSE is
// returned.
BOOL HookQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                            PVOID pvWidths, ULONG cGlyphs) {
  return Dispatch(PdevOf(dhpdev), "OEMQueryAdvanceWidths", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMQueryAdvanceWidths(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs);
  });
}

// PIFIMETRICS{nullptr} makes R a pointer type, so a missing PDEV reports no font metrics as null.
PIFIMETRICS HookQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  return Dispatch(PdevOf(dhpdev), "OEMQueryFont", PIFIMETRICS{nullptr},
                  [&](CDDIHookBase* h) { return h->OEMQueryFont(dhpdev, iFile, iFace, pid); });
}

// The failure here is -1 as a LONG, the value GDI reads as FD_ERROR from DrvQueryFontData.
LONG HookQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                       PVOID pv, ULONG cjSize) {
  return Dispatch(PdevOf(dhpdev), "OEMQueryFontData", LONG{-1}, [&](CDDIHookBase* h) {
    return h->OEMQueryFontData(dhpdev, pfo, iMode, hg, pgd, pv, cjSize);
  });
}

// A null tree pointer is the failure, typed PVOID so that R matches the entry's return type.
PVOID HookQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                        ULONG_PTR* pid) {
  return Dispatch(PdevOf(dhpdev), "OEMQueryFontTree", PVOID{nullptr}, [&](CDDIHookBase* h) {
    return h->OEMQueryFontTree(dhpdev, iFile, iFace, iMode, pid);
  });
}

// This is the only entry whose first argument is not a surface. The PDEV comes from psoTarget, the
// surface the brush is realized for, not from pbo.
BOOL HookRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                      XLATEOBJ* pxlo, ULONG iHatch) {
  return Dispatch(PdevOf(psoTarget), "OEMRealizeBrush", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMRealizeBrush(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
  });
}

BOOL HookStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                    RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  return Dispatch(PdevOf(psoDest), "OEMStretchBlt", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                            prclSrc, pptlMask, iMode);
  });
}

BOOL HookStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                       RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo,
                       DWORD rop4) {
  return Dispatch(PdevOf(psoDest), "OEMStretchBltROP", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest,
                               prclSrc, pptlMask, iMode, pbo, rop4);
  });
}

BOOL HookStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                           BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                           POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  return Dispatch(PdevOf(pso), "OEMStrokeAndFillPath", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill,
                                   pptlBrushOrg, mixFill, flOptions);
  });
}

BOOL HookStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                    POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  return Dispatch(PdevOf(pso), "OEMStrokePath", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  });
}

// Text output is keyed by pso; if pso leads to no hooked PDEV, the hook draws nothing and FALSE
// goes back.
BOOL HookTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                 RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                 MIX mix) {
  return Dispatch(PdevOf(pso), "OEMTextOut", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                         mix);
  });
}

BOOL HookTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  return Dispatch(PdevOf(psoDst), "OEMTransparentBlt", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMTransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor,
                                ulReserved);
  });
}

// Only the first StartDoc of a document reaches the hook object; the repeats
// go to Unidrv's own StartDoc directly.
BOOL HookStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  // A null pso, or a PDEV without a hook object, gives FALSE and leaves m_bDocStarted as it was.
  OEMPDEV* pdev = PdevOf(pso);
  if (pdev == nullptr) return FALSE;
  // A repeat within the same document calls the saved Unidrv StartDoc instead, under NoThrow with
  // the same log switch and failure value. If no function was saved, the repeat returns FALSE.
  if (pdev->m_bDocStarted) {
    auto fn = pdev->m_pfnDrvStartDoc;
    return NoThrow(pdev->m_bLogEnable, "DrvStartDoc", BOOL{FALSE},
                   [&] { return fn ? fn(pso, pwszDocName, dwJobId) : FALSE; });
  }
  BOOL result = Dispatch(pdev, "OEMStartDoc", BOOL{FALSE}, [&](CDDIHookBase* h) {
    return h->OEMStartDoc(pso, pwszDocName, dwJobId);
  });
  // The gate closes after the hook returns, whatever it returned. So even a failed first StartDoc
  // sends the document's later ones to Unidrv's own StartDoc.
  pdev->m_bDocStarted = 1;
  return result;
}

BOOL HookEndDoc(SURFOBJ* pso, FLONG fl) {
  OEMPDEV* pdev = PdevOf(pso);
  if (pdev == nullptr) return FALSE;
  // The gate is reopened before the hook runs, so the next document's first StartDoc reaches the
  // hook object even when OEMEndDoc fails.
  pdev->m_bDocStarted = 0;
  return Dispatch(pdev, "OEMEndDoc", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMEndDoc(pso, fl); });
}

BOOL HookStartPage(SURFOBJ* pso) {
  return Dispatch(PdevOf(pso), "OEMStartPage", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMStartPage(pso); });
}

BOOL HookSendPage(SURFOBJ* pso) {
  return Dispatch(PdevOf(pso), "OEMSendPage", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMSendPage(pso); });
}

// pptl is the band origin the hook fills in; with no PDEV nothing writes it and FALSE returns.
BOOL HookStartBanding(SURFOBJ* pso, POINTL* pptl) {
  return Dispatch(PdevOf(pso), "OEMStartBanding", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMStartBanding(pso, pptl); });
}

BOOL HookNextBand(SURFOBJ* pso, POINTL* pptl) {
  return Dispatch(PdevOf(pso), "OEMNextBand", BOOL{FALSE},
                  [&](CDDIHookBase* h) { return h->OEMNextBand(pso, pptl); });
}

// Escape's failure is 0, typed ULONG. The in and out buffers go on with their sizes cjIn and
// cjOut.
ULONG HookEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  return Dispatch(PdevOf(pso), "OEMEscape", ULONG{0}, [&](CDDIHookBase* h) {
    return h->OEMEscape(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
  });
}

// This erases each entry's real function type into PFN for the DRVFN table. The call back through
// the type named by the entry's INDEX_ value happens on Unidrv's side, so each Hook function's
// signature has to match that Drv prototype exactly.
template <class Fn>
PFN Entry(Fn fn) {
  return reinterpret_cast<PFN>(fn);
}

// Unidrv calls each entry back through the exact type of its identifier.
const DRVFN kHookTable[kHookedFunctionCount] = {
    {INDEX_DrvAlphaBlend, Entry(&HookAlphaBlend)},
    {INDEX_DrvBitBlt, Entry(&HookBitBlt)},
    {INDEX_DrvCopyBits, Entry(&HookCopyBits)},
    {INDEX_DrvDitherColor, Entry(&HookDitherColor)},
    {INDEX_DrvFillPath, Entry(&HookFillPath)},
    {INDEX_DrvFontManagement, Entry(&HookFontManagement)},
    {INDEX_DrvGetGlyphMode, Entry(&HookGetGlyphMode)},
    {INDEX_DrvGradientFill, Entry(&HookGradientFill)},
    {INDEX_DrvLineTo, Entry(&HookLineTo)},
    {INDEX_DrvPaint, Entry(&HookPaint)},
    {INDEX_DrvPlgBlt, Entry(&HookPlgBlt)},
    {INDEX_DrvQueryAdvanceWidths, Entry(&HookQueryAdvanceWidths)},
    {INDEX_DrvQueryFont, Entry(&HookQueryFont)},
    {INDEX_DrvQueryFontData, Entry(&HookQueryFontData)},
    {INDEX_DrvQueryFontTree, Entry(&HookQueryFontTree)},
    {INDEX_DrvRealizeBrush, Entry(&HookRealizeBrush)},
    {INDEX_DrvStretchBlt, Entry(&HookStretchBlt)},
    {INDEX_DrvStretchBltROP, Entry(&HookStretchBltROP)},
    {INDEX_DrvStrokeAndFillPath, Entry(&HookStrokeAndFillPath)},
    {INDEX_DrvStrokePath, Entry(&HookStrokePath)},
    {INDEX_DrvTextOut, Entry(&HookTextOut)},
    {INDEX_DrvTransparentBlt, Entry(&HookTransparentBlt)},
    {INDEX_DrvStartDoc, Entry(&HookStartDoc)},
    {INDEX_DrvEndDoc, Entry(&HookEndDoc)},
    {INDEX_DrvStartPage, Entry(&HookStartPage)},
    {INDEX_DrvSendPage, Entry(&HookSendPage)},
    {INDEX_DrvStartBanding, Entry(&HookStartBanding)},
    {INDEX_DrvNextBand, Entry(&HookNextBand)},
    {INDEX_DrvEscape, Entry(&HookEscape)},
};

}  // namespace

// The table has namespace scope and static storage, so the pointer stays valid for the whole
// process. Its bound is kHookedFunctionCount, so adding a hook means adding a row and raising that
// count together.
const DRVFN* HookedFunctionTable() { return kHookTable; }
