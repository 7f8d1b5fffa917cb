// The paper-stock page's windowless rules: typed sizes as stored, the four
// orientation positions, selecting a paper by id and editable size fields.
#include <gtest/gtest.h>

#include "barcode/barcodeui/paper/paper_units.h"
#include "barcode/barcodeui/paper/stocks_page_rules.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace {

using paper_test::Record;

TEST(StocksPageTest, TypedSizesAreClampedAndTruncated) {
  struct Row {
    const char16_t* text;
    int unit, minimum, maximum, stored;
  } rows[] = {
      /* 0 */ {u"5", kUnitCm, 190, 1040, 500},
      /* 1 */ {u"50", kUnitCm, 190, 1040, 1040},  // the field still shows "50"
      /* 2 */ {u"2.55", kUnitCm, 190, 1040, 255},  // the decimal typed, not 2.55 x 100 in binary
      /* 3 */ {u"1", kUnitCm, 190, 1040, 190},
      /* 4 */ {u"", kUnitMm, 190, 1040, 190},     // no number reads as 0
      /* 5 */ {u"2", kUnitInch, 190, 1040, 508},
      /* 6 */ {u"50", kUnitCm, 600, 500, 600},    // maximum below minimum: the minimum wins
      /* 7 */ {u"-", kUnitMm, 63, 10160, 63},
      /* 8 */ {u"2.30", kUnitCm, 190, 1040, 230},
      // Clamped in tenths: 4069 / 254 x 254 in binary is just below 4069.
      /* 9 */ {u"20", kUnitInch, 190, 4069, 4069},
      /* 10 */ {u"0.5", kUnitCm, 29, 1040, 50},
      /* 11 */ {u"0.01", kUnitCm, 29, 1040, 29},  // 0.29 x 100 in binary is just below 29
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(StoredTypedSize(rows[i].text, rows[i].unit, rows[i].minimum, rows[i].maximum),
              rows[i].stored)
        << "row " << i;
  EXPECT_FALSE(TypedSizeChanges(u"5.00", 500, kUnitCm));
  EXPECT_TRUE(TypedSizeChanges(u"5", 500, kUnitCm));
  EXPECT_TRUE(TypedSizeChanges(u"50.00", 500, kUnitCm));
}

TEST(StocksPageTest, OrientationPositionsRoundTrip) {
  const struct {
    bool landscape, rotate180;
    int position;
  } rows[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const auto& r : rows) {
    EXPECT_EQ(OrientationPosition({r.landscape, r.rotate180}), r.position);
    const OrientationSetting back = OrientationOfPosition(r.position);
    EXPECT_EQ(back.landscape, r.landscape) << r.position;
    EXPECT_EQ(back.rotate180, r.rotate180) << r.position;
  }
}

// A stored DEVMODE that names its form shows that form's paper, the first
// in the list too, whatever its paper id says; without DM_FORMNAME, or with a
// name no paper has, the id decides.
TEST(StocksPageTest, AStoredFormNameChoosesItsPaperBeforeTheId) {
  const PaperList papers = {Record(u"A", 500, 300, 0, 0, 0, 0, 300), Record(u"B", 500, 300, 0, 0, 0, 0, 301)};
  EXPECT_EQ(SelectStoredPaper(papers, 301, DM_FORMNAME, u"A"), 0);
  EXPECT_EQ(SelectStoredPaper(papers, 300, DM_FORMNAME, u"B"), 1);
  EXPECT_EQ(SelectStoredPaper(papers, 301, 0, u"A"), 1);
  EXPECT_EQ(SelectStoredPaper(papers, 300, DM_FORMNAME, u"C"), 0);
}

TEST(StocksPageTest, PaperByIdFallsBackToTheUserPaperAndSizeFieldsNeedItLast) {
  const PaperList papers = {Record(u"A", 500, 300, 0, 0, 0, 0, 300),
                            Record(u"User defined", 480, 800, 0, 0, 0, 0, kUserDefinedPaperId, kNoFormFlags),
                            Record(u"B", 500, 300, 0, 0, 0, 0, 300),
                            Record(u"User defined", 480, 800, 0, 0, 0, 0, kUserDefinedPaperId, kNoFormFlags)};
  EXPECT_EQ(SelectPaperById(papers, 300), 0);
  EXPECT_EQ(SelectPaperById(papers, 999), 1);
  EXPECT_EQ(SelectPaperById({papers[0]}, 999), -1);
  EXPECT_EQ(SelectPaperById({}, 300), -1);
  EXPECT_FALSE(SizeFieldsEditable(papers, 1));  // user-defined, but not last
  EXPECT_TRUE(SizeFieldsEditable(papers, 3));
  EXPECT_FALSE(SizeFieldsEditable(papers, 0));
  EXPECT_FALSE(SizeFieldsEditable(papers, -1));
  EXPECT_EQ(PreviewTypeOfItem(255), PreviewPaperType::kWebSensing);
  EXPECT_EQ(PreviewTypeOfItem(1), PreviewPaperType::kMarkSensing);
  EXPECT_EQ(PreviewTypeOfItem(0), PreviewPaperType::kContinuous);
}

}  // namespace
