// Colour to gray, brightness/contrast and gray compression.
#include "imaging/stages/gray.h"

#include <cstring>

#include "imaging/cpu_features.h"
#include "imaging/workers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RASTRUM_HAVE_X86 1
#endif

namespace rastrum {

int32_t DynamicPercent(float rgbMinValueRatio) {
  // Single precision on purpose: 0.7f x 100 rounds to 70.0f.
  const float scaled = rgbMinValueRatio * 100.0f;
  // The argument checks keep the ratio in 0.3 .. 0.8; a direct caller's NaN
  // or huge value must still not reach the integer conversion.
  if (!(scaled > -1000.0f && scaled < 1000.0f)) return 0;
  return static_cast<int32_t>(scaled);
}

namespace {

void GrayRowLumaScalar(const uint8_t* bgr, int32_t width, uint8_t* gray) {
  for (int32_t x = 0; x < width; ++x) {
    const int32_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
    gray[x] = static_cast<uint8_t>((kLumaRed * r + kLumaGreen * g + kLumaBlue * b + 512) >> 10);
  }
}

#if defined(RASTRUM_HAVE_X86)
// 16 pixels (48 bytes) a step. Each run of 4 pixels is spread to B G R 2
// words and multiplied pairwise with 117 601 306 256, so the two halves of
// each pixel's sum (the 2 x 256 is the + 512 rounding term) add up in one
// horizontal add: exactly the integer formula, lane by lane.
// Lumas of the 4 pixels in the low 12 bytes, as 32-bit lanes.
__attribute__((target("ssse3"))) inline __m128i LumaOfFour(__m128i twelve) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i rounding = _mm_setr_epi8(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2);
  const __m128i weights = _mm_setr_epi16(kLumaBlue, kLumaGreen, kLumaRed, 256, kLumaBlue,
                                         kLumaGreen, kLumaRed, 256);
  const __m128i zero = _mm_setzero_si128();
  const __m128i px = _mm_or_si128(_mm_shuffle_epi8(twelve, spread), rounding);
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights);
  return _mm_srli_epi32(_mm_hadd_epi32(lo, hi), 10);
}

__attribute__((target("ssse3"))) void GrayRowLumaSsse3(const uint8_t* bgr, int32_t width,
                                                       uint8_t* gray) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = bgr + 3 * x;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i l0 = LumaOfFour(v0);
    const __m128i l1 = LumaOfFour(_mm_alignr_epi8(v1, v0, 12));
    const __m128i l2 = LumaOfFour(_mm_alignr_epi8(v2, v1, 8));
    const __m128i l3 = LumaOfFour(_mm_srli_si128(v2, 4));
    const __m128i words = _mm_packs_epi32(l0, l1), words2 = _mm_packs_epi32(l2, l3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x), _mm_packus_epi16(words, words2));
  }
  GrayRowLumaScalar(bgr + 3 * x, width - x, gray + x);
}

// Eight pixels a 256-bit register (pixels 0-3 in the low half, 4-7 in the
// high half, each half's pixels in its first 12 bytes), without a horizontal
// add: one shuffle spreads each pixel's blue and green to the two words of
// its 32-bit lane, another its red with the constant 2 beside it, and two
// pairwise multiplies with 117 601 and 306 256 give the two halves of the
// sum (2 x 256 is the + 512 rounding term) in the same lane. Exactly the
// integer formula; two shuffles a step instead of five keep the shuffle unit,
// the one these steps queue on, free for the packing.
// The sums before the shift, of the four pixels at low in the low half and
// the four at high in the high half, in the lane order the shuffles give.
__attribute__((target("avx2"))) inline __m256i LumaSumsOfEight(const uint8_t* low, const uint8_t* high,
                                                               __m256i blueGreen, __m256i redOnly) {
  const __m256i two = _mm256_set1_epi32(2 << 16);
  const __m256i weightsBG = _mm256_set1_epi32(kLumaGreen << 16 | kLumaBlue);
  const __m256i weightsR = _mm256_set1_epi32(256 << 16 | kLumaRed);
  const __m256i twelve = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  const __m256i bg = _mm256_madd_epi16(_mm256_shuffle_epi8(twelve, blueGreen), weightsBG);
  const __m256i r = _mm256_madd_epi16(
      _mm256_or_si256(_mm256_shuffle_epi8(twelve, redOnly), two), weightsR);
  return _mm256_add_epi32(bg, r);
}

