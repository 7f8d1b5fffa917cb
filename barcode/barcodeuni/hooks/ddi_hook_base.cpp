// Forwarders of the base hook class: each calls Unidrv's own implementation of
// the same function, saved at EnablePDEV. When Unidrv offered none, the call
// answers the function's failure value instead of calling through null.
#include "barcode/barcodeuni/hooks/ddi_hook_base.h"

// Reads the saved pointer from the PDEV on every call and never caches it, so the PDEV given to
// the constructor must still be alive. All arguments go through unchanged, and the saved
// function's result is returned as is.
BOOL CDDIHookBase::OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclDest, POINTL* pptlSrc) {
  auto fn = m_PDEV->m_pfnDrvCopyBits;
  return fn ? fn(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) : FALSE;
}

// Works the same way as OEMCopyBits. rop4, the mask point and the brush point are passed through
// untouched, so any ROP handling is up to the saved function.
BOOL CDDIHookBase::OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                             BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  auto fn = m_PDEV->m_pfnDrvBitBlt;
  return fn ? fn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                 rop4)
            : FALSE;
}

// iMode and the halftone origin go straight to the saved function. When none is saved, the stretch
// reports FALSE and nothing is drawn here.
BOOL CDDIHookBase::OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                 CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                 POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                 POINTL* pptlMask, ULONG iMode) {
  auto fn = m_PDEV->m_pfnDrvStretchBlt;
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                 iMode)
            : FALSE;
}

// When no saved function exists, this answers 0 rather than FALSE, as the other ULONG forwarders
// do. pul is handed on unread.
ULONG CDDIHookBase::OEMDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  auto fn = m_PDEV->m_pfnDrvDitherColor;
  return fn ? fn(dhpdev, iMode, rgb, pul) : 0;
}

// rop4 arrives here as a DWORD, not a ROP4, and is handed on with the same value.
BOOL CDDIHookBase::OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                    CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                    POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                    POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  auto fn = m_PDEV->m_pfnDrvStretchBltROP;
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                 iMode, pbo, rop4)
            : FALSE;
}

// The parallelogram corners in pptfx are passed on unread, because this class does no geometry of
// its own.
BOOL CDDIHookBase::OEMPlgBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                             POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  auto fn = m_PDEV->m_pfnDrvPlgBlt;
  return fn ? fn(psoDst, psoSrc, psoMask, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode)
            : FALSE;
}

// Paint and the path forwarders below follow the same pattern: mix, brush origin and flags are
// handed on exactly as GDI gave them.
BOOL CDDIHookBase::OEMPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                            MIX mix) {
  auto fn = m_PDEV->m_pfnDrvPaint;
  return fn ? fn(pso, pco, pbo, pptlBrushOrg, mix) : FALSE;
}

BOOL CDDIHookBase::OEMRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                   SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch) {
  auto fn = m_PDEV->m_pfnDrvRealizeBrush;
  return fn ? fn(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch) : FALSE;
}

BOOL CDDIHookBase::OEMStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                 BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                 MIX mix) {
  auto fn = m_PDEV->m_pfnDrvStrokePath;
  return fn ? fn(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix) : FALSE;
}

BOOL CDDIHookBase::OEMFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                               POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  auto fn = m_PDEV->m_pfnDrvFillPath;
  return fn ? fn(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions) : FALSE;
}

BOOL CDDIHookBase::OEMStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                        BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                        BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                        FLONG flOptions) {
  auto fn = m_PDEV->m_pfnDrvStrokeAndFillPath;
  return fn ? fn(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                 flOptions)
            : FALSE;
}

BOOL CDDIHookBase::OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1,
                             LONG x2, LONG y2, RECTL* prclBounds, MIX mix) {
  auto fn = m_PDEV->m_pfnDrvLineTo;
  return fn ? fn(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix) : FALSE;
}

BOOL CDDIHookBase::OEMAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                 XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                                 BLENDOBJ* pBlendObj) {
  auto fn = m_PDEV->m_pfnDrvAlphaBlend;
  return fn ? fn(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj) : FALSE;
}

BOOL CDDIHookBase::OEMGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                                   RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  auto fn = m_PDEV->m_pfnDrvGradientFill;
  return fn ? fn(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                 ulMode)
            : FALSE;
}

