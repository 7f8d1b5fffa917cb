// Blank-row trimming and the bilinear scaler, on images built in memory.
#include <gtest/gtest.h>

#include <string>

#include "imaging/bmp.h"
#include "imaging/stages/trim_resize.h"
#include "tests/imaging/bmp_fixture.h"

using namespace rastrum;
using namespace rastrum_test;

namespace {

// A loaded image that keeps its bytes alive.
struct Loaded {
  std::vector<uint8_t> bytes;
  BmpInfoDataRec image;
  // The load result is checked with EXPECT, so a failed load is reported but the test still goes
  // on with whatever the loader left in image.
  Loaded(const TestBmpShape& shape, const PixelFn& pixel) : bytes(MakeBmp(shape, pixel)) {
    ImageDataRec in{bytes.data(), int32_t(bytes.size())};
    EXPECT_EQ(LoadBmpImage(&in, &image), RASTRUM_OK);
  }
};

// Visual rows contentFirst..contentLast carry the pattern, all others white.
PixelFn Content(int32_t contentFirst, int32_t contentLast) {
  // The bounds are captured by value, so the returned function stays valid after this call
  // returns.
  return [=](int32_t x, int32_t y) {
    return (y >= contentFirst && y <= contentLast) ? Pattern(x, y) : Pixel{255, 255, 255};
  };
}

// These are pixel bytes only (3 or 1 per pixel); bytes from here up to the stride are row padding.
size_t RowBytes(const BmpInfoDataRec& image) { return size_t(image.width) * size_t(image.bitCount / 8); }

}  // namespace

TEST(TrimBlankRows, KeepsTheRowsAroundTheContent) {
  struct Row {
    int32_t height;  // sign = row order
    int32_t contentFirst, contentLast;
    uint32_t top, bottom;
    int32_t firstKept, keptRows, whiteRows;
  };
  // Kept and white rows together are never fewer than 32. Row 2 keeps content rows 40..59 (20
  // rows) and, with both ends trimmed, adds 12 white rows. Row 5 trims only the top: 90..99 is 10
  // rows, so the last 32 source rows (68..99) are kept instead. Row 4 trims only the bottom and
  // keeps rows 0..31.
  const Row rows[] = {
      /*0*/ {100, 40, 59, 1, 0, 40, 60, 0},
      /*1*/ {100, 40, 59, 0, 1, 0, 60, 0},
      /*2*/ {100, 40, 59, 1, 1, 40, 20, 12},
      /*3*/ {-100, 40, 59, 1, 1, 40, 20, 12},
      /*4*/ {100, 0, 0, 0, 1, 0, 32, 0},     // only row 0 has content
      /*5*/ {100, 90, 95, 1, 0, 68, 32, 0},  // fewer than 32 kept: the last 32 rows
      /*6*/ {-100, 10, 80, 1, 1, 10, 71, 0},
      /*7*/ {40, 0, 39, 1, 1, 0, 40, 0},     // nothing to trim
  };
  // Both depths run the same table, so the 8-bit and 24-bit trims must agree row for row.
  for (int bits : {24, 8}) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      const std::string what = "row " + std::to_string(i) + " bits " + std::to_string(bits);
      TestBmpShape shape{.width = 37, .height = r.height, .bitCount = uint16_t(bits), .padding = 0xAB};
      Loaded source(shape, Content(r.contentFirst, r.contentLast));
      BmpInfoDataRec out;
      const int32_t rc = bits == 24 ? TrimBlankRows24(&source.image, r.top, r.bottom, &out)
                                    : TrimBlankRows8(&source.image, r.top, r.bottom, &out);
      ASSERT_EQ(rc, RASTRUM_OK) << what;
      const int32_t outRows = r.keptRows + r.whiteRows;
      // The output keeps the source's row order, which shows in the sign of its height.
      EXPECT_EQ(out.height, r.height < 0 ? -outRows : outRows) << what;
      EXPECT_EQ(out.width, 37) << what;
      EXPECT_EQ(out.bitCount, bits) << what;
      // The resolution is carried over unchanged from the source header.
      EXPECT_EQ(out.xPelsPerMeter, shape.xPelsPerMeter) << what;
      for (int32_t y = 0; y < r.keptRows; ++y) {
        ASSERT_EQ(std::memcmp(VisualRow(out, y), VisualRow(source.image, r.firstKept + y), RowBytes(out)), 0)
            << what << " kept row " << y;
      }
      for (int32_t y = r.keptRows; y < outRows; ++y) {
        const uint8_t* row = VisualRow(out, y);
        for (size_t k = 0; k < RowBytes(out); ++k) ASSERT_EQ(row[k], 0xFF) << what << " white row " << y;
      }
      // Source padding was filled with 0xAB, so zeros here show the trim writes its own padding
      // instead of copying it.
      for (int32_t y = 0; y < outRows; ++y) {
        const uint8_t* row = VisualRow(out, y);
        for (size_t k = RowBytes(out); k < size_t(out.stride); ++k) ASSERT_EQ(row[k], 0) << what << " padding";
      }
      if (bits == 8) {
        // An 8-bit result gets a gray-ramp palette, where index 200 maps to gray 200.
        EXPECT_EQ(out.grayTable[200], 200) << what << ": gray-ramp output";
      }
      ReleaseBmpImage(&out);
    }
  }
}

