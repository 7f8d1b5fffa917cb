// The paper-stock preview drawn through GDI into a 200 x 240 bitmap and read
// back pixel by pixel at the worked numbers (width limits 190-1040).
#include <gtest/gtest.h>

#include <algorithm>

#include "barcode/barcodeui/stocks/stocks_preview_draw.h"

namespace {

constexpr COLORREF kBackground = RGB(212, 208, 200);

class PreviewPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 200, 240);
    old = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Draw(int width, int length, PreviewPaperType type = PreviewPaperType::kWebSensing,
            PreviewFocus focus = PreviewFocus::kNone) {
    in = PreviewInput{};
    in.width = 200;
    in.height = 240;
    in.type = type;
    in.focus = focus;
    in.minWidth = 190;
    in.maxWidth = 1040;
    in.paperWidth = width;
    in.paperLength = length;
    DrawStocksPreview(dc, in, kBackground);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // The darkest pixel of a short column (a 1-pixel curve may be smoothed
  // over two rows).
  int Darkest(int x, int y0, int y1) const {
    int best = 255 * 3;
    for (int y = y0; y <= y1; ++y) {
      const COLORREF c = At(x, y);
      best = std::min(best, GetRValue(c) + GetGValue(c) + GetBValue(c));
    }
    return best;
  }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  PreviewInput in;
};

TEST_F(PreviewPixels, WidestPaperTwoLabelsOnTheWebStrip) {
  Draw(1040, 500);
  const PreviewLayout layout = LayOutStocksPreview(in);
  ASSERT_EQ(layout.stripLeft, 40);
  ASSERT_EQ(layout.pitch, 73);
  ASSERT_EQ(layout.count, 2);
  // Liner from x_L - 2 = 38 to W - x_L + 2 = 162, labels inside it.
  EXPECT_EQ(At(37, 5), kBackground);
  EXPECT_EQ(At(38, 5), kPreviewLiner);
  EXPECT_EQ(At(39, 36), kPreviewLiner);
  EXPECT_EQ(At(50, 36), kPreviewLabel);           // label 1
  EXPECT_EQ(At(50, 72), kPreviewLiner);           // the gap at the pitch
  EXPECT_EQ(At(50, 73 + 36), kPreviewLabel);      // label 2
  EXPECT_EQ(At(161, 36), kPreviewLiner);
  EXPECT_EQ(At(163, 36), kBackground);
  // The sample text is ink in the middle of label 1.
  EXPECT_LT(Darkest(100, 22, 50), 200);
  // No focused field, no arrow.
  EXPECT_EQ(At(100, 232), kBackground);
}

TEST_F(PreviewPixels, NarrowestPaperSitsFurtherIn) {
  Draw(190, 500);
  EXPECT_EQ(LayOutStocksPreview(in).stripLeft, 80);
  EXPECT_EQ(At(77, 5), kBackground);
  EXPECT_EQ(At(78, 5), kPreviewLiner);
  EXPECT_EQ(At(85, 36), kPreviewLabel);
}

TEST_F(PreviewPixels, ALabelLongerThanTheStripIsBroken) {
  Draw(1040, 10100);
  ASSERT_EQ(LayOutStocksPreview(in).count, 0);
  // The band between the waves (H - 60 and H - 48) is background, the waves
  // ink, the label white above them.
  EXPECT_EQ(At(100, 186), kBackground);
  EXPECT_LT(Darkest(100, 178, 182), 150);
  EXPECT_LT(Darkest(100, 190, 194), 150);
  EXPECT_EQ(At(60, 100), kPreviewLabel);
}

TEST_F(PreviewPixels, SensingTypesAndTheWidthArrow) {
  Draw(1040, 500, PreviewPaperType::kMarkSensing, PreviewFocus::kWidth);
  EXPECT_EQ(At(50, 70), kPreviewInk);       // the mark before the boundary at 73
  EXPECT_EQ(At(140, 36), kPreviewLabel);    // the white strip on the liner
  EXPECT_EQ(At(100, 232), kPreviewArrow);   // width arrow at H - 8
  Draw(1040, 500, PreviewPaperType::kContinuous);
  EXPECT_EQ(At(50, 70), kPreviewLabel);     // no mark
  EXPECT_EQ(At(100, 232), kBackground);
}

TEST_F(PreviewPixels, EqualLimitsAndATinyPreviewDrawWithoutDividingByZero) {
  in = PreviewInput{};
  in.width = 20;
  in.height = 4;  // pitch 0
  in.minWidth = in.maxWidth = 500;
  in.paperWidth = 500;
  in.paperLength = 300;
  DrawStocksPreview(dc, in, kBackground);
  EXPECT_EQ(LayOutStocksPreview(in).count, 0);
}

}  // namespace
