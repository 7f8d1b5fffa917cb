// The hook object of a PDEV: one operation per hooked drawing function. The
// base class hands every call to Unidrv's own implementation unchanged; the
// language classes override the job, page, text and font operations.
#pragma once

#include "barcode/barcodeuni/oem_pdev.h"

// One hook object serves one PDEV. Each virtual operation defaults to the forwarder in
// ddi_hook_base.cpp, so a subclass overrides only the operations it changes and can call the base
// version to pass a call on. The class declares 29 operations, the same number as
// kHookedFunctionCount.
class CDDIHookBase {
 public:
  // explicit stops an OEMPDEV pointer from turning into a hook by accident. The pointer is stored
  // without a check, and every forwarder dereferences it.
  explicit CDDIHookBase(OEMPDEV* pdev) : m_PDEV(pdev) {}
  // The destructor is virtual so that a subclass such as CDDIHook_KOVA, which holds a text store
  // member, is fully destroyed when it is deleted through a CDDIHookBase pointer.
  virtual ~CDDIHookBase() = default;
  // Copying is disabled because each hook is bound to exactly one PDEV and, in subclasses, to
  // state kept per PDEV.
  CDDIHookBase(const CDDIHookBase&) = delete;
  CDDIHookBase& operator=(const CDDIHookBase&) = delete;

  // The drawing operations from CopyBits through TransparentBlt all return BOOL, and they answer
  // FALSE when no Unidrv function was saved.
  virtual BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           RECTL* prclDest, POINTL* pptlSrc);
  virtual BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                         BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
  virtual BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
  virtual ULONG OEMDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
  virtual BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
  virtual BOOL OEMPlgBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                         XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg,
                         POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
  virtual BOOL OEMPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                        MIX mix);
  virtual BOOL OEMRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                               SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
  virtual BOOL OEMStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                             BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                             MIX mix);
  virtual BOOL OEMFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                           POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
  virtual BOOL OEMStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                    BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                    BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                    FLONG flOptions);
  virtual BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                         LONG y2, RECTL* prclBounds, MIX mix);
  virtual BOOL OEMAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
  virtual BOOL OEMGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               TRIVERTEX* pVertex, ULONG nVertex, PVOID pMesh, ULONG nMesh,
                               RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
  virtual BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco,
                                 XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                                 ULONG iTransColor, ULONG ulReserved);
  // CDDIHook_KOVA replaces TextOut and QueryFont so that device-font text can be kept for its page
  // end.
  virtual BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                          RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                          BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
  virtual PIFIMETRICS OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
  virtual PVOID OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                 ULONG_PTR* pid);
  // This returns LONG so that -1 can report failure. The other font queries fail with 0 or nullptr
  // instead.
  virtual LONG OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                                GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
  virtual ULONG OEMFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn,
                                  PVOID pvIn, ULONG cjOut, PVOID pvOut);
  virtual BOOL OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                     PVOID pvWidths, ULONG cGlyphs);
  virtual ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
  // These are the job and page operations. A subclass that writes its own commands here calls the
  // base version to keep Unidrv's part, as CDDIHook_KOVA does before or after its output.
  virtual BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
  virtual BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl);
  virtual BOOL OEMStartPage(SURFOBJ* pso);
  virtual BOOL OEMSendPage(SURFOBJ* pso);
  virtual BOOL OEMStartBanding(SURFOBJ* pso, POINTL* pptl);
  virtual BOOL OEMNextBand(SURFOBJ* pso, POINTL* pptl);
  virtual ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                          PVOID pvOut);

 protected:
  // Subclasses share this pointer and read properties, page stocks and page state through it.
  OEMPDEV* m_PDEV;  // not owned
};

// The table handed to Unidrv by EnableDriver: 29 hooked functions.
constexpr ULONG kHookedFunctionCount = 29;
// Returns the table that EnableDriver hands to Unidrv. kHookedFunctionCount above gives its entry
// count.
const DRVFN* HookedFunctionTable();
