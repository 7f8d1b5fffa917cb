// The KOVZ advanced page driven through its messages: lists, offsets with
// their Default boxes, copies, group quantity, Calibrate, the bitmap variant
// and its texts in both languages.
#include <gtest/gtest.h>

#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

constexpr double kPrinterOwn = 1000000.0;

class KovzPage : public ::testing::Test {
 protected:
  void Open(BYTE unit = 1) {
    f.Set<BYTE>(PIDX_bSpeedUnit, unit);
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
  }
  PageFixture f{u"TLX-R102(KOVZ)"};
};

TEST_F(KovzPage, PickingASpeedStoresItsBitNumberOnce) {
  f.Set<BYTE>(PIDX_bSpeed, 255);
  Open(1);
  const std::vector<std::u16string> speeds = f.Entries(1383);
  ASSERT_GE(speeds.size(), 4u);
  EXPECT_EQ(speeds[0], u"Default");
  // The model offers bits 0 to 10: 50 mm/s is the first after Default.
  EXPECT_EQ(speeds[1], u"50 mm/s");
  EXPECT_EQ(speeds[3], u"101 mm/s");
  kov::ui::PickItem(f.Item(1383), 3);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 2);
  EXPECT_EQ(f.Changes(), 1);
  kov::ui::PickItem(f.Item(1383), 3);  // the same value again: nothing
  EXPECT_EQ(f.Changes(), 1);
  kov::ui::PickItem(f.Item(1383), 0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 255);
}

TEST_F(KovzPage, ASpeedTheMaskDoesNotOfferShowsDefaultAndStaysStored) {
  f.Set<BYTE>(PIDX_bSpeed, 16);  // 25 mm/s, not offered by the model
  Open(0);
  EXPECT_EQ(f.Selection(1383), 0);
  EXPECT_EQ(f.Entries(1383)[1], u"5 cm/s");
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 16);
  EXPECT_EQ(f.Changes(), 0);
}

TEST_F(KovzPage, DarknessAndMediaAndModeStoreTheirValues) {
  f.Set<BYTE>(PIDX_bDarkness, 200);  // above the maximum: nothing selected
  Open();
  EXPECT_EQ(f.Selection(1386), -1);
  EXPECT_EQ(f.Entries(1386).size(), 32u);  // Default, 0..30
  kov::ui::PickItem(f.Item(1386), 13);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bDarkness), 12);
  kov::ui::PickItem(f.Item(1386), 0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bDarkness), 255);
  kov::ui::PickItem(f.Item(1228), 2);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bThermal), 1);
  // The group quantity is open only while Cutter is chosen.
  const std::vector<std::u16string> modes = f.Entries(1220);
  const auto cutter = std::find(modes.begin(), modes.end(), u"Cutter") - modes.begin();
  ASSERT_LT(cutter, static_cast<long>(modes.size()));
  EXPECT_FALSE(IsWindowEnabled(f.Item(1226)));
  kov::ui::PickItem(f.Item(1220), static_cast<int>(cutter));
  EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 4);
  EXPECT_TRUE(IsWindowEnabled(f.Item(1226)));
  kov::ui::PickItem(f.Item(1220), 1);
  EXPECT_FALSE(IsWindowEnabled(f.Item(1226)));
}

struct OffsetCase {
  BYTE unit;
  SHORT resolution;
  int field;
  int property;
  const char16_t* typed;
  double stored;
  const char16_t* shown;
};

TEST_F(KovzPage, TypedOffsetsAreConvertedToMillimetresAndClamped) {
  const OffsetCase cases[] = {
      {2, 203, 1055, PIDX_dbAdjustTop, u"1", 10.0, u"0.39"},        // 25.4 mm over ±10
      {0, 203, 1055, PIDX_dbAdjustTop, u"1", 10.0, u"1"},           // 10 mm fits
      {1, 600, 1055, PIDX_dbAdjustTop, u"10", 10.0, u"10"},
      {1, 609, 1055, PIDX_dbAdjustTop, u"10", 5.0, u"5.00"},       // ±5 above 600 dpi
      {1, 609, 1056, PIDX_dbAdjustTearOff, u"-7", -5.0, u"-5.00"},
      {1, 609, 1057, PIDX_dbAdjustPosition, u"200", 106.0, u"106.00"},
      {1, 203, 1057, PIDX_dbAdjustPosition, u"-106.5", -106.0, u"-106.00"},
      {2, 203, 1057, PIDX_dbAdjustPosition, u"4.17", 105.918, u"4.17"},
      {7, 203, 1055, PIDX_dbAdjustTop, u"7.5", 7.5, u"7.5"},        // unknown unit: as typed
      {1, 203, 1056, PIDX_dbAdjustTearOff, u"x3.5.1", 3.51, u"3.51"},  // a decimal field: letters and a second point refused
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const OffsetCase& c = cases[row];
    PageFixture p{u"TLX-R102(KOVZ)"};
    p.Set<BYTE>(PIDX_bSpeedUnit, c.unit);
    p.Set<SHORT>(PIDX_iYResolution, c.resolution);
    p.Open(new CDocPage_Advanced_KOVZ(*p.Owner()));
    p.Type(c.field, c.typed);
    EXPECT_NEAR(p.Get<double>(c.property), c.stored, 1e-9) << "row " << row;
    EXPECT_EQ(p.Text(c.field), c.shown) << "row " << row;
  }
}

