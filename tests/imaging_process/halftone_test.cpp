// Halftone kernels and stages: error diffusion, ordered dither, thresholds,
// Otsu, background-limited diffusion.
#include <gtest/gtest.h>

#include "imaging/cpu_features.h"
#include "imaging/stages/gray.h"
#include "imaging/stages/halftone.h"
#include "tests/imaging_process/reference.h"
#include "tests/imaging_process/test_images.h"

namespace rastrum {
namespace {

using test::TestImage;

// A flat gray of 128 must come out as an exact checkerboard: the expected bit (x + y + 1) % 2
// makes pixel (0,0) white, (1,0) black, and so on, alternating along both axes. Only the first
// three rows are checked.
TEST(ErrorDiffusion, FlatMidGrayGivesACheckerboard) {
  // Both pages are 16 x 8; the source holds 8-bit grays and the output 1-bit pixels.
  TestImage src(16, 8, 8), out(16, 8, 1);
  src.FillGray([](int32_t, int32_t) { return uint8_t{128}; });
  ASSERT_EQ(DitherErrorDiffusion8(src.get(), out.get()), RASTRUM_OK);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(out.Bit(x, y), (x + y + 1) % 2) << x << "," << y;
}

// Random pages of awkward widths against the plain two-row formulation.
TEST(ErrorDiffusion, KernelsMatchThePlainRule) {
  // Each case picks a kernel: background -1 runs DitherErrorDiffusion8 against RefErrorDiffusion;
  // any other value runs DiffuseBackground8 with {background, threshold} against
  // RefDiffuseBackground. Widths 1, 7, 33 and 100 leave a partial last byte, width 1 is a single
  // column, and case 8 pairs background 0 with threshold 255.
  struct Case {
    int32_t width, height;
    int32_t background;  // -1: plain Floyd-Steinberg
    int32_t threshold;
  } const cases[] = {
      /* 0*/ {1, 33, -1, 0},   /* 1*/ {7, 32, -1, 0},    /* 2*/ {8, 40, -1, 0},
      /* 3*/ {33, 35, -1, 0},  /* 4*/ {100, 64, -1, 0},  /* 5*/ {1, 33, 255, 128},
      /* 6*/ {33, 35, 255, 128}, /* 7*/ {61, 40, 200, 90}, /* 8*/ {64, 32, 0, 255},
  };
  // The case index doubles as the "row" label in every failure message.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 8), out(c.width, c.height, 1);
    // Seeding with 100 + i gives every case its own pixels while keeping each run repeatable.
    test::Lcg rng(static_cast<uint32_t>(100 + i));
    // Mostly the background value with random ink, so both kinds of pixel
    // meet (and plain diffusion gets a wide mix of grays).
    src.FillGray([&](int32_t, int32_t) {
      // (r & 3) != 0 holds for three of every four values, so with a background set about three
      // quarters of the pixels are the background gray. The rest take r >> 4, truncated to its low
      // 8 bits; in plain cases every pixel does.
      const uint32_t r = rng.Next();
      if (c.background >= 0 && (r & 3) != 0) return static_cast<uint8_t>(c.background);
      return static_cast<uint8_t>(r >> 4);
    });
    // The grays are taken from the source once, so the kernel and the reference read the same
    // values.
    const std::vector<uint8_t> gray = src.GrayValues();
    std::vector<uint8_t> want;
    if (c.background < 0) {
      ASSERT_EQ(DitherErrorDiffusion8(src.get(), out.get()), RASTRUM_OK);
      want = test::RefErrorDiffusion(gray, c.width, c.height);
    } else {
      ASSERT_EQ(DiffuseBackground8(src.get(), BackgroundParamRec{c.background, c.threshold},
                                   out.get()),
                RASTRUM_OK);
      want = test::RefDiffuseBackground(gray, c.width, c.height, c.background, c.threshold);
    }
    // The whole bit vector is compared at once. After that, for widths that are not a multiple of
    // 8, the mask 0xFF >> (width % 8) selects the bits after the last pixel in each row's final
    // byte; for width 33 that is byte 4 masked with 0x7F, the seven bits after pixel 32. For
    // widths divisible by 8 the loop condition is false at once and nothing is checked.
    EXPECT_EQ(out.Bits(), want) << "row " << i;
    // Bits past the last pixel stay 0.
    for (int32_t y = 0; c.width % 8 != 0 && y < c.height; ++y)
      EXPECT_EQ(VisualRow(*out, y)[c.width / 8] & (0xFF >> (c.width % 8)), 0) << "row " << i;
  }
}

// Text on white paper under background diffusion with background 255 and threshold 128: every
// pixel must be plain thresholded, so no error from the ink may reach the paper or the text's
// neighbours.
TEST(ErrorDiffusion, BackgroundWhiteKeepsPaperAndThresholdsText) {
  TestImage src(48, 40, 8), out(48, 40, 1);
  src.FillGray([](int32_t x, int32_t y) {
    // The box spans rows 11 to 19 and columns 6 to 39; within it every third column is gray 0 and
    // the rest are 140.
    if (y > 10 && y < 20 && x > 5 && x < 40) return x % 3 == 0 ? uint8_t{0} : uint8_t{140};
    return uint8_t{255};
  });
  ASSERT_EQ(DiffuseBackground8(src.get(), BackgroundParamRec{255, 128}, out.get()), RASTRUM_OK);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const uint8_t g = src.Gray(x, y);
      // With threshold 128 both branches give 1 for gray 255, so the expectation amounts to g >=
      // 128: 0 becomes black, while 140 and the paper become white.
      EXPECT_EQ(out.Bit(x, y), g == 255 ? 1 : g >= 128 ? 1 : 0) << x << "," << y;
    }
}

