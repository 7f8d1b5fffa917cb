// 3 x 3 sharpening kernels and the Haar wavelet filter.
#include <gtest/gtest.h>

#include "imaging/stages/sharpen.h"
#include "imaging/workers.h"
#include "tests/imaging_process/reference.h"
#include "tests/imaging_process/test_images.h"

namespace rastrum {
namespace {

using test::TestImage;

// For levels 1 to 3, a single pixel at (8, 8) on a flat page checks the kernel at that pixel and
// at its right neighbour. The first and last rows and columns must come out exactly as stored.
TEST(Sharpen, KernelsOnFlatAreasWhitePixelsDotsAndTheBorder) {
  struct Case {
    const char* name;
    int32_t level;
    uint8_t background;  // the page
    uint8_t centre;      // pixel (8, 8)
    uint8_t wantCentre;
    uint8_t wantNeighbour;  // pixel (9, 8)
  } const cases[] = {
      /* 0*/ {"flat 1", 1, 90, 90, 90, 90},
      /* 1*/ {"flat 2", 2, 90, 90, 90, 90},
      /* 2*/ {"flat 3", 3, 90, 90, 90, 90},
      /* 3*/ {"white on black 1", 1, 0, 255, 255, 0},
      /* 4*/ {"white on black 2", 2, 0, 255, 255, 0},
      /* 5*/ {"white on black 3", 3, 0, 255, 255, 0},
      /* 6*/ {"dot 1", 1, 255, 0, 0, 255},
      /* 7*/ {"dot 2", 2, 255, 0, 0, 255},
      /* 8*/ {"dot 3", 3, 255, 0, 0, 255},
      // Level 1 on a mid dot in gray 100: v = 8 x 50 - 400 = 0 -> 0; the
      // neighbour: 800 - (3 x 100 + 50) = 450 -> (452 >> 2) = 113.
      /* 9*/ {"mid dot 1", 1, 100, 50, 0, 113},
      // Level 2: 12 x 100 - (7 x 100 + 50) = 450 -> 113.
      /*10*/ {"mid dot 2", 2, 100, 50, 0, 113},
      // Level 3: 9 x 100 - 750 = 150; the dot: 450 - 800 < 0 -> 0.
      /*11*/ {"mid dot 3", 3, 100, 50, 0, 150},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // 34 x 33 keeps the dot and (20, 20) well inside the page, and gives odd and even sizes in the
    // two directions.
    TestImage src(34, 33, 8), dst(34, 33, 8);
    src.FillGray([&](int32_t x, int32_t y) {
      return x == 8 && y == 8 ? c.centre : c.background;
    });
    // Border bytes that differ from the page, to see them copied as stored.
    src.SetGray(0, 5, 7);
    // Column 33 is the last column, so this byte is on the right border.
    src.SetGray(33, 6, 9);
    ASSERT_EQ(SharpenImage(src.get(), c.level, dst.get()), RASTRUM_OK) << c.name;
    EXPECT_EQ(dst.Gray(8, 8), c.wantCentre) << "row " << i << " " << c.name;
    EXPECT_EQ(dst.Gray(9, 8), c.wantNeighbour) << "row " << i << " " << c.name;
    // (20, 20) is far enough from the dot that the 3 x 3 kernel only sees background there.
    EXPECT_EQ(dst.Gray(20, 20), c.background) << "row " << i;  // flat page unchanged
    EXPECT_EQ(dst.Gray(0, 5), 7) << "row " << i;
    EXPECT_EQ(dst.Gray(33, 6), 9) << "row " << i;
    for (int32_t x = 0; x < 34; ++x) {
      EXPECT_EQ(dst.Gray(x, 0), src.Gray(x, 0)) << "row " << i;
      EXPECT_EQ(dst.Gray(x, 32), src.Gray(x, 32)) << "row " << i;
    }
  }
}

TEST(Sharpen, BorderIsStoredBytesAndInteriorReadsThePalette) {
  TestImage src(32, 32, 8), dst(32, 32, 8);
  // A reversed palette makes a stored byte and the gray it stands for differ: stored 30 reads as
  // gray 225.
  for (int32_t i = 0; i < 256; ++i) src.get()->grayTable[i] = static_cast<uint8_t>(255 - i);
  src.FillGray([](int32_t, int32_t) { return uint8_t{30}; });  // gray 225 everywhere
  ASSERT_EQ(SharpenImage(src.get(), 1, dst.get()), RASTRUM_OK);
  // Border pixels keep the stored byte, while interior pixels are written as the gray read through
  // the palette.
  EXPECT_EQ(dst.Gray(0, 0), 30);    // stored byte
  EXPECT_EQ(dst.Gray(5, 5), 225);   // flat gray 225
  // Levels 0 and 4 are both rejected, so only 1 to 3 are accepted.
  EXPECT_EQ(SharpenImage(src.get(), 0, dst.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(SharpenImage(src.get(), 4, dst.get()), RASTRUM_ERR_PARAM);
}

// With both gains at 1, the forward and inverse transforms must reproduce the stored bytes
// exactly. This covers even and odd sizes, a negative height, and one or two levels.
TEST(Wavelet, UnitGainsGiveTheImageBack) {
  struct Case {
    int32_t width, height, levels;
  } const cases[] = {
      /* 0*/ {32, 32, 1}, /* 1*/ {32, 32, 2}, /* 2*/ {33, 33, 1}, /* 3*/ {33, 33, 2},
      /* 4*/ {35, -34, 2}, /* 5*/ {64, 37, 2}, /* 6*/ {37, 64, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 8), dst(c.width, c.height, 8);
    // Seeding with the case index gives each case its own fixed random page.
    test::Lcg rng(static_cast<uint32_t>(i));
    src.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(rng.Next()); });
    ASSERT_EQ(WaveletSharpen(src.get(), WaveletParamRec{1.0f, 1.0f, c.levels}, dst.get()),
              RASTRUM_OK);
    EXPECT_EQ(dst.StoredBytes(), src.StoredBytes()) << "row " << i;
  }
}

// A 33 x 33 page split twice: level 0 splits 33 into 17, and level 1 splits 17 into 9. Each
// record's width and height are the size of the image it split.
TEST(Wavelet, OddSizesDecomposeIntoRoundedUpBands) {
  TestImage src(33, 33, 8), dst(33, 33, 8);
  test::Lcg rng(2);
  src.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(rng.Next()); });
  FloatStore store;
  std::vector<WaveletCoeffsRec> coeffs;
  ASSERT_EQ(HaarDecompose(*src, 2, store, &coeffs), RASTRUM_OK);
  ASSERT_EQ(coeffs.size(), 2u);
  EXPECT_EQ(coeffs[0].ll.width, 17);
  EXPECT_EQ(coeffs[0].d.height, 17);
  EXPECT_EQ(coeffs[0].width, 33);
  EXPECT_EQ(coeffs[1].ll.width, 9);
  EXPECT_EQ(coeffs[1].h.height, 9);
  EXPECT_EQ(coeffs[1].height, 17);
  ASSERT_EQ(HaarReconstruct(coeffs, 1.0f, 1.0f, dst.get()), RASTRUM_OK);
  EXPECT_EQ(dst.StoredBytes(), src.StoredBytes());
}

