// Halftone stages: error diffusion, ordered dither, fixed and Otsu threshold,
// background-limited diffusion. Local adaptive binarisation is in
// binarize_local.cpp.
#include "imaging/stages/halftone.h"

#include <cstring>

#include "imaging/cpu_features.h"
#include "imaging/stages/gray.h"
#include "imaging/row_buffer.h"
#include "imaging/workers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// Two output bytes from a 16-pixel movemask (pixel i in bit i).
inline void StoreMask16(int mask, uint8_t* out) {
  out[0] = kReverse.v[mask & 0xFF];
  out[1] = kReverse.v[(mask >> 8) & 0xFF];
}

}  // namespace

void PackAtLeast(const uint8_t* gray, const uint8_t* thresholds, int32_t width, uint8_t* out) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x));
    // g >= t (unsigned) exactly when max(g, t) == g.
    StoreMask16(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, t), g)), out + (x >> 3));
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

#if defined(__x86_64__) || defined(__i386__)
namespace {

// 32 pixels a step. The bytes of each group of eight are put in reverse
// order first (the thresholds once, the gray each step), so that the compare
// mask's bits come out with the leftmost pixel in the high bit, as the
// printer wants them: four output bytes stored as they are. The pixels done
// are returned; the caller finishes the row.
__attribute__((target("avx2"))) int32_t PackRepeatingAvx2(const uint8_t* gray,
                                                          const uint8_t pattern[16],
                                                          int32_t width, uint8_t* out) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m256i t = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(p), p, 1),
                                        reverse);
  int32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i g = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gray + x)), reverse);
    const uint32_t mask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(g, t), g)));
    std::memcpy(out + (x >> 3), &mask, 4);  // little-endian: byte k holds pixels 8k..8k+7
  }
  _mm256_zeroupper();
  return x;
}

}  // namespace
#endif

void PackAtLeastRepeating(const uint8_t* gray, const uint8_t pattern[16], int32_t width,
                          uint8_t* out) {
  int32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (SimdLevelInUse() == SimdLevel::kAvx2) x = PackRepeatingAvx2(gray, pattern, width, out);
#endif
#if defined(__SSE2__)
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
  for (; x + 16 <= width; x += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gray + x));
    StoreMask16(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, t), g)), out + (x >> 3));
  }
#endif
  uint32_t bits = 0;
  for (; x < width; ++x) {
    bits = (bits << 1) | (gray[x] >= pattern[x & 15]);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(bits);
      bits = 0;
    }
  }
  if (width & 7) out[width >> 3] = static_cast<uint8_t>(bits << (8 - (width & 7)));
}

