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
#include <atomic>

#include "imaging/halftone.h"
#include "imaging/row_buffer.h"
#include "imaging/workers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

void AddRow(const LocalJob& job, int32_t y, uint32_t* colSum) {
  const uint8_t* row = VisualRow(*job.source, y);
  const int32_t width = job.source->width;
  if (job.identity) {
    for (int32_t x = 0; x < width; ++x) colSum[x] += row[x];
  } else {
    for (int32_t x = 0; x < width; ++x) colSum[x] += job.source->grayTable[row[x]];
  }
}

void SubtractRow(const LocalJob& job, int32_t y, uint32_t* colSum) {
  const uint8_t* row = VisualRow(*job.source, y);
  const int32_t width = job.source->width;
  if (job.identity) {
    for (int32_t x = 0; x < width; ++x) colSum[x] -= row[x];
  } else {
    for (int32_t x = 0; x < width; ++x) colSum[x] -= job.source->grayTable[row[x]];
  }
}

// The gray a pixel must reach to be white: the window test (mean - adjust <
// g, i.e. g >= mean - adjust + 1) clamped into [low, high], which folds in
// both overrides since low <= high.
inline uint8_t LocalLevel(uint32_t sum, int32_t area, const LocalBinarizeParamRec& p) {
  const float q = static_cast<float>(sum) / static_cast<float>(area);
  const int32_t mean = static_cast<int32_t>(static_cast<double>(q) + 0.5);
  int32_t t = mean - p.AdjustValue + 1;
  if (t < p.LowThreshold) t = p.LowThreshold;
  if (t > p.HighThreshold) t = p.HighThreshold;
  return static_cast<uint8_t>(t);
}

// Levels for columns [x0, x1) whose windows lie wholly inside the row, so all
// share one area. prefix[i] is the sum of colSum[0 .. i-1].
void InteriorLevels(const uint32_t* prefix, int32_t x0, int32_t x1, int32_t half, int32_t area,
                    const LocalBinarizeParamRec& p, uint8_t* level) {
  int32_t x = x0;
#if defined(__SSE2__)
  const __m128 areaV = _mm_set1_ps(static_cast<float>(area));
  const __m128d halfV = _mm_set1_pd(0.5);
  const __m128i adjustV = _mm_set1_epi16(static_cast<int16_t>(p.AdjustValue - 1));
  const __m128i lowV = _mm_set1_epi16(static_cast<int16_t>(p.LowThreshold));
  const __m128i highV = _mm_set1_epi16(static_cast<int16_t>(p.HighThreshold));
  auto means4 = [&](int32_t at) {
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + at + half + 1));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + at - half));
    // Window sums stay below 2^31, so the signed conversion is exact.
    const __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(hi, lo)), areaV);
    const __m128i m01 = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(q), halfV));
    const __m128i m23 = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(q, q)), halfV));
    return _mm_unpacklo_epi64(m01, m23);
  };
  for (; x + 8 <= x1; x += 8) {
    __m128i t = _mm_packs_epi32(means4(x), means4(x + 4));
    t = _mm_sub_epi16(t, adjustV);
    t = _mm_min_epi16(_mm_max_epi16(t, lowV), highV);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(level + x), _mm_packus_epi16(t, t));
  }
#endif
  for (; x < x1; ++x) level[x] = LocalLevel(prefix[x + half + 1] - prefix[x - half], area, p);
}

void BinarizeLocalRows(LocalJob& job, int32_t first, int32_t end) {
  const BmpInfoDataRec& source = *job.source;
  const int32_t width = source.width, rows = RowCount(source), half = job.half;
  ScratchBuffer<uint32_t> colSum, prefix;
  ScratchBuffer<uint8_t> level, grayRow;
  if (!colSum.Allocate(width) || !prefix.Allocate(static_cast<size_t>(width) + 1) ||
      !level.Allocate(width) || (!job.identity && !grayRow.Allocate(width))) {
    job.outOfMemory = true;
    return;
  }
  // Columns whose window is not clipped at the left or right edge.
  const int32_t innerFirst = half < width ? half : width;
  int32_t innerEnd = width - half;
  if (innerEnd < innerFirst) innerEnd = innerFirst;

  // Rows summed in colSum: [top, bottom], none before the band's first row.
  int32_t top = first - half > 0 ? first - half : 0;
  int32_t bottom = top - 1;
  for (int32_t y = first; y < end; ++y) {
    const int32_t wantTop = y - half > 0 ? y - half : 0;
    const int32_t wantBottom = y + half < rows - 1 ? y + half : rows - 1;
    while (bottom < wantBottom) AddRow(job, ++bottom, colSum.get());
    while (top < wantTop) SubtractRow(job, top++, colSum.get());

    uint32_t running = 0;
    prefix[0] = 0;
    for (int32_t x = 0; x < width; ++x) prefix[x + 1] = running += colSum[x];

    const int32_t windowRows = bottom - top + 1;
    for (int32_t x = 0; x < innerFirst; ++x) {
      const int32_t left = x - half > 0 ? x - half : 0;
      const int32_t right = x + half < width - 1 ? x + half : width - 1;
      level[x] = LocalLevel(prefix[right + 1] - prefix[left], (right - left + 1) * windowRows,
                            job.param);
    }
    InteriorLevels(prefix.get(), innerFirst, innerEnd, half, (2 * half + 1) * windowRows,
                   job.param, level.get());
    for (int32_t x = innerEnd; x < width; ++x) {
      const int32_t left = x - half > 0 ? x - half : 0;
      const int32_t right = x + half < width - 1 ? x + half : width - 1;
      level[x] = LocalLevel(prefix[right + 1] - prefix[left], (right - left + 1) * windowRows,
                            job.param);
    }

    const uint8_t* gray = VisualRow(source, y);
    if (!job.identity) {
      for (int32_t x = 0; x < width; ++x) grayRow[x] = source.grayTable[gray[x]];
      gray = grayRow.get();
    }
    PackAtLeast(gray, level.get(), width, VisualRow(*job.output, y));
  }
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
  bool identity = true;
  for (int32_t i = 0; i < 256; ++i) identity = identity && source->grayTable[i] == i;
  job.identity = identity;
  const int32_t rc = RunRowBands(BandRule::kFloorRemainder, RowCount(*source),
                                 [&job](int32_t first, int32_t end) {
                                   BinarizeLocalRows(job, first, end);
                                 });
  if (rc != RASTRUM_OK) return rc;
  return job.outOfMemory ? RASTRUM_ERR_MEMORY : RASTRUM_OK;
}

}  // namespace rastrum