// The source is passed a negative height while the reference is given 45 rows. Methods 1 to 4 each
// select one ordered matrix.
TEST(OrderedDither, EveryMatrixMatchesThePlainRule) {
  TestImage src(83, -45, 8);
  test::Lcg rng(5);
  // The cast keeps the low 8 bits of each random value.
  src.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(rng.Next()); });
  for (int32_t method = 1; method <= 4; ++method) {
    TestImage out(83, -45, 1);
    ASSERT_EQ(DitherOrdered8(src.get(), method, out.get()), RASTRUM_OK);
    EXPECT_EQ(out.Bits(), test::RefOrdered(src.GrayValues(), 83, 45, method)) << method;
  }
  // Every gray over whole 16 x 16 tiles: each matrix cell's threshold shows
  // exactly, tile by tile.
  TestImage tiles(16, -16 * 256, 8);
  // Each band of 16 rows holds one gray, y / 16, so the 4096 rows carry every gray from 0 to 255
  // over whole 16 x 16 tiles. Since 16 is a multiple of the matrix sizes 2, 8 and 16, each band
  // contains every cell of the matrix.
  tiles.FillGray([](int32_t, int32_t y) { return static_cast<uint8_t>(y / 16); });
  for (int32_t method = 1; method <= 4; ++method) {
    TestImage out(16, -16 * 256, 1);
    ASSERT_EQ(DitherOrdered8(tiles.get(), method, out.get()), RASTRUM_OK);
    EXPECT_EQ(out.Bits(), test::RefOrdered(tiles.GrayValues(), 16, 16 * 256, method)) << method;
  }
  // Method numbers 0 and 5 fall just outside 1 to 4 and must be rejected.
  TestImage out(83, -45, 1);
  EXPECT_EQ(DitherOrdered8(src.get(), 0, out.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(DitherOrdered8(src.get(), 5, out.get()), RASTRUM_ERR_PARAM);
}

// With the 2 x 2 matrix and gray 92, only pixels at odd x and odd y come out black. That means
// three of the four cells hold a threshold at or below 92 and cell (1,1) one above it, giving one
// black pixel in four.
TEST(OrderedDither, TwoByTwoRepeatsItsPattern) {
  TestImage src(32, 32, 8), out(32, 32, 1);
  src.FillGray([](int32_t, int32_t) { return uint8_t{92}; });
  ASSERT_EQ(DitherOrdered8(src.get(), 2, out.get()), RASTRUM_OK);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x)
      EXPECT_EQ(out.Bit(x, y), (y % 2 == 1 && x % 2 == 1) ? 0 : 1) << x << "," << y;
}

