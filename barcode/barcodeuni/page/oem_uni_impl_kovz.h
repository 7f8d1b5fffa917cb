// The page image of KOVZ printers (property 2066 = 1): the page as one 1-bit
// graphic, padded to whole 32-dot units in both directions, compressed by
// Zipwell and sent either inline inside the label the hook opened
// ("^GFA,total,total,row,:Z64:" with graphic compression on) or stored as
// "000.GRF" ("~DG000.GRF,total,row," followed by compressed hex) for the hook
// to recall at the page end.
#pragma once

#include "barcode/barcodeuni/page/oem_uni_impl.h"
#include "barcode/barcodeuni/page/page_image.h"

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

// The output step of the KOVZ page images: `bits` holds the page graphic,
// heightDot rounded up to 32 rows of ((widthDot + 31) / 32) x 4 bytes, 1 =
// black, white below the page. Compresses it as `zip` asks (not 0: inline
// Z64; 0: stored graphic), writes the graphic header and the data, and
// records the graphic's geometry and imageSize (the band's bytes) in the
// PDEV. kEnd when Zipwell is missing or fails (logged), kNoMemory without an
// output buffer.
PageStep SendKovzPageGraphic(CPageImageCall& call, const BYTE* bits, int64_t widthDot,
                             int64_t heightDot, BYTE zip, DWORD imageSize);
