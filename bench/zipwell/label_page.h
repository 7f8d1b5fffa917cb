// A synthetic 4 x 6 inch shipping label as the renderer hands it to the
// compressor: 1 bit per dot, 1 = black, rows padded to 32 dots, most of the
// page white. It holds a border, lines of text-like glyphs, a linear barcode,
// a 2D code and an ordered-dither logo, so that both long runs and busy areas
// are present. Deterministic: the same dpi gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace kov_bench {

struct LabelPage {
  uint32_t widthDots = 0;    // padded to 32
  uint32_t heightDots = 0;   // padded to 32
  uint32_t bytesPerRow = 0;
  std::vector<uint8_t> bits;

  void Set(uint32_t x, uint32_t y) {
    if (x < widthDots && y < heightDots) {
      bits[size_t(y) * bytesPerRow + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  void Fill(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < y0 + h; ++y)
      for (uint32_t x = x0; x < x0 + w; ++x) Set(x, y);
  }
};

inline LabelPage MakeLabelPage(uint32_t dpi, double widthInch = 4.0, double heightInch = 6.0) {
  LabelPage page;
  const uint32_t w = uint32_t(widthInch * dpi);
  const uint32_t h = uint32_t(heightInch * dpi);
  page.widthDots = (w + 31) / 32 * 32;
  page.heightDots = (h + 31) / 32 * 32;
  page.bytesPerRow = page.widthDots / 8;
  page.bits.assign(size_t(page.bytesPerRow) * page.heightDots, 0);
  uint32_t seed = 12345;
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
  const uint32_t u = dpi / 100 > 0 ? dpi / 100 : 1;  // a unit that scales with resolution

  // Border.
  const uint32_t m = dpi / 16;
  page.Fill(m, m, w - 2 * m, 2 * u);
  page.Fill(m, h - m - 2 * u, w - 2 * m, 2 * u);
  page.Fill(m, m, 2 * u, h - 2 * m);
  page.Fill(w - m - 2 * u, m, 2 * u, h - 2 * m);

  // Text lines: glyphs of 5 x 7 cells, each cell u x u dots.
  for (uint32_t line = 0; line < 14; ++line) {
    const uint32_t y0 = m + 8 * u + line * 12 * u + (line >= 7 ? h / 2 : 0);
    for (uint32_t g = 0; g < 26; ++g) {
      const uint32_t x0 = m + 6 * u + g * 7 * u;
      if (x0 + 5 * u >= w - m) break;
      for (uint32_t cy = 0; cy < 7; ++cy)
        for (uint32_t cx = 0; cx < 5; ++cx)
          if (next() % 3 == 0) page.Fill(x0 + cx * u, y0 + cy * u, u, u);
    }
  }

  // Linear barcode: 60 bars of 1 to 4 modules, module 2u, 1 inch high.
  uint32_t x = m + 10 * u;
  const uint32_t by = h / 2 - dpi;
  for (int bar = 0; bar < 60 && x < w - m; ++bar) {
    const uint32_t bw = (1 + next() % 4) * 2 * u;
    page.Fill(x, by, bw, dpi);
    x += bw + (1 + next() % 4) * 2 * u;
  }

  // 2D code: 29 x 29 modules of 3u.
  const uint32_t qx = w - m - 100 * u, qy = h / 2 + 10 * u;
  for (uint32_t r = 0; r < 29; ++r)
    for (uint32_t c = 0; c < 29; ++c)
      if (next() & 1) page.Fill(qx + c * 3 * u, qy + r * 3 * u, 3 * u, 3 * u);

  // Logo: a radial gradient through a 4 x 4 ordered-dither matrix.
  static const uint8_t kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const uint32_t lx = m + 6 * u, ly = h - m - dpi - 6 * u, side = dpi;
  for (uint32_t yy = 0; yy < side; ++yy)
    for (uint32_t xx = 0; xx < side; ++xx) {
      const double dx = double(xx) - side / 2.0, dy = double(yy) - side / 2.0;
      const double level = (dx * dx + dy * dy) / (side * side / 4.0);  // 0 centre .. 1 edge
      if (level < 1.0 && level * 16 < kBayer[yy % 4][xx % 4]) page.Set(lx + xx, ly + yy);
    }
  return page;
}

}  // namespace kov_bench