__attribute__((target("avx2"))) inline __m256i LumaOfEight(const uint8_t* p) {
  const __m256i blueGreen = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
                                             0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10,
                                             -1);
  const __m256i redOnly = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1,
                                           -1, 2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1,
                                           -1, -1);
  return _mm256_srli_epi32(LumaSumsOfEight(p, p + 12, blueGreen, redOnly), 10);
}

// The high half of the last eight pixels is loaded from 36 bytes in, so a
// step of 16 pixels reads 52 bytes: the loop stops while 18 pixels (54 bytes)
// remain, and the four-wide form, which reads only inside its pixels, does
// the rest.
__attribute__((target("avx2"))) void GrayRowLumaAvx2(const uint8_t* bgr, int32_t width,
                                                     uint8_t* gray) {
  int32_t x = 0;
  for (; x + 18 <= width; x += 16) {
    const __m256i a = LumaOfEight(bgr + 3 * x);
    const __m256i b = LumaOfEight(bgr + 3 * x + 24);
    // Words a0-3 b0-3 | a4-7 b4-7, put in pixel order, then bytes.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(words),
                                      _mm256_extracti128_si256(words, 1)));
  }
  // Clean upper register halves before any SSE code runs again; left dirty,
  // they slow every SSE instruction after them (the whole halftone stage).
  _mm256_zeroupper();
  GrayRowLumaSsse3(bgr + 3 * x, width - x, gray + x);
}

// The fixed threshold straight from the colour row (no gray row in
// between): eight pixels a 256-bit register as LumaOfEight makes them, but
// with pixels 4-7 in the low half and 0-3 in the high half, each half's
// lanes in reverse order, so that the compare's sign bits come out of
// movemask with the leftmost pixel in the high bit, as the printer wants.
// luma >= threshold exactly when the unshifted sum >= threshold x 1024.
__attribute__((target("avx2"))) inline uint32_t AtLeastOfEight(const uint8_t* p, __m256i below) {
  const __m256i blueGreen = _mm256_setr_epi8(9, -1, 10, -1, 6, -1, 7, -1, 3, -1, 4, -1, 0, -1, 1, -1,
                                             9, -1, 10, -1, 6, -1, 7, -1, 3, -1, 4, -1, 0, -1, 1,
                                             -1);
  const __m256i redOnly = _mm256_setr_epi8(11, -1, -1, -1, 8, -1, -1, -1, 5, -1, -1, -1, 2, -1, -1,
                                           -1, 11, -1, -1, -1, 8, -1, -1, -1, 5, -1, -1, -1, 2, -1,
                                           -1, -1);
  const __m256i white = _mm256_cmpgt_epi32(LumaSumsOfEight(p + 12, p, blueGreen, redOnly), below);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(white)));
}

// 32 pixels a step; the step's last load reads its bytes 84 to 99, so the
// loop stops while 34 pixels remain. Returns the pixels done.
__attribute__((target("avx2"))) int32_t ThresholdRowLumaAvx2(const uint8_t* bgr, int32_t width,
                                                            int32_t threshold, uint8_t* out) {
  const __m256i below = _mm256_set1_epi32(threshold * 1024 - 1);
  int32_t x = 0;
  for (; x + 34 <= width; x += 32) {
    const uint8_t* p = bgr + 3 * x;
    const uint32_t bits = AtLeastOfEight(p, below) | AtLeastOfEight(p + 24, below) << 8 |
                          AtLeastOfEight(p + 48, below) << 16 | AtLeastOfEight(p + 72, below) << 24;
    std::memcpy(out + (x >> 3), &bits, 4);  // little-endian: byte k holds pixels 8k..8k+7
  }
  _mm256_zeroupper();
  return x;
}

