// In-memory image descriptor and the BMP reader and writer every stage uses.
//
// BMP file images are a 14-byte BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER,
// the palette (4 bytes an entry: blue, green, red, 0) for 1- and 8-bit images,
// then the pixel rows padded with zero bytes to a multiple of 4. All header
// fields are little-endian. 24-bit pixels are blue, green, red.
#pragma once

#include <cstdint>

#include "imaging/rastrum.h"

namespace rastrum {

constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kMinImageSide = 32;  // the loader rejects narrower or shorter images

// One image. An all-zero descriptor (BmpInfoDataRec{}) is the empty image.
struct BmpInfoDataRec {
  int32_t width = 0;          // pixels per row
  int32_t height = 0;         // > 0 rows stored bottom-up, < 0 top-down
  int32_t bitCount = 0;       // 1, 8 or 24
  int32_t stride = 0;         // bytes per stored row, a multiple of 4
  int32_t xPelsPerMeter = 0;  // copied through from the source
  int32_t yPelsPerMeter = 0;
  uint32_t bottomUp = 0;        // 1 when height > 0
  uint8_t* fileData = nullptr;  // whole file image (headers, palette, pixels)
  uint8_t* pixelData = nullptr; // first stored row
  uint8_t grayTable[256] = {};  // gray (0 black .. 255 white) of each palette index
  int32_t fileSize = 0;         // header bytes + stride x abs(height)
  // 1 when fileData was allocated by the library and is released with
  // ReleaseBmpImage; 0 when it points into a caller's buffer (memory-mode
  // input) or has been handed to the caller by StoreBmpImage.
  uint32_t ownsFileData = 0;
};

// Header bytes of an image the library writes: 54 + 4 x 2^bitCount for 1 and 8
// bits (62, 1078), 54 for 24 bits.
int32_t HeaderBytes(int32_t bitCount);

// ((width x bitCount + 31) / 32) x 4, in 64 bits so callers can range-check.
int64_t StrideOf(int64_t width, int32_t bitCount);

// Fills image from a memory image (in->size > 0) or a file (in->size == 0).
// Every byte is untrusted: a buffer or file that does not hold the headers,
// palette and stride x rows pixel bytes is rejected, never read past.
// Codes: 1 param/truncated/too small, 2 format, 3 file, 4 memory.
int32_t LoadBmpImage(const ImageDataRec* in, BmpInfoDataRec* image);

// The caller sets width, height, bitCount and both resolutions; this computes
// the rest and allocates a zero-filled file image with headers and palette
// written (a new 1-bit image is all black). Codes: 1 bad size, 2 bad depth,
// 4 memory.
int32_t CreateBmpImage(BmpInfoDataRec* image);

// Hands the image to the caller: memory mode (inputSize != 0) sets out->data
// and out->size and gives up ownership; path mode (inputSize == 0) writes the
// file named by out->data. Codes: 1 null/inconsistent, 2 depth, 3 file.
int32_t StoreBmpImage(BmpInfoDataRec* image, int32_t inputSize, ImageDataRec* out);

// Frees fileData when the descriptor owns it and resets it to the empty image.
void ReleaseBmpImage(BmpInfoDataRec* image);

// The descriptor check the stages run on their inputs: RASTRUM_OK when width
// > 0, abs(height) >= 1, bitCount 8 or 24, stride >= 1, bottomUp 0 or 1, both
// resolutions >= 0 and fileData and pixelData set; RASTRUM_ERR_PARAM otherwise.
int32_t CheckBmpDescriptor(const BmpInfoDataRec* image);

// Rows counted in visual order (top row first), whatever the storage order.
inline int32_t RowCount(const BmpInfoDataRec& image) {
  return image.height < 0 ? -image.height : image.height;
}
inline uint8_t* VisualRow(const BmpInfoDataRec& image, int32_t y) {
  const int32_t stored = image.bottomUp ? RowCount(image) - 1 - y : y;
  return image.pixelData + static_cast<int64_t>(stored) * image.stride;
}

}  // namespace rastrum
