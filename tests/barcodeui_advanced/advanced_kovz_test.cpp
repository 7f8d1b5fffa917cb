// The KOVZ advanced page driven through its messages: lists, offsets with
// their Default boxes, copies, group quantity, Calibrate, the bitmap variant
// and its texts in both languages.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "barcode/barcodeui/advanced/advanced_lists.h"
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

// The offset value that stands for a checked Default box, shown as N/A in its field; the tests set
// and expect it exactly.
constexpr double kPrinterOwn = 1000000.0;

class KovzPage : public ::testing::Test {
 protected:
  // The unit defaults to 1, millimetres; tests pass 0 for centimetres and 2 for inches.
  void Open(BYTE unit = 1) {
    f.Set<BYTE>(PIDX_bSpeedUnit, unit);
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
  }
  PageFixture f{u"TLX-R102(KOVZ)"};
};

// bSpeed stores a bit number, with 255 meaning Default, while the list items come from the model's
// speed mask.
TEST_F(KovzPage, PickingASpeedStoresItsBitNumberOnce) {
  f.Set<BYTE>(PIDX_bSpeed, 255);
  Open(1);
  const std::vector<std::u16string> speeds = f.Entries(1383);
  ASSERT_GE(speeds.size(), 4u);
  EXPECT_EQ(speeds[0], u"Default");
  // The model offers bits 0 to 10: 50 mm/s is the first after Default.
  EXPECT_EQ(speeds[1], u"50 mm/s");
  // Entry 3 is 101 mm/s, bit 2 in the KOVZ table, so picking it stores 2.
  EXPECT_EQ(speeds[3], u"101 mm/s");
  kov::ui::PickItem(f.Item(1383), 3);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 2);
  // Changes counts the page's change notices. A repeat pick of the entry already selected must not
  // add one.
  EXPECT_EQ(f.Changes(), 1);
  kov::ui::PickItem(f.Item(1383), 3);  // the same value again: nothing
  EXPECT_EQ(f.Changes(), 1);
  // Entry 0, Default, stores 255 back.
  kov::ui::PickItem(f.Item(1383), 0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 255);
}

// Bit 16 (25 mm/s) is in the table but not in this model's mask, so the list has no item for it.
// Default is selected, nothing is written and no change is counted.
TEST_F(KovzPage, ASpeedTheMaskDoesNotOfferShowsDefaultAndStaysStored) {
  f.Set<BYTE>(PIDX_bSpeed, 16);  // 25 mm/s, not offered by the model
  Open(0);
  EXPECT_EQ(f.Selection(1383), 0);
  // With unit 0 the speeds read in cm/s, and the first one offered is 5 cm/s (bit 0).
  EXPECT_EQ(f.Entries(1383)[1], u"5 cm/s");
  EXPECT_EQ(f.Get<BYTE>(PIDX_bSpeed), 16);
  EXPECT_EQ(f.Changes(), 0);
}

TEST_F(KovzPage, DarknessAndMediaAndModeStoreTheirValues) {
  f.Set<BYTE>(PIDX_bDarkness, 200);  // above the maximum: nothing selected
  Open();
  // A stored 200 matches no item, so the selection stays at −1 instead of falling back to Default
  // as the speed list does.
  EXPECT_EQ(f.Selection(1386), -1);
  EXPECT_EQ(f.Entries(1386).size(), 32u);  // Default, 0..30
  // Darkness items are shifted by one for the leading Default: entry 13 stores 12 and entry 0
  // stores 255.
  kov::ui::PickItem(f.Item(1386), 13);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bDarkness), 12);
  kov::ui::PickItem(f.Item(1386), 0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bDarkness), 255);
  // The media list is Default, Thermal Transfer, Thermal Direct; entry 2 stores 1, again one less
  // than the index.
  kov::ui::PickItem(f.Item(1228), 2);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bThermal), 1);
  // The group quantity is open only while Cutter is chosen.
  const std::vector<std::u16string> modes = f.Entries(1220);
  // Cutter is looked up by its text because its index depends on the model's mask. A missing entry
  // would give modes.size(), which the next assertion rejects.
  const auto cutter = std::find(modes.begin(), modes.end(), u"Cutter") - modes.begin();
  ASSERT_LT(cutter, static_cast<long>(modes.size()));
  EXPECT_FALSE(IsWindowEnabled(f.Item(1226)));
  kov::ui::PickItem(f.Item(1220), static_cast<int>(cutter));
  // On this page Cutter is stored as mode 4, where the KOVA page stores it as 0.
  EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 4);
  EXPECT_TRUE(IsWindowEnabled(f.Item(1226)));
  // Entry 1, Tear Off, disables the group field again.
  kov::ui::PickItem(f.Item(1220), 1);
  EXPECT_FALSE(IsWindowEnabled(f.Item(1226)));
}