#endif

}  // namespace

void ThresholdRowLuma(const uint8_t* bgr, int32_t width, int32_t threshold, uint8_t* out) {
  int32_t x = 0;
#if defined(RASTRUM_HAVE_X86)
  if (SimdLevelInUse() == SimdLevel::kAvx2) x = ThresholdRowLumaAvx2(bgr, width, threshold, out);
#endif
  // The rest a group of eight at a time, through the gray row's own formula.
  uint8_t gray[8];
  for (; x < width; x += 8) {
    const int32_t n = width - x < 8 ? width - x : 8;
    GrayRowLuma(bgr + 3 * x, n, gray);
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) bits = (bits << 1) | (gray[i] >= threshold);
    out[x >> 3] = static_cast<uint8_t>(bits << (8 - n));
  }
}

void GrayRowLuma(const uint8_t* bgr, int32_t width, uint8_t* gray) {
#if defined(RASTRUM_HAVE_X86)
  switch (SimdLevelInUse()) {
    case SimdLevel::kAvx2: return GrayRowLumaAvx2(bgr, width, gray);
    case SimdLevel::kSsse3: return GrayRowLumaSsse3(bgr, width, gray);
    case SimdLevel::kScalar: break;
  }
#endif
  GrayRowLumaScalar(bgr, width, gray);
}

void GrayRowMinimum(const uint8_t* bgr, int32_t width, uint8_t* gray) {
  for (int32_t x = 0; x < width; ++x) {
    uint8_t m = bgr[3 * x];
    if (bgr[3 * x + 1] < m) m = bgr[3 * x + 1];
    if (bgr[3 * x + 2] < m) m = bgr[3 * x + 2];
    gray[x] = m;
  }
}

namespace {

// Exact division by h = 1 .. 510 for the dynamic coefficient's numerators
// (all below 2^24 for k in 0 .. 100): n / h = (n x ceil(2^33 / h)) >> 33. The rounding excess
// of the multiplier is below h, so it adds less than n h / 2^33 < 1 / h to
// the quotient and never reaches the next integer. Replaces two divisions a
// pixel on photo areas.
struct DivisionTable {
  uint64_t magic[511];
  constexpr DivisionTable() : magic() {
    magic[0] = 0;
    for (uint64_t h = 1; h < 511; ++h) magic[h] = ((uint64_t{1} << 33) + h - 1) / h;
  }
};
constexpr DivisionTable kDivideBy;

inline uint32_t DivideSmall(uint32_t n, int32_t h) {
  return static_cast<uint32_t>((static_cast<uint64_t>(n) * kDivideBy.magic[h]) >> 33);
}

// lo <= mid <= hi of the three channels, without branches.
inline void SortChannels(int32_t r, int32_t g, int32_t b, int32_t* lo, int32_t* mid,
                         int32_t* hi) {
  const int32_t mn = r < g ? r : g, mx = r < g ? g : r;
  *lo = mn < b ? mn : b;
  *hi = mx > b ? mx : b;
  *mid = r + g + b - *lo - *hi;
}

}  // namespace

void GrayRowDynamicImage(const uint8_t* bgr, int32_t width, int32_t k, uint8_t* gray) {
  if (k < 0 || k > 100) {  // outside what the argument checks let through
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = bgr + 3 * x;
      gray[x] = static_cast<uint8_t>(ImageGrayDynamicK(p[2], p[1], p[0], k));
    }
    return;
  }
  const uint32_t rest = static_cast<uint32_t>(100 - k);
  for (int32_t x = 0; x < width; ++x) {
    int32_t lo, mid, hi;
    SortChannels(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], &lo, &mid, &hi);
    const int32_t h = mid + hi - 2 * lo;
    const uint32_t n = rest * static_cast<uint32_t>(mid * (hi - lo)) +
                       rest * static_cast<uint32_t>(hi * (mid - lo));
    const uint32_t v = (DivideSmall(n, h) + static_cast<uint32_t>(k * lo)) / 100;
    gray[x] = static_cast<uint8_t>(h <= 0 ? lo : static_cast<int32_t>(v));
  }
}