// Floyd-Steinberg with weights 7/16 right, 3/16 below left, 5/16 below, 1/16
// below right, scaled by 1024: 448, 192, 320, 64. Error leaving the left,
// right or bottom edge is dropped.
//
// Each pixel's error waits for its left neighbour's (an add, a shift, a
// select and a multiply), so rows are taken in pairs, the lower one running
// one pixel behind the upper one: its pixel x - 1 needs the upper row only up
// to pixel x, whose errors are still in registers. The two chains overlap in
// the processor; the arithmetic is exactly that of one row after the other.
// The lower row's errors are kept, and the next pair's upper row gets its
// incoming error, 64 e[x-1] + 320 e[x] + 192 e[x+1], from them in one vector
// pass. Each pixel's sum v is stored as it is and a row's bits are packed from
// the sums in another vector pass (white when v >= 128 x 1024).
namespace {

constexpr int32_t kWhiteSum = 131072;  // 128 x 1024: the sum of a white pixel

// One pixel. Stores the sum that decides it (for a pixel off the background
// in the limited form, 128 x 1024 when it is white, else 0) and returns the
// error it passes on: 0 off the background, where the carry is also left
// alone and the error waiting for the pixel is ignored.
template <bool kLimited>
inline int32_t DiffusePixel(int32_t g, int32_t incoming, int32_t& carry, int32_t* sum,
                            int32_t background, int32_t threshold) {
  if (!kLimited || g == background) {
    const int32_t v = g * 1024 + incoming + carry;
    // Arithmetic shift: the quantisation error rounds toward minus infinity.
    const int32_t level = v >> 10;
    // A select, not a branch: on photos the decision is a coin toss.
    const int32_t e = v >= kWhiteSum ? level - 255 : level;
    carry = 448 * e;
    *sum = v;
    return e;
  }
  *sum = g >= threshold ? kWhiteSum : 0;
  return 0;
}

// errors[1 + x] = e of the last row diffused, errors[0] and errors[width + 1]
// stay 0. incoming[x] = what the next row receives at x.
void IncomingErrors(const int32_t* errors, int32_t width, int32_t* incoming) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= width; x += 4) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors + x));
    const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors + x + 1));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(errors + x + 2));
    // (e[x-1] + 5 e[x] + 3 e[x+1]) x 64
    __m128i sum = _mm_add_epi32(left, _mm_add_epi32(mid, _mm_slli_epi32(mid, 2)));
    sum = _mm_add_epi32(sum, _mm_add_epi32(right, _mm_slli_epi32(right, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(incoming + x), _mm_slli_epi32(sum, 6));
  }
#endif
  for (; x < width; ++x) incoming[x] = 64 * errors[x] + 320 * errors[x + 1] + 192 * errors[x + 2];
}

// out bit x = sums[x] >= 128 x 1024.
void PackSums(const int32_t* sums, int32_t width, uint8_t* out) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi32(kWhiteSum - 1);
  auto white4 = [&](int32_t at) {
    return _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + at)), below);
  };
  for (; x + 16 <= width; x += 16) {
    const __m128i a = _mm_packs_epi32(white4(x), white4(x + 4));
    const __m128i b = _mm_packs_epi32(white4(x + 8), white4(x + 12));
    StoreMask16(_mm_movemask_epi8(_mm_packs_epi16(a, b)), out + (x >> 3));
  }
#endif
  uint32_t bits = 0;
  for (; x < width; ++x) {
    bits = (bits << 1) | (sums[x] >= kWhiteSum);
    if ((x & 7) == 7) {
      out[x >> 3] = static_cast<uint8_t>(bits);
      bits = 0;
    }
  }
  if (width & 7) out[width >> 3] = static_cast<uint8_t>(bits << (8 - (width & 7)));
}

// Row A (and row B below it, when grayB is set) with A's incoming errors;
// the errors of the last row done go to errors[1 + x].
template <bool kLimited>
void DiffusePair(const uint8_t* grayA, const uint8_t* grayB, int32_t width, int32_t background,
                 int32_t threshold, const int32_t* incoming, int32_t* errors, int32_t* sumA,
                 int32_t* sumB) {
  int32_t carryA = 0, carryB = 0;
  if (grayB == nullptr) {
    for (int32_t x = 0; x < width; ++x)
      errors[1 + x] = DiffusePixel<kLimited>(grayA[x], incoming[x], carryA, sumA + x,
                                             background, threshold);
    return;
  }
  // a0, a1, a2: row A's errors at x, x - 1, x - 2 (0 left of the edge).
  int32_t a0 = DiffusePixel<kLimited>(grayA[0], incoming[0], carryA, sumA, background,
                                      threshold);
  int32_t a1 = 0, a2 = 0;
  for (int32_t x = 1; x < width; ++x) {
    a2 = a1;
    a1 = a0;
    a0 = DiffusePixel<kLimited>(grayA[x], incoming[x], carryA, sumA + x, background,
                                threshold);
    errors[x] = DiffusePixel<kLimited>(grayB[x - 1], 64 * a2 + 320 * a1 + 192 * a0, carryB,
                                       sumB + x - 1, background, threshold);
  }
  errors[width] = DiffusePixel<kLimited>(grayB[width - 1], 64 * a1 + 320 * a0, carryB,
                                         sumB + width - 1, background, threshold);
}

}  // namespace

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
  ScratchBuffer<int32_t> incoming, errors, sums;
  if (!incoming.Allocate(static_cast<size_t>(width)) ||
      !errors.Allocate(static_cast<size_t>(width) + 2) ||
      !sums.Allocate(2 * static_cast<size_t>(width)))
    return RASTRUM_ERR_MEMORY;
  const int32_t bg = background != nullptr ? background->BackgroundGray : 0;
  const int32_t threshold = background != nullptr ? background->threshold : 0;
  int32_t* sumA = sums.get();
  int32_t* sumB = sums.get() + width;
  for (int32_t y = 0; y < height; y += 2) {
    IncomingErrors(errors.get(), width, incoming.get());  // all 0 before the first row
    const uint8_t* a = rows.Row(y, 0);
    const uint8_t* b = y + 1 < height ? rows.Row(y + 1, 1) : nullptr;
    if (background == nullptr)
      DiffusePair<false>(a, b, width, bg, threshold, incoming.get(), errors.get(), sumA, sumB);
    else
      DiffusePair<true>(a, b, width, bg, threshold, incoming.get(), errors.get(), sumA, sumB);
    PackSums(sumA, width, VisualRow(*output, y));
    if (b != nullptr) PackSums(sumB, width, VisualRow(*output, y + 1));
  }
  return RASTRUM_OK;
}