// The stored darkness picks its entry past Default; "Default" is 255.
TEST(KovzDarkness, TheStoredValueIsSelectedPastDefault) {
  struct Row {
    BYTE stored;
    int selection;
  };
  // Worked rows: a stored 255 selects 0, a value n from 0 to 30 selects n + 1, and 31, one past
  // the last darkness, selects nothing (−1).
  const Row rows[] = {{255, 0}, {0, 1}, {12, 13}, {30, 31}, {31, -1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Each row uses a new fixture because the selection is made from the stored value when the
    // page opens.
    PageFixture f{u"TLX-R102(KOVZ)"};
    f.Set<BYTE>(PIDX_bDarkness, rows[i].stored);
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    EXPECT_EQ(f.Selection(1386), rows[i].selection) << "row " << i;
  }
}

// One offset typing: the speed unit and resolution set before opening, the field and property, the
// text typed, the millimetres expected in the property and the text expected back in the field.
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
  // Worked rows: 1 inch is 25.4 mm, clamped to the ±10 mm top bound and shown as 10 / 25.4 = 0.39.
  // Resolutions above 600 dpi narrow top and tear-off to ±5 mm, and the left position stops at
  // ±106 mm. 4.17 inch is 105.918 mm, inside the bound, so the text stays as typed. A field is
  // rewritten with two decimals only when its value was clamped.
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
    // Each case uses its own fixture so the unit and resolution are in place before the page reads
    // them on opening.
    PageFixture p{u"TLX-R102(KOVZ)"};
    p.Set<BYTE>(PIDX_bSpeedUnit, c.unit);
    p.Set<SHORT>(PIDX_iYResolution, c.resolution);
    p.Open(new CDocPage_Advanced_KOVZ(*p.Owner()));
    p.Type(c.field, c.typed);
    EXPECT_NEAR(p.Get<double>(c.property), c.stored, 1e-9) << "row " << row;
    EXPECT_EQ(p.Text(c.field), c.shown) << "row " << row;
  }
}

// On leaving, a field that holds no number is rewritten as 0.00 and its property set to 0.
TEST_F(KovzPage, ALoneMinusOrAnEmptyFieldBecomesZeroOnLeaving) {
  f.Set<double>(PIDX_dbAdjustTop, 3.0);
  Open(1);
  // A stored 3.0 is shown in millimetres with two decimals.
  EXPECT_EQ(f.Text(1055), u"3.00");
  f.Type(1055, u"-");
  f.Leave();
  EXPECT_EQ(f.Text(1055), u"0.00");
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 0.0);
  // "-00" also counts as zero, and the tear-off field 1056 behaves like the top field.
  f.Type(1056, u"-00");
  f.Leave();
  EXPECT_EQ(f.Text(1056), u"0.00");
  // An emptied left-position field also reads 0.00 after leaving.
  f.Type(1057, u"");
  f.Leave();
  EXPECT_EQ(f.Text(1057), u"0.00");
}

