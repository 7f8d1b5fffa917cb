// Colour to gray (0 black .. 255 white), brightness/contrast and gray
// compression.
//
// Each colour-to-gray rule exists twice: as a row converter the whole-image
// stages and the 24-bit halftone forms run over one row at a time, and as a
// per-pixel function for callers that need a single value. The dynamic
// coefficient has two integer shapes that differ by one level on some colours:
// the whole-image stage divides the sum of both weighted terms once, the
// per-pixel shape (used by the direct 24-bit halftone route) divides each term
// on its own. Both are kept: each route's pages come out dot for dot as its
// own shape gives them, and stored jobs are compared against those pages.
#pragma once

#include <cstdint>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"

namespace rastrum {

// Luma weights in 1/1024: red 306, green 601, blue 117 (they sum to 1024).
constexpr int32_t kLumaRed = 306;
constexpr int32_t kLumaGreen = 601;
constexpr int32_t kLumaBlue = 117;

inline int32_t PixelGrayLuma(int32_t red, int32_t green, int32_t blue) {
  return (kLumaRed * red + kLumaGreen * green + kLumaBlue * blue + 512) >> 10;
}

inline int32_t PixelGrayMinimum(int32_t red, int32_t green, int32_t blue) {
  int32_t m = red < green ? red : green;
  return m < blue ? m : blue;
}

// k of the dynamic coefficient: truncate(ratio x 100) in single precision, so
// 0.7 gives 70 (in double it would be 69).
int32_t DynamicPercent(float rgbMinValueRatio);

// Per-pixel shape: each weighted term is divided by h on its own.
inline int32_t PixelGrayDynamicK(int32_t red, int32_t green, int32_t blue, int32_t k) {
  int32_t lo = red, mid = green, hi = blue;
  if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
  if (mid > hi) { const int32_t t = mid; mid = hi; hi = t; }
  if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
  const int32_t h = mid + hi - 2 * lo;
  if (h <= 0) return lo;
  return ((hi - lo) * (100 - k) * mid / h + (mid - lo) * (100 - k) * hi / h + k * lo) / 100;
}
inline int32_t PixelGrayDynamic(int32_t red, int32_t green, int32_t blue, float ratio) {
  return PixelGrayDynamicK(red, green, blue, DynamicPercent(ratio));
}

// Whole-image shape: one division of the summed terms.
inline int32_t ImageGrayDynamicK(int32_t red, int32_t green, int32_t blue, int32_t k) {
  int32_t lo = red, mid = green, hi = blue;
  if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
  if (mid > hi) { const int32_t t = mid; mid = hi; hi = t; }
  if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
  const int32_t h = mid + hi - 2 * lo;
  if (h <= 0) return lo;
  return (((100 - k) * mid * (hi - lo) + (100 - k) * hi * (mid - lo)) / h + k * lo) / 100;
}

// Row converters: width pixels of blue, green, red bytes in, width gray bytes
// out. The dynamic forms take k from DynamicPercent.
void GrayRowLuma(const uint8_t* bgr, int32_t width, uint8_t* gray);
// The luma row compared with threshold (0 .. 255) and packed, in one pass:
// out bit x (leftmost pixel in the high bit of each byte) is set when the
// luma of pixel x is at least threshold, the bytes GrayRowLuma and a
// compare would give.
void ThresholdRowLuma(const uint8_t* bgr, int32_t width, int32_t threshold, uint8_t* out);
void GrayRowMinimum(const uint8_t* bgr, int32_t width, uint8_t* gray);
void GrayRowDynamicImage(const uint8_t* bgr, int32_t width, int32_t k, uint8_t* gray);
void GrayRowDynamicPixel(const uint8_t* bgr, int32_t width, int32_t k, uint8_t* gray);

// dst[x] = table[src[x]] (a palette's gray table or a brightness/contrast
// table). src and dst may be the same row.
void MapRow(const uint8_t* src, int32_t width, const uint8_t table[256], uint8_t* dst);

bool IsIdentityTable(const uint8_t table[256]);

// Brightness/contrast: entry i = truncate(i x f + brightness + 0.5) limited to
// 0..255, with f = 1 + contrast / 100 in single precision. The slope pivots at
// gray 0, not at mid gray: that is how the printers' presets were tuned.
void BrightContrastTable(const BrightContrastRec& bc, int32_t table[256]);
// The same table as bytes (every entry is already 0..255).
void BrightContrastBytes(const BrightContrastRec& bc, uint8_t table[256]);

// Whole-image stages: 24-bit source, 8-bit destination of the same size and
// orientation (made by the caller). Luma, minimum and dynamic run on row-band
// workers. RASTRUM_ERR_PARAM when the source is not 24-bit or the destination
// is null; RASTRUM_ERR_THREAD when a worker cannot start.
int32_t ConvertToGrayLuma(const BmpInfoDataRec* source, BmpInfoDataRec* dest);
int32_t ConvertToGrayMinimum(const BmpInfoDataRec* source, BmpInfoDataRec* dest);
int32_t ConvertToGrayDynamic(const BmpInfoDataRec* source, float rgbMinValueRatio,
                             BmpInfoDataRec* dest);

// Gray compression: the middle 98 % of the sampled luma range is mapped onto
// 10 .. maxGray. The colour-only form passes neutral pixels (R = G = B)
// through; the all-pixels form maps every pixel, so white paper becomes
// maxGray. Both run on the calling thread.
int32_t CompressGrayColorOnly(const BmpInfoDataRec* source, int32_t maxGray,
                              BmpInfoDataRec* dest);
int32_t CompressGrayAll(const BmpInfoDataRec* source, int32_t maxGray, BmpInfoDataRec* dest);

// The table gray compression builds from its 256-bin luma histogram and the
// number of pixels counted. An empty histogram (count 0: a blank page, or a
// page with no colour pixel in the colour-only form) gives the identity table,
// so white stays white.
void GrayCompressionTable(const uint32_t histogram[256], uint32_t count, int32_t maxGray,
                          uint8_t table[256]);

// 8-bit source, 8-bit destination: destination = BC[source gray]. Calling
// thread. RASTRUM_ERR_PARAM when the source is not 8-bit or dest is null.
int32_t ApplyBrightContrast(const BmpInfoDataRec* source, const BrightContrastRec& bc,
                            BmpInfoDataRec* dest);

}  // namespace rastrum