void GrayRowDynamicPixel(const uint8_t* bgr, int32_t width, int32_t k, uint8_t* gray) {
  if (k < 0 || k > 100) {  // outside what the argument checks let through
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = bgr + 3 * x;
      gray[x] = static_cast<uint8_t>(PixelGrayDynamicK(p[2], p[1], p[0], k));
    }
    return;
  }
  const uint32_t rest = static_cast<uint32_t>(100 - k);
  for (int32_t x = 0; x < width; ++x) {
    int32_t lo, mid, hi;
    SortChannels(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], &lo, &mid, &hi);
    const int32_t h = mid + hi - 2 * lo;
    const uint32_t a = static_cast<uint32_t>(hi - lo) * rest * static_cast<uint32_t>(mid);
    const uint32_t b = static_cast<uint32_t>(mid - lo) * rest * static_cast<uint32_t>(hi);
    const uint32_t v =
        (DivideSmall(a, h) + DivideSmall(b, h) + static_cast<uint32_t>(k * lo)) / 100;
    gray[x] = static_cast<uint8_t>(h <= 0 ? lo : static_cast<int32_t>(v));
  }
}

void MapRow(const uint8_t* src, int32_t width, const uint8_t table[256], uint8_t* dst) {
  for (int32_t x = 0; x < width; ++x) dst[x] = table[src[x]];
}