// A typed millimetre value is the double nearest to it, and a lone "-" on a
// stored 0 is no change: nothing written, no PSM_CHANGED, no -0.0 stored.
TEST_F(KovzPage, TypedOffsetsStoreTheNearestDoubleAndALoneMinusIsNoChange) {
  // Each typed decimal is compared with EXPECT_EQ and no tolerance, so the stored double must
  // equal exactly the literal the compiler makes of the same text.
  const struct {
    const char16_t* typed;
    double stored;
  } rows[] = {{u"0.15", 0.15}, {u"1.1", 1.1}, {u"-2.07", -2.07}, {u"9.99", 9.99}, {u"0.3", 0.3}};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    // Unit 1 makes the typed text the millimetre value itself, with no unit conversion in between.
    PageFixture p{u"TLX-R102(KOVZ)"};
    p.Set<BYTE>(PIDX_bSpeedUnit, 1);
    p.Open(new CDocPage_Advanced_KOVZ(*p.Owner()));
    p.Type(1055, rows[row].typed);
    EXPECT_EQ(p.Get<double>(PIDX_dbAdjustTop), rows[row].stored) << "row " << row;
  }
  // A lone minus, and a minus zero, are no change of a stored 0; a lone minus
  // over another value stores 0, never -0.
  const struct {
    // The top offset set just before typing, the text typed, and how many change notices that
    // typing may add.
    double before;
    const char16_t* typed;
    int changes;
  } zeros[] = {{0.0, u"-", 0}, {0.0, u"-0", 0}, {0.0, u"-0.00", 0}, {1.5, u"-", 1}, {1.5, u"-0", 1}};
  // The zero rows reuse one page and reset the stored top through the fixture before each typing.
  Open(1);
  for (std::size_t row = 0; row < std::size(zeros); ++row) {
    f.Set<double>(PIDX_dbAdjustTop, zeros[row].before);
    // Changes are compared as a difference because earlier rows on the same page have already been
    // counted.
    const int before = f.Changes();
    f.Type(1055, zeros[row].typed);
    EXPECT_EQ(f.Changes() - before, zeros[row].changes) << "row " << row;
    // Every row ends with 0: from 1.5, "-" and "-0" store zero with one change, and from 0 they
    // change nothing.
    EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 0.0) << "row " << row;
    // signbit tells −0.0 from 0.0, which compare equal under EXPECT_EQ.
    EXPECT_FALSE(std::signbit(f.Get<double>(PIDX_dbAdjustTop))) << "row " << row;
  }
}

// A stored tear-off equal to kPrinterOwn checks Default box 1242, disables field 1056 and shows
// N/A in it. Unit 2 labels the lengths as inch.
TEST_F(KovzPage, DefaultBoxesHandTheOffsetToThePrinterAndBack) {
  f.Set<double>(PIDX_dbAdjustTearOff, kPrinterOwn);
  Open(2);
  EXPECT_EQ(SendMessageW(f.Item(1242), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(f.Text(1056), u"N/A");
  EXPECT_FALSE(IsWindowEnabled(f.Item(1056)));
  EXPECT_EQ(f.Text(1059), u"inch");
  // Unchecking stores 0.0 and enables the field showing 0.00.
  kov::ui::Click(f.Item(1242));  // unchecked
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTearOff), 0.0);
  EXPECT_EQ(f.Text(1056), u"0.00");
  EXPECT_TRUE(IsWindowEnabled(f.Item(1056)));
  // At least one change so far; the exact count is checked only for the next click.
  const int changes = f.Changes();
  EXPECT_GE(changes, 1);
  // Checking the top box 1241 writes kPrinterOwn into the top and adds exactly one change.
  kov::ui::Click(f.Item(1241));  // top checked
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), kPrinterOwn);
  EXPECT_EQ(f.Text(1055), u"N/A");
  EXPECT_FALSE(IsWindowEnabled(f.Item(1055)));
  EXPECT_EQ(f.Changes(), changes + 1);
}

// Copies are clamped to 1..32767 while typing, but stored only on leaving, and an emptied field
// becomes 1.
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
  // 40000 is beyond SHORT, so the field shows 32767, the largest value it takes.
  EXPECT_EQ(f.Text(1380), u"32767");
  f.Leave();
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 32767);
  f.Type(1380, u"");
  f.Leave();
  EXPECT_EQ(f.Text(1380), u"1");
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 1);
}

