#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_bitmap.h"

#include <cstring>

#include "barcode/barcodeuni/fields/device_font_store.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_variant_log.h"
#include "barcode/barcodeuni/page/page_bitmap.h"
#include "core/command/command_set_base.h"
#include "core/property/pidx.h"

namespace {

constexpr char kClass[] = "COemUniImpl_KOVZ_BitmapCard";

inline uint64_t RoundUp32(uint64_t v) { return (v + 31) / 32 * 32; }

// The unturned page (rows of rowBytes, 1 = black, padded to 32 rows) turned a
// quarter turn clockwise into a new buffer: w rows (padded to 32) of the
// height rounded up to 32 dots.
HeapBytes TurnRight(const PreparedPage& page, int32_t w, int32_t h) {
  const uint64_t byteRow = (static_cast<uint64_t>(w) + 7) / 8;
  HeapBytes repack = AllocPageBuffer(byteRow * static_cast<uint64_t>(h), 0);
  const uint64_t turnedRowBytes = RoundUp32(static_cast<uint64_t>(h)) / 8;
  HeapBytes turned = AllocPageBuffer(turnedRowBytes * RoundUp32(static_cast<uint64_t>(w)), 0);
  if (!repack || !turned) return HeapBytes();
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(repack.get() + byteRow * static_cast<uint64_t>(r),
                page.bits + page.rowBytes * static_cast<uint64_t>(r), byteRow);
  RotateRight(repack.get(), w, h, turned.get());
  return turned;
}

}  // namespace

HRESULT COemUniImpl_KOVZ_BitmapCard::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                     PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE,
                                                     DWORD dwCallbackID, PIPPARAMS,
                                                     PBYTE* ppbResult) {
  CPageImageCall call(m_PDEV, pdevobj, kClass, pSrcBitmap, pBitmapInfoHeader, dwCallbackID);
  auto finish = [&](HRESULT hr) {
    call.Log("exit.");
    return hr;
  };
  const SHORT copies =
      pdevobj && pdevobj->pPublicDM ? static_cast<SHORT>(pdevobj->pPublicDM->dmCopies) : 0;
  call.Log("entry.");
  call.LogBand();
  call.Log("Printer Driver copies = %d", copies);
  call.Log("Print Driver bmptype = %d", static_cast<int>(dwCallbackID));
  const BYTE reverse = call.ReadByte(PIDX_bReverse, 0);
  const BYTE zip = call.ReadByte(PIDX_bZip, 0);
  const int16_t o = call.ReadShort(PIDX_iOrientation, 0);
  const BYTE r = call.ReadByte(PIDX_bRote180, 0);
  call.Log("Print Driver Set dmOrientation = %d", o);
  call.Log("Print Driver Orientation = %d", call.DevModeOrientation());
  if (dwCallbackID == 1) LogMonoDithering(call);

  PageStep step = call.ComputeSizes();
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.LogSizes();
  step = call.BringBandIn(0);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));

  const int32_t w = call.Width();
  const int32_t h = call.Height();
  // Orientation 1 with the 180-degree setting 1: a half turn; any other
  // orientation: a quarter turn, clockwise when the setting is not 0.
  const bool quarter = o != 1;
  PreparedPage page;
  step = call.InvertAndTurn(reverse, quarter && r == 0, true, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  HeapBytes turned;
  const BYTE* bits = page.bits;
  int64_t widthDot = RoundUp32(static_cast<uint64_t>(w));
  int64_t heightDot = h;
  if (!quarter) {
    if (r == 1) {
      turned = AllocPageBuffer(page.rowBytes * RoundUp32(static_cast<uint64_t>(h)), 0);
      if (!turned) {
        call.Log("srcBmpData malloc failed.");
        return finish(E_FAIL);
      }
      Rotate180(page.bits, turned.get(), w, h);
      bits = turned.get();
    }
    call.Log("Print Driver Rotate %d, dmOrientation = %d  nDefRotate180=%d", r == 1 ? 180 : 0, o,
             r);
  } else {
    if (r != 0) {
      turned = TurnRight(page, w, h);
      if (!turned) {
        call.Log("srcBmpData malloc failed.");
        return finish(E_FAIL);
      }
      bits = turned.get();
    }
    call.Log("Print Driver Rotate %d, dmOrientation = %d  nDefRotate180=%d", r == 0 ? 90 : 270, o,
             r);
    LogTurnedSizes(call);
    widthDot = RoundUp32(static_cast<uint64_t>(h));
    heightDot = RoundUp32(static_cast<uint64_t>(w));
  }
  const uint64_t rowBytes = static_cast<uint64_t>(widthDot) / 8;
  const uint64_t graphicBytes = RoundUp32(static_cast<uint64_t>(heightDot)) * rowBytes;
  LogGraphicSizes(call, widthDot, heightDot);

  if (zip != 0) {
    step = SendKovzPageGraphic(call, bits, widthDot, heightDot, 1, pBitmapInfoHeader->biSizeImage);
    if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  } else {
    // Uncompressed, no Zipwell: the graphic once per copy; none for 0 copies.
    CCommandSetBase* c = PdevCommandSet(m_PDEV);
    const bool canWrite = pdevobj && pdevobj->pDrvProcs && pdevobj->pDrvProcs->DrvWriteSpoolBuf;
    for (SHORT i = 0; i < copies; ++i) {
      c->SendGraphicHeader(static_cast<DWORD>(graphicBytes), static_cast<DWORD>(rowBytes),
                           static_cast<DWORD>(graphicBytes), 0);
      if (canWrite)
        pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<BYTE*>(bits),
                                             static_cast<DWORD>(graphicBytes));
    }
    m_PDEV->m_dwImageSize = pBitmapInfoHeader->biSizeImage;
    m_PDEV->m_lWidth = static_cast<LONG>(rowBytes);
    m_PDEV->m_lHeight = static_cast<LONG>(graphicBytes / rowBytes);
  }
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