// Every method on a page of one gray: all white for 255 and all black for 0, apart from the
// thresholds chosen. Row 5 makes 255 white against threshold 255 and row 11 makes 0 white against
// threshold 0, since the compare is at-least; row 10 makes 0 black against threshold 1.
TEST(Halftone, UniformPagesForEveryMethod) {
  struct Case {
    uint8_t gray;
    // 0 is error diffusion, 5 the fixed threshold, 8 background diffusion, and 1 to 4 ordered
    // dither.
    int32_t method;  // 0..5, 8
    int32_t threshold;
    int32_t wantWhite;  // 1 all white, 0 all black
  } const cases[] = {
      /* 0*/ {255, 0, 0, 1},   /* 1*/ {255, 1, 0, 1},   /* 2*/ {255, 2, 0, 1},
      /* 3*/ {255, 3, 0, 1},   /* 4*/ {255, 4, 0, 1},   /* 5*/ {255, 5, 255, 1},
      /* 6*/ {255, 8, 0, 1},   /* 7*/ {0, 0, 0, 0},     /* 8*/ {0, 1, 0, 0},
      /* 9*/ {0, 4, 0, 0},     /*10*/ {0, 5, 1, 0},     /*11*/ {0, 5, 0, 1},
      /*12*/ {0, 8, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(40, 36, 8), out(40, 36, 1);
    src.FillGray([&](int32_t, int32_t) { return c.gray; });
    int32_t rc;
    switch (c.method) {
      case 0: rc = DitherErrorDiffusion8(src.get(), out.get()); break;
      case 5: rc = ThresholdFixed8(src.get(), c.threshold, out.get()); break;
      // The background is the page's own gray, so every pixel is background. In row 12 that gray
      // is 0 and the threshold is 0, which on its own would make gray 0 white, so the black result
      // shows that a background pixel's bit does not come from the threshold.
      case 8: rc = DiffuseBackground8(src.get(), BackgroundParamRec{c.gray, 0}, out.get()); break;
      default: rc = DitherOrdered8(src.get(), c.method, out.get()); break;
    }
    ASSERT_EQ(rc, RASTRUM_OK) << "row " << i;
    const std::vector<uint8_t> bits = out.Bits();
    // std::count returns a difference type, hence the cast of the size to long; every bit must
    // equal wantWhite.
    EXPECT_EQ(std::count(bits.begin(), bits.end(), c.wantWhite), static_cast<long>(bits.size()))
        << "row " << i;
  }
}

// For each gray rule, each colour-input kernel must store exactly the bytes of its 8-bit form run
// on a page built by hand: first the rule per pixel, then the brightness/contrast table.
TEST(Threshold, DirectColourFormEqualsGrayForm) {
  TestImage color(57, 41, 24);
  test::FillLabel(&color, 9);
  const BrightContrastRec bc{12, -30};
  for (int32_t rule = 0; rule <= 2; ++rule) {
    // The per-pixel rule, then the brightness/contrast table, as a gray page.
    TestImage gray(57, 41, 8);
    uint8_t table[256];
    BrightContrastBytes(bc, table);
    // k is derived from the same ratio of 0.5 that gp carries, so rule 2 by hand matches the ratio
    // the kernels receive.
    const int32_t k = DynamicPercent(0.5f);
    for (int32_t y = 0; y < 41; ++y)
      for (int32_t x = 0; x < 57; ++x) {
        // Each pixel's bytes are stored blue first, so they are passed as p[2], p[1], p[0] to give
        // red, green, blue.
        const uint8_t* p = VisualRow(*color, y) + 3 * x;
        const int32_t g = rule == 0   ? PixelGrayLuma(p[2], p[1], p[0])
                          : rule == 1 ? PixelGrayMinimum(p[2], p[1], p[0])
                                      : PixelGrayDynamicK(p[2], p[1], p[0], k);
        gray.SetGray(x, y, table[g]);
      }
    // The same gray record is handed to every colour kernel; only rule 2 uses its ratio here.
    const GrayParamRec gp{0.5f, 0, 100};
    for (int32_t method : {0, 1, 2, 3, 4, 5, 8}) {
      TestImage direct(57, 41, 1), viaGray(57, 41, 1);
      int32_t a, b;
      switch (method) {
        case 0:
          a = DitherErrorDiffusion24(color.get(), rule, gp, bc, direct.get());
          b = DitherErrorDiffusion8(gray.get(), viaGray.get());
          break;
        case 5:
          a = ThresholdFixed24(color.get(), 150, rule, gp, bc, direct.get());
          b = ThresholdFixed8(gray.get(), 150, viaGray.get());
          break;
        case 8:
          // The background is table[255], the gray that pure white becomes after the table, so
          // both forms treat the same value as paper.
          a = DiffuseBackground24(color.get(), rule, gp, bc, BackgroundParamRec{table[255], 100},
                                  direct.get());
          b = DiffuseBackground8(gray.get(), BackgroundParamRec{table[255], 100}, viaGray.get());
          break;
        default:
          a = DitherOrdered24(color.get(), method, rule, gp, bc, direct.get());
          b = DitherOrdered8(gray.get(), method, viaGray.get());
          break;
      }
      ASSERT_EQ(a, RASTRUM_OK);
      ASSERT_EQ(b, RASTRUM_OK);
      // Stored bytes are compared rather than pixel bits, so the padding bytes must match as well.
      EXPECT_EQ(direct.StoredBytes(), viaGray.StoredBytes()) << "rule " << rule << " method "
                                                             << method;
    }
  }
  // Rule 3 is rejected by the fixed-threshold colour form, as is threshold 256. An 8-bit page
  // given to the colour form and a colour page given to the 8-bit form are both rejected too.
  TestImage out(57, 41, 1);
  EXPECT_EQ(ThresholdFixed24(color.get(), 100, 3, GrayParamRec{0.5f, 0, 100}, bc, out.get()),
            RASTRUM_ERR_PARAM);
  EXPECT_EQ(ThresholdFixed24(color.get(), 256, 0, GrayParamRec{0.5f, 0, 100}, bc, out.get()),
            RASTRUM_ERR_PARAM);
  TestImage gray8(57, 41, 8);
  EXPECT_EQ(ThresholdFixed24(gray8.get(), 100, 0, GrayParamRec{0.5f, 0, 100}, bc, out.get()),
            RASTRUM_ERR_PARAM);
  EXPECT_EQ(ThresholdFixed8(color.get(), 100, out.get()), RASTRUM_ERR_PARAM);
}

// The fixed threshold on a 24-bit page with the plain luma rule reads the
// colour rows itself (luma and compare in one pass): at every width around
// its 32-pixel steps, every threshold edge and each instruction set, its
// bits are the formula's and its stored bytes those of the gray route.
TEST(Threshold, OnePassLumaFormEqualsTheFormulaAndTheGrayRoute) {
  // The thresholds sit at both ends of the range and around its middle, where an off-by-one
  // compare shows.
  const int32_t thresholds[] = {0, 1, 2, 127, 128, 129, 254, 255};
  // Each level is forced in turn with LimitSimdForTesting, so the AVX2, SSSE3 and scalar paths all
  // run.
  const SimdLevel levels[] = {SimdLevel::kAvx2, SimdLevel::kSsse3, SimdLevel::kScalar};
  // Colours whose luma sum before the shift is exactly a threshold's edge
  // (threshold x 1024), where a compare off by one shows.
  std::vector<uint32_t> edges;
  for (int32_t threshold : thresholds) {
    int32_t found = 0;
    for (int32_t r = 0; r < 256 && found < 4; ++r)
      for (int32_t g = 0; g < 256; ++g) {
        // rest is the blue term that makes the red, green and blue weights plus 512 add up to
        // exactly threshold x 1024; it is kept only when it divides evenly into a blue value from
        // 0 to 255. Threshold 0 never qualifies, because rest is then negative.
        const int32_t rest = 1024 * threshold - 512 - kLumaRed * r - kLumaGreen * g;
        if (rest >= 0 && rest % kLumaBlue == 0 && rest / kLumaBlue < 256) {
          edges.push_back(static_cast<uint32_t>(r << 16 | g << 8 | rest / kLumaBlue));
          // At most one colour is taken per red value, since the green loop breaks at once, and at
          // most four per threshold.
          ++found;
          break;
        }
      }
  }
  // Eight colours at least, so every width sees several edge pixels even though threshold 0 adds
  // none.
  ASSERT_GE(edges.size(), 8u);
  for (SimdLevel level : levels) {
    LimitSimdForTesting(level);
    // Widths go 1 to 72 one at a time, then 81, 90 and 99, which covers every remainder around the
    // 32-pixel steps.
    for (int32_t width = 1; width <= 100; width += (width < 72 ? 1 : 9)) {
      TestImage color(width, 3, 24), gray(width, 3, 8);
      test::Lcg random(static_cast<uint32_t>(width) * 7919u);
      color.FillRgb([&](int32_t x, int32_t y) -> uint32_t {
        // Now and then a pixel whose luma is exactly a threshold, or whose
        // sum is exactly a threshold's edge.
        if ((x + y) % 5 == 0) return 0x010101u * static_cast<uint32_t>(thresholds[(x + y) % 8]);
        if ((x + y) % 5 == 1) return edges[static_cast<std::size_t>(x + 3 * y) % edges.size()];
        // The mask keeps the 24 colour bits of the random value.
        return random.Next() & 0xFFFFFFu;
      });
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = VisualRow(*color.get(), y) + 3 * x;
          // The gray page is the per-pixel luma of the colour page, with no table applied.
          gray.SetGray(x, y, static_cast<uint8_t>(PixelGrayLuma(p[2], p[1], p[0])));
        }
      for (int32_t threshold : thresholds) {
        TestImage direct(width, 3, 1), viaGray(width, 3, 1);
        // Rule 0 with brightness and contrast {0, 0}; the check below relies on this record
        // leaving the grays as they are.
        ASSERT_EQ(ThresholdFixed24(color.get(), threshold, 0, GrayParamRec{0.5f, 0, 100},
                                   BrightContrastRec{0, 0}, direct.get()),
                  RASTRUM_OK);
        ASSERT_EQ(ThresholdFixed8(gray.get(), threshold, viaGray.get()), RASTRUM_OK);
        const std::string row = "level " + std::to_string(static_cast<int>(level)) + " width " +
                                std::to_string(width) + " threshold " + std::to_string(threshold);
        EXPECT_EQ(direct.StoredBytes(), viaGray.StoredBytes()) << row;
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(direct.Bit(x, y), gray.Gray(x, y) >= threshold) << row << " x " << x << " y " << y;
      }
    }
  }
  // The limit goes back to kAvx2 so later tests are not held to the last level tried.
  LimitSimdForTesting(SimdLevel::kAvx2);
}

