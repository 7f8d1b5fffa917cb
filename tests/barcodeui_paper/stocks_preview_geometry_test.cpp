// The paper-stock preview's geometry at the worked numbers (a 200 x 240
// preview, width limits 190-1040) and its guards against division by zero.
#include <gtest/gtest.h>

#include "barcode/barcodeui/paper/stocks_preview_geometry.h"

namespace {

// Every worked row shares a 200 x 240 preview with width limits 190-1040, so x0 40, x1 80, y0 228
// and usable 204 stay the same across rows; only the paper's size and type change, with web
// sensing as the default.
PreviewInput Worked(int paperWidth, int paperLength,
                    PreviewPaperType type = PreviewPaperType::kWebSensing) {
  PreviewInput in;
  in.width = 200;
  in.height = 240;
  in.type = type;
  in.minWidth = 190;
  in.maxWidth = 1040;
  in.paperWidth = paperWidth;
  in.paperLength = paperLength;
  return in;
}

TEST(StocksPreviewTest, WorkedNumbers) {
  struct Row {
    int w, h;
    int stripLeft, pitch, count;
    bool broken;
  } rows[] = {
      /* 0 */ {1040, 500, 40, 73, 2, false},
      /* 1 */ {190, 500, 80, 73, 2, false},
      /* 2 */ {1040, 10100, 40, 977, 0, true},
      /* 3 */ {615, 100, 60, 48, 4, false},  // h under Y0 (228): pitch 0.2H
  };
  // The paper width places the strip between x0 and x1: 1040, the maximum, puts its left edge at
  // 40, 190 at 80, and 615, halfway between the limits, at 60. The strip mirrors about the
  // 200-pixel width. In row 3 the pitch of 48 is 0.2 x 240, and 204 / 48 leaves 4 labels.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const PreviewLayout l = LayOutStocksPreview(Worked(rows[i].w, rows[i].h));
    EXPECT_EQ(l.x0, 40) << "row " << i;
    EXPECT_EQ(l.x1, 80) << "row " << i;
    EXPECT_EQ(l.y0, 228) << "row " << i;
    EXPECT_EQ(l.usable, 204) << "row " << i;
    EXPECT_EQ(l.stripLeft, rows[i].stripLeft) << "row " << i;
    EXPECT_EQ(l.stripRight, 200 - rows[i].stripLeft) << "row " << i;
    EXPECT_EQ(l.pitch, rows[i].pitch) << "row " << i;
    EXPECT_EQ(l.count, rows[i].count) << "row " << i;
    EXPECT_EQ(l.hasBreak, rows[i].broken) << "row " << i;
  }
}

// Two labels of pitch 73 fit in 204 pixels; the third is drawn too and runs
// into the torn end. Web sensing: rounded labels, no separators.
TEST(StocksPreviewTest, LabelsOfTheWorkedStrip) {
  // Label 1's rounded box starts one pixel below the pitch (74) and ends at 145. Its sides sit one
  // pixel inside the 40-160 strip. Three characters of width 14 take 42 of the 120-pixel box, so
  // the text starts at 40 + 39.
  const PreviewLayout web = LayOutStocksPreview(Worked(1040, 500));
  ASSERT_EQ(web.labels.size(), 3u);
  EXPECT_TRUE(web.labels[0].hasRoundRect);
  EXPECT_FALSE(web.labels[0].hasSeparator);
  EXPECT_EQ(web.labels[1].roundRect.top, 74);
  EXPECT_EQ(web.labels[1].roundRect.bottom, 73 + 73 - 1);
  EXPECT_EQ(web.labels[0].roundRect.left, 41);
  EXPECT_EQ(web.labels[0].roundRect.right, 159);
  EXPECT_EQ(web.liner.left, 38);
  EXPECT_EQ(web.liner.bottom, 224);
  EXPECT_FALSE(web.hasInnerStrip);
  // "ABC": box 120 x 73, c = 14, centred.
  EXPECT_EQ(web.labels[0].text.charWidth, 14);
  EXPECT_EQ(web.labels[0].text.origin.x, 40 + (120 - 42) / 2);
  EXPECT_EQ(web.labels[0].text.origin.y, (73 - 28) / 2);

  // In mark sensing, each separator falls on a multiple of the pitch (73, 146, 219). Label 1's
  // mark ends at 146, is 6 pixels tall and reaches a quarter of the 120 width past 38.
  const PreviewLayout mark = LayOutStocksPreview(Worked(1040, 500, PreviewPaperType::kMarkSensing));
  ASSERT_EQ(mark.labels.size(), 3u);
  EXPECT_TRUE(mark.hasInnerStrip);
  EXPECT_TRUE(mark.labels[0].hasSeparator);
  EXPECT_EQ(mark.labels[0].separatorFrom.y, 73);
  EXPECT_TRUE(mark.labels[1].hasMark);
  EXPECT_EQ(mark.labels[1].mark.top, 146 - 6);
  EXPECT_EQ(mark.labels[1].mark.right, 38 + 120 / 4);
  EXPECT_EQ(mark.labels[2].separatorFrom.y, 219);  // still above H - 16

  const PreviewLayout cont = LayOutStocksPreview(Worked(1040, 500, PreviewPaperType::kContinuous));
  ASSERT_EQ(cont.labels.size(), 3u);
  EXPECT_TRUE(cont.labels[0].hasSeparator);
  EXPECT_FALSE(cont.labels[0].hasMark);
}