TEST(TrimBlankRows, AllWhiteIsBlankAndWrongDepthIsRefused) {
  for (int bits : {24, 8}) {
    // No pixel function is passed, so the image carries no content rows; every trim combination
    // below must report it blank.
    Loaded white({.width = 40, .height = 50, .bitCount = uint16_t(bits)}, nullptr);
    BmpInfoDataRec out;
    auto trim = bits == 24 ? TrimBlankRows24 : TrimBlankRows8;
    auto other = bits == 24 ? TrimBlankRows8 : TrimBlankRows24;
    EXPECT_EQ(trim(&white.image, 1, 0, &out), RASTRUM_ERR_BLANK) << bits;
    EXPECT_EQ(trim(&white.image, 0, 1, &out), RASTRUM_ERR_BLANK) << bits;
    EXPECT_EQ(trim(&white.image, 1, 1, &out), RASTRUM_ERR_BLANK) << bits;
    // Each trim works on one depth only, and the other depth is refused as a parameter error.
    EXPECT_EQ(other(&white.image, 1, 1, &out), RASTRUM_ERR_PARAM) << bits;
    EXPECT_EQ(trim(nullptr, 1, 1, &out), RASTRUM_ERR_PARAM) << bits;
    // None of the failing calls leaves a buffer behind in out.
    EXPECT_EQ(out.fileData, nullptr) << bits;
  }
}

// Blankness is decided on the stored byte: 254 is content even when the
// palette shows it as white.
TEST(TrimBlankRows, EightBitLooksAtBytesNotPaletteGray) {
  // Column 5 holds byte 254 on every row while the palette maps every index to white, so every row
  // counts as content and nothing is trimmed.
  std::vector<uint8_t> bytes = MakeBmp({.width = 33, .height = 60, .bitCount = 8},
                                       [](int32_t x, int32_t) { return Pixel{uint8_t(x == 5 ? 254 : 255), 0, 0}; },
                                       [](int) { return Pixel{255, 255, 255}; });
  ImageDataRec in{bytes.data(), int32_t(bytes.size())};
  BmpInfoDataRec source, out;
  ASSERT_EQ(LoadBmpImage(&in, &source), RASTRUM_OK);
  EXPECT_EQ(source.grayTable[254], 255);
  ASSERT_EQ(TrimBlankRows8(&source, 1, 1, &out), RASTRUM_OK);
  EXPECT_EQ(out.height, 60);
  ReleaseBmpImage(&out);
}

TEST(Resize, SameSizeKeepsThePixelsAndStoresBottomUp) {
  for (int bits : {24, 8}) {
    for (int32_t height : {45, -45}) {
      const std::string what = "bits " + std::to_string(bits) + " height " + std::to_string(height);
      Loaded source({.width = 39, .height = height, .bitCount = uint16_t(bits)}, Pattern);
      BmpInfoDataRec out;
      // Same-size output is always stored bottom-up with a positive height, even for the -45
      // (top-down) source.
      ASSERT_EQ((bits == 24 ? ResizeColor : ResizeGray)(&source.image, 39, 45, &out), RASTRUM_OK) << what;
      EXPECT_EQ(out.height, 45) << what;
      EXPECT_EQ(out.bottomUp, 1u) << what;
      EXPECT_EQ(out.bitCount, bits) << what;
      EXPECT_EQ(out.yPelsPerMeter, source.image.yPelsPerMeter) << what;
      for (int32_t y = 0; y < 45; ++y) {
        ASSERT_EQ(std::memcmp(VisualRow(out, y), VisualRow(source.image, y), RowBytes(out)), 0) << what << " y=" << y;
      }
      ReleaseBmpImage(&out);
    }
  }
}

