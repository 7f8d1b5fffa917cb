// The page image of the QE KOVZ printers (property 2066 = 15): an 8-bit gray
// band (callback 2) is made 1-bit by a threshold of its own, without the
// image library: a dot is white when its gray is above the band's mean gray
// minus 20. Every other band is taken as a 1-bit band. A page wider than tall
// is turned a quarter turn whatever the orientation setting says (the QE hook
// opens its label with the shorter side as the print width).
#pragma once

#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"

class COemUniImpl_KOVZ_QE : public COemUniImpl_KOVZ_Common {
 public:
  using COemUniImpl_KOVZ_Common::COemUniImpl_KOVZ_Common;

  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
};

// The gray level at or below which a dot of an 8-bit gray band prints black:
// the mean gray (0 black .. 255 white) of the w x h dots (rows of stride
// bytes) minus 20. A band whose mean is below 20 is dark all over; its
// threshold is its mean, so that its darkest dots still print. w and h are
// at least 1.
int32_t GrayThreshold(const BYTE* band, uint64_t stride, int32_t w, int32_t h);
