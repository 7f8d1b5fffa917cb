// Halftone stages: error diffusion, ordered dither, fixed and Otsu threshold,
// background-limited diffusion. Local adaptive binarisation is in
// binarize_local.cpp.
#include "imaging/halftone.h"

#include <cstring>

#include "imaging/gray.h"
#include "imaging/row_buffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rastrum {

namespace {

// Bit-reversed bytes: SSE2's movemask puts the leftmost pixel in bit 0, the
// printer wants it in bit 7.
struct ReverseTable {
  uint8_t v[256];
  constexpr ReverseTable() : v() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      v[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr ReverseTable kReverse;

}  // namespace

void PackAtLeast(const uint8_t* gray, const uint8_t* thresholds, int32_t width, uint8_t* out) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x));
    // g >= t (unsigned) exactly when max(g, t) == g.
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, t), g));
    out[x >> 3] = kReverse.v[mask & 0xFF];
    out[(x >> 3) + 1] = kReverse.v[(mask >> 8) & 0xFF];
  }
#endif
  for (; x + 8 <= width; x += 8) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < 8; ++i) bits = (bits << 1) | (gray[x + i] >= thresholds[x + i]);
    out[x >> 3] = static_cast<uint8_t>(bits);
  }
  if (x < width) {
    uint32_t bits = 0;
    const int32_t n = width - x;
    for (int32_t i = 0; i < n; ++i) bits = (bits << 1) | (gray[x + i] >= thresholds[x + i]);
    out[x >> 3] = static_cast<uint8_t>(bits << (8 - n));
  }
}

// Floyd-Steinberg with weights 7/16 right, 3/16 below left, 5/16 below, 1/16
// below right, scaled by 1024: 448, 192, 320, 64.
//
// One err array serves as both the incoming and the outgoing row: once pixel
// x's error e[x] is known, everything the row below receives at x - 1 is known
// too (64 e[x-2] + 320 e[x-1] + 192 e[x]), and err[x - 1] has already been
// read. The array has one slot in front of column 0 so that the left edge
// needs no test; error leaving the left, right or bottom edge is dropped.
//
// Each pixel's error waits for its left neighbour's, a chain of about seven
// cycles, so two rows run interleaved one pixel apart: the lower row's pixel
// x - 1 only needs the upper row up to pixel x. The two chains overlap in the
// processor and the result is the same as row after row.
namespace {

template <bool kLimited>
struct DiffusionRow {
  const uint8_t* gray;
  uint8_t* out;
  int32_t* err;  // err[-1] is the scratch slot
  int32_t background, threshold;
  int32_t e1 = 0, e2 = 0;  // e[x-1], e[x-2] (0 for pixels that pass nothing on)
  int32_t carry = 0;       // error passed right, 448 x e of the last diffused pixel
  uint32_t bits = 0;

  // kFlush: x is the last pixel of an output byte (x % 8 == 7).
  template <bool kFlush>
  inline void Step(int32_t x) {
    const int32_t g = gray[x];
    int32_t white, e;
    if (!kLimited || g == background) {
      const int32_t v = g * 1024 + err[x] + carry;
      // Arithmetic shift: the quantisation error rounds toward minus infinity.
      const int32_t level = v >> 10;
      white = v >= 131072;
      e = white ? level - 255 : level;
      carry = 448 * e;
    } else {
      // Off the background: thresholded, passes nothing on, and the carry
      // waits for the next background pixel.
      white = g >= threshold;
      e = 0;
    }
    err[x - 1] = 64 * e2 + 320 * e1 + 192 * e;
    e2 = e1;
    e1 = e;
    bits = (bits << 1) | static_cast<uint32_t>(white);
    if constexpr (kFlush) {
      out[x >> 3] = static_cast<uint8_t>(bits);
      bits = 0;
    }
  }

  inline void StepAny(int32_t x) {
    if ((x & 7) == 7)
      Step<true>(x);
    else
      Step<false>(x);
  }