// 32 -> 64: columns and rows 0..61 interpolated, 62 and 63 sampled from 31.
TEST(Resize, DoublingSamplesTheLastTwoColumnsAndRows) {
  Loaded source({.width = 32, .height = 32, .bitCount = 24}, Pattern);
  BmpInfoDataRec out;
  ASSERT_EQ(ResizeColor(&source.image, 64, 64, &out), RASTRUM_OK);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // The interior up to index 61 is interpolated; only the outer two columns and rows are
      // checked here.
      if (x < 62 && y < 62) continue;
      const uint8_t* o = VisualRow(out, y) + 3 * x;
      const int32_t sx = x < 62 ? -1 : 31;
      const int32_t sy = y < 62 ? -1 : 31;
      // Sampled from min(truncate(i / 2 + 0.5), 31) along the other axis.
      const int32_t nx = sx >= 0 ? sx : std::min((x + 1) / 2, 31);
      const int32_t ny = sy >= 0 ? sy : std::min((y + 1) / 2, 31);
      const uint8_t* s = VisualRow(source.image, ny) + 3 * nx;
      ASSERT_TRUE(o[0] == s[0] && o[1] == s[1] && o[2] == s[2]) << "x=" << x << " y=" << y;
    }
  }
  // Output (1, 1): u = 1.5 / 2 - 0.5 = 0.25: weight 256 on column/row 1.
  for (int c = 0; c < 3; ++c) {
    auto p = [&](int x, int y) { return int(VisualRow(source.image, y)[3 * x + c]); };
    // The row weight is also 256, so row 0 counts 768 and row 1 counts 256; the product of two
    // 1024 scales is removed by the shift of 20.
    const int expect = ((p(1, 0) * 256 + p(0, 0) * 768) * 768 + (p(1, 1) * 256 + p(0, 1) * 768) * 256) >> 20;
    EXPECT_EQ(VisualRow(out, 1)[3 + c], expect) << "channel " << c;
  }
  ReleaseBmpImage(&out);
}

// 32 x 32 -> 100 x 100, output (5, 5): sx = 3.125, u = 5.5 / 3.125 - 0.5 =
// 1.26 (single: 1.2599999905), index 1, weight truncate(0.26 x 1024) = 266 for
// both axes. With P = row 1 (100, 200) and Q = row 2 (0, 50) at columns 1, 2:
// ((200 x 266 + 100 x 758) x 758 + (50 x 266 + 0 x 758) x 266) >> 20 = 96.
TEST(Resize, OneInterpolatedPixelWorkedByHand) {
  auto pixel = [](int32_t x, int32_t y) -> Pixel {
    if (y == 1 && (x == 1 || x == 2)) return {uint8_t(x == 1 ? 100 : 200), 0, 0};
    if (y == 2 && (x == 1 || x == 2)) return {uint8_t(x == 1 ? 0 : 50), 0, 0};
    return {0, 0, 0};
  };
  // Top-down 8-bit source, so visual rows 1 and 2 are the rows the pixel function sets.
  Loaded source({.width = 32, .height = -32, .bitCount = 8}, pixel);
  BmpInfoDataRec out;
  ASSERT_EQ(ResizeGray(&source.image, 100, 100, &out), RASTRUM_OK);
  EXPECT_EQ(VisualRow(out, 5)[5], 96);
  ReleaseBmpImage(&out);
}

TEST(Resize, OneByOneTargetTakesTheTopLeftPixel) {
  for (int32_t height : {32, -32}) {
    Loaded source({.width = 32, .height = height, .bitCount = 24}, Pattern);
    BmpInfoDataRec out;
    // With a scale of 1/32, output 0 maps to u = 0.5 · 32 - 0.5 = 15.5, whose neighbour is beyond
    // the last column, so the pixel is sampled, not interpolated: truncate(0 + 0.5) = column 0.
    ASSERT_EQ(ResizeColor(&source.image, 1, 1, &out), RASTRUM_OK) << height;
    const Pixel p = Pattern(0, 0);
    // A 3-byte row is padded to a 4-byte stride, and the padding byte must be zero.
    EXPECT_EQ(out.stride, 4) << height;
    EXPECT_TRUE(out.pixelData[0] == p.b && out.pixelData[1] == p.g && out.pixelData[2] == p.r) << height;
    EXPECT_EQ(out.pixelData[3], 0) << height << ": padding";
    ReleaseBmpImage(&out);
  }
}

TEST(Resize, RefusesBadTargetsAndDepths) {
  Loaded source({.width = 32, .height = 32, .bitCount = 24}, Pattern);
  BmpInfoDataRec out;
  EXPECT_EQ(ResizeColor(&source.image, 0, 10, &out), RASTRUM_ERR_PARAM);
  EXPECT_EQ(ResizeColor(&source.image, 10, -1, &out), RASTRUM_ERR_PARAM);
  // 40000 × 3 bytes × 40000 rows is about 4.8e9 bytes, past the 2 GiB limit.
  EXPECT_EQ(ResizeColor(&source.image, 40000, 40000, &out), RASTRUM_ERR_PARAM);
  // ResizeGray refuses a 24-bit source.
  EXPECT_EQ(ResizeGray(&source.image, 10, 10, &out), RASTRUM_ERR_PARAM);
  EXPECT_EQ(out.fileData, nullptr);
}

