// Local adaptive binarisation: a pixel is white when it is lighter than the
// mean of the (2 half + 1)-square window around it minus AdjustValue, with
// hard black below LowThreshold and hard white from HighThreshold up.
//
// Window sums are exact integers. A single-precision integral image stops
// being exact once a running sum passes 2^24 (about 256 x 256 white pixels),
// which shifts window means by several levels on 300- and 600-dpi pages; on
// images whose sums stay below 2^24 the exact sums equal the float ones, so
// small images binarise exactly as before. Each worker keeps running column
// sums over its window's rows instead of a whole-page integral image: four
// array reads per pixel whatever the block size, and no page-sized buffer.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "imaging/stages/gray.h"
#include "imaging/stages/halftone.h"
#include "imaging/row_buffer.h"
#include "imaging/cpu_features.h"
#include "imaging/workers.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace rastrum {

namespace {

struct LocalJob {
  const BmpInfoDataRec* source;
  LocalBinarizeParamRec param;
  BmpInfoDataRec* output;
  int32_t half;
  bool identity;  // grayTable is the identity: read pixel bytes as they are
  std::atomic<bool> outOfMemory{false};
};

// colSum[x] += gray of row y at x (sign = 1) or -= it (sign = -1). Each
// worker sums the whole window of its first row this way, up to 2 half + 1
// rows, so the pixel bytes go 16 at a time.
void AccumulateRow(const LocalJob& job, int32_t y, int32_t sign, uint32_t* colSum) {
  const uint8_t* row = VisualRow(*job.source, y);
  const int32_t width = job.source->width;
  const uint32_t s = static_cast<uint32_t>(sign);
  if (!job.identity) {
    for (int32_t x = 0; x < width; ++x) colSum[x] += s * job.source->grayTable[row[x]];
    return;
  }
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    __m128i* c = reinterpret_cast<__m128i*>(colSum + x);
    for (int i = 0; i < 4; ++i) {
      const __m128i old = _mm_loadu_si128(c + i);
      const __m128i now = sign > 0 ? _mm_add_epi32(old, parts[i]) : _mm_sub_epi32(old, parts[i]);
      _mm_storeu_si128(c + i, now);
    }
  }
#endif
  for (; x < width; ++x) colSum[x] += s * row[x];
}

// Moves the window down one row: colSum[x] += added[x] - removed[x].
void SlideRows(const uint8_t* added, const uint8_t* removed, int32_t width, uint32_t* colSum) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + x));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(removed + x));
    // Differences -255 .. 255 as 16-bit words, then sign-extended to 32 bits.
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(r, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(r, zero));
    __m128i* c = reinterpret_cast<__m128i*>(colSum + x);
    const __m128i d0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16);
    const __m128i d1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16);
    const __m128i d2 = _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16);
    const __m128i d3 = _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16);
    _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), d0));
    _mm_storeu_si128(c + 1, _mm_add_epi32(_mm_loadu_si128(c + 1), d1));
    _mm_storeu_si128(c + 2, _mm_add_epi32(_mm_loadu_si128(c + 2), d2));
    _mm_storeu_si128(c + 3, _mm_add_epi32(_mm_loadu_si128(c + 3), d3));
  }
#endif
  for (; x < width; ++x) colSum[x] += static_cast<uint32_t>(added[x]) - removed[x];
}

// clamped[half + i] = colSum[0] + .. + colSum[i - 1] for i = 0 .. width, and
// the prefix clamped at both ends beyond that (0 on the left, the row total on
// the right), so that the window sum of every column, edges included, is
// clamped[x + 2 half + 1] - clamped[x].
void ClampedPrefix(const uint32_t* colSum, int32_t width, int32_t half, uint32_t* clamped) {
  for (int32_t i = 0; i < half; ++i) clamped[i] = 0;
  uint32_t* p = clamped + half;
  p[0] = 0;
  int32_t x = 0;
  uint32_t running = 0;
#if defined(__SSE2__)
  // Eight columns a step: the two halves are summed independently, so the
  // carry from one step to the next waits for one add and one shuffle only.
  __m128i carry = _mm_setzero_si128();
  for (; x + 8 <= width; x += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colSum + x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colSum + x + 4));
    a = _mm_add_epi32(a, _mm_slli_si128(a, 4));
    b = _mm_add_epi32(b, _mm_slli_si128(b, 4));
    a = _mm_add_epi32(a, _mm_slli_si128(a, 8));
    b = _mm_add_epi32(b, _mm_slli_si128(b, 8));
    b = _mm_add_epi32(b, _mm_shuffle_epi32(a, 0xFF));
    a = _mm_add_epi32(a, carry);
    b = _mm_add_epi32(b, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 1), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 5), b);
    carry = _mm_shuffle_epi32(b, 0xFF);
  }
  running = p[x];
#endif
  for (; x < width; ++x) p[x + 1] = running += colSum[x];
  for (int32_t i = 1; i <= half + 1; ++i) p[width + i] = running;
}

