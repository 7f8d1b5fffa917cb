// Builds BMP file images byte by byte for the Rastrum tests, including the
// malformed ones the loader must refuse.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <functional>
#include <stdexcept>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace rastrum_test {

struct TestBmpShape {
  int32_t width = 32;
  int32_t height = 32;  // > 0 bottom-up, < 0 top-down
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;    // bytes of the info header as written
  uint32_t paletteEntries = 256;  // written for 8-bit images
  uint32_t gapBytes = 0;     // extra bytes between palette and pixels
  uint16_t type = 0x4D42;    // "BM"
  int32_t xPelsPerMeter = 7874;  // 200 dpi
  int32_t yPelsPerMeter = 7874;
  uint8_t padding = 0;       // value of row padding bytes
};

// Pixel value of visual row y, column x: for 24-bit images blue, green, red;
// for 8-bit images the index in b.
struct Pixel {
  uint8_t b, g, r;
};
using PixelFn = std::function<Pixel(int32_t x, int32_t y)>;

inline void PutLittleEndian(std::vector<uint8_t>& v, size_t at, uint32_t x, size_t bytes) {
  if (at + bytes > v.size()) throw std::out_of_range("BMP fixture field past the end");
  uint8_t le[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
  std::memcpy(v.data() + at, le, bytes);
}
inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) { PutLittleEndian(v, at, x, 2); }
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { PutLittleEndian(v, at, x, 4); }
inline uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

inline int64_t StrideFor(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// A whole file image. The pixel offset written into the file header is where
// the pixels really are (14 + infoSize + palette + gap). 8-bit palettes are the
// gray ramp unless paletteFn is given.
inline std::vector<uint8_t> MakeBmp(const TestBmpShape& s, const PixelFn& pixel,
                                    const std::function<Pixel(int)>& paletteFn = nullptr) {
  const int64_t rows = s.height < 0 ? -int64_t(s.height) : s.height;
  const int64_t stride = StrideFor(s.width, s.bitCount);
  const size_t palette = s.bitCount <= 8 ? 4 * size_t(s.paletteEntries) : 0;
  const size_t offset = 14 + s.infoSize + palette + s.gapBytes;
  std::vector<uint8_t> v(offset + size_t(stride * rows), 0);
  Put16(v, 0, s.type);
  Put32(v, 2, uint32_t(v.size()));
  Put32(v, 10, uint32_t(offset));
  Put32(v, 14, s.infoSize);
  Put32(v, 18, uint32_t(s.width));
  Put32(v, 22, uint32_t(s.height));
  Put16(v, 26, 1);
  Put16(v, 28, s.bitCount);
  Put32(v, 30, s.compression);
  Put32(v, 34, uint32_t(stride * rows));
  Put32(v, 38, uint32_t(s.xPelsPerMeter));
  Put32(v, 42, uint32_t(s.yPelsPerMeter));
  for (size_t i = 0; i < palette / 4; ++i) {
    const Pixel p = paletteFn ? paletteFn(int(i)) : Pixel{uint8_t(i), uint8_t(i), uint8_t(i)};
    v[14 + s.infoSize + 4 * i] = p.b;
    v[14 + s.infoSize + 4 * i + 1] = p.g;
    v[14 + s.infoSize + 4 * i + 2] = p.r;
  }
  const int bytesPerPixel = s.bitCount / 8;
  for (int64_t y = 0; y < rows && bytesPerPixel > 0; ++y) {
    const int64_t stored = s.height > 0 ? rows - 1 - y : y;
    uint8_t* row = v.data() + offset + stored * stride;
    for (int32_t x = 0; x < s.width; ++x) {
      const Pixel p = pixel ? pixel(x, int32_t(y)) : Pixel{255, 255, 255};
      row[x * bytesPerPixel] = p.b;
      if (bytesPerPixel == 3) {
        row[x * 3 + 1] = p.g;
        row[x * 3 + 2] = p.r;
      }
    }
    std::memset(row + s.width * bytesPerPixel, s.padding, size_t(stride - s.width * bytesPerPixel));
  }
  return v;
}

// A folder of this test process's own, made by mkdtemp (so no other process,
// nor a file left by an earlier process of the same id, can share a name in
// it) and removed when the process ends.
inline const std::filesystem::path& PrivateTempFolder() {
  struct Folder {
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "rastrum_test_XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  };
  static const Folder folder;
  return folder.path;
}

// A file name in the process's private temporary folder.
inline std::filesystem::path TempPath(const std::string& name) { return PrivateTempFolder() / name; }

// A 24-bit pixel pattern that differs in every row and column.
inline Pixel Pattern(int32_t x, int32_t y) {
  return {uint8_t(x * 7 + y), uint8_t(x + y * 3), uint8_t(x ^ y)};
}

}  // namespace rastrum_test