// A page of 15 columns at 40 and 25 at 200 splits at 40, reported as 41. Starting t at -5 shows
// the value is written.
TEST(Otsu, ThresholdsOfTypicalPages) {
  TestImage two(40, 40, 8);
  two.FillGray([](int32_t x, int32_t) { return x < 15 ? uint8_t{40} : uint8_t{200}; });
  int32_t t = -5;
  ASSERT_EQ(OtsuThreshold(two.get(), &t), RASTRUM_OK);
  EXPECT_EQ(t, 41);
  TestImage out(40, 40, 1);
  // A threshold of -1 makes ThresholdFixed8 use the Otsu split: the 40 columns come out black and
  // the 200 columns white.
  ASSERT_EQ(ThresholdFixed8(two.get(), -1, out.get()), RASTRUM_OK);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(out.Bit(x, 7), x < 15 ? 0 : 1) << x;

  // A single gray level has no split: 0, then + 1.
  TestImage one(40, 40, 8);
  // A single gray of 77 still yields 1, as the comment above says.
  one.FillGray([](int32_t, int32_t) { return uint8_t{77}; });
  ASSERT_EQ(OtsuThreshold(one.get(), &t), RASTRUM_OK);
  EXPECT_EQ(t, 1);
  TestImage black(40, 40, 8);
  // The black page is never filled; the test relies on a new page being all zeros, and each of
  // those grays falls below the split of 1.
  ASSERT_EQ(ThresholdFixed8(black.get(), -1, out.get()), RASTRUM_OK);
  EXPECT_EQ(out.Bit(3, 3), 0);  // gray 0 < 1
  TestImage color(40, 40, 24);
  // Otsu accepts only 8-bit pages.
  EXPECT_EQ(OtsuThreshold(color.get(), &t), RASTRUM_ERR_PARAM);
}

