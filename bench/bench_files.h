// Pieces the benchmark input writers share: saving a file, and the synthetic
// label (bench/zipwell/label_page.h) as a 1-bit BMP and as CUPS raster pages.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"

namespace kov_bench {

inline void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file and info headers of a BMP filling all of bmp: pixels at
// pixelOffset, a negative height for top-down rows.
inline void PutBmpHeaders(std::vector<uint8_t>& bmp, uint32_t pixelOffset, uint32_t width, int32_t height,
                          uint8_t bitCount) {
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  Put32(bmp, 10, pixelOffset);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, width);
  Put32(bmp, 22, static_cast<uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = bitCount;
}

// A model whose printers print at dpi, for a job at that resolution: a job
// names its printer's resolution or none. nullptr for another resolution.
inline const char* ModelAt(uint32_t dpi) {
  constexpr struct {
    uint32_t dpi;
    const char* model;
  } kModels[] = {{203, "TLX-R102(KOVZ)"}, {300, "TLX-R114(300DPI)(KOVZ)"}, {600, "TLX-R114(600DPI)(KOVZ)"}};
  for (const auto& m : kModels)
    if (m.dpi == dpi) return m.model;
  return nullptr;
}

inline bool Save(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out.flush());
}

// The top-left w x h dots of the page as a 1-bit BMP, top-down, palette
// black then white (a set bit white). w must not pass page.widthDots.
inline std::vector<uint8_t> MonoBmp(const LabelPage& page, uint32_t w, uint32_t h) {
  const uint32_t stride = (w + 31) / 32 * 4;
  std::vector<uint8_t> bmp(62 + static_cast<size_t>(stride) * h, 0);
  PutBmpHeaders(bmp, 62, w, -static_cast<int32_t>(h), 1);
  Put32(bmp, 58, 0x00FFFFFF);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < stride; ++i)
      bmp[62 + static_cast<size_t>(y) * stride + i] =
          static_cast<uint8_t>(~page.bits[static_cast<size_t>(y) * page.bytesPerRow + i]);
  return bmp;
}

// Appends one CUPS raster v3 page (uncompressed, 1 bit, 1 = black, a 4 x 6
// inch page) of the top-left w x h dots: the 1796-byte header in the writer's
// byte order (little-endian here), then the rows. The stream starts with the
// sync word 0x52615333 ("RaS3"), written by RasterStart.
inline std::vector<uint8_t> RasterStart() {
  std::vector<uint8_t> raster(4, 0);
  Put32(raster, 0, 0x52615333);
  return raster;
}

inline void RasterPage(std::vector<uint8_t>& raster, const LabelPage& page, uint32_t dpi,
                       uint32_t w, uint32_t h) {
  const size_t hdr = raster.size();
  raster.resize(hdr + 1796, 0);
  Put32(raster, hdr + 276, dpi);          // HWResolution
  Put32(raster, hdr + 280, dpi);
  Put32(raster, hdr + 340, 1);            // NumCopies
  Put32(raster, hdr + 352, 288);          // PageSize in points
  Put32(raster, hdr + 356, 432);
  Put32(raster, hdr + 372, w);            // cupsWidth
  Put32(raster, hdr + 376, h);            // cupsHeight
  Put32(raster, hdr + 384, 1);            // cupsBitsPerColor
  Put32(raster, hdr + 388, 1);            // cupsBitsPerPixel
  Put32(raster, hdr + 392, (w + 7) / 8);  // cupsBytesPerLine
  Put32(raster, hdr + 396, 0);            // chunky
  Put32(raster, hdr + 400, 3);            // CUPS_CSPACE_K: 1 = black
  Put32(raster, hdr + 420, 1);            // cupsNumColors
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = &page.bits[static_cast<size_t>(y) * page.bytesPerRow];
    raster.insert(raster.end(), row, row + (w + 7) / 8);
  }
}

}  // namespace kov_bench
