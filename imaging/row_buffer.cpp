// Row-by-row gray reader shared by the halftone stages and the filters.
#include "imaging/row_buffer.h"

#include "imaging/stages/gray.h"

namespace rastrum {

// Copies grayTable; the row buffer is needed only when the table changes values, since an identity
// table lets Row return the image bytes directly.
int32_t GrayRowSource::Init8(const BmpInfoDataRec& source) {
  source_ = &source;
  method_ = -1;
  for (int32_t i = 0; i < 256; ++i) table_[i] = source.grayTable[i];
  mapped_ = !IsIdentityTable(table_);
  if (mapped_ && !row_.Allocate(2 * static_cast<size_t>(source.width))) return RASTRUM_ERR_MEMORY;
  return RASTRUM_OK;
}

int32_t GrayRowSource::Init24(const BmpInfoDataRec& source, int32_t colorToGrayMethod,
                              float rgbMinValueRatio, const uint8_t bcTable[256]) {
  if (colorToGrayMethod < 0 || colorToGrayMethod > 2) return RASTRUM_ERR_PARAM;
  source_ = &source;
  method_ = colorToGrayMethod;
  k_ = DynamicPercent(rgbMinValueRatio);
  for (int32_t i = 0; i < 256; ++i) table_[i] = bcTable[i];
  mapped_ = !IsIdentityTable(table_);
  // A 24-bit row always needs converting, so the buffer is allocated whatever the table.
  if (!row_.Allocate(2 * static_cast<size_t>(source.width))) return RASTRUM_ERR_MEMORY;
  return RASTRUM_OK;
}

int32_t GrayRowSource::InitLike(const GrayRowSource& other) {
  source_ = other.source_;
  method_ = other.method_;
  k_ = other.k_;
  mapped_ = other.mapped_;
  for (int32_t i = 0; i < 256; ++i) table_[i] = other.table_[i];
  // Allocates only when the other reader has a buffer, so an 8-bit identity reader stays
  // copy-free.
  if (other.row_.get() != nullptr && !row_.Allocate(2 * static_cast<size_t>(source_->width)))
    return RASTRUM_ERR_MEMORY;
  return RASTRUM_OK;
}

const uint8_t* GrayRowSource::Row(int32_t y, int32_t slot) {
  const uint8_t* stored = VisualRow(*source_, y);
  if (method_ == -1 && !mapped_) return stored;  // gray bytes as they are: no copy
  const int32_t width = source_->width;
  // Slot s starts at s x width; for width 100, slot 1 writes bytes 100 to 199.
  uint8_t* row = row_.get() + static_cast<size_t>(slot) * width;
  switch (method_) {
    case -1:
      // The 8-bit case maps once and returns, skipping the table pass below.
      MapRow(stored, width, table_, row);
      return row;
    case 0: GrayRowLuma(stored, width, row); break;
    case 1: GrayRowMinimum(stored, width, row); break;
    default: GrayRowDynamicPixel(stored, width, k_, row); break;
  }
  // Mapping in place works because each byte is read before it is written.
  if (mapped_) MapRow(row, width, table_, row);
  return row;
}

}  // namespace rastrum
