// Small scratch buffers for the stages: allocation failure is a result code
// (RASTRUM_ERR_MEMORY), never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/bmp.h"

namespace rastrum {

template <class T>
class ScratchBuffer {
 public:
  // Zero-filled; false when the memory cannot be had.
  bool Allocate(size_t count) {
    data_.reset(new (std::nothrow) T[count]());
    return data_ != nullptr;
  }
  T* get() const { return data_.get(); }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  std::unique_ptr<T[]> data_;
};

// Reads the gray values of an image row by row, top row first: an 8-bit image
// through its grayTable (straight from the image when the table is the
// identity), a 24-bit image through a per-pixel colour-to-gray rule and a
// brightness/contrast table. One row buffer, no full-size copy.
class GrayRowSource {
 public:
  // 8-bit source. RASTRUM_ERR_MEMORY when the row buffer cannot be had.
  int32_t Init8(const BmpInfoDataRec& source);
  // 24-bit source, colour-to-gray rule 0 luma, 1 minimum, 2 dynamic
  // coefficient (per-pixel shape). RASTRUM_ERR_PARAM for any other rule.
  int32_t Init24(const BmpInfoDataRec& source, int32_t colorToGrayMethod, float rgbMinValueRatio,
                 const uint8_t bcTable[256]);
  // A reader of the same image with the same rule and tables, with a row
  // buffer of its own (for another thread). RASTRUM_ERR_MEMORY when the
  // buffer cannot be had.
  int32_t InitLike(const GrayRowSource& other);
  // Gray of visual row y, kept in one of two row slots: valid until the next
  // call with the same slot.
  const uint8_t* Row(int32_t y, int32_t slot = 0);
  // Whether a row's gray is the luma of the 24-bit row as it is (rule 0, no
  // brightness/contrast change): a stage may then read the colour row itself.
  bool PlainLuma() const { return method_ == 0 && !mapped_; }

 private:
  const BmpInfoDataRec* source_ = nullptr;
  int32_t method_ = -1;  // -1: 8-bit
  int32_t k_ = 0;
  bool mapped_ = false;
  uint8_t table_[256] = {};
  ScratchBuffer<uint8_t> row_;  // two rows, one per slot
};

}  // namespace rastrum