  inline void Finish(int32_t width) {
    err[width - 1] = 64 * e2 + 320 * e1;
    if (width & 7) out[width >> 3] = static_cast<uint8_t>(bits << (8 - (width & 7)));
  }
};

template <bool kLimited>
void DiffuseRowsT(const uint8_t* grayA, uint8_t* outA, const uint8_t* grayB, uint8_t* outB,
                  int32_t width, int32_t background, int32_t threshold, int32_t* err) {
  DiffusionRow<kLimited> a{grayA, outA, err + 1, background, threshold};
  if (grayB == nullptr) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
      a.template Step<false>(x);
      a.template Step<false>(x + 1);
      a.template Step<false>(x + 2);
      a.template Step<false>(x + 3);
      a.template Step<false>(x + 4);
      a.template Step<false>(x + 5);
      a.template Step<false>(x + 6);
      a.template Step<true>(x + 7);
    }
    for (; x < width; ++x) a.StepAny(x);
    a.Finish(width);
    return;
  }
  // Row B runs one pixel behind row A, so B's bytes end one step after A's.
  DiffusionRow<kLimited> b{grayB, outB, err + 1, background, threshold};
  a.StepAny(0);
  int32_t x = 1;
  for (; x < width && (x & 7) != 0; ++x) {
    a.StepAny(x);
    b.StepAny(x - 1);
  }
  for (; x + 8 <= width; x += 8) {
    a.template Step<false>(x);
    b.template Step<true>(x - 1);
    a.template Step<false>(x + 1);
    b.template Step<false>(x);
    a.template Step<false>(x + 2);
    b.template Step<false>(x + 1);
    a.template Step<false>(x + 3);
    b.template Step<false>(x + 2);
    a.template Step<false>(x + 4);
    b.template Step<false>(x + 3);
    a.template Step<false>(x + 5);
    b.template Step<false>(x + 4);
    a.template Step<false>(x + 6);
    b.template Step<false>(x + 5);
    a.template Step<true>(x + 7);
    b.template Step<false>(x + 6);
  }
  for (; x < width; ++x) {
    a.StepAny(x);
    b.StepAny(x - 1);
  }
  a.Finish(width);
  b.StepAny(width - 1);
  b.Finish(width);
}

}  // namespace

void DiffuseRows(const uint8_t* grayA, uint8_t* outA, const uint8_t* grayB, uint8_t* outB,
                 int32_t width, int32_t* err) {
  DiffuseRowsT<false>(grayA, outA, grayB, outB, width, 0, 0, err);
}

void DiffuseBackgroundRows(const uint8_t* grayA, uint8_t* outA, const uint8_t* grayB,
                           uint8_t* outB, int32_t width, int32_t background, int32_t threshold,
                           int32_t* err) {
  DiffuseRowsT<true>(grayA, outA, grayB, outB, width, background, threshold, err);
}

namespace {

bool OutputMatches(const BmpInfoDataRec& source, const BmpInfoDataRec* output) {
  return output != nullptr && output->bitCount == 1 && output->pixelData != nullptr &&
         output->width == source.width && RowCount(*output) == RowCount(source);
}

// Source descriptor check, depth and output; then the row source.
int32_t OpenSource8(const BmpInfoDataRec* source, const BmpInfoDataRec* output,
                    GrayRowSource* rows) {
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK || source->bitCount != 8 ||
      !OutputMatches(*source, output))
    return RASTRUM_ERR_PARAM;
  return rows->Init8(*source);
}

int32_t OpenSource24(const BmpInfoDataRec* source, int32_t colorToGrayMethod,
                     const GrayParamRec& grayParam, const BrightContrastRec& bc,
                     const BmpInfoDataRec* output, GrayRowSource* rows) {
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK || source->bitCount != 24 ||
      !OutputMatches(*source, output) || colorToGrayMethod < 0 || colorToGrayMethod > 2)
    return RASTRUM_ERR_PARAM;
  uint8_t bcTable[256];
  BrightContrastBytes(bc, bcTable);
  return rows->Init24(*source, colorToGrayMethod, grayParam.RGBMinValueRatio, bcTable);
}