// Mode 4 is Cutter on this page, so group quantity field 1226 is enabled when the page opens.
TEST_F(KovzPage, AnEmptiedGroupQuantityStoresZeroThenOneOnLeaving) {
  f.Set<BYTE>(PIDX_bOperationMode, 4);
  f.Set<DWORD>(PIDX_dwCutterGroup, 7);
  Open();
  EXPECT_EQ(f.Text(1226), u"7");
  f.Type(1226, u"");
  // Unlike copies, the group quantity is written while typing, so an empty field stores 0 at once.
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwCutterGroup), 0u);
  f.Leave();
  // Leaving the field then raises it to 1 in both the field and the property.
  EXPECT_EQ(f.Text(1226), u"1");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwCutterGroup), 1u);
}

// The single job is checked for its name, the RAW datatype, its four bytes and for having been
// ended.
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
  // The page record's title, read through the page the fixture opened.
  EXPECT_EQ(f.page->Record().pszTitle, std::u16string(u"Advanced"));
  // After switching the language, Reshow is needed before the controls carry the new texts; speed
  // entries put the translated unit after the number.
  f.SetLanguage(page_test::kChinese);
  f.Reshow();
  EXPECT_EQ(f.Text(1256), u"组数量：");
  EXPECT_EQ(f.Text(1063), u"校验");
  EXPECT_EQ(f.Text(1058), u"毫米");
  EXPECT_EQ(f.Entries(1228)[0], u"默认");
  EXPECT_EQ(f.Entries(1383)[1], u"50 毫米/秒");
}

// The bitmap variant hides the offset block and the Other and Calibrate controls, yet still fills
// them: the top field shows 2.00 and the property is untouched.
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

// Both speed tables whole: each row's stored bit, mask bit and the number text
// of each unit, in list order.
TEST(SpeedTables, EveryRowOfBothLanguages) {
  // One expected table row: the stored bit number, its mask bit, and the number text for mm, cm
  // and inch, each ending in a space.
  struct Row {
    int stored;
    unsigned mask;
    const char16_t *mm, *cm, *inch;
  };
  // KOVZ lists bit 16 (25 mm/s) ahead of bit 0, so table order is not bit order.
  const Row kovz[] = {{16, 0x10000, u"25 ", u"2.5 ", u"1 "}, {0, 0x1, u"50 ", u"5 ", u"2 "}, {1, 0x2, u"76 ", u"7.6 ", u"3 "}, {2, 0x4, u"101 ", u"10.1 ", u"4 "}, {3, 0x8, u"127 ", u"12.7 ", u"5 "}, {4, 0x10, u"152 ", u"15.2 ", u"6 "}, {5, 0x20, u"178 ", u"17.8 ", u"7 "}, {6, 0x40, u"203 ", u"20.3 ", u"8 "}, {7, 0x80, u"229 ", u"22.9 ", u"9 "}, {8, 0x100, u"254 ", u"25.4 ", u"10 "}, {9, 0x200, u"279 ", u"27.9 ", u"11 "}, {10, 0x400, u"305 ", u"30.5 ", u"12 "}, {11, 0x800, u"330 ", u"33 ", u"13 "}, {12, 0x1000, u"355 ", u"35.5 ", u"14 "}};
  const Row kova[] = {{0, 0x1, u"13 ", u"1.3 ", u"0.5 "}, {1, 0x2, u"25 ", u"2.5 ", u"1 "}, {2, 0x4, u"38 ", u"3.8 ", u"1.5 "}, {3, 0x8, u"51 ", u"5.1 ", u"2 "}, {4, 0x10, u"63 ", u"6.3 ", u"2.5 "}, {5, 0x20, u"76 ", u"7.6 ", u"3 "}, {6, 0x40, u"89 ", u"8.9 ", u"3.5 "}, {7, 0x80, u"102 ", u"10.2 ", u"4 "}, {8, 0x100, u"114 ", u"11.4 ", u"4.5 "}, {9, 0x200, u"127 ", u"12.7 ", u"5 "}, {10, 0x400, u"140 ", u"14.0 ", u"5.5 "}, {11, 0x800, u"152 ", u"15.2 ", u"6 "}, {12, 0x1000, u"165 ", u"16.5 ", u"6.5 "}, {13, 0x2000, u"178 ", u"17.8 ", u"7 "}, {14, 0x4000, u"191 ", u"19.1 ", u"7.5 "}, {15, 0x8000, u"203 ", u"20.3 ", u"8 "}, {16, 0x10000, u"216 ", u"21.6 ", u"8.5 "}, {17, 0x20000, u"227 ", u"22.7 ", u"9 "}, {18, 0x40000, u"241 ", u"24.1 ", u"9.5 "}, {19, 0x80000, u"254 ", u"25.4 ", u"10 "}};
  // Both tables are paired with their expected rows so one loop checks each.
  const std::pair<SpeedTable, std::vector<Row>> tables[] = {
      {KovzSpeeds(), {std::begin(kovz), std::end(kovz)}}, {KovaSpeeds(), {std::begin(kova), std::end(kova)}}};
  for (const auto& [table, rows] : tables) {
    // An ASSERT stops a table whose row count differs before any row past its end is indexed.
    ASSERT_EQ(static_cast<std::size_t>(table.count), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const SpeedRow& r = table.rows[i];
      EXPECT_EQ(r.maskBit, rows[i].mask) << "row " << i;
      // Worked: a stored 16 gives 1 << 16 = 0x10000, the mask of the first KOVZ row.
      EXPECT_EQ(1u << rows[i].stored, rows[i].mask) << "row " << i;
      EXPECT_EQ(std::u16string(r.mm), rows[i].mm) << "row " << i;
      EXPECT_EQ(std::u16string(r.cm), rows[i].cm) << "row " << i;
      EXPECT_EQ(std::u16string(r.inch), rows[i].inch) << "row " << i;
    }
  }
}