// Gains, odd sizes and both levels against the step-by-step formulation.
TEST(Wavelet, MatchesTheStepByStepFilter) {
  struct Case {
    int32_t width, height, levels;
    float border, bright;
  } const cases[] = {
      /* 0*/ {32, 32, 1, 2.5f, 1.3f},  /* 1*/ {33, 35, 2, 2.5f, 1.3f},
      /* 2*/ {37, -34, 2, 5.0f, 0.5f}, /* 3*/ {64, 33, 1, 0.5f, 3.0f},
      /* 4*/ {35, 64, 2, 1.7f, 0.9f},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 8), dst(c.width, c.height, 8);
    test::Lcg rng(static_cast<uint32_t>(50 + i));
    // Blocks of 5 columns by 3 rows alternating between 40 and 200, plus 0..15 of noise, give
    // edges for the border gain and flat areas for the bright gain.
    src.FillGray([&](int32_t x, int32_t y) {
      return static_cast<uint8_t>(((x / 5 + y / 3) % 2 ? 200 : 40) + (rng.Next() & 15));
    });
    ASSERT_EQ(WaveletSharpen(src.get(), WaveletParamRec{c.border, c.bright, c.levels}, dst.get()),
              RASTRUM_OK);
    // A negative height still means that many rows; the sign is dropped when counting them.
    const int32_t rows = c.height < 0 ? -c.height : c.height;
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < c.width; ++x) got.push_back(dst.Gray(x, y));
    // GrayValues maps stored bytes through the palette, matching the grays the filter reads.
    EXPECT_EQ(got, test::RefWaveletSharpen(src.GrayValues(), c.width, rows, c.border, c.bright,
                                           c.levels))
        << "row " << i;
  }
}