BOOL CDDIHookBase::OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                     XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                     ULONG iTransColor, ULONG ulReserved) {
  auto fn = m_PDEV->m_pfnDrvTransparentBlt;
  return fn ? fn(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved) : FALSE;
}

// CDDIHook_KOVA calls this only for a non-null font without DEVICE_FONTTYPE. Raster text therefore
// still reaches Unidrv, while device-font runs are kept back for the page end.
BOOL CDDIHookBase::OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                              RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                              BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  auto fn = m_PDEV->m_pfnDrvTextOut;
  return fn ? fn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
            : FALSE;
}

// Queries that return pointers answer nullptr when nothing is saved. CDDIHook_KOVA's own
// OEMQueryFont answers from its text store and does not call this one.
PIFIMETRICS CDDIHookBase::OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace,
                                       ULONG_PTR* pid) {
  auto fn = m_PDEV->m_pfnDrvQueryFont;
  return fn ? fn(dhpdev, iFile, iFace, pid) : nullptr;
}

PVOID CDDIHookBase::OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                     ULONG_PTR* pid) {
  auto fn = m_PDEV->m_pfnDrvQueryFontTree;
  return fn ? fn(dhpdev, iFile, iFace, iMode, pid) : nullptr;
}

// -1 is GDI's error answer for font data.
LONG CDDIHookBase::OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                                    GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  auto fn = m_PDEV->m_pfnDrvQueryFontData;
  return fn ? fn(dhpdev, pfo, iMode, hg, pgd, pv, cjSize) : -1;
}

// Both buffers and their sizes are passed on unchecked. A missing saved function yields 0.
ULONG CDDIHookBase::OEMFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn,
                                      PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  auto fn = m_PDEV->m_pfnDrvFontManagement;
  return fn ? fn(pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut) : 0;
}

BOOL CDDIHookBase::OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                         PVOID pvWidths, ULONG cGlyphs) {
  auto fn = m_PDEV->m_pfnDrvQueryAdvanceWidths;
  return fn ? fn(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs) : FALSE;
}

ULONG CDDIHookBase::OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  auto fn = m_PDEV->m_pfnDrvGetGlyphMode;
  return fn ? fn(dhpdev, pfo) : 0;
}

// CDDIHook_KOVA calls this last, after all its job-start commands, and returns whatever it
// answers.
BOOL CDDIHookBase::OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  auto fn = m_PDEV->m_pfnDrvStartDoc;
  return fn ? fn(pso, pwszDocName, dwJobId) : FALSE;
}

BOOL CDDIHookBase::OEMEndDoc(SURFOBJ* pso, FLONG fl) {
  auto fn = m_PDEV->m_pfnDrvEndDoc;
  return fn ? fn(pso, fl) : FALSE;
}

BOOL CDDIHookBase::OEMStartPage(SURFOBJ* pso) {
  auto fn = m_PDEV->m_pfnDrvStartPage;
  return fn ? fn(pso) : FALSE;
}

// CDDIHook_KOVA calls this first and writes its label end afterwards, so the saved function runs
// before the KOVA fields and page-end commands are written.
BOOL CDDIHookBase::OEMSendPage(SURFOBJ* pso) {
  auto fn = m_PDEV->m_pfnDrvSendPage;
  return fn ? fn(pso) : FALSE;
}

BOOL CDDIHookBase::OEMStartBanding(SURFOBJ* pso, POINTL* pptl) {
  auto fn = m_PDEV->m_pfnDrvStartBanding;
  return fn ? fn(pso, pptl) : FALSE;
}

// CDDIHook_KOVA also calls this first, and then runs its whole label-end sequence after every
// band.
BOOL CDDIHookBase::OEMNextBand(SURFOBJ* pso, POINTL* pptl) {
  auto fn = m_PDEV->m_pfnDrvNextBand;
  return fn ? fn(pso, pptl) : FALSE;
}

// The escape code and both buffers are passed on unread. The answer is 0 when nothing is saved.
ULONG CDDIHookBase::OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                              PVOID pvOut) {
  auto fn = m_PDEV->m_pfnDrvEscape;
  return fn ? fn(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}