// Each block builds its own fixture so that masks set through Set are read when the page opens.
TEST(KovzLists, TheModelsMasksDecideTheEntries) {
  {
    // The default mask 23 is bits 0, 1, 2 and 4.
    PageFixture f{u"TLX-R102(KOVZ)"};
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    // Paper-out mask 23: Tear Off, Peel Off, Rewind and Cutter after Default.
    EXPECT_EQ(f.Entries(1220),
              (std::vector<std::u16string>{u"Default", u"Tear Off", u"Peel Off", u"Rewind", u"Cutter"}));
  }
  {
    // Every paper-out mode by its own bit; the kiosk mode is bit 9.
    PageFixture f{u"TLX-R102(KOVZ)"};
    // 0x27F sets bits 0 to 6 and 9: eight modes after Default.
    f.Set<DWORD>(PIDX_dwOperationModeMask, 0x27F);
    f.Set<BYTE>(PIDX_bOperationMode, 255);
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    EXPECT_EQ(f.Entries(1220),
              (std::vector<std::u16string>{u"Default", u"Tear Off", u"Peel Off", u"Rewind", u"Applicator",
                                           u"Cutter", u"Delayed Cutter", u"RFID", u"KIOSK"}));
    // Entry 8 is KIOSK, stored as 9: a mode is stored as its bit number, not its list index.
    kov::ui::PickItem(f.Item(1220), 8);
    EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 9);
  }
  {
    PageFixture f{u"TLX-R102(KOVZ)"};
    f.Set<DWORD>(PIDX_dwOperationModeMask, 0x101);  // bit 8 is no mode
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    // Only bit 0 yields an entry.
    EXPECT_EQ(f.Entries(1220), (std::vector<std::u16string>{u"Default", u"Tear Off"}));
  }
  // The bitmap model with the bitmap page offers only Default and Tear Off.
  PageFixture bitmap{u"TLX-Bitmap(KOVZ)"};
  bitmap.Open(new CDocPage_Advanced_Bitmap_KOVZ(*bitmap.Owner()));
  EXPECT_EQ(bitmap.Entries(1220), (std::vector<std::u16string>{u"Default", u"Tear Off"}));
}

}  // namespace
