// The page image of the paper-saving KOVZ printer (property 2066 = 7): the
// KOVZ page image, except that on continuous media a portrait page sent as a
// stored graphic ends after its last printed row, and the label is shortened
// to match (the page height in the PDEV, which the hook's page end uses as
// the label length). It trims only pages that carry text drawn into the
// raster, which is what a receipt-like page of variable length is made of.
#pragma once

#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"

class COemUniImpl_KOVZ_SavePaper : public COemUniImpl_KOVZ_Common {
 public:
  using COemUniImpl_KOVZ_Common::COemUniImpl_KOVZ_Common;

  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
  // Each page starts from the page's full height: the height shortened for
  // one page is put back before the next page's label is opened, also when
  // that page never reaches ImageProcessing.
  void StartPage() override;

 private:
  void SetPageHeight(ULONG rows);

  ULONG m_fullVertRes = 0;     // the page height before this object shortened it
  ULONG m_writtenVertRes = 0;  // the height this object last wrote
  bool m_heightWritten = false;
};

// The rows a trimmed 1-bit page keeps: `rows` rows of rowBytes bytes (1 =
// black), cut five rows below the last row with a dot, never more than
// `rows`. A page without a dot keeps one 32-row unit (at most `rows`), so
// that its label and graphic are never empty.
int32_t PrintedRows(const BYTE* bits, size_t rowBytes, int32_t rows);