bool IsIdentityTable(const uint8_t table[256]) {
  for (int32_t i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

void BrightContrastTable(const BrightContrastRec& bc, int32_t table[256]) {
  const float f = static_cast<float>(bc.contrast / 100.0 + 1.0);
  const float brightness = static_cast<float>(bc.brightness);
  for (int32_t i = 0; i < 256; ++i) {
    const float scaled = static_cast<float>(i) * f + brightness;
    int32_t v = static_cast<int32_t>(static_cast<double>(scaled) + 0.5);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    table[i] = v;
  }
}

void BrightContrastBytes(const BrightContrastRec& bc, uint8_t table[256]) {
  int32_t wide[256];
  BrightContrastTable(bc, wide);
  for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(wide[i]);
}

namespace {

bool ColorToGrayArgsOk(const BmpInfoDataRec* source, const BmpInfoDataRec* dest) {
  return source != nullptr && dest != nullptr && CheckBmpDescriptor(source) == RASTRUM_OK &&
         source->bitCount == 24 && dest->pixelData != nullptr && dest->bitCount == 8 &&
         dest->width == source->width && RowCount(*dest) == RowCount(*source);
}

// Runs a row converter over every visual row. Rows are independent, so a
// large page goes out in chunks to the calling thread and the parked helpers
// (no thread is started for the stage, and the caller never waits on one
// that is slow to be scheduled); a small one stays on the calling thread.
template <class RowFn>
int32_t ConvertRows(const BmpInfoDataRec* source, BmpInfoDataRec* dest, RowFn rowFn) {
  if (!ColorToGrayArgsOk(source, dest)) return RASTRUM_ERR_PARAM;
  const int32_t width = source->width, rows = RowCount(*source);
  RunRowChunks(rows, RowChunkParticipants(rows, width), [&](int32_t first, int32_t end, int32_t) {
    for (int32_t y = first; y < end; ++y) rowFn(VisualRow(*source, y), width, VisualRow(*dest, y));
  });
  return RASTRUM_OK;
}

}  // namespace

int32_t ConvertToGrayLuma(const BmpInfoDataRec* source, BmpInfoDataRec* dest) {
  return ConvertRows(source, dest, GrayRowLuma);
}

int32_t ConvertToGrayMinimum(const BmpInfoDataRec* source, BmpInfoDataRec* dest) {
  return ConvertRows(source, dest, GrayRowMinimum);
}

int32_t ConvertToGrayDynamic(const BmpInfoDataRec* source, float rgbMinValueRatio,
                             BmpInfoDataRec* dest) {
  const int32_t k = DynamicPercent(rgbMinValueRatio);
  return ConvertRows(source, dest, [k](const uint8_t* bgr, int32_t width, uint8_t* gray) {
    GrayRowDynamicImage(bgr, width, k, gray);
  });
}

void GrayCompressionTable(const uint32_t histogram[256], uint32_t count, int32_t maxGray,
                          uint8_t table[256]) {
  for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  // Nothing was sampled: the 1 % cut-offs are meaningless and would stretch
  // the whole range, turning a blank page gray. Leave the gray as it is.
  if (count == 0) return;
  const uint32_t m = static_cast<uint32_t>(static_cast<double>(count) * 0.01);
  int32_t low = -1, high = -1;
  uint64_t sum = 0;
  for (int32_t i = 0; i < 256; ++i) {
    sum += histogram[i];
    if (sum >= m) { low = i; break; }
  }
  sum = 0;
  for (int32_t i = 255; i >= 1; --i) {
    sum += histogram[i];
    if (sum >= m) { high = i; break; }
  }
  const int32_t span = high - low;
  if (!(span > 50 && span > maxGray - 10)) return;
  const float f = static_cast<float>(static_cast<double>(maxGray - 10) / static_cast<double>(span));
  for (int32_t j = 0; j < 256; ++j) {
    int32_t v;
    if (j < low) {
      v = 10;
    } else if (j > high) {
      v = maxGray;
    } else {
      const float scaled = static_cast<float>(j - low) * f + 10.0f;
      v = static_cast<int32_t>(static_cast<double>(scaled) + 0.5);
      if (v > 255) v = 255;
    }
    table[j] = static_cast<uint8_t>(v);
  }
}

namespace {

// Both gray-compression forms: colourOnly skips neutral pixels in the
// histogram and passes them through unchanged.
int32_t CompressGray(const BmpInfoDataRec* source, int32_t maxGray, bool colorOnly,
                     BmpInfoDataRec* dest) {
  if (!ColorToGrayArgsOk(source, dest)) return RASTRUM_ERR_PARAM;
  const int32_t width = source->width, rows = RowCount(*source);
  uint32_t histogram[256] = {};
  uint32_t count = 0;
  for (int32_t y = 0; y < rows; y += 2) {
    const uint8_t* p = VisualRow(*source, y);
    for (int32_t x = 0; x < width; x += 2) {
      const int32_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
      if (colorOnly && r == g && g == b) continue;
      const int32_t luma = PixelGrayLuma(r, g, b);
      if (luma < 251) {
        ++histogram[luma];
        ++count;
      }
    }
  }
  uint8_t table[256];
  GrayCompressionTable(histogram, count, maxGray, table);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* p = VisualRow(*source, y);
    uint8_t* out = VisualRow(*dest, y);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
      out[x] = (colorOnly && r == g && g == b) ? static_cast<uint8_t>(r)
                                                : table[PixelGrayLuma(r, g, b)];
    }
  }
  return RASTRUM_OK;
}

}  // namespace

int32_t CompressGrayColorOnly(const BmpInfoDataRec* source, int32_t maxGray,
                              BmpInfoDataRec* dest) {
  return CompressGray(source, maxGray, true, dest);
}

int32_t CompressGrayAll(const BmpInfoDataRec* source, int32_t maxGray, BmpInfoDataRec* dest) {
  return CompressGray(source, maxGray, false, dest);
}

int32_t ApplyBrightContrast(const BmpInfoDataRec* source, const BrightContrastRec& bc,
                            BmpInfoDataRec* dest) {
  if (source == nullptr || dest == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK ||
      source->bitCount != 8 || dest->pixelData == nullptr || dest->width != source->width ||
      RowCount(*dest) != RowCount(*source))
    return RASTRUM_ERR_PARAM;
  uint8_t bcTable[256], table[256];
  BrightContrastBytes(bc, bcTable);
  for (int32_t i = 0; i < 256; ++i) table[i] = bcTable[source->grayTable[i]];
  for (int32_t y = 0; y < RowCount(*source); ++y)
    MapRow(VisualRow(*source, y), source->width, table, VisualRow(*dest, y));
  return RASTRUM_OK;
}

}  // namespace rastrum
