#include "barcode/barcodeuni/page/oem_uni_impl_kova.h"

#include <memory>
#include <new>

#include "barcode/barcodeuni/page/page_image.h"
#include "core/property/pidx.h"

namespace {

constexpr BYTE kRunBase = 0xC0;     // count byte = C0 + run length
constexpr BYTE kEscape = 0xC1;      // a data byte >= C1 follows
constexpr BYTE kLargestPlain = 0xC0;

inline BYTE* PutSingle(BYTE* out, BYTE b) {
  if (b > kLargestPlain) *out++ = kEscape;
  *out++ = b;
  return out;
}

bool AllZero(const BYTE* row, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (row[i] != 0) return false;
  return true;
}

}  // namespace

size_t KovaEncodeRow(const BYTE* row, size_t n, BYTE* out) {
  BYTE* const start = out;
  size_t i = 0;
  while (i < n) {
    const BYTE b = row[i];
    if (i + 1 < n && row[i + 1] == b) {
      size_t k = 2;
      while (i + k < n && row[i + k] == b && k < kKovaRowRunMax) ++k;
      *out++ = static_cast<BYTE>(kRunBase + k);
      *out++ = b;
      i += k;
    } else {
      out = PutSingle(out, b);
      ++i;
    }
  }
  return static_cast<size_t>(out - start);
}

bool WriteKovaImageRows(PDEVOBJ pdevobj, const BYTE* page, size_t rowBytes, size_t rows) {
  if (pdevobj == nullptr || pdevobj->pDrvProcs == nullptr ||
      pdevobj->pDrvProcs->DrvWriteSpoolBuf == nullptr)
    return false;
  auto write = pdevobj->pDrvProcs->DrvWriteSpoolBuf;
  // One encoding buffer for the whole page, reused row by row.
  std::unique_ptr<BYTE[]> encoded(new (std::nothrow) BYTE[KovaEncodedRowCapacity(rowBytes) + 1]);
  if (!encoded) return false;
  BYTE rowEnd[sizeof kKovaRowEnd] = {kKovaRowEnd[0], kKovaRowEnd[1]};
  for (size_t r = 0; r < rows; ++r) {
    const BYTE* row = page + r * rowBytes;
    // A white row is no bytes at all: the printer takes FF 01 alone as one
    // empty row. (The call of length 0 keeps two writes a row.)
    DWORD length = 0;
    if (!AllZero(row, rowBytes))
      length = static_cast<DWORD>(KovaEncodeRow(row, rowBytes, encoded.get()));
    write(pdevobj, encoded.get(), length);
    write(pdevobj, rowEnd, sizeof rowEnd);
  }
  BYTE end = kKovaRowsEnd;
  write(pdevobj, &end, 1);
  return true;
}

HRESULT COemUniImpl_KOVA_Common::FilterGraphics(PDEVOBJ, PBYTE, DWORD) { return S_OK; }

HRESULT COemUniImpl_KOVA_Common::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                 PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE,
                                                 DWORD dwCallbackID, PIPPARAMS,
                                                 PBYTE* ppbResult) {
  CPageImageCall call(m_PDEV, pdevobj, "COemUniImpl_KOVA_Common", pSrcBitmap, pBitmapInfoHeader,
                      dwCallbackID);
  auto finish = [&](HRESULT hr) {
    call.Log("exit.");
    return hr;
  };
  call.Log("entry.");
  call.LogBand();
  call.Log("Print Driver Orientation = %d", call.DevModeOrientation());
  const BYTE reverse = call.ReadByte(PIDX_bReverse, 0);
  const int16_t orientation = call.ReadShort(PIDX_iOrientation, 0);
  call.Log("Print Driver Set dmOrientation = %d", orientation);
  call.Log("Print Driver pdevobj->pPublicDM->dmOrientation = %d", call.DevModeOrientation());

  PageStep step = call.ComputeSizes();
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.LogSizes();
  call.Log("Print Driver bmptype = %d", static_cast<int>(dwCallbackID));
  // The colour source dump is kept as 24 bits a pixel whatever the band holds.
  step = call.BringBandIn(24);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));

  // Portrait goes out as it is; any other orientation is turned so the label
  // prints in the printer's own direction. The rows are not padded to 32: the
  // image field takes exactly the page's rows.
  PreparedPage page;
  step = call.InvertAndTurn(reverse, orientation != 1, false, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.Log("lWidthDot= %d", page.widthDots);
  m_PDEV->m_lWidth = static_cast<LONG>(page.rowBytes);
  call.Log("m_PDEV->m_lWidth= %d", static_cast<int>(m_PDEV->m_lWidth));
  call.Log("lHeightDot= %d", page.rows);

  if (!WriteKovaImageRows(pdevobj, page.bits, page.rowBytes, static_cast<size_t>(page.rows))) {
    call.Log("row buffer malloc failed.");
    return finish(E_FAIL);
  }
  // The rows and their closing 0D are out: the hook must not close the field.
  m_PDEV->m_lHeight = page.rows;
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
