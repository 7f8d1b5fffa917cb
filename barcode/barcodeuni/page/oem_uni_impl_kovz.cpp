#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"

#include "barcode/barcodeuni/drv_log.h"
#include "barcode/barcodeuni/global_dll.h"
#include "barcode/barcodeuni/oem_uni.h"
#include "barcode/barcodeuni/page/page_image.h"
#include "core/command/command_set_base.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

namespace {
constexpr char kClass[] = "COemUniImpl_KOVZ_Common";
}  // namespace

PageStep SendKovzPageGraphic(CPageImageCall& call, const BYTE* bits, int64_t widthDot,
                             int64_t heightDot, BYTE zip, DWORD imageSize) {
  OEMPDEV* pdev = call.Pdev();
  // The graphic: whole 32-dot units both ways, the rows past the page white.
  // InvertAndTurn left the page in a buffer of that size already.
  const uint64_t rowBytes = static_cast<uint64_t>(widthDot + 31) / 32 * 4;
  const uint64_t graphicBytes = static_cast<uint64_t>(heightDot + 31) / 32 * 32 * rowBytes;
  HeapBytes output = AllocPageBuffer(2 * graphicBytes, kNoFill);
  if (!output) {
    call.Log("output buffer malloc failed.");
    return PageStep::kNoMemory;
  }
  call.Log("btZip:%d,nBytesOfBmpBuffer:%d,nWidthByte4ByteAlign:%d", zip,
           static_cast<int>(graphicBytes), static_cast<int>(rowBytes));

  CGlobalDLL_UniZipwell* zipwell = CGlobalDLL_UniZipwell::GetInstance();
  const uint64_t capacity = 2 * graphicBytes;
  DWORD written = 0;
  if (zip != 0) {
    if (zipwell == nullptr || zipwell->m_pfnQTU64Compress == nullptr) {
      call.Log("load Zdr_QTU64Compress failed.");
      return PageStep::kEnd;
    }
    // In: the source length (the buffer holds twice that); out: bytes written.
    written = static_cast<DWORD>(graphicBytes);
    if (zipwell->m_pfnQTU64Compress(bits, static_cast<DWORD>(graphicBytes), output.get(),
                                    &written) != 0 ||
        written > capacity) {
      call.Log("Zdr_QTU64Compress failed.");
      return PageStep::kEnd;
    }
  } else {
    if (zipwell == nullptr || zipwell->m_pfnGRFZipwell == nullptr) {
      call.Log("load Zdr_GRFZipwell failed.");
      return PageStep::kEnd;
    }
    written = 0;
    if (zipwell->m_pfnGRFZipwell(bits, static_cast<DWORD>(graphicBytes),
                                 static_cast<DWORD>(rowBytes), output.get(), &written) != 0 ||
        written > capacity) {
      call.Log("Zdr_GRFZipwell failed.");
      return PageStep::kEnd;
    }
  }

  CPrinter* printer = pdev->m_pOemUni ? pdev->m_pOemUni->m_pPrinter : nullptr;
  if (printer && printer->Impl()) {
    printer->Impl()->GetCommandSet()->SendGraphicHeader(static_cast<DWORD>(graphicBytes),
                                                       static_cast<DWORD>(rowBytes),
                                                       zip != 0 ? 0 : written, zip != 0 ? 1 : 0);
  }
  // The data follows its header directly; the graphic is one write.
  PDEVOBJ pdevobj = call.DevObj();
  if (pdevobj && pdevobj->pDrvProcs && pdevobj->pDrvProcs->DrvWriteSpoolBuf)
    pdevobj->pDrvProcs->DrvWriteSpoolBuf(pdevobj, output.get(), written);

  pdev->m_dwImageSize = imageSize;
  pdev->m_lWidth = static_cast<LONG>(rowBytes);
  pdev->m_lHeight = static_cast<LONG>(graphicBytes / rowBytes);
  return PageStep::kGoOn;
}

HRESULT COemUniImpl_KOVZ_Common::FilterGraphics(PDEVOBJ, PBYTE, DWORD) { return S_OK; }

// In: the whole page as one band (callback 1: 1-bit, a set bit white;
// callback 3: 24-bit red-green-blue). Out: one graphic command and its
// compressed data on the spool stream, the graphic's geometry in the PDEV for
// the hook's page end, and a white band for Unidrv.
HRESULT COemUniImpl_KOVZ_Common::ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                 PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE,
                                                 DWORD dwCallbackID, PIPPARAMS,
                                                 PBYTE* ppbResult) {
  CPageImageCall call(m_PDEV, pdevobj, kClass, pSrcBitmap, pBitmapInfoHeader, dwCallbackID);
  const DWORD log = m_PDEV ? m_PDEV->m_bLogEnable : 0;
  auto finish = [&](HRESULT hr) {
    call.Log("exit.");
    return hr;
  };
  call.Log("entry.");
  DrvLogPrintf(log, "wwwwwwww111111111[%s] [ImageProcessing] dwCallbackID= %d", kClass,
               static_cast<int>(dwCallbackID));
  call.LogBand();

  const BYTE reverse = call.ReadByte(PIDX_bReverse, 0);
  const BYTE zip = call.ReadByte(PIDX_bZip, 0);
  const int16_t orientation = call.ReadShort(PIDX_iOrientation, 0);
  call.Log("Print Driver Orientation = %d", call.DevModeOrientation());

  PageStep step = call.ComputeSizes();
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.LogSizes();
  step = call.BringBandIn(0);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));

  // Orientation 1 goes out as it is; any other is turned so that the label
  // always prints in the printer's own direction.
  const bool turn = orientation != 1;
  PreparedPage page;
  step = call.InvertAndTurn(reverse, turn, true, &page);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  const int64_t widthDot = page.widthDots;
  const int64_t heightDot = turn ? (int64_t{call.Width()} + 31) / 32 * 32 : call.Height();
  call.Log("lWidthDot= %d", static_cast<int>(widthDot));
  call.Log("lHeightDot= %d", static_cast<int>(heightDot));

  step = SendKovzPageGraphic(call, page.bits, widthDot, heightDot, zip,
                             pBitmapInfoHeader->biSizeImage);
  if (step != PageStep::kGoOn) return finish(PageStepResult(step));
  call.ReturnWhiteBand(ppbResult);
  return finish(S_OK);
}
