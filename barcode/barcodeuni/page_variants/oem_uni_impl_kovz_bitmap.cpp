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

// The graphic a card gets: the page's bits, or those of a copy turned here,
// and its size in dots.
struct CardGraphic {
  HeapBytes turned;  // owns bits when the page was turned here
  const BYTE* bits = nullptr;
  int64_t widthDot = 0;
  int64_t heightDot = 0;
};

// Finishes the turn InvertAndTurn left to this class. Orientation 1: a half
// turn when the 180-degree setting is 1, else none. Any other orientation:
// a quarter turn, anticlockwise (InvertAndTurn made it) when the setting is
// 0, else clockwise here.
PageStep TurnForCard(CPageImageCall& call, const PreparedPage& page, int16_t orientation,
                     BYTE rotate180, CardGraphic* card) {
  const int32_t w = call.Width();
  const int32_t h = call.Height();
  card->bits = page.bits;
  card->widthDot = static_cast<int64_t>(RoundUp32(static_cast<uint64_t>(w)));
  card->heightDot = h;
  if (orientation == 1) {
    if (rotate180 == 1) {
      card->turned = AllocPageBuffer(page.rowBytes * RoundUp32(static_cast<uint64_t>(h)), 0);
      if (!card->turned) {
        call.Log("srcBmpData malloc failed.");
        return PageStep::kNoMemory;
      }
      Rotate180(page.bits, card->turned.get(), w, h);
      card->bits = card->turned.get();
    }
    call.Log("Print Driver Rotate %d, dmOrientation = %d  nDefRotate180=%d",
             rotate180 == 1 ? 180 : 0, orientation, rotate180);
    return PageStep::kGoOn;
  }
  if (rotate180 != 0) {
    card->turned = TurnRight(page, w, h);
    if (!card->turned) {
      call.Log("srcBmpData malloc failed.");
      return PageStep::kNoMemory;
    }
    card->bits = card->turned.get();
  }
  call.Log("Print Driver Rotate %d, dmOrientation = %d  nDefRotate180=%d",
           rotate180 == 0 ? 90 : 270, orientation, rotate180);
  LogTurnedSizes(call);
  card->widthDot = static_cast<int64_t>(RoundUp32(static_cast<uint64_t>(h)));
  card->heightDot = static_cast<int64_t>(RoundUp32(static_cast<uint64_t>(w)));
  return PageStep::kGoOn;
}

// Uncompressed, without Zipwell: the graphic stored once per copy, none for
// 0 copies; the PDEV keeps the graphic's size for the page end.
void SendStoredCopies(OEMPDEV* pdev, PDEVOBJ pdevobj, const CardGraphic& card, SHORT copies,
                      DWORD imageSize) {
  const uint64_t rowBytes = static_cast<uint64_t>(card.widthDot) / 8;
  const uint64_t graphicBytes = RoundUp32(static_cast<uint64_t>(card.heightDot)) * rowBytes;
  CCommandSetBase* c = PdevCommandSet(pdev);
  const bool canWrite = pdevobj && pdevobj->pDrvProcs && pdevobj->pDrvProcs->DrvWriteSpoolBuf;
  for (SHORT i = 0; i < copies; ++i) {
    c->SendGraphicHeader(static_cast<DWORD>(graphicBytes), static_cast<DWORD>(rowBytes),
                         static_cast<DWORD>(graphicBytes), 0);
    if (canWrite)
      pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, const_cast<BYTE*>(card.bits),
                                           static_cast<DWORD>(graphicBytes));
  }
  pdev->m_dwImageSize = imageSize;
  pdev->m_lWidth = static_cast<LONG>(rowBytes);
  pdev->m_lHeight = static_cast<LONG>(graphicBytes / rowBytes);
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

  // A quarter turn for every orientation but 1; InvertAndTurn makes the
  // anticlockwise one.
  const bool quarter = o != 1;
  PreparedPage page;
  step = call.InvertAndTurn(reverse, quarter && r == 0, true, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  CardGraphic card;
  step = TurnForCard(call, page, o, r, &card);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  LogGraphicSizes(call, card.widthDot, card.heightDot);

  if (zip != 0) {
    step = SendKovzPageGraphic(call, card.bits, card.widthDot, card.heightDot, 1,
                               pBitmapInfoHeader->biSizeImage);
    if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  } else {
    SendStoredCopies(m_PDEV, pdevobj, card, copies, pBitmapInfoHeader->biSizeImage);
  }
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