// The gray a pixel must reach to be white: the window test (mean - adjust <
// g, i.e. g >= mean - adjust + 1) clamped into [low, high], which folds in
// both overrides since low <= high.
//
// mean = truncate(sum / area in single precision, + 0.5). Adding the 0.5 in
// single precision gives the same integer part as in double: the quotient
// lies in 0 .. 255, where the sum with 0.5 is exact unless it crosses into
// the next power of two, and there rounding cannot reach the next integer.
inline uint8_t LocalLevel(uint32_t sum, float area, const LocalBinarizeParamRec& p) {
  const float q = static_cast<float>(sum) / area;
  const int32_t mean = static_cast<int32_t>(static_cast<double>(q) + 0.5);
  int32_t t = mean - p.AdjustValue + 1;
  if (t < p.LowThreshold) t = p.LowThreshold;
  if (t > p.HighThreshold) t = p.HighThreshold;
  return static_cast<uint8_t>(t);
}

#if defined(__x86_64__) || defined(__i386__)
#define RASTRUM_HAVE_AVX2_PATH 1
// Eight window means a step (the division is most of the work), for columns
// [0, end) with end a multiple of 8; the same single-precision operations
// lane by lane as the four-wide and the scalar forms.
__attribute__((target("avx2"))) void RowLevelsAvx2(const uint32_t* clamped, const uint32_t* right,
                                                   const float* columns, int32_t end, float rows,
                                                   const LocalBinarizeParamRec& p,
                                                   uint8_t* level) {
  const __m256 rowsV = _mm256_set1_ps(rows);
  const __m256 halfV = _mm256_set1_ps(0.5f);
  const __m128i adjustV = _mm_set1_epi16(static_cast<int16_t>(p.AdjustValue - 1));
  const __m128i lowV = _mm_set1_epi16(static_cast<int16_t>(p.LowThreshold));
  const __m128i highV = _mm_set1_epi16(static_cast<int16_t>(p.HighThreshold));
  for (int32_t x = 0; x < end; x += 8) {
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + x));
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clamped + x));
    const __m256 area = _mm256_mul_ps(_mm256_loadu_ps(columns + x), rowsV);
    const __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(hi, lo)), area);
    const __m256i means = _mm256_cvttps_epi32(_mm256_add_ps(q, halfV));
    __m128i t = _mm_packs_epi32(_mm256_castsi256_si128(means), _mm256_extracti128_si256(means, 1));
    t = _mm_sub_epi16(t, adjustV);
    t = _mm_min_epi16(_mm_max_epi16(t, lowV), highV);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(level + x), _mm_packus_epi16(t, t));
  }
}

bool HasAvx2() { return SimdLevelInUse() == SimdLevel::kAvx2; }
#endif

// Levels of one row. clamped: see ClampedPrefix; columns[x]: how many columns
// the window of column x spans (as a float; with windowRows it gives the
// area exactly, all areas being far below 2^24).
void RowLevels(const uint32_t* clamped, const float* columns, int32_t width, int32_t half,
               int32_t windowRows, const LocalBinarizeParamRec& p, uint8_t* level) {
  const uint32_t* right = clamped + 2 * half + 1;
  const float rows = static_cast<float>(windowRows);
  int32_t x = 0;
#if defined(RASTRUM_HAVE_AVX2_PATH)
  if (HasAvx2()) {
    x = width & ~7;
    RowLevelsAvx2(clamped, right, columns, x, rows, p, level);
  }
#endif
#if defined(__SSE2__)
  const __m128 rowsV = _mm_set1_ps(rows);
  const __m128 halfV = _mm_set1_ps(0.5f);
  const __m128i adjustV = _mm_set1_epi16(static_cast<int16_t>(p.AdjustValue - 1));
  const __m128i lowV = _mm_set1_epi16(static_cast<int16_t>(p.LowThreshold));
  const __m128i highV = _mm_set1_epi16(static_cast<int16_t>(p.HighThreshold));
  auto means4 = [&](int32_t at) {
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + at));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clamped + at));
    const __m128 area = _mm_mul_ps(_mm_loadu_ps(columns + at), rowsV);
    // Window sums stay below 2^31, so the signed conversion is exact.
    const __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(hi, lo)), area);
    return _mm_cvttps_epi32(_mm_add_ps(q, halfV));
  };
  for (; x + 8 <= width; x += 8) {
    __m128i t = _mm_packs_epi32(means4(x), means4(x + 4));
    t = _mm_sub_epi16(t, adjustV);
    t = _mm_min_epi16(_mm_max_epi16(t, lowV), highV);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(level + x), _mm_packus_epi16(t, t));
  }
#endif
  for (; x < width; ++x) level[x] = LocalLevel(right[x] - clamped[x], columns[x] * rows, p);
}

// One participant's window: its column sums over rows [top, bottom] and the
// row buffers, kept from one range of rows to the next, so that a range
// starting where the last one ended slides on instead of summing its first
// row's window afresh.
struct LocalWindow {
  ScratchBuffer<uint32_t> colSum, clamped;
  ScratchBuffer<float> columns;
  ScratchBuffer<uint8_t> level, grayRow;
  int32_t top = 0, bottom = -1;
  int32_t next = -1;  // the row the sums are ready to go on with
  bool ready = false;