TEST(Wavelet, BrightGainScalesFlatAreasAndLimitsAt255) {
  TestImage src(40, 40, 8), dst(40, 40, 8);
  // Both halves are flat and their edge at x = 20 lies on a 2 x 2 block boundary. Bright gain 2
  // therefore doubles each half: 100 becomes 200, and 200 becomes 400, which is clamped to 255.
  src.FillGray([](int32_t x, int32_t) { return x < 20 ? uint8_t{100} : uint8_t{200}; });
  ASSERT_EQ(WaveletSharpen(src.get(), WaveletParamRec{1.0f, 2.0f, 1}, dst.get()), RASTRUM_OK);
  EXPECT_EQ(dst.Gray(3, 3), 200);
  EXPECT_EQ(dst.Gray(35, 3), 255);
}

TEST(Wavelet, RejectsOutOfRangeParameters) {
  TestImage src(32, 32, 8), dst(32, 32, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Levels 3 and 0, border gain 0.4, bright gain 3.5, and NaN in either gain must each be refused.
  const WaveletParamRec bad[] = {{1.0f, 1.0f, 3}, {0.4f, 1.0f, 1}, {1.0f, 3.5f, 1},
                                 {nan, 1.0f, 1},  {1.0f, nan, 1},  {1.0f, 1.0f, 0}};
  for (size_t i = 0; i < std::size(bad); ++i)
    EXPECT_EQ(WaveletSharpen(src.get(), bad[i], dst.get()), RASTRUM_ERR_PARAM) << "row " << i;
}

// Output must be byte-identical whatever the worker count. Level 4 here stands for the wavelet
// filter rather than a sharpen level.
TEST(Sharpen, SameBytesForOneToFourWorkers) {
  TestImage src(101, -67, 8);
  test::Lcg rng(11);
  src.FillGray([&](int32_t x, int32_t y) {
    return static_cast<uint8_t>((x * 3 + y * 5) % 256 ^ (rng.Next() & 31));
  });
  for (int32_t level = 1; level <= 4; ++level) {
    std::vector<uint8_t> first;
    for (int32_t workers = 1; workers <= 4; ++workers) {
      SetProcessorCountForTesting(workers);
      TestImage dst(101, -67, 8);
      const int32_t rc = level == 4
                             ? WaveletSharpen(src.get(), WaveletParamRec{2.5f, 1.3f, 2}, dst.get())
                             : SharpenImage(src.get(), level, dst.get());
      ASSERT_EQ(rc, RASTRUM_OK);
      // The single-worker run is the baseline that the 2-, 3- and 4-worker runs are compared with.
      if (workers == 1)
        first = dst.StoredBytes();
      else
        EXPECT_EQ(dst.StoredBytes(), first) << "level " << level << " workers " << workers;
    }
  }
  SetProcessorCountForTesting(0);
}

}  // namespace
}  // namespace rastrum
