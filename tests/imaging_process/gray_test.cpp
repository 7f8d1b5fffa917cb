// Colour to gray, brightness/contrast and gray compression.
#include <gtest/gtest.h>

#include "imaging/cpu_features.h"
#include "imaging/stages/gray.h"
#include "imaging/workers.h"
#include "tests/imaging_process/test_images.h"

namespace rastrum {
namespace {

using test::TestImage;

TEST(GrayFormulas, PixelRulesGiveTheTabulatedGrays) {
  struct Case {
    int32_t r, g, b;
    int32_t luma, minimum;
  } const cases[] = {
      /* 0*/ {255, 0, 0, 76, 0},
      /* 1*/ {0, 255, 0, 150, 0},
      /* 2*/ {0, 0, 255, 29, 0},
      /* 3*/ {128, 128, 128, 128, 128},
      /* 4*/ {255, 255, 255, 255, 255},
      /* 5*/ {0, 0, 0, 0, 0},
      /* 6*/ {200, 100, 50, 124, 50},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(PixelGrayLuma(c.r, c.g, c.b), c.luma) << "row " << i;
    EXPECT_EQ(PixelGrayMinimum(c.r, c.g, c.b), c.minimum) << "row " << i;
  }
}

TEST(GrayFormulas, DynamicPercentIsComputedInSinglePrecision) {
  EXPECT_EQ(DynamicPercent(0.6f), 60);
  EXPECT_EQ(DynamicPercent(0.7f), 70);  // 69 if widened to double first
  EXPECT_EQ(static_cast<int32_t>(static_cast<double>(0.7f) * 100.0), 69);
  EXPECT_EQ(DynamicPercent(0.3f), 30);
  EXPECT_EQ(DynamicPercent(0.8f), 80);
}

TEST(GrayFormulas, DynamicCoefficientShapesDifferWhereTheyShould) {
  struct Case {
    int32_t r, g, b;
    float ratio;
    int32_t image, pixel;
  } const cases[] = {
      /* 0*/ {200, 100, 50, 0.6f, 80, 80},
      /* 1*/ {14, 11, 26, 0.6f, 13, 12},  // one division vs. two
      /* 2*/ {90, 90, 90, 0.6f, 90, 90},  // neutral: the value itself
      /* 3*/ {0, 0, 0, 0.3f, 0, 0},
      /* 4*/ {255, 255, 255, 0.8f, 255, 255},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int32_t k = DynamicPercent(c.ratio);
    EXPECT_EQ(ImageGrayDynamicK(c.r, c.g, c.b, k), c.image) << "row " << i;
    EXPECT_EQ(PixelGrayDynamic(c.r, c.g, c.b, c.ratio), c.pixel) << "row " << i;
  }
}

TEST(GrayFormulas, RowConvertersMatchThePixelRules) {
  test::Lcg rng(7);
  std::vector<uint8_t> bgr(3 * 997), gray(997);
  for (auto& b : bgr) b = static_cast<uint8_t>(rng.Next());
  const int32_t k = DynamicPercent(0.55f);
  GrayRowLuma(bgr.data(), 997, gray.data());
  for (int32_t x = 0; x < 997; ++x)
    ASSERT_EQ(gray[x], PixelGrayLuma(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x])) << x;
  GrayRowMinimum(bgr.data(), 997, gray.data());
  for (int32_t x = 0; x < 997; ++x)
    ASSERT_EQ(gray[x], PixelGrayMinimum(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x])) << x;
  GrayRowDynamicPixel(bgr.data(), 997, k, gray.data());
  for (int32_t x = 0; x < 997; ++x)
    ASSERT_EQ(gray[x], PixelGrayDynamicK(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], k)) << x;
  GrayRowDynamicImage(bgr.data(), 997, k, gray.data());
  for (int32_t x = 0; x < 997; ++x)
    ASSERT_EQ(gray[x], ImageGrayDynamicK(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x], k)) << x;
}