  bool Prepare(const LocalJob& job) {
    if (ready) return true;
    const int32_t width = job.source->width, half = job.half;
    if (!colSum.Allocate(width) || !clamped.Allocate(static_cast<size_t>(width) + 2 * half + 2) ||
        !columns.Allocate(width) || !level.Allocate(width) ||
        (!job.identity && !grayRow.Allocate(width)))
      return false;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t left = x - half > 0 ? x - half : 0;
      const int32_t right = x + half < width - 1 ? x + half : width - 1;
      columns[x] = static_cast<float>(right - left + 1);
    }
    ready = true;
    return true;
  }

  // Empty sums whose first row will be first's window top.
  void Restart(const LocalJob& job, int32_t first) {
    std::fill(colSum.get(), colSum.get() + job.source->width, 0u);
    top = first - job.half > 0 ? first - job.half : 0;
    bottom = top - 1;
  }
};

void BinarizeLocalRows(LocalJob& job, LocalWindow& window, int32_t first, int32_t end) {
  const BmpInfoDataRec& source = *job.source;
  const int32_t width = source.width, rows = RowCount(source), half = job.half;
  if (!window.Prepare(job)) {
    job.outOfMemory = true;
    return;
  }
  if (window.next != first) window.Restart(job, first);
  uint32_t* colSum = window.colSum.get();
  int32_t& top = window.top;
  int32_t& bottom = window.bottom;
  for (int32_t y = first; y < end; ++y) {
    const int32_t wantTop = y - half > 0 ? y - half : 0;
    const int32_t wantBottom = y + half < rows - 1 ? y + half : rows - 1;
    if (job.identity) {
      for (; bottom < wantBottom && top < wantTop; ++top)
        SlideRows(VisualRow(source, ++bottom), VisualRow(source, top), width, colSum);
    }
    while (bottom < wantBottom) AccumulateRow(job, ++bottom, 1, colSum);
    while (top < wantTop) AccumulateRow(job, top++, -1, colSum);

    ClampedPrefix(colSum, width, half, window.clamped.get());
    RowLevels(window.clamped.get(), window.columns.get(), width, half, bottom - top + 1, job.param,
              window.level.get());

    const uint8_t* gray = VisualRow(source, y);
    if (!job.identity) {
      for (int32_t x = 0; x < width; ++x) window.grayRow[x] = source.grayTable[gray[x]];
      gray = window.grayRow.get();
    }
    PackAtLeast(gray, window.level.get(), width, VisualRow(*job.output, y));
  }
  window.next = end;
}

}  // namespace

int32_t BinarizeLocal(const BmpInfoDataRec* source, const LocalBinarizeParamRec* param,
                      BmpInfoDataRec* output) {
  if (source == nullptr || param == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK ||
      source->bitCount != 8 || output == nullptr || output->bitCount != 1 ||
      output->pixelData == nullptr || output->width != source->width ||
      RowCount(*output) != RowCount(*source))
    return RASTRUM_ERR_PARAM;
  if (param->BlockSize <= 2 || source->width < param->BlockSize ||
      RowCount(*source) < param->BlockSize)
    return RASTRUM_ERR_PARAM;
  // The level arithmetic below relies on 0 <= low <= high <= 255, which the
  // argument checks of ImageProcess guarantee; a direct caller gets the same.
  if (param->LowThreshold < 0 || param->LowThreshold > param->HighThreshold ||
      param->HighThreshold > 255 || param->AdjustValue < 0 || param->AdjustValue > 255)
    return RASTRUM_ERR_PARAM;
  // The window is 2 half + 1 square; an even block size is raised by one.
  const int32_t block = param->BlockSize % 2 == 0 ? param->BlockSize + 1 : param->BlockSize;
  LocalJob job;
  job.source = source;
  job.param = *param;
  job.output = output;
  job.half = block / 2;
  job.identity = IsIdentityTable(source->grayTable);
  const int32_t rows = RowCount(*source);
  if (static_cast<int64_t>(rows) * source->width >= kChunkedMinPixels) {
    // A page worth sharing goes to the parked helpers with the caller
    // working too, so more CPUs never make it slower: no thread starts, and
    // a helper that is late leaves its rows to the others. A participant's
    // window slides on from one step to the next; a share it took from
    // another starts with that share's first window, so steps are at least
    // two windows high.
    const int32_t participants = RowChunkParticipants(rows, source->width);
    const int32_t step = std::max(rows / (8 * participants), 2 * block);
    LocalWindow windows[kMaxChunkParticipants];
    RunRowChunks(
        rows, participants,
        [&job, &windows](int32_t first, int32_t end, int32_t slot) {
          BinarizeLocalRows(job, windows[slot], first, end);
        },
        step);
  } else {
    const int32_t rc = RunRowBands(BandRule::kFloorRemainder, rows, [&job](int32_t first, int32_t end) {
      LocalWindow window;
      BinarizeLocalRows(job, window, first, end);
    });
    if (rc != RASTRUM_OK) return rc;
  }
  return job.outOfMemory ? RASTRUM_ERR_MEMORY : RASTRUM_OK;
}

}  // namespace rastrum
