// The 3 x 3 sharpening kernels.
#include "imaging/stages/sharpen.h"

#include <atomic>
#include <cstring>

#include "imaging/stages/gray.h"
#include "imaging/row_buffer.h"
#include "imaging/workers.h"

namespace rastrum {

namespace {

// The first and last pixel of rows [first, end), as stored bytes.
void CopyRowEnds(const BmpInfoDataRec& source, int32_t first, int32_t end, BmpInfoDataRec* dest) {
  const int32_t width = source.width;
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* s = VisualRow(source, y);
    uint8_t* d = VisualRow(*dest, y);
    d[0] = s[0];
    d[width - 1] = s[width - 1];
  }
}

void CopyTopAndBottom(const BmpInfoDataRec& source, BmpInfoDataRec* dest) {
  const int32_t rows = RowCount(source);
  std::memcpy(VisualRow(*dest, 0), VisualRow(source, 0), static_cast<size_t>(source.stride));
  std::memcpy(VisualRow(*dest, rows - 1), VisualRow(source, rows - 1),
              static_cast<size_t>(source.stride));
}

// One interior row; up, mid and down are gray rows (already through the
// gray table), columns 1 .. width-2 of out are written.
template <int Level>
void SharpenRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width,
                uint8_t* out) {
  for (int32_t x = 1; x < width - 1; ++x) {
    const int32_t c = mid[x];
    const int32_t cross = up[x] + down[x] + mid[x - 1] + mid[x + 1];
    int32_t result;
    if constexpr (Level == 1) {
      const int32_t v = 8 * c - cross;
      result = v <= 0 ? 0 : v >= 1020 ? 255 : (v + 2) >> 2;
    } else {
      const int32_t ring = cross + up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1];
      if constexpr (Level == 2) {
        const int32_t v = 12 * c - ring;
        result = v <= 0 ? 0 : v >= 1020 ? 255 : (v + 2) >> 2;
      } else {
        const int32_t v = 9 * c - ring;
        result = v < 0 ? 0 : v > 255 ? 255 : v;
      }
    }
    // White paper is never touched, so sharpening cannot speckle it.
    out[x] = c == 255 ? 255 : static_cast<uint8_t>(result);
  }
}

struct SharpenJob {
  const BmpInfoDataRec* source;
  BmpInfoDataRec* dest;
  int32_t level;
  bool identity;
  std::atomic<bool> outOfMemory{false};
};

template <int Level>
void SharpenRows(SharpenJob& job, int32_t first, int32_t end) {
  const BmpInfoDataRec& source = *job.source;
  const int32_t width = source.width;
  // Each worker copies the border pixels of its own rows: on a fresh page
  // image the first write to each page is what costs, and this way those
  // writes are spread over the workers instead of one pass up front.
  CopyRowEnds(source, first, end, job.dest);
  if (job.identity) {
    for (int32_t y = first; y < end; ++y)
      SharpenRow<Level>(VisualRow(source, y - 1), VisualRow(source, y), VisualRow(source, y + 1),
                        width, VisualRow(*job.dest, y));
    return;
  }
  // A caller's palette image: keep three gray rows in a ring.
  ScratchBuffer<uint8_t> ring;
  if (!ring.Allocate(static_cast<size_t>(width) * 3)) {
    job.outOfMemory = true;
    return;
  }
  uint8_t* rows[3] = {ring.get(), ring.get() + width, ring.get() + 2 * width};
  auto map = [&](int32_t y, uint8_t* to) {
    const uint8_t* s = VisualRow(source, y);
    for (int32_t x = 0; x < width; ++x) to[x] = source.grayTable[s[x]];
  };
  if (first < end) {
    map(first - 1, rows[0]);
    map(first, rows[1]);
  }
  for (int32_t y = first; y < end; ++y) {
    map(y + 1, rows[2]);
    SharpenRow<Level>(rows[0], rows[1], rows[2], width, VisualRow(*job.dest, y));
    uint8_t* t = rows[0];
    rows[0] = rows[1];
    rows[1] = rows[2];
    rows[2] = t;
  }
}

}  // namespace

int32_t SharpenImage(const BmpInfoDataRec* source, int32_t level, BmpInfoDataRec* dest) {
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK || source->bitCount != 8 ||
      level < 1 || level > 3 || dest == nullptr || dest->pixelData == nullptr ||
      dest->bitCount != 8 || dest->width != source->width || RowCount(*dest) != RowCount(*source))
    return RASTRUM_ERR_PARAM;
  CopyTopAndBottom(*source, dest);
  SharpenJob job{source, dest, level, IsIdentityTable(source->grayTable)};
  const int32_t rc = RunRowBands(BandRule::kCeilInterior, RowCount(*source),
                                 [&job](int32_t first, int32_t end) {
                                   switch (job.level) {
                                     case 1: SharpenRows<1>(job, first, end); break;
                                     case 2: SharpenRows<2>(job, first, end); break;
                                     default: SharpenRows<3>(job, first, end); break;
                                   }
                                 });
  if (rc != RASTRUM_OK) return rc;
  return job.outOfMemory ? RASTRUM_ERR_MEMORY : RASTRUM_OK;
}

}  // namespace rastrum
