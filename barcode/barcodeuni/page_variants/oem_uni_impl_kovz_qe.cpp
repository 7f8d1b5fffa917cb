#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_qe.h"

#include <cstring>

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_variant_log.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

namespace {

constexpr char kClass[] = "COemUniImpl_KOVZ_QE";
constexpr int64_t kThresholdBelowMean = 20;

// Fills the work page (rows of ((w + 31) / 32) x 4 bytes, 1 = white) from an
// 8-bit gray band: a set bit for every dot above the threshold.
PageStep ThresholdGrayBand(CPageImageCall& call, const BYTE* band, uint64_t bandBytes) {
  const int32_t w = call.Width();
  const int32_t h = call.Height();
  const uint64_t stride = (static_cast<uint64_t>(w) + 3) / 4 * 4;
  if (bandBytes < stride * static_cast<uint64_t>(h)) {
    call.Log("Band holds %llu bytes, fewer than its rows need (%llu).",
             static_cast<unsigned long long>(bandBytes),
             static_cast<unsigned long long>(stride * static_cast<uint64_t>(h)));
    return PageStep::kEnd;
  }
  if (call.Logging()) {
    WCHAR name[MAX_PATH] = {};
    GetBmpName(call.Pdev()->m_szLogPath, name, 0);
    call.Log("Source bmp= %s", kov::Utf16ToUtf8(name).c_str());
    SaveGrayBmp(band, bandBytes, w, h, name);
  }
  const uint64_t rowBytes = call.BytesOfWidth();
  HeapBytes mono = AllocPageBuffer(rowBytes * static_cast<uint64_t>(h) + 1, 0);
  if (!mono) {
    call.Log("tmpbuffer malloc failed.");
    return PageStep::kNoMemory;
  }
  const int32_t threshold = GrayThreshold(band, stride, w, h);
  call.Log("Print graytomono thred = %d", threshold);
  for (int32_t y = 0; y < h; ++y) {
    const BYTE* in = band + stride * static_cast<uint64_t>(y);
    BYTE* out = mono.get() + rowBytes * static_cast<uint64_t>(y);
    for (int32_t x = 0; x < w; ++x)
      if (in[x] > threshold) out[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
  }
  // No "all black means untouched" rule here: with the threshold at most the
  // mean, a band comes out all black only when it is dark all over, and such
  // a page prints black.
  std::memcpy(call.WorkPage(), mono.get(), rowBytes * static_cast<uint64_t>(h));
  return PageStep::kGoOn;
}

}  // namespace

int32_t GrayThreshold(const BYTE* band, uint64_t stride, int32_t w, int32_t h) {
  // At most 2^31 x 2^31 dots of 255: the sum fits 64 bits.
  uint64_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    const BYTE* row = band + stride * static_cast<uint64_t>(y);
    for (int32_t x = 0; x < w; ++x) sum += row[x];
  }
  const int64_t mean =
      static_cast<int64_t>(sum / (static_cast<uint64_t>(w) * static_cast<uint64_t>(h)));
  return static_cast<int32_t>(mean >= kThresholdBelowMean ? mean - kThresholdBelowMean : mean);
}

HRESULT COemUniImpl_KOVZ_QE::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                             PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE,
                                             DWORD dwCallbackID, PIPPARAMS, PBYTE* ppbResult) {
  CPageImageCall call(m_PDEV, pdevobj, kClass, pSrcBitmap, pBitmapInfoHeader, dwCallbackID);
  // The page dumps of this class are the bare page bytes (the gray source
  // dump alone is a BMP).
  call.SetDumpForm(CPageImageCall::DumpForm::kRaw);
  auto finish = [&](HRESULT hr) {
    call.Log("exit.");
    return hr;
  };
  call.Log("entry.");
  call.LogBand();
  call.Log("Print Driver bmptype = %d", static_cast<int>(dwCallbackID));
  const BYTE reverse = call.ReadByte(PIDX_bReverse, 0);
  const BYTE zip = call.ReadByte(PIDX_bZip, 0);
  call.Log("Print Driver Set dmOrientation = %d", call.ReadShort(PIDX_iOrientation, 0));
  call.Log("Print Driver Orientation = %d", call.DevModeOrientation());

  // A band without rows or columns ends here, before any mean is taken.
  PageStep step = call.ComputeSizes();
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.LogSizes();
  step = call.AllocWorkPage();
  if (step == PageStep::kGoOn) {
    step = dwCallbackID == 2
               ? ThresholdGrayBand(call, pSrcBitmap, pBitmapInfoHeader->biSizeImage)
               : call.CopyMonoBand();
  }
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));

  const int32_t w = call.Width();
  const int32_t h = call.Height();
  const bool turn = w > h;
  PreparedPage page;
  step = call.InvertAndTurn(reverse, turn, true, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  if (turn) LogTurnedSizes(call);
  const int64_t widthDot = page.widthDots;
  const int64_t heightDot = turn ? (int64_t{w} + 31) / 32 * 32 : h;
  LogGraphicSizes(call, widthDot, heightDot);

  step = SendKovzPageGraphic(call, page.bits, widthDot, heightDot, zip,
                             pBitmapInfoHeader->biSizeImage);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