// The split gray joins the dark class by adding 1, up to a split at 253;
// a split at 254 is taken as it is.
TEST(Otsu, TheSplitMovesUpByOneBelow254) {
  struct Row {
    uint8_t dark, light;
    int32_t threshold;
  };
  // Dark 252 splits to 253 and dark 253 to 254, but dark 254 stays 254 rather than moving to 255.
  const Row rows[] = {{252, 255, 253}, {253, 255, 254}, {254, 255, 254}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    TestImage two(16, 8, 8);
    two.FillGray([&](int32_t x, int32_t) { return x < 8 ? rows[i].dark : rows[i].light; });
    int32_t t = -5;
    ASSERT_EQ(OtsuThreshold(two.get(), &t), RASTRUM_OK) << "row " << i;
    EXPECT_EQ(t, rows[i].threshold) << "row " << i;
  }
}

TEST(Otsu, TallPagesAreSampledByStoredRows) {
  // 10001 rows: every third stored row is counted (10001 / 10000 + 2). Those
  // rows hold 40 and 200; the others 100, which would move the split if they
  // were counted.
  TestImage tall(32, 10001, 8);
  for (int32_t stored = 0; stored < 10001; ++stored) {
    // Rows are written in stored order through pixelData and stride, so the sampling of stored
    // rows is what the test fixes, whatever the orientation.
    uint8_t* row = tall.get()->pixelData + static_cast<size_t>(stored) * tall->stride;
    for (int32_t x = 0; x < 32; ++x)
      row[x] = stored % 3 == 0 ? (x < 16 ? 40 : 200) : 100;
  }
  int32_t t = 0;
  ASSERT_EQ(OtsuThreshold(tall.get(), &t), RASTRUM_OK);
  // Only the 40/200 rows are counted, so the split is the same 41 as on the small page.
  EXPECT_EQ(t, 41);
  // Counting every row, the 100s join the dark class: the split moves.
  TestImage shorter(32, 9999, 8);
  for (int32_t stored = 0; stored < 9999; ++stored) {
    uint8_t* row = shorter.get()->pixelData + static_cast<size_t>(stored) * shorter->stride;
    for (int32_t x = 0; x < 32; ++x)
      row[x] = stored % 3 == 0 ? (x < 16 ? 40 : 200) : 100;
  }
  ASSERT_EQ(OtsuThreshold(shorter.get(), &t), RASTRUM_OK);
  // With all 9999 rows counted, the 100s fall in the dark class, the split moves to 100 and is
  // reported as 101.
  EXPECT_EQ(t, 101);
}

