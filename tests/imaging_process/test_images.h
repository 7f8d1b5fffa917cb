// Small images for the image-processing tests, and readers of their pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/bmp.h"

namespace rastrum::test {

// An image the library created (CreateBmpImage), released on destruction.
// A negative height makes it top-down.
class TestImage {
 public:
  TestImage(int32_t width, int32_t height, int32_t bitCount);
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;
  ~TestImage();

  BmpInfoDataRec* get() { return &image_; }
  const BmpInfoDataRec& operator*() const { return image_; }
  const BmpInfoDataRec* operator->() const { return &image_; }
  int32_t width() const { return image_.width; }
  int32_t rows() const { return RowCount(image_); }

  // Sets both resolutions in the descriptor and in the file headers.
  void SetResolution(int32_t xPelsPerMeter, int32_t yPelsPerMeter);

  // Visual coordinates, top row 0.
  void SetGray(int32_t x, int32_t y, uint8_t v) { VisualRow(image_, y)[x] = v; }
  uint8_t Gray(int32_t x, int32_t y) const { return VisualRow(image_, y)[x]; }
  void SetRgb(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
  bool Bit(int32_t x, int32_t y) const {
    return (VisualRow(image_, y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  void FillGray(const std::function<uint8_t(int32_t x, int32_t y)>& f);
  void FillRgb(const std::function<uint32_t(int32_t x, int32_t y)>& rgb);  // 0xRRGGBB
  // The image's gray values (through grayTable) in visual order.
  std::vector<uint8_t> GrayValues() const;
  // One 0/1 per pixel of a 1-bit image, visual order.
  std::vector<uint8_t> Bits() const;
  // All stored pixel bytes, padding included.
  std::vector<uint8_t> StoredBytes() const;
  // The whole BMP file image (headers as CreateBmpImage wrote them).
  ImageDataRec AsMemoryInput() { return ImageDataRec{image_.fileData, image_.fileSize}; }

 private:
  BmpInfoDataRec image_{};
};

// Deterministic pseudo-random bytes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }

 private:
  uint32_t state_;
};

// A label-like colour page: white paper, black text strokes, a barcode, a
// colour photo area with smooth gradients and noise.
void FillLabel(TestImage* image, uint32_t seed);

}  // namespace rastrum::test