// Diffusion over all rows, two at a time: plain Floyd-Steinberg, or limited
// to the background gray when background is given.
int32_t DiffuseImage(GrayRowSource& rows, int32_t width, int32_t height,
                     const BackgroundParamRec* background, BmpInfoDataRec* output) {
  ScratchBuffer<int32_t> err;
  if (!err.Allocate(static_cast<size_t>(width) + 1)) return RASTRUM_ERR_MEMORY;
  for (int32_t y = 0; y < height; y += 2) {
    const uint8_t* a = rows.Row(y, 0);
    const uint8_t* b = y + 1 < height ? rows.Row(y + 1, 1) : nullptr;
    uint8_t* outB = b != nullptr ? VisualRow(*output, y + 1) : nullptr;
    if (background == nullptr)
      DiffuseRows(a, VisualRow(*output, y), b, outB, width, err.get());
    else
      DiffuseBackgroundRows(a, VisualRow(*output, y), b, outB, width,
                            background->BackgroundGray, background->threshold, err.get());
  }
  return RASTRUM_OK;
}

// Ordered dither: each matrix row tiled across the image width once per call,
// so a pixel row is one vector compare against a ready threshold row.
int32_t OrderedImage(GrayRowSource& rows, int32_t method, const BmpInfoDataRec& source,
                     BmpInfoDataRec* output) {
  const uint8_t* cells;
  int32_t n;
  switch (method) {
    case 1: cells = &kDitherSupercell16[0][0]; n = 16; break;
    case 2: cells = &kDither2[0][0]; n = 2; break;
    case 3: cells = &kDither8[0][0]; n = 8; break;
    case 4: cells = &kDither16[0][0]; n = 16; break;
    default: return RASTRUM_ERR_PARAM;
  }
  const int32_t width = source.width;
  ScratchBuffer<uint8_t> tiled;
  if (!tiled.Allocate(static_cast<size_t>(n) * width)) return RASTRUM_ERR_MEMORY;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t x = 0; x < width; ++x) tiled[static_cast<size_t>(r) * width + x] = cells[r * n + x % n];
  for (int32_t y = 0; y < RowCount(source); ++y)
    PackAtLeast(rows.Row(y), tiled.get() + static_cast<size_t>(y % n) * width, width,
                VisualRow(*output, y));
  return RASTRUM_OK;
}

int32_t ThresholdImage(GrayRowSource& rows, int32_t threshold, const BmpInfoDataRec& source,
                       BmpInfoDataRec* output) {
  const int32_t width = source.width;
  ScratchBuffer<uint8_t> level;
  if (!level.Allocate(static_cast<size_t>(width))) return RASTRUM_ERR_MEMORY;
  std::memset(level.get(), threshold, static_cast<size_t>(width));
  for (int32_t y = 0; y < RowCount(source); ++y)
    PackAtLeast(rows.Row(y), level.get(), width, VisualRow(*output, y));
  return RASTRUM_OK;
}

}  // namespace

int32_t DitherErrorDiffusion8(const BmpInfoDataRec* source, BmpInfoDataRec* output) {
  GrayRowSource rows;
  if (const int32_t rc = OpenSource8(source, output, &rows)) return rc;
  return DiffuseImage(rows, source->width, RowCount(*source), nullptr, output);
}

int32_t DitherErrorDiffusion24(const BmpInfoDataRec* source, int32_t colorToGrayMethod,
                               const GrayParamRec& grayParam, const BrightContrastRec& bc,
                               BmpInfoDataRec* output) {
  GrayRowSource rows;
  if (const int32_t rc = OpenSource24(source, colorToGrayMethod, grayParam, bc, output, &rows))
    return rc;
  return DiffuseImage(rows, source->width, RowCount(*source), nullptr, output);
}

int32_t DiffuseBackground8(const BmpInfoDataRec* source, const BackgroundParamRec& background,
                           BmpInfoDataRec* output) {
  GrayRowSource rows;
  if (const int32_t rc = OpenSource8(source, output, &rows)) return rc;
  return DiffuseImage(rows, source->width, RowCount(*source), &background, output);
}

int32_t DiffuseBackground24(const BmpInfoDataRec* source, int32_t colorToGrayMethod,
                            const GrayParamRec& grayParam, const BrightContrastRec& bc,
                            const BackgroundParamRec& background, BmpInfoDataRec* output) {
  GrayRowSource rows;
  if (const int32_t rc = OpenSource24(source, colorToGrayMethod, grayParam, bc, output, &rows))
    return rc;
  return DiffuseImage(rows, source->width, RowCount(*source), &background, output);
}