// Extreme enlargement: single rounding of u may land on the last column;
// the neighbour must still be inside the row.
TEST(Resize, HugeEnlargementStaysInsideTheSource) {
  Loaded source({.width = 32, .height = 32, .bitCount = 24}, Pattern);
  BmpInfoDataRec out;
  ASSERT_EQ(ResizeColor(&source.image, 3000000, 2, &out), RASTRUM_OK);
  // Column 2999999 is past the interpolated range and is sampled at min(truncate(2999999 / 93750 +
  // 0.5), 31) = 31; row 0 samples source row 0.
  const uint8_t* last = VisualRow(out, 0) + 3 * (3000000 - 1);
  const Pixel p = Pattern(31, 0);
  EXPECT_TRUE(last[0] == p.b && last[1] == p.g && last[2] == p.r);
  ReleaseBmpImage(&out);
}

// The scaler reuses interpolated source rows between output rows; every
// pixel must still equal the formula applied to that pixel alone.
TEST(Resize, EveryPixelMatchesThePlainFormula) {
  struct Row {
    int32_t width, height, newWidth, newHeight, bits;
  };
  const Row rows[] = {
      /*0*/ {32, 32, 77, 91, 24},  /*1*/ {50, 41, 33, 35, 24}, /*2*/ {37, 33, 200, 40, 8},
      /*3*/ {64, 64, 63, 129, 8},  /*4*/ {45, 38, 45, 200, 24},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    Loaded source({.width = r.width, .height = -r.height, .bitCount = uint16_t(r.bits)}, Pattern);
    BmpInfoDataRec out;
    ASSERT_EQ((r.bits == 24 ? ResizeColor : ResizeGray)(&source.image, r.newWidth, r.newHeight, &out), RASTRUM_OK);
    const int ch = r.bits / 8;
    const float sx = float(r.newWidth) / float(r.width), sy = float(r.newHeight) / float(r.height);
    // Returns how many leading output indices can be interpolated, that is, the largest i whose
    // left source index, plus one for its neighbour, is still a valid column or row.
    auto count = [](int32_t n, float s, int32_t in) {
      for (int32_t i = n; i > 0; --i) {
        if (int64_t((i + 0.5) / s - 0.5) + 1 <= in - 1) return i;
      }
      return 0;
    };
    const int32_t cx = count(r.newWidth, sx, r.width), cy = count(r.newHeight, sy, r.height);
    auto src = [&](int32_t x, int32_t y, int c) { return int(VisualRow(source.image, y)[x * ch + c]); };
    // Outside the interpolated block each axis samples truncate(i / s + 0.5), clamped to the last
    // source index.
    auto nearest = [](int32_t i, float s, int32_t last) { return std::min(int32_t(double(float(i) / s) + 0.5), last); };
    for (int32_t y = 0; y < r.newHeight; ++y) {
      for (int32_t x = 0; x < r.newWidth; ++x) {
        for (int c = 0; c < ch; ++c) {
          int expect;
          if (y < cy && x < cx) {
            float u = float((x + 0.5) / sx - 0.5);
            // Enlarging gives a negative u for the first outputs (0.5 / sx - 0.5), so u is clamped
            // to column 0 with weight 0.
            if (u < 0) u = 0;
            const int32_t k = int32_t(u), w = int32_t((u - float(k)) * 1024.0f);
            const float v = float((y + 0.5) / sy - 0.5);
            const int32_t q = std::max(int32_t(v), 0);
            // A negative v is handled the same way: index 0 with weight 0.
            const int32_t e = v - float(q) < 0 ? 0 : int32_t((v - float(q)) * 1024.0f);
            // The horizontal weights sum to 1024 on each of the two rows and the vertical weights
            // to 1024, so shifting by 20 gives back a byte.
            expect = ((src(k + 1, q, c) * w + src(k, q, c) * (1024 - w)) * (1024 - e) +
                      (src(k + 1, q + 1, c) * w + src(k, q + 1, c) * (1024 - w)) * e) >> 20;
          } else {
            expect = src(nearest(x, sx, r.width - 1), nearest(y, sy, r.height - 1), c);
          }
          ASSERT_EQ(int(VisualRow(out, y)[x * ch + c]), expect) << "row " << i << " x=" << x << " y=" << y << " c=" << c;
        }
      }
    }
    ReleaseBmpImage(&out);
  }
}