TEST_F(KovzPage, ALoneMinusOrAnEmptyFieldBecomesZeroOnLeaving) {
  f.Set<double>(PIDX_dbAdjustTop, 3.0);
  Open(1);
  EXPECT_EQ(f.Text(1055), u"3.00");
  f.Type(1055, u"-");
  f.Leave();
  EXPECT_EQ(f.Text(1055), u"0.00");
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 0.0);
  f.Type(1056, u"-00");
  f.Leave();
  EXPECT_EQ(f.Text(1056), u"0.00");
  f.Type(1057, u"");
  f.Leave();
  EXPECT_EQ(f.Text(1057), u"0.00");
}

TEST_F(KovzPage, DefaultBoxesHandTheOffsetToThePrinterAndBack) {
  f.Set<double>(PIDX_dbAdjustTearOff, kPrinterOwn);
  Open(2);
  EXPECT_EQ(SendMessageW(f.Item(1242), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(f.Text(1056), u"N/A");
  EXPECT_FALSE(IsWindowEnabled(f.Item(1056)));
  EXPECT_EQ(f.Text(1059), u"inch");
  kov::ui::Click(f.Item(1242));  // unchecked
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTearOff), 0.0);
  EXPECT_EQ(f.Text(1056), u"0.00");
  EXPECT_TRUE(IsWindowEnabled(f.Item(1056)));
  const int changes = f.Changes();
  EXPECT_GE(changes, 1);
  kov::ui::Click(f.Item(1241));  // top checked
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), kPrinterOwn);
  EXPECT_EQ(f.Text(1055), u"N/A");
  EXPECT_FALSE(IsWindowEnabled(f.Item(1055)));
  EXPECT_EQ(f.Changes(), changes + 1);
}

TEST_F(KovzPage, CopiesAreClampedAndStoredWhenTheFieldIsLeft) {
  f.Set<SHORT>(PIDX_iCopies, 5);
  Open();
  EXPECT_EQ(f.Text(1380), u"5");
  f.Type(1380, u"0");
  EXPECT_EQ(f.Text(1380), u"1");
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 5);  // not yet: stored on leaving
  f.Leave();
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 1);
  f.Type(1380, u"40000");
  EXPECT_EQ(f.Text(1380), u"32767");
  f.Leave();
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 32767);
  f.Type(1380, u"");
  f.Leave();
  EXPECT_EQ(f.Text(1380), u"1");
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 1);
}

TEST_F(KovzPage, AnEmptiedGroupQuantityStoresZeroThenOneOnLeaving) {
  f.Set<BYTE>(PIDX_bOperationMode, 4);
  f.Set<DWORD>(PIDX_dwCutterGroup, 7);
  Open();
  EXPECT_EQ(f.Text(1226), u"7");
  f.Type(1226, u"");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwCutterGroup), 0u);
  f.Leave();
  EXPECT_EQ(f.Text(1226), u"1");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwCutterGroup), 1u);
}

TEST_F(KovzPage, CalibrateSendsItsFourBytesAsOneRawJob) {
  Open();
  kov::ui::Click(f.Item(1063));
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, u"Calibrate");
  EXPECT_EQ(jobs[0].datatype, u"RAW");
  EXPECT_EQ(jobs[0].bytes, std::string("\x7E\x4A\x43\x0A", 4));
  EXPECT_TRUE(jobs[0].ended);
}

TEST_F(KovzPage, TextsInBothLanguagesKeepTheirWording) {
  Open(1);
  EXPECT_EQ(f.Text(1256), u"Croup Quantity:");
  EXPECT_EQ(f.Text(1255), u"Paper Out Mode:");
  EXPECT_EQ(f.Text(1063), u"Calibrate");
  EXPECT_EQ(f.Text(1058), u"mm");
  EXPECT_EQ(f.Text(1118), std::u16string(72, u'_'));  // rule lines keep their text
  EXPECT_EQ(f.page->Record().pszTitle, std::u16string(u"Advanced"));
  f.SetLanguage(page_test::kChinese);
  f.Reshow();
  EXPECT_EQ(f.Text(1256), u"组数量：");
  EXPECT_EQ(f.Text(1063), u"校验");
  EXPECT_EQ(f.Text(1058), u"毫米");
  EXPECT_EQ(f.Entries(1228)[0], u"默认");
  EXPECT_EQ(f.Entries(1383)[1], u"50 毫米/秒");
}

TEST(KovzBitmapPage, TheOffsetBlockIsHiddenButStillFilled) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Set<double>(PIDX_dbAdjustTop, 2.0);
  f.Set<BYTE>(PIDX_bSpeedUnit, 1);
  f.Open(new CDocPage_Advanced_Bitmap_KOVZ(*f.Owner()));
  for (int id : {1378, 1307, 1063, 1119, 1052, 1055, 1058, 1060, 1241, 1243})
    EXPECT_FALSE(IsWindowVisible(f.Item(id))) << id;
  EXPECT_TRUE(IsWindowVisible(f.Item(1383)));
  EXPECT_EQ(f.Text(1055), u"2.00");
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 2.0);
}

}  // namespace

namespace {

TEST(KovzLists, TheModelsMasksDecideTheEntries) {
  {
    PageFixture f{u"TLX-R102(KOVZ)"};
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    // Paper-out mask 23: Tear Off, Peel Off, Rewind and Cutter after Default.
    EXPECT_EQ(f.Entries(1220),
              (std::vector<std::u16string>{u"Default", u"Tear Off", u"Peel Off", u"Rewind", u"Cutter"}));
  }
  PageFixture bitmap{u"TLX-Bitmap(KOVZ)"};
  bitmap.Open(new CDocPage_Advanced_Bitmap_KOVZ(*bitmap.Owner()));
  EXPECT_EQ(bitmap.Entries(1220), (std::vector<std::u16string>{u"Default", u"Tear Off"}));
}

}  // namespace
