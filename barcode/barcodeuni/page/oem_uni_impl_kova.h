// The page image of the KOVA printers: the page's 1-bit bitmap (made as for
// KOVZ: halftoned through Rastrum, inverted, turned) is not compressed by a
// library but run-length encoded here, row by row, straight into the image
// field that the KOVA hook class opened at the page start.
//
// Image-field data of one page, in spool order:
//   for every row: the row's encoded bytes (none for an all-white row), FF 01
//   after the last row: 0D
// The hook class ends the image data and the label after the page's fields.
#pragma once

#include <cstddef>

#include "barcode/barcodeuni/page/oem_uni_impl.h"

// Row encoding; every row is encoded on its own, a run never crosses rows:
//   C0 + k, b   k equal bytes b, 2 <= k <= 62 (count bytes C2..FE)
//   C1, b       one byte b >= C1 (it would read as a count otherwise)
//   b           one byte b <= C0
// FF is never a count byte, so FF 01 cannot occur inside a row's encoding.
constexpr size_t kKovaRowRunMax = 62;

// Bytes `out` must hold for a row of n bytes: every byte escaped.
constexpr size_t KovaEncodedRowCapacity(size_t n) { return 2 * n; }

// Encodes the n bytes of `row` (1 = black) into `out` and returns the count
// written. An all-zero row is still encoded here; the page writer skips it.
size_t KovaEncodeRow(const BYTE* row, size_t n, BYTE* out);

// The end of one row and the end of the page's rows in the image field.
constexpr BYTE kKovaRowEnd[2] = {0xFF, 0x01};
constexpr BYTE kKovaRowsEnd = 0x0D;

// The OEMPDEV's m_lHeight from the page start until the page's rows and their
// closing 0D are written. The hook class sets it when it opens the image
// field; a page end that still finds it closes the empty field itself, so the
// printer never reads the page's fields or the label end as image rows.
constexpr LONG kKovaImageRowsPending = -1;

class COemUniImpl_KOVA_Common : public COemUniImpl {
 public:
  using COemUniImpl::COemUniImpl;

  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, PBITMAPINFOHEADER pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) override;
  // Unidrv's own raster output is dropped: the page goes out as image rows.
  HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) override;
};

// Writes the page's rows (lHeightDot rows of rowBytes bytes from `page`, 1 =
// black), each encoded and followed by FF 01, then the closing 0D, through
// Unidrv's DrvWriteSpoolBuf. False when no spool writer is bound or a row
// buffer cannot be had (nothing is written then).
bool WriteKovaImageRows(PDEVOBJ pdevobj, const BYTE* page, size_t rowBytes, size_t rows);