TEST(Otsu, WidePagesAreSampledEveryFewColumns) {
  // 10001 columns: every third column is counted, from column 0. Those hold
  // 40 (top rows) and 200; the others 100, which would move the split.
  for (int32_t width : {10001, 9999}) {
    TestImage wide(width, 4, 8);
    for (int32_t stored = 0; stored < 4; ++stored) {
      uint8_t* row = wide.get()->pixelData + static_cast<size_t>(stored) * wide->stride;
      // Every third column from 0 holds 40 in stored rows 0 and 1 and 200 in rows 2 and 3; every
      // other column holds 100.
      for (int32_t x = 0; x < width; ++x) row[x] = x % 3 == 0 ? (stored < 2 ? 40 : 200) : 100;
    }
    int32_t t = 0;
    ASSERT_EQ(OtsuThreshold(wide.get(), &t), RASTRUM_OK) << width;
    // 10001 columns are sampled every third column and give 41; 9999 columns are all counted and
    // give 101.
    EXPECT_EQ(t, width > 10000 ? 41 : 101) << width;
  }
}

TEST(PackAtLeast, WritesLeftmostPixelInTheTopBitAndZeroPadding) {
  for (int32_t width = 1; width <= 40; ++width) {
    // out has 8 bytes, filled with 0xEE so that zero padding has to be written; 40 pixels need at
    // most 5 of them.
    std::vector<uint8_t> gray(width), level(width, 100), out(8, 0xEE);
    // Every third pixel equals the level of 100 and must be 1; the others are 99 and must be 0.
    for (int32_t x = 0; x < width; ++x) gray[x] = (x % 3 == 0) ? 100 : 99;
    PackAtLeast(gray.data(), level.data(), width, out.data());
    for (int32_t x = 0; x < width; ++x)
      ASSERT_EQ((out[x / 8] >> (7 - x % 8)) & 1, x % 3 == 0 ? 1 : 0) << width << " " << x;
    if (width % 8) {
      ASSERT_EQ(out[width / 8] & (0xFF >> (width % 8)), 0) << width;
    }
  }
}

