#include "imaging/stages/trim_resize.h"

#include "imaging/row_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rastrum {
namespace {

constexpr int32_t kMinTrimmedRows = 32;  // the halftoner and the printer need 32 rows at least

// A row is blank when every pixel byte (not the padding) is 0xFF; for 8-bit
// images that is the stored byte, not its gray value.
bool IsBlankRow(const uint8_t* row, const uint8_t* white, size_t bytes) {
  return std::memcmp(row, white, bytes) == 0;
}

int32_t TrimBlankRows(const BmpInfoDataRec* source, int32_t bitCount, uint32_t trimTop,
                      uint32_t trimBottom, BmpInfoDataRec* output) {
  if (output == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK ||
      source->bitCount != bitCount) {
    return RASTRUM_ERR_PARAM;
  }
  const int32_t rows = RowCount(*source);
  const size_t rowBytes = static_cast<size_t>(source->width) * static_cast<size_t>(bitCount / 8);
  // One white row to compare against; internal stages report allocation
  // failure as a code, they do not throw.
  uint8_t* white = static_cast<uint8_t*>(std::malloc(rowBytes));
  if (white == nullptr) return RASTRUM_ERR_MEMORY;
  std::memset(white, 0xFF, rowBytes);

  int32_t top = 0;
  int32_t bottom = rows - 1;
  if (trimTop == 1) {
    while (top < rows && IsBlankRow(VisualRow(*source, top), white, rowBytes)) ++top;
  }
  if (trimBottom == 1) {
    while (bottom >= 0 && IsBlankRow(VisualRow(*source, bottom), white, rowBytes)) --bottom;
  }
  std::free(white);
  if (top == rows || bottom < 0) return RASTRUM_ERR_BLANK;

  // Rows [first, first + copied) of the source, then white rows up to 32.
  int32_t first = top;
  int32_t copied = bottom - top + 1;
  if (copied < kMinTrimmedRows) {
    if (trimTop == 1 && trimBottom != 1) {
      first = std::max(rows - kMinTrimmedRows, 0);
      copied = rows - first;
    } else if (trimBottom == 1 && trimTop != 1) {
      first = 0;
      copied = std::min(rows, kMinTrimmedRows);
    }
  }
  const int32_t outRows = std::max(copied, kMinTrimmedRows);

  BmpInfoDataRec made;
  made.width = source->width;
  made.height = source->height < 0 ? -outRows : outRows;
  made.bitCount = bitCount;
  made.xPelsPerMeter = source->xPelsPerMeter;
  made.yPelsPerMeter = source->yPelsPerMeter;
  if (int32_t rc = CreateBmpImage(&made); rc != RASTRUM_OK) return rc;
  for (int32_t y = 0; y < copied; ++y) {
    std::memcpy(VisualRow(made, y), VisualRow(*source, first + y), rowBytes);
  }
  for (int32_t y = copied; y < outRows; ++y) std::memset(VisualRow(made, y), 0xFF, rowBytes);
  *output = made;
  return RASTRUM_OK;
}

// One interpolated output column: byte offset of the left source pixel and
// the 10-bit weights of the right and the left neighbour.
struct ColumnWeight {
  int32_t offset;
  int32_t right;
  int32_t left;
};

// Output columns (or rows) 0 .. count-1 are interpolated, the rest sampled:
// the largest i in outSize .. 0 whose left neighbour truncate((i + 0.5) /
// scale - 0.5) still has a right neighbour inside the source.
int32_t InterpolatedCount(int32_t outSize, float scale, int32_t inSize) {
  for (int64_t i = outSize; i > 0; --i) {
    const double u = (static_cast<double>(i) + 0.5) / scale - 0.5;
    if (static_cast<int64_t>(u) + 1 <= inSize - 1) return static_cast<int32_t>(i);
  }
  return 0;
}

// Nearest source index of output index i: min(truncate(i / scale + 0.5), last);
// the division is single precision, the half is added in double.
int32_t NearestIndex(int32_t i, float scale, int32_t last) {
  const float q = static_cast<float>(i) / scale;
  const int64_t n = static_cast<int64_t>(static_cast<double>(q) + 0.5);
  return static_cast<int32_t>(std::clamp<int64_t>(n, 0, last));
}

// Left neighbour and 10-bit weight of the right one for output index i, with
// u = (i + 0.5) / scale - 0.5 in double, rounded to single. The neighbour is
// kept below last so its right partner exists; where single rounding pushed u
// onto the last index the weight becomes 1024, which gives the same value.
void Neighbour(int32_t i, float scale, int32_t last, int32_t* index, int32_t* weight) {
  float u = static_cast<float>((static_cast<double>(i) + 0.5) / scale - 0.5);
  if (u < 0) u = 0;
  int32_t k = static_cast<int32_t>(u);
  int32_t w = static_cast<int32_t>((u - static_cast<float>(k)) * 1024.0f);
  if (k > last - 1) {
    k = last - 1;
    w = 1024;
  }
  *index = k;
  *weight = w;
}

// The scaler of one call: the column weights, the nearest column of every
// output column, and two rows of horizontally interpolated sums (P and Q of
// the current row pair). A sum row is reused while consecutive output rows
// share their source row, which is most rows when enlarging.
template <int Channels>
class Scaler {
 public:
  Scaler(const BmpInfoDataRec& source, int32_t newWidth, int32_t newHeight)
      : source_(source),
        W_(source.width),
        H_(RowCount(source)),
        newWidth_(newWidth),
        sx_(static_cast<float>(newWidth) / static_cast<float>(W_)),
        sy_(static_cast<float>(newHeight) / static_cast<float>(H_)),
        cx_(W_ >= 2 ? InterpolatedCount(newWidth, sx_, W_) : 0),
        cy_(H_ >= 2 ? InterpolatedCount(newHeight, sy_, H_) : 0),
        sums_(static_cast<size_t>(cx_) * Channels + 1) {}