int32_t DitherOrdered8(const BmpInfoDataRec* source, int32_t method, BmpInfoDataRec* output) {
  if (method < 1 || method > 4) return RASTRUM_ERR_PARAM;
  GrayRowSource rows;
  if (const int32_t rc = OpenSource8(source, output, &rows)) return rc;
  return OrderedImage(rows, method, *source, output);
}

int32_t DitherOrdered24(const BmpInfoDataRec* source, int32_t method, int32_t colorToGrayMethod,
                        const GrayParamRec& grayParam, const BrightContrastRec& bc,
                        BmpInfoDataRec* output) {
  if (method < 1 || method > 4) return RASTRUM_ERR_PARAM;
  GrayRowSource rows;
  if (const int32_t rc = OpenSource24(source, colorToGrayMethod, grayParam, bc, output, &rows))
    return rc;
  return OrderedImage(rows, method, *source, output);
}

int32_t ThresholdFixed8(const BmpInfoDataRec* source, int32_t threshold, BmpInfoDataRec* output) {
  if (threshold < -1 || threshold > 255) return RASTRUM_ERR_PARAM;
  GrayRowSource rows;
  if (const int32_t rc = OpenSource8(source, output, &rows)) return rc;
  if (threshold == -1) {
    threshold = 0;
    if (const int32_t rc = OtsuThreshold(source, &threshold)) return rc;
  }
  return ThresholdImage(rows, threshold, *source, output);
}

int32_t ThresholdFixed24(const BmpInfoDataRec* source, int32_t threshold,
                         int32_t colorToGrayMethod, const GrayParamRec& grayParam,
                         const BrightContrastRec& bc, BmpInfoDataRec* output) {
  if (threshold < 0 || threshold > 255) return RASTRUM_ERR_PARAM;
  GrayRowSource rows;
  if (const int32_t rc = OpenSource24(source, colorToGrayMethod, grayParam, bc, output, &rows))
    return rc;
  return ThresholdImage(rows, threshold, *source, output);
}

int32_t OtsuThreshold(const BmpInfoDataRec* source, int32_t* threshold) {
  if (source == nullptr || threshold == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK ||
      source->bitCount != 8)
    return RASTRUM_ERR_PARAM;
  const int32_t width = source->width, rows = RowCount(*source);
  const int32_t rowStep = rows <= 10000 ? 1 : rows / 10000 + 2;
  const int32_t colStep = width <= 10000 ? 1 : width / 10000 + 2;
  // Sampling goes by stored rows, not visual ones: for a bottom-up image the
  // bottom row is the first one counted.
  uint32_t counts[256] = {};
  uint32_t n = 0;
  for (int32_t stored = 0; stored < rows; stored += rowStep) {
    const uint8_t* p = source->pixelData + static_cast<int64_t>(stored) * source->stride;
    for (int32_t x = 0; x < width; x += colStep) {
      ++counts[source->grayTable[p[x]]];
      ++n;
    }
  }
  // All in single precision, left to right, as the presets were tuned.
  const float total = static_cast<float>(n);
  float p[256], mu[256];
  for (int32_t i = 0; i < 256; ++i) p[i] = static_cast<float>(counts[i]) / total;
  mu[0] = 0.0f;
  for (int32_t i = 1; i < 256; ++i) mu[i] = mu[i - 1] + static_cast<float>(i) * p[i];
  const float muT = mu[255];
  float w0 = 0.0f, best = 0.0f;
  int32_t t = 0;
  for (int32_t i = 0; i < 256; ++i) {
    w0 += p[i];
    const float w1 = 1.0f - w0;
    if (w0 == 0.0f || w1 == 0.0f) continue;
    const float d = (muT - mu[i]) / w1 - mu[i] / w0;
    const float s = w1 * w0 * d * d;
    if (s > best) {
      t = i;
      best = s;
    }
  }
  // The boundary gray itself belongs to the dark class.
  if (t < 254) t = t + 1;
  *threshold = t;
  return RASTRUM_OK;
}

}  // namespace rastrum
