// The page image of KOVZ printers (property 2066 = 1): the page as one 1-bit
// graphic, padded to whole 32-dot units in both directions, compressed by
// Zipwell and sent either inline inside the label the hook opened
// ("^GFA,total,total,row,:Z64:" with graphic compression on) or stored as
// "000.GRF" ("~DG000.GRF,total,row," followed by compressed hex) for the hook
// to recall at the page end.
#pragma once

#include "barcode/barcodeuni/oem_uni_impl.h"

class COemUniImpl_KOVZ_Common : public COemUniImpl {
 public:
  using COemUniImpl::COemUniImpl;

  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
  // Unidrv's own raster is dropped: the page reaches the printer only as the
  // graphic that ImageProcessing sends.
  HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) override;
};
