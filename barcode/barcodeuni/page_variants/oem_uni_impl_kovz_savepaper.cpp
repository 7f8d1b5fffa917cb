#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_savepaper.h"

#include <cstring>

#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_variant_log.h"
#include "core/property/pidx.h"

namespace {
constexpr char kClass[] = "COemUniImpl_KOVZ_SavePaper";
// Rows kept below the last printed one.
constexpr int32_t kTrimMargin = 5;
constexpr int32_t kGraphicUnit = 32;  // the graphic's rows come in 32-dot units
}  // namespace

int32_t PrintedRows(const BYTE* bits, size_t rowBytes, int32_t rows) {
  for (int32_t r = rows - 1; r >= 0; --r) {
    const BYTE* row = bits + rowBytes * static_cast<size_t>(r);
    for (size_t i = 0; i < rowBytes; ++i) {
      if (row[i] != 0) {
        const int64_t last = int64_t{r} + kTrimMargin;
        return last < rows ? static_cast<int32_t>(last) : rows;
      }
    }
  }
  return rows < kGraphicUnit ? rows : kGraphicUnit;
}

void COemUniImpl_KOVZ_SavePaper::StartPage() {
  ULONG& height = m_PDEV->m_stStocks.ulVertRes;
  // A height someone else set since is the page's own and is kept.
  if (m_heightWritten && height == m_writtenVertRes) height = m_fullVertRes;
  m_heightWritten = false;
}

void COemUniImpl_KOVZ_SavePaper::SetPageHeight(ULONG rows) {
  // The first shortening of a page remembers the full height to put back.
  if (!m_heightWritten) m_fullVertRes = m_PDEV->m_stStocks.ulVertRes;
  m_PDEV->m_stStocks.ulVertRes = rows;
  m_writtenVertRes = rows;
  m_heightWritten = true;
}

// As the KOVZ page image; in addition, under the trim condition (portrait,
// continuous media, stored graphic, raster text on the PDEV) a 1-bit page is
// cut five rows below its last printed row and a 24-bit page is trimmed by
// the image library; the page height in the PDEV follows.
HRESULT COemUniImpl_KOVZ_SavePaper::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                    PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE,
                                                    DWORD dwCallbackID, PIPPARAMS,
                                                    PBYTE* ppbResult) {
  CPageImageCall call(m_PDEV, pdevobj, kClass, pSrcBitmap, pBitmapInfoHeader, dwCallbackID);
  auto finish = [&](HRESULT hr) {
    call.Log("exit.");
    return hr;
  };
  call.Log("entry.");
  call.LogBand();
  const BYTE reverse = call.ReadByte(PIDX_bReverse, 0);
  const BYTE zip = call.ReadByte(PIDX_bZip, 0);
  const int16_t orientation = call.ReadShort(PIDX_iOrientation, 0);
  const BYTE paperType = call.ReadByte(PIDX_bPaperType, 0);  // 0 = continuous media
  call.Log("Print Driver Set Papertype = %d", paperType);
  call.Log("Print Driver Set dmOrientation = %d", orientation);
  call.Log("Print Driver Orientation = %d", call.DevModeOrientation());
  call.Log("Print Driver Set bmptype = %d", static_cast<int>(dwCallbackID));
  if (dwCallbackID == 1) LogMonoDithering(call);
  const bool trim = orientation == 1 && paperType == 0 && zip != 1 && m_PDEV->m_bRasterText != 0;

  PageStep step = call.ComputeSizes();
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.LogSizes();
  if (dwCallbackID == 3) call.TakeHalftoneHeight(trim);
  step = call.BringBandIn(0);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  // The halftoned page's height, trimmed or not, is the page height now.
  if (dwCallbackID == 3) SetPageHeight(static_cast<ULONG>(call.Height()));

  const bool turn = orientation != 1;
  PreparedPage page;
  // The printed dump shows the page as sent: after the cut below.
  call.HoldPrintedDump();
  step = call.InvertAndTurn(reverse, turn, true, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  const int64_t widthDot = page.widthDots;
  int64_t heightDot = turn ? (int64_t{call.Width()} + 31) / 32 * 32 : call.Height();
  if (trim && dwCallbackID == 1) {
    const int32_t rows = PrintedRows(page.bits, page.rowBytes, call.Height());
    SetPageHeight(static_cast<ULONG>(rows));
    call.Log("Print Driver lPrintImageHeight=%d", rows);
    // The graphic ends with the 32-dot unit of the last kept row; the page's
    // rows below the cut within that unit go out white.
    const int64_t unitEnd = (int64_t{rows} + 31) / 32 * 32;
    const int64_t filled = unitEnd < call.Height() ? unitEnd : call.Height();
    std::memset(page.bits + page.rowBytes * static_cast<size_t>(rows), 0,
                page.rowBytes * static_cast<size_t>(filled - rows));
    heightDot = rows;
  }
  if (turn) {
    call.DumpPrinted(page.bits, page.rowBytes * static_cast<uint64_t>(page.rows), call.Height(),
                     page.rows);
  } else {
    call.DumpPrinted(page.bits, page.rowBytes * static_cast<uint64_t>(heightDot),
                     static_cast<int32_t>(widthDot), static_cast<int32_t>(heightDot));
  }
  LogGraphicSizes(call, widthDot, heightDot);

  step = SendKovzPageGraphic(call, page.bits, widthDot, heightDot, zip,
                             pBitmapInfoHeader->biSizeImage);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