  // The tables; false when their memory cannot be had.
  bool Prepare() {
    if (!weights_.Allocate(static_cast<size_t>(cx_) + 1) ||
        !nearest_.Allocate(static_cast<size_t>(newWidth_)) || !sumRows_.Allocate(sums_ * 2))
      return false;
    for (int32_t x = 0; x < cx_; ++x) {
      int32_t index = 0, w = 0;
      Neighbour(x, sx_, W_ - 1, &index, &w);
      weights_[x] = {index * Channels, w, 1024 - w};
    }
    for (int32_t x = 0; x < newWidth_; ++x) nearest_[x] = NearestIndex(x, sx_, W_ - 1) * Channels;
    sumP_ = sumRows_.get();
    sumQ_ = sumRows_.get() + sums_;
    return true;
  }

  // Output row y: its first cx columns interpolated from two source rows
  // (rows below cy only), the rest sampled from the nearest source row.
  void WriteRow(int32_t y, uint8_t* out) {
    int32_t xFrom = 0;
    if (y < cy_) {
      int32_t r = 0, e = 0;
      RowNeighbour(y, &r, &e);
      HoldRows(r);
      const int32_t e1 = 1024 - e;
      const int32_t n = cx_ * Channels;
      for (int32_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>((sumP_[k] * e1 + sumQ_[k] * e) >> 20);
      xFrom = cx_;
    }
    const uint8_t* sampled = VisualRow(source_, NearestIndex(y, sy_, H_ - 1));
    for (int32_t x = xFrom; x < newWidth_; ++x) {
      const uint8_t* s = sampled + nearest_[x];
      uint8_t* o = out + x * Channels;
      for (int c = 0; c < Channels; ++c) o[c] = s[c];
    }
  }

 private:
  // The upper source row r of output row y and the 10-bit weight e of the
  // lower one, as Neighbour but kept to a pair inside the source.
  void RowNeighbour(int32_t y, int32_t* r, int32_t* e) const {
    const float u = static_cast<float>((static_cast<double>(y) + 0.5) / sy_ - 0.5);
    *r = std::max(static_cast<int32_t>(u), 0);
    *e = (u - static_cast<float>(*r) < 0) ? 0 : static_cast<int32_t>((u - static_cast<float>(*r)) * 1024.0f);
    if (*r > H_ - 2) {
      *r = H_ - 2;
      *e = 1024;
    }
  }

  // sumP holds source row r's sums and sumQ row r + 1's, each computed once
  // while consecutive output rows use it.
  void HoldRows(int32_t r) {
    if (rowP_ != r) {
      if (rowQ_ == r) {
        std::swap(sumP_, sumQ_);
        rowP_ = r;
        rowQ_ = -1;
      } else {
        InterpolateRow(r, sumP_);
        rowP_ = r;
      }
    }
    if (rowQ_ != r + 1) {
      InterpolateRow(r + 1, sumQ_);
      rowQ_ = r + 1;
    }
  }

  // sum = right x w + left x (1024 - w) for each interpolated column and channel.
  void InterpolateRow(int32_t sourceRow, int32_t* sum) const {
    const uint8_t* src = VisualRow(source_, sourceRow);
    for (int32_t x = 0; x < cx_; ++x) {
      const ColumnWeight cw = weights_[x];
      const uint8_t* p = src + cw.offset;
      int32_t* s = sum + x * Channels;
      for (int c = 0; c < Channels; ++c) s[c] = p[c + Channels] * cw.right + p[c] * cw.left;
    }
  }

  const BmpInfoDataRec& source_;
  const int32_t W_, H_, newWidth_;
  const float sx_, sy_;
  const int32_t cx_, cy_;
  const size_t sums_;
  ScratchBuffer<ColumnWeight> weights_;
  ScratchBuffer<int32_t> nearest_, sumRows_;
  int32_t* sumP_ = nullptr;
  int32_t* sumQ_ = nullptr;
  int32_t rowP_ = -1;  // source rows now held in sumP and sumQ
  int32_t rowQ_ = -1;
};

template <int Channels>
int32_t Resize(const BmpInfoDataRec* source, int32_t newWidth, int32_t newHeight,
               BmpInfoDataRec* output) {
  if (output == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK ||
      source->bitCount != 8 * Channels || newWidth < 1 || newHeight < 1) {
    return RASTRUM_ERR_PARAM;
  }
  BmpInfoDataRec made;
  made.width = newWidth;
  made.height = newHeight;  // stored bottom-up whatever the source's order
  made.bitCount = source->bitCount;
  made.xPelsPerMeter = source->xPelsPerMeter;
  made.yPelsPerMeter = source->yPelsPerMeter;
  if (int32_t rc = CreateBmpImage(&made); rc != RASTRUM_OK) return rc;
  Scaler<Channels> scaler(*source, newWidth, newHeight);
  if (!scaler.Prepare()) {
    ReleaseBmpImage(&made);
    return RASTRUM_ERR_MEMORY;
  }
  for (int32_t y = 0; y < newHeight; ++y) scaler.WriteRow(y, VisualRow(made, y));
  *output = made;
  return RASTRUM_OK;
}

}  // namespace

int32_t TrimBlankRows24(const BmpInfoDataRec* source, uint32_t trimTop, uint32_t trimBottom,
                        BmpInfoDataRec* output) {
  return TrimBlankRows(source, 24, trimTop, trimBottom, output);
}

int32_t TrimBlankRows8(const BmpInfoDataRec* source, uint32_t trimTop, uint32_t trimBottom,
                       BmpInfoDataRec* output) {
  return TrimBlankRows(source, 8, trimTop, trimBottom, output);
}

int32_t ResizeGray(const BmpInfoDataRec* source, int32_t newWidth, int32_t newHeight,
                   BmpInfoDataRec* output) {
  return Resize<1>(source, newWidth, newHeight, output);
}

int32_t ResizeColor(const BmpInfoDataRec* source, int32_t newWidth, int32_t newHeight,
                    BmpInfoDataRec* output) {
  return Resize<3>(source, newWidth, newHeight, output);
}

}  // namespace rastrum
