/*
 * TestImage owns one BMP image record for a test: the constructor creates it at 8000 pixels per
 * metre and aborts on failure, and the destructor releases it. The fill helpers write pixels row
 * by row in visual order through SetGray and SetRgb. The readers return grays through the palette,
 * per-pixel bits, or the raw stored rows including padding. FillLabel paints a synthetic page in
 * horizontal bands from a seeded generator.
 */
#include "tests/imaging_process/test_images.h"

#include <cstdlib>
#include <cstring>

namespace rastrum::test {

TestImage::TestImage(int32_t width, int32_t height, int32_t bitCount) {
  image_.width = width;
  image_.height = height;
  image_.bitCount = bitCount;
  image_.xPelsPerMeter = 8000;
  image_.yPelsPerMeter = 8000;
  if (CreateBmpImage(&image_) != RASTRUM_OK) std::abort();
}

TestImage::~TestImage() { ReleaseBmpImage(&image_); }

void TestImage::SetResolution(int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
  image_.xPelsPerMeter = xPelsPerMeter;
  image_.yPelsPerMeter = yPelsPerMeter;
  // Offsets 38 and 42 are the resolution fields of the BMP info header after the 14-byte file
  // header. Writing them keeps the file bytes consistent with the record fields.
  std::memcpy(image_.fileData + 38, &xPelsPerMeter, 4);  // little-endian, as the header is
  std::memcpy(image_.fileData + 42, &yPelsPerMeter, 4);
}

void TestImage::SetRgb(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  // 24-bit BMP pixels are stored in blue, green, red order.
  uint8_t* p = VisualRow(image_, y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

void TestImage::FillGray(const std::function<uint8_t(int32_t, int32_t)>& f) {
  for (int32_t y = 0; y < rows(); ++y)
    for (int32_t x = 0; x < width(); ++x) SetGray(x, y, f(x, y));
}

void TestImage::FillRgb(const std::function<uint32_t(int32_t, int32_t)>& rgb) {
  for (int32_t y = 0; y < rows(); ++y)
    for (int32_t x = 0; x < width(); ++x) {
      // c is 0xRRGGBB; the casts keep the low 8 bits of each shift.
      const uint32_t c = rgb(x, y);
      SetRgb(x, y, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
             static_cast<uint8_t>(c));
    }
}

std::vector<uint8_t> TestImage::GrayValues() const {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < rows(); ++y)
    for (int32_t x = 0; x < width(); ++x) v.push_back(image_.grayTable[Gray(x, y)]);
  return v;
}

std::vector<uint8_t> TestImage::Bits() const {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < rows(); ++y)
    for (int32_t x = 0; x < width(); ++x) v.push_back(Bit(x, y));
  return v;
}

std::vector<uint8_t> TestImage::StoredBytes() const {
  // Copies stride bytes per row, so comparisons also cover the row padding.
  return std::vector<uint8_t>(image_.pixelData,
                              image_.pixelData + static_cast<size_t>(image_.stride) * rows());
}

// The top third holds text-like blocks, the band down to half height holds bars, and below that a
// photo-like gradient sits between w/8 and w - w/8. Everything else is white.
void FillLabel(TestImage* image, uint32_t seed) {
  Lcg rng(seed);
  const int32_t w = image->width(), h = image->rows();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = 0xFFFFFF;
      const int32_t cellX = x % 40, cellY = y % 48;
      if (y < h / 3) {
        // Text: blocky glyph strokes on white.
        if (cellY > 8 && cellY < 40 && cellX > 4 && cellX < 34 &&
            ((cellX / 5 + cellY / 7 + x / 40) % 3 == 0))
          c = 0x101010;
      } else if (y < h / 2) {
        // Barcode: bars of 1 to 4 module widths.
        const int32_t module = w / 240 > 0 ? w / 240 : 1;
        // Bit 29 of the module index times a fixed constant decides the bar, so the bars do not
        // depend on the seed. Only the photo band draws from rng.
        if (((x / module) * 2654435761u >> 29) & 1) c = 0x000000;
      } else if (x > w / 8 && x < w - w / 8) {
        // Photo: colour gradients plus a little noise.
        const uint32_t n = rng.Next() & 15;
        const uint32_t r = (x * 255 / w + n) & 255, g = (y * 255 / h + n) & 255,
                       b = ((x + y) * 127 / (w + h) + 64 + n) & 255;
        c = (r << 16) | (g << 8) | b;
      }
      image->SetRgb(x, y, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                    static_cast<uint8_t>(c));
    }
  }
}

}  // namespace rastrum::test