// A 10100 length cannot fit, so the second entry is the label's end at the usable 204. The two
// break lines, 12 apart at 180 and 192, span 38-162, two pixels beyond each side of the strip.
TEST(StocksPreviewTest, ALabelLongerThanTheStripShowsTheBreak) {
  const PreviewLayout l = LayOutStocksPreview(Worked(1040, 10100, PreviewPaperType::kMarkSensing));
  ASSERT_EQ(l.labels.size(), 2u);  // the label, then its end at U
  EXPECT_EQ(l.labels[1].separatorFrom.y, 204);
  EXPECT_TRUE(l.labels[1].hasMark);
  EXPECT_EQ(l.breakUpper.y, 180);
  EXPECT_EQ(l.breakLower.y, 192);
  EXPECT_EQ(l.breakUpper.x1, 38);
  EXPECT_EQ(l.breakUpper.x2, 162);
  EXPECT_EQ(l.breakUpper.quarter, (120 + 3) / 4);
  EXPECT_EQ(l.breakUpper.Points(1).y, 160);
  EXPECT_EQ(l.tornEnd.y, 216);
}

// The width arrow runs along the strip's edges 40 and 160 at y 232, four below y0. The height
// arrow stands at x 172 and stops at the pitch, 73.
TEST(StocksPreviewTest, ArrowsFollowTheFocusedField) {
  PreviewInput in = Worked(1040, 500);
  in.focus = PreviewFocus::kWidth;
  PreviewLayout l = LayOutStocksPreview(in);
  EXPECT_TRUE(l.hasWidthArrow);
  EXPECT_EQ(l.arrowFrom.x, 40);
  EXPECT_EQ(l.arrowTo.x, 160);
  EXPECT_EQ(l.arrowFrom.y, 232);
  in.focus = PreviewFocus::kHeight;
  l = LayOutStocksPreview(in);
  EXPECT_TRUE(l.hasHeightArrow);
  EXPECT_EQ(l.arrowFrom.x, 172);
  EXPECT_EQ(l.arrowTo.y, 73);
}

// Escapement is in tenths of a degree. For 90 and 270, the three characters run up or down, so the
// box's extents swap to 2c across by 3c high. Each origin moves to the corner the turned text
// starts from.
TEST(StocksPreviewTest, TurnedSampleTextStaysCentred) {
  const int escapements[] = {0, 900, 1800, 2700};
  for (int o = 0; o < 4; ++o) {
    PreviewInput in = Worked(1040, 500);
    in.orientation = o;
    const PreviewLayout layout = LayOutStocksPreview(in);
    ASSERT_FALSE(layout.labels.empty()) << o;
    const PreviewText t = layout.labels[0].text;
    EXPECT_EQ(t.escapement, escapements[o]) << o;
    const int c = t.charWidth, bw = 120, bh = 73;
    const POINTL expected[] = {{(bw - 3 * c) / 2, (bh - 2 * c) / 2},
                               {(bw - 2 * c) / 2, (bh - 3 * c) / 2 + 3 * c},
                               {(bw - 3 * c) / 2 + 3 * c, (bh - 2 * c) / 2 + 2 * c},
                               {(bw - 2 * c) / 2 + 2 * c, (bh - 3 * c) / 2}};
    EXPECT_EQ(t.origin.x - 40, expected[o].x) << o;
    EXPECT_EQ(t.origin.y, expected[o].y) << o;
  }
}

// Equal limits and a preview too small for a pitch once divided by zero.
TEST(StocksPreviewTest, DegenerateInputsDivideByNothing) {
  struct Row {
    int width, height, minWidth, maxWidth, w, h;
  } rows[] = {
      /* 0 */ {200, 240, 500, 500, 500, 500},
      /* 1 */ {200, 4, 190, 1040, 600, 500},
      /* 2 */ {200, 0, 190, 1040, 600, 500},
      /* 3 */ {0, 0, 190, 1040, 600, 500},
      /* 4 */ {200, 30, 190, 1040, 600, 50},  // usable length negative
  };
  // Row 0's equal limits give the strip x1, 80. Tiny or zero preview sizes must still give a count
  // of at least zero and no more than count + 2 labels.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    PreviewInput in;
    in.width = rows[i].width;
    in.height = rows[i].height;
    in.minWidth = rows[i].minWidth;
    in.maxWidth = rows[i].maxWidth;
    in.paperWidth = rows[i].w;
    in.paperLength = rows[i].h;
    const PreviewLayout l = LayOutStocksPreview(in);
    EXPECT_GE(l.count, 0) << "row " << i;
    EXPECT_LE(l.labels.size(), 2u + static_cast<std::size_t>(l.count)) << "row " << i;
    if (i == 0) {
      EXPECT_EQ(l.stripLeft, 80) << "row " << i;
      EXPECT_EQ(l.pitch, 48) << "row " << i;
    }
    if (i == 1) {
      EXPECT_TRUE(l.hasBreak) << "row " << i;
    }
  }
}

}  // namespace