// The repeated-threshold form on every vector level: bit x is gray[x] >=
// pattern[x % 16], leftmost pixel in the top bit, padding bits 0, nothing
// written past the row's bytes.
TEST(PackAtLeast, RepeatingPatternOnEveryVectorLevel) {
  // A fixed seed gives 16 random thresholds that repeat across the row.
  test::Lcg rng(21);
  uint8_t pattern[16];
  for (uint8_t& p : pattern) p = static_cast<uint8_t>(rng.Next());
  for (SimdLevel level : {SimdLevel::kAvx2, SimdLevel::kSsse3, SimdLevel::kScalar}) {
    LimitSimdForTesting(level);
    // Widths 1 to 131 reach every remainder of the vector steps at each level.
    for (int32_t width = 1; width <= 131; ++width) {
      std::vector<uint8_t> gray(static_cast<size_t>(width));
      for (uint8_t& g : gray) g = static_cast<uint8_t>(rng.Next());
      const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
      // Four guard bytes of 0xEE follow the row's bytes; checking them afterwards shows that no
      // level writes past the row.
      std::vector<uint8_t> out(bytes + 4, 0xEE);
      PackAtLeastRepeating(gray.data(), pattern, width, out.data());
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ((out[x / 8] >> (7 - x % 8)) & 1, gray[x] >= pattern[x % 16] ? 1 : 0)
            << "level " << static_cast<int>(level) << " width " << width << " x " << x;
      if (width % 8) {
        ASSERT_EQ(out[width / 8] & (0xFF >> (width % 8)), 0) << width;
      }
      for (size_t k = bytes; k < out.size(); ++k) ASSERT_EQ(out[k], 0xEE) << width;
    }
  }
  // Restores the kAvx2 limit for later tests.
  LimitSimdForTesting(SimdLevel::kAvx2);
}

}  // namespace
}  // namespace rastrum
