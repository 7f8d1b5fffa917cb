// Local adaptive binarisation.
#include <gtest/gtest.h>

#include "imaging/cpu_features.h"
#include "imaging/stages/halftone.h"
#include "imaging/workers.h"
#include "tests/imaging_process/reference.h"
#include "tests/imaging_process/test_images.h"

namespace rastrum {
namespace {

using test::TestImage;

TEST(BinarizeLocal, LowAndHighOverrideTheWindow) {
  // Each override against a window whose test says the opposite.
  TestImage src(64, 64, 8), out(64, 64, 1);
  src.FillGray([](int32_t x, int32_t) { return x < 32 ? uint8_t{10} : uint8_t{250}; });
  // In the dark half a 25 pixel is lighter than its mean - 5: the window says
  // white, but 25 < LowThreshold 30 makes it black.
  src.SetGray(10, 10, 25);
  // In the light half a 200 pixel is darker than its mean - 5: the window
  // says black, but 200 >= HighThreshold 180 makes it white.
  src.SetGray(50, 50, 200);
  // Control: a 35 pixel in the dark half is white by the window test.
  src.SetGray(12, 40, 35);
  const LocalBinarizeParamRec p{21, 5, 30, 180};
  ASSERT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_OK);
  EXPECT_EQ(out.Bit(10, 10), 0);
  EXPECT_EQ(out.Bit(50, 50), 1);
  EXPECT_EQ(out.Bit(12, 40), 1);
  EXPECT_EQ(out.Bit(5, 5), 0);    // 10 < 30
  EXPECT_EQ(out.Bit(60, 5), 1);   // 250 >= 180
}

TEST(BinarizeLocal, MatchesTheIntegralImageRuleOnSmallPages) {
  struct Case {
    int32_t width, height, block, adjust, low, high;
  } const cases[] = {
      /* 0*/ {64, 48, 21, 5, 10, 255},  /* 1*/ {64, 48, 22, 5, 10, 255},
      /* 2*/ {40, -41, 21, 50, 128, 128}, /* 3*/ {90, 33, 33, 12, 40, 200},
      /* 4*/ {21, 21, 21, 7, 10, 255},  /* 5*/ {37, 50, 3, 5, 10, 255},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 8), out(c.width, c.height, 1);
    test::Lcg rng(static_cast<uint32_t>(i + 40));
    src.FillGray([&](int32_t x, int32_t y) {
      return static_cast<uint8_t>((x * 7 + y * 3) % 200 + (rng.Next() & 31));
    });
    const LocalBinarizeParamRec p{c.block, c.adjust, c.low, c.high};
    const int32_t rows = c.height < 0 ? -c.height : c.height;
    const auto gray = src.GrayValues();
    // Every vector path the processor may take gives the same bits.
    for (SimdLevel level : {SimdLevel::kAvx2, SimdLevel::kSsse3, SimdLevel::kScalar}) {
      LimitSimdForTesting(level);
      ASSERT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_OK) << "row " << i;
      // Below 2^24 the float and the exact integral image agree.
      EXPECT_EQ(out.Bits(), test::RefBinarizeLocal(gray, c.width, rows, c.block, c.adjust,
                                                   c.low, c.high, true))
          << "row " << i << " level " << static_cast<int>(level);
    }
    LimitSimdForTesting(SimdLevel::kAvx2);
  }
}

TEST(BinarizeLocal, EvenBlockSizeUsesTheNextOddWindow) {
  TestImage src(60, 60, 8), even(60, 60, 1), odd(60, 60, 1), smaller(60, 60, 1);
  test::Lcg rng(3);
  src.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(rng.Next()); });
  const LocalBinarizeParamRec p22{22, 5, 10, 255}, p23{23, 5, 10, 255}, p21{21, 5, 10, 255};
  ASSERT_EQ(BinarizeLocal(src.get(), &p22, even.get()), RASTRUM_OK);
  ASSERT_EQ(BinarizeLocal(src.get(), &p23, odd.get()), RASTRUM_OK);
  ASSERT_EQ(BinarizeLocal(src.get(), &p21, smaller.get()), RASTRUM_OK);
  EXPECT_EQ(even.StoredBytes(), odd.StoredBytes());
  EXPECT_NE(even.StoredBytes(), smaller.StoredBytes());
}