// Each row converter the processor may take (AVX2, SSSE3, plain) against the
// integer formula for every colour.
TEST(GrayFormulas, LumaRowIsExactForAllColours) {
  std::vector<uint8_t> bgr(3 * 65536), gray(65536);
  for (SimdLevel level : {SimdLevel::kAvx2, SimdLevel::kSsse3, SimdLevel::kScalar}) {
    LimitSimdForTesting(level);
    for (int32_t r = 0; r < 256; ++r) {
      for (int32_t i = 0; i < 65536; ++i) {
        bgr[3 * i] = static_cast<uint8_t>(i & 255);
        bgr[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        bgr[3 * i + 2] = static_cast<uint8_t>(r);
      }
      GrayRowLuma(bgr.data(), 65536, gray.data());
      for (int32_t i = 0; i < 65536; ++i)
        ASSERT_EQ(gray[i], PixelGrayLuma(r, i >> 8, i & 255))
            << "level " << static_cast<int>(level) << ": " << r << " " << i;
    }
  }
  LimitSimdForTesting(SimdLevel::kAvx2);
}

// The row converters divide by table multipliers; the pixel rules divide.
TEST(GrayFormulas, DynamicRowsAreExactForAllColours) {
  std::vector<uint8_t> bgr(3 * 65536), image(65536), pixel(65536);
  for (int32_t k : {30, 70, 80}) {
    for (int32_t r = 0; r < 256; ++r) {
      for (int32_t i = 0; i < 65536; ++i) {
        bgr[3 * i] = static_cast<uint8_t>(i & 255);
        bgr[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        bgr[3 * i + 2] = static_cast<uint8_t>(r);
      }
      GrayRowDynamicImage(bgr.data(), 65536, k, image.data());
      GrayRowDynamicPixel(bgr.data(), 65536, k, pixel.data());
      for (int32_t i = 0; i < 65536; ++i) {
        ASSERT_EQ(image[i], ImageGrayDynamicK(r, i >> 8, i & 255, k)) << k << " " << r << " " << i;
        ASSERT_EQ(pixel[i], PixelGrayDynamicK(r, i >> 8, i & 255, k)) << k << " " << r << " " << i;
      }
    }
  }
}

TEST(BrightContrast, TableCorners) {
  struct Case {
    int32_t brightness, contrast;
    int32_t at0, at1, at100, at200, at255;
  } const cases[] = {
      /* 0*/ {0, 0, 0, 1, 100, 200, 255},
      /* 1*/ {100, 0, 100, 101, 200, 255, 255},
      /* 2*/ {-100, 0, 0, 0, 0, 100, 155},
      /* 3*/ {40, -100, 40, 40, 40, 40, 40},     // contrast -100: max(brightness, 0)
      /* 4*/ {-40, -100, 0, 0, 0, 0, 0},
      /* 5*/ {0, 100, 0, 2, 200, 255, 255},      // slope doubled, pivot at 0
      /* 6*/ {-100, 100, 0, 0, 100, 255, 255},
      /* 7*/ {0, -50, 0, 1, 50, 100, 128},       // 0.5 x 1 + 0.5 rounds up
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    int32_t t[256];
    BrightContrastTable(BrightContrastRec{c.brightness, c.contrast}, t);
    EXPECT_EQ(t[0], c.at0) << "row " << i;
    EXPECT_EQ(t[1], c.at1) << "row " << i;
    EXPECT_EQ(t[100], c.at100) << "row " << i;
    EXPECT_EQ(t[200], c.at200) << "row " << i;
    EXPECT_EQ(t[255], c.at255) << "row " << i;
  }
  int32_t up[256], down[256];
  BrightContrastTable(BrightContrastRec{100, 0}, up);
  BrightContrastTable(BrightContrastRec{-100, 0}, down);
  for (int32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(up[i], std::min(i + 100, 255)) << i;
    EXPECT_EQ(down[i], std::max(i - 100, 0)) << i;
  }
}

TEST(BrightContrast, ApplyReadsThroughThePalette) {
  TestImage src(32, 32, 8), dst(32, 32, 8);
  for (int32_t i = 0; i < 256; ++i) src.get()->grayTable[i] = static_cast<uint8_t>(255 - i);
  src.FillGray([](int32_t x, int32_t) { return static_cast<uint8_t>(x); });
  ASSERT_EQ(ApplyBrightContrast(src.get(), BrightContrastRec{10, 0}, dst.get()), RASTRUM_OK);
  EXPECT_EQ(dst.Gray(0, 5), 255);       // palette 255, +10, limited
  EXPECT_EQ(dst.Gray(31, 5), 255 - 31 + 10);
  TestImage color(32, 32, 24);
  EXPECT_EQ(ApplyBrightContrast(color.get(), BrightContrastRec{}, dst.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(ApplyBrightContrast(src.get(), BrightContrastRec{}, nullptr), RASTRUM_ERR_PARAM);
}

TEST(GrayCompression, TableFromHistogram) {
  uint32_t h[256] = {};
  uint8_t t[256];
  // Fewer than 100 counted: the 1 % cut is 0, so low 0 and high 255.
  h[60] = 30;
  h[200] = 30;
  GrayCompressionTable(h, 60, 120, t);
  const float f = static_cast<float>(110.0 / 255.0);
  for (int32_t j = 0; j < 256; ++j) {
    const float scaled = static_cast<float>(j) * f + 10.0f;
    EXPECT_EQ(t[j], static_cast<int32_t>(static_cast<double>(scaled) + 0.5)) << j;
  }
  EXPECT_EQ(t[0], 10);
  EXPECT_EQ(t[255], 120);

  // 1000 counted: 1 % = 10 from each end. 10 at 20 and 980 at 180, 10 at 240:
  // low = 20, high = 240.
  uint32_t g[256] = {};
  g[20] = 10;
  g[180] = 980;
  g[240] = 10;
  GrayCompressionTable(g, 1000, 100, t);
  EXPECT_EQ(t[19], 10);
  EXPECT_EQ(t[20], 10);
  EXPECT_EQ(t[240], 100);
  EXPECT_EQ(t[241], 100);
  EXPECT_EQ(t[255], 100);

  // A span of 50 or less (or not above MaxGray - 10) leaves the identity.
  uint32_t narrow[256] = {};
  narrow[100] = 500;
  narrow[150] = 500;
  GrayCompressionTable(narrow, 1000, 150, t);
  for (int32_t j = 0; j < 256; ++j) ASSERT_EQ(t[j], j);
  GrayCompressionTable(narrow, 1000, 50, t);  // span 50 is not above 50
  for (int32_t j = 0; j < 256; ++j) ASSERT_EQ(t[j], j);

  // Nothing counted (a blank page): identity, so white stays white.
  uint32_t none[256] = {};
  GrayCompressionTable(none, 0, 120, t);
  for (int32_t j = 0; j < 256; ++j) ASSERT_EQ(t[j], j);
}

TEST(GrayCompression, ColourOnlyKeepsNeutralsAndAllPixelsMapsWhite) {
  // Left half a red ramp (colour), right half white paper.
  TestImage src(64, 40, 24), colorOnly(64, 40, 8), all(64, 40, 8);
  src.FillRgb([](int32_t x, int32_t y) -> uint32_t {
    if (x >= 32) return 0xFFFFFF;
    return static_cast<uint32_t>((x * 8) << 16 | ((y * 6) & 255) << 8 | 0x20);
  });
  ASSERT_EQ(CompressGrayColorOnly(src.get(), 120, colorOnly.get()), RASTRUM_OK);
  ASSERT_EQ(CompressGrayAll(src.get(), 120, all.get()), RASTRUM_OK);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      if (x >= 32) {
        ASSERT_EQ(colorOnly.Gray(x, y), 255) << x << "," << y;
        ASSERT_EQ(all.Gray(x, y), 120) << x << "," << y;  // white paper becomes MaxGray
      } else {
        ASSERT_LE(colorOnly.Gray(x, y), 120) << x << "," << y;
        ASSERT_GE(colorOnly.Gray(x, y), 10) << x << "," << y;
      }
    }
}

TEST(GrayCompression, BlankPageStaysWhite) {
  TestImage src(40, 40, 24), colorOnly(40, 40, 8), all(40, 40, 8);
  src.FillRgb([](int32_t, int32_t) { return 0xFFFFFFu; });
  ASSERT_EQ(CompressGrayColorOnly(src.get(), 120, colorOnly.get()), RASTRUM_OK);
  ASSERT_EQ(CompressGrayAll(src.get(), 120, all.get()), RASTRUM_OK);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(colorOnly.Gray(x, y), 255);
      ASSERT_EQ(all.Gray(x, y), 255);
    }
  // A gray-only page in the colour-only form counts nothing either.
  src.FillRgb([](int32_t x, int32_t) { return x < 20 ? 0x404040u : 0xFFFFFFu; });
  ASSERT_EQ(CompressGrayColorOnly(src.get(), 120, colorOnly.get()), RASTRUM_OK);
  EXPECT_EQ(colorOnly.Gray(0, 0), 0x40);
  EXPECT_EQ(colorOnly.Gray(39, 0), 255);
}

TEST(GrayConversion, WholeImageStagesMatchRowRulesForEveryWorkerCount) {
  // A small page (the calling thread alone) and one large enough to go out
  // in chunks of rows.
  for (const int32_t w : {77, 700}) {
    const int32_t h = w == 77 ? 53 : 401;
    ASSERT_EQ(int64_t(w) * h >= kChunkedMinPixels, w == 700);
    TestImage src(w, -h, 24);
    test::FillLabel(&src, 3);
    for (int32_t workers = 1; workers <= 4; ++workers) {
      SetProcessorCountForTesting(workers);
      TestImage luma(w, -h, 8), minimum(w, -h, 8), dyn(w, -h, 8);
      ASSERT_EQ(ConvertToGrayLuma(src.get(), luma.get()), RASTRUM_OK);
      ASSERT_EQ(ConvertToGrayMinimum(src.get(), minimum.get()), RASTRUM_OK);
      ASSERT_EQ(ConvertToGrayDynamic(src.get(), 0.7f, dyn.get()), RASTRUM_OK);
      size_t wrong = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* p = VisualRow(*src, y) + 3 * x;
          wrong += luma.Gray(x, y) != PixelGrayLuma(p[2], p[1], p[0]);
          wrong += minimum.Gray(x, y) != PixelGrayMinimum(p[2], p[1], p[0]);
          wrong += dyn.Gray(x, y) != ImageGrayDynamicK(p[2], p[1], p[0], 70);
        }
      EXPECT_EQ(wrong, 0u) << "width " << w << " workers " << workers;
    }
  }
  SetProcessorCountForTesting(0);
  TestImage gray8(77, 53, 8), out(77, 53, 8), color(77, 53, 24);
  EXPECT_EQ(ConvertToGrayLuma(gray8.get(), out.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(ConvertToGrayLuma(color.get(), nullptr), RASTRUM_ERR_PARAM);
}

// The histogram of gray compression samples every second row and column from
// the top-left pixel, counts only pixels whose luma is below 251 and, in the
// colour-only form, only pixels that are not neutral; with fewer than 100
// counted the cut-offs are 0 and 255. Each image is built so that breaking
// one of these rules changes its output. (200, 100, 50) has luma 124, which
// maps to 124 x 110 / 255 + 10 = 63 with the cut-offs 0 and 255.
TEST(GrayCompression, HistogramSamplesRulesThroughBothForms) {
  const bool kColorOnly = true;
  const struct {
    bool colorOnly;
    // The pixel at (x, y), sampled or not.
    uint32_t (*pixel)(int32_t x, int32_t y, bool sampled);
    // (pixel value, expected gray) pairs checked over the image.
    std::vector<std::pair<uint32_t, int>> expected;
  } rows[] = {
      // 90 sampled colour pixels in neutral gray: neutrals are not counted.
      /* 0*/ {kColorOnly,
              [](int32_t x, int32_t y, bool sampled) -> uint32_t {
                return sampled && x < 20 && y < 18 ? 0xC86432u : 0x808080u;
              },
              {{0xC86432u, 63}, {0x808080u, 0x80}}},
      // 90 sampled grays of 124 on white: white is not counted.
      /* 1*/ {!kColorOnly,
              [](int32_t x, int32_t y, bool sampled) -> uint32_t {
                return sampled && x < 20 && y < 18 ? 0x7C7C7Cu : 0xFFFFFFu;
              },
              {{0x7C7C7Cu, 63}, {0xFFFFFFu, 120}}},
      // Only the pixels between the samples are dark: nothing is counted and
      // the grays stay as they are.
      /* 2*/ {!kColorOnly,
              [](int32_t x, int32_t, bool sampled) -> uint32_t {
                return sampled ? 0xFFFFFFu : x < 20 ? 0x141414u : 0xE6E6E6u;
              },
              {{0xFFFFFFu, 255}, {0x141414u, 0x14}, {0xE6E6E6u, 0xE6}}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    TestImage src(40, 40, 24), out(40, 40, 8);
    auto pixel = rows[i].pixel;
    src.FillRgb([pixel](int32_t x, int32_t y) { return pixel(x, y, x % 2 == 0 && y % 2 == 0); });
    ASSERT_EQ(rows[i].colorOnly ? CompressGrayColorOnly(src.get(), 120, out.get())
                                : CompressGrayAll(src.get(), 120, out.get()),
              RASTRUM_OK)
        << "row " << i;
    for (const auto& [value, gray] : rows[i].expected) {
      bool seen = false;
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
          if (pixel(x, y, x % 2 == 0 && y % 2 == 0) != value) continue;
          seen = true;
          ASSERT_EQ(out.Gray(x, y), gray) << "row " << i << " at " << x << "," << y;
        }
      EXPECT_TRUE(seen) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace rastrum
