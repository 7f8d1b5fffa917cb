// Operations on 1-bit page bitmaps shared by the page-image classes, and the
// diagnostic BMP dumps written while logging is on.
//
// A 1-bit page bitmap holds rows top row first, eight dots a byte, the
// leftmost dot in the most significant bit (0x80). "Aligned" rows are
// ((width + 31) / 32) x 4 bytes, "byte" rows (width + 7) / 8 bytes. Before
// PadAndInvert a set bit is white (Unidrv's band); after it a set bit is black
// (what the printer expects).
//
// The operations work on caller-owned buffers and allocate nothing; the dump
// writers allocate one row buffer.
#pragma once

#include <cstdint>

#include "platform/ddk/gdi_records.h"
#include "platform/base/win_types.h"

// Inverts header->biHeight rows of src into dst (rows of widthBits / 8 bytes in
// both), clears every dot right of biWidth, and appends rows up to the next
// multiple of 8, filled with 0xFF when fill is not 0, else 0x00. False, with
// nothing written, for a null pointer or a width or height not a multiple of
// 8, or an image wider than widthBits. The caller provides biHeight rows in
// src and biHeight rounded up to 8 rows in dst.
bool PadAndInvert(const BYTE* src, const BITMAPINFOHEADER* header, int32_t widthBits,
                  int32_t heightBits, BYTE* dst, BYTE fill);

// A quarter turn counter-clockwise (the right edge becomes the top): src has
// `height` byte rows of `width` dots; dst receives `width` aligned rows of
// `height` dots, output dot (o, r) = source dot (r, width - 1 - o). False for a
// null src, or when width and height are both below 1.
bool RotateLeft(const BYTE* src, int32_t width, int32_t height, BYTE* dst);
// A quarter turn clockwise (the left edge becomes the top): output dot (o, r) =
// source dot (height - 1 - r, o). Same arguments as RotateLeft.
bool RotateRight(const BYTE* src, int32_t width, int32_t height, BYTE* dst);
// A half turn of `height` aligned rows of `width` dots into dst (same layout).
// 0 on success, 1 when the arguments are refused (null buffer, width and
// height both below 1). Dots right of the width come out clear.
int32_t Rotate180(const BYTE* src, BYTE* dst, int32_t width, int32_t height);

// A 1-bit BMP of the buffer as it is (62-byte header, palette black then
// white, positive height, so a viewer shows the page upside down): the first
// byteCount bytes, zeros beyond them up to ((width + 31) / 32) x 4 x height.
// A file that cannot be created is skipped; write errors are ignored.
void WriteMonoBmpDump(const BYTE* data, uint32_t byteCount, uint32_t width, uint32_t height,
                      const WCHAR* path);

// The band as an upright BMP file of bitCount bits a pixel (54-byte header, no
// palette, bottom row written first). Every pixel goes out as the band's first
// three bytes of it, reversed (red, green, blue become blue, green, red); bytes
// beyond the band's row or beyond byteCount read as 0. E_INVALIDARG for a null
// pointer or an empty size, the last error as an HRESULT when the file cannot
// be created or written, E_OUTOFMEMORY without a row buffer, else S_OK.
HRESULT WriteColorBmpDump(const BYTE* data, uint32_t byteCount, uint32_t width, uint32_t height,
                          const WCHAR* path, uint16_t bitCount);