// Calls row(own, y) for every row y of the page, own being a gray reader of
// the participant's own (each has its row buffer). Large pages go out in
// chunks of rows to the calling thread and the parked helpers; every row is
// made the same wherever it runs.
template <class MakeRow>
int32_t ForEachRow(GrayRowSource& rows, const BmpInfoDataRec& source, MakeRow&& row) {
  const int32_t height = RowCount(source);
  const int32_t participants = RowChunkParticipants(height, source.width);
  if (participants <= 1) {
    for (int32_t y = 0; y < height; ++y) row(rows, y);
    return RASTRUM_OK;
  }
  GrayRowSource own[kMaxChunkParticipants - 1];
  for (int32_t k = 0; k + 1 < participants; ++k)
    if (const int32_t rc = own[k].InitLike(rows)) return rc;
  RunRowChunks(height, participants, [&](int32_t first, int32_t end, int32_t slot) {
    GrayRowSource& mine = slot == 0 ? rows : own[slot - 1];
    for (int32_t y = first; y < end; ++y) row(mine, y);
  });
  return RASTRUM_OK;
}

// Ordered dither: the matrix sizes divide 16, so each matrix row repeated
// makes one 16-byte threshold vector, and a pixel row is one vector compare
// against it.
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
  uint8_t patterns[16][16];
  for (int32_t r = 0; r < n; ++r)
    for (int32_t x = 0; x < 16; ++x) patterns[r][x] = cells[r * n + x % n];
  const int32_t width = source.width;
  return ForEachRow(rows, source, [&](GrayRowSource& own, int32_t y) {
    PackAtLeastRepeating(own.Row(y), patterns[y % n], width, VisualRow(*output, y));
  });
}

int32_t ThresholdImage(GrayRowSource& rows, int32_t threshold, const BmpInfoDataRec& source,
                       BmpInfoDataRec* output) {
  uint8_t pattern[16];
  std::memset(pattern, threshold, sizeof(pattern));
  const int32_t width = source.width;
  if (rows.PlainLuma()) {
    // Luma and compare in one pass over the colour row: the gray row is
    // most of the work when it is made apart.
    return ForEachRow(rows, source, [&](GrayRowSource&, int32_t y) {
      ThresholdRowLuma(VisualRow(source, y), width, threshold, VisualRow(*output, y));
    });
  }
  return ForEachRow(rows, source, [&](GrayRowSource& own, int32_t y) {
    PackAtLeastRepeating(own.Row(y), pattern, width, VisualRow(*output, y));
  });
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