// Past 2^24 a single-precision integral image rounds its sums, and window
// means drift; the exact sums keep every window right on a 600 x 600 page.
TEST(BinarizeLocal, LargeLightPagesUseExactWindowSums) {
  const int32_t n = 600;
  TestImage src(n, n, 8), out(n, n, 1);
  test::Lcg rng(17);
  src.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(215 + rng.Next() % 41); });
  const LocalBinarizeParamRec p{21, 5, 10, 255};
  ASSERT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_OK);
  const auto gray = src.GrayValues();
  const auto exact = test::RefBinarizeLocal(gray, n, n, 21, 5, 10, 255, false);
  const auto rounded = test::RefBinarizeLocal(gray, n, n, 21, 5, 10, 255, true);
  EXPECT_EQ(out.Bits(), exact);
  EXPECT_NE(rounded, exact);  // the drift is real on a page this size
}

TEST(BinarizeLocal, SameBytesForOneToFourWorkersAndThreadFailure) {
  TestImage src(97, -83, 8);
  test::Lcg rng(23);
  src.FillGray([&](int32_t x, int32_t) { return static_cast<uint8_t>(x * 2 + (rng.Next() & 63)); });
  const LocalBinarizeParamRec p{25, 8, 20, 230};
  std::vector<uint8_t> first;
  for (int32_t workers = 1; workers <= 4; ++workers) {
    SetProcessorCountForTesting(workers);
    TestImage out(97, -83, 1);
    ASSERT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_OK);
    if (workers == 1)
      first = out.StoredBytes();
    else
      EXPECT_EQ(out.StoredBytes(), first) << workers;
  }
  SetProcessorCountForTesting(4);
  SetThreadStartFailureForTesting(2);
  TestImage out(97, -83, 1);
  EXPECT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_ERR_THREAD);
  SetThreadStartFailureForTesting(-1);
  SetProcessorCountForTesting(0);
}

// Pages large enough to be shared among the caller and the parked helpers:
// every pixel as the exact rule says for one to four workers, chunk edges
// (window set-up at each chunk's first row) included.
TEST(BinarizeLocal, SharedPagesMatchTheExactRuleForOneToFourWorkers) {
  struct Case {
    int32_t width, height, block;
    bool invertedTable;
  } const cases[] = {
      /* 0*/ {812, 400, 21, false},   // 324,800 pixels, two chunks a worker
      /* 1*/ {700, -420, 22, true},   // top-down, palette that is no identity
      /* 2*/ {520, 520, 201, false},  // chunks raised to two windows high
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 8);
    test::Lcg rng(static_cast<uint32_t>(i + 71));
    src.FillGray([&](int32_t x, int32_t y) {
      return static_cast<uint8_t>((x * 5 + y * 11) % 180 + (rng.Next() & 63));
    });
    if (c.invertedTable)
      for (int v = 0; v < 256; ++v) src.get()->grayTable[v] = static_cast<uint8_t>(255 - v);
    const int32_t rows = c.height < 0 ? -c.height : c.height;
    const LocalBinarizeParamRec p{c.block, 6, 15, 240};
    const auto expected = test::RefBinarizeLocal(src.GrayValues(), c.width, rows, c.block, 6, 15, 240, false);
    for (int32_t workers = 1; workers <= 4; ++workers) {
      SetProcessorCountForTesting(workers);
      TestImage out(c.width, c.height, 1);
      ASSERT_EQ(BinarizeLocal(src.get(), &p, out.get()), RASTRUM_OK) << "row " << i << " workers " << workers;
      EXPECT_EQ(out.Bits(), expected) << "row " << i << " workers " << workers;
    }
  }
  SetProcessorCountForTesting(0);
}

TEST(BinarizeLocal, RejectsBlocksLargerThanThePage) {
  TestImage src(300, 400, 8), out(300, 400, 1);
  const LocalBinarizeParamRec big{351, 5, 10, 255}, tiny{2, 5, 10, 255};
  EXPECT_EQ(BinarizeLocal(src.get(), &big, out.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(BinarizeLocal(src.get(), &tiny, out.get()), RASTRUM_ERR_PARAM);
  EXPECT_EQ(BinarizeLocal(src.get(), nullptr, out.get()), RASTRUM_ERR_PARAM);
}

}  // namespace
}  // namespace rastrum
