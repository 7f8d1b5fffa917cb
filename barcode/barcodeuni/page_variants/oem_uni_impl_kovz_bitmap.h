// The page image of the bitmap-card KOVZ printers (property 2066 = 10): the
// page is turned by 0, 90, 180 or 270 degrees from the orientation and the
// 180-degree setting. With compression on it goes out as the inline Z64
// graphic; with compression off it is stored uncompressed (raw bytes, eight
// dots a byte, 1 = black) as "000.GRF", once for each copy of the job: these
// printers take one stored graphic per printed card.
#pragma once

#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"

class COemUniImpl_KOVZ_BitmapCard : public COemUniImpl_KOVZ_Common {
 public:
  using COemUniImpl_KOVZ_Common::COemUniImpl_KOVZ_Common;

  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
};
