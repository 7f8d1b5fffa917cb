/*
 * Writes the log lines the KOVZ page variants share; they read the call's sizes and settings and
 * change nothing.
 */
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_variant_log.h"

#include "core/property/pidx.h"

void LogMonoDithering(const CPageImageCall& call) {
  call.Log("PIDX_bDithering= %d PIDX_bHalftoneType=%d PIDX_bSpotDiameter=%d",
           call.ReadByte(PIDX_bReverse, 0), call.ReadByte(PIDX_bHalftoneType, 0),
           call.ReadByte(PIDX_bSpotDiameter, 0));
}

void LogTurnedSizes(const CPageImageCall& call) {
  const int32_t w = call.Width();
  const int32_t h = call.Height();
  // A turned row's bytes: the height rounded up to 32 dots, over 8; h = 100 gives 16.
  call.Log("(srcBmpHeight + 31) / 32 * 4 * srcBmpWidth= %d", (h + 31) / 32 * 4 * w);
  call.Log("(srcBmpHeight + 31) / 32 * 4= %d", (h + 31) / 32 * 4);
}

void LogGraphicSizes(const CPageImageCall& call, int64_t widthDot, int64_t heightDot) {
  if (!call.Logging()) return;
  // Widths pad to 4-byte rows, heights to 32-row units: 100 x 50 dots give 16 bytes, 64 rows, 1024
  // bytes.
  const int64_t rowBytes = (widthDot + 31) / 32 * 4;
  const int64_t rows = (heightDot + 31) / 32 * 32;
  call.Log("lWidthDot= %d", static_cast<int>(widthDot));
  call.Log("lHeightDot= %d", static_cast<int>(heightDot));
  call.Log("nWidthByte4ByteAlign= %d", static_cast<int>(rowBytes));
  call.Log("nHeightDot4ByteAlign= %d", static_cast<int>(rows));
  call.Log("nBytesOfBmpBuffer= %d", static_cast<int>(rows * rowBytes));
}
