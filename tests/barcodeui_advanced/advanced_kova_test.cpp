// The KOVA advanced page: the paper-out distance limits by mode, the mode
// change, copies, the paper-out unit and Calibrate.
#include <gtest/gtest.h>

#include "barcode/barcodeui/advanced/advanced_page_kova.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

// One row of the limits table: an operation mode, the vertical resolution in dots per inch and the
// two feed bases, with the lower and upper limits in millimetres that PaperOutDistanceLimits must
// return for them.
struct LimitCase {
  int mode;
  unsigned resolution, tearOffFeed, peelOffFeed;
  double lower, upper;
};

TEST(KovaLimits, PaperOutDistanceLimitsFollowModeResolutionAndFeedBase) {
  // Worked numbers: modes 0 and 1 allow ±99 dots, so 99 × 25.4 / 203 = 12.3872 mm and 99 × 25.4 /
  // 300 = 8.382 mm. Mode 4 takes the tear-off base and mode 5 the peel-off base, giving −136 ×
  // 25.4 / 300 = −11.5147 and (999 − 136) × 25.4 / 300 = 73.0673. A base of 1000 turns the upper
  // limit into −1 dot, −0.1251 mm. Mode 3, mode 255 and a zero resolution collapse to 0..0.
  const LimitCase cases[] = {
      {1, 203, 0, 0, -12.3872, 12.3872},     // ±99 dots
      {0, 300, 0, 0, -8.382, 8.382},
      {4, 300, 136, 0, -11.5147, 73.0673},    // -F .. 999 - F dots
      {5, 300, 0, 136, -11.5147, 73.0673},
      {4, 203, 1000, 0, -125.1232, -0.1251},  // a base above 999: the upper limit is negative
      {3, 203, 0, 0, 0.0, 0.0},               // Rewind
      {255, 203, 0, 0, 0.0, 0.0},
      {1, 0, 0, 0, 0.0, 0.0},                 // no resolution: nothing but 0
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const LimitCase& c = cases[row];
    const OffsetLimits l = PaperOutDistanceLimits(c.mode, c.resolution, c.tearOffFeed, c.peelOffFeed);
    // A tolerance of 1e-4 matches the four decimals the expected limits are written with, and the
    // row index in the message tells which case failed.
    EXPECT_NEAR(l.lower, c.lower, 1e-4) << "row " << row;
    EXPECT_NEAR(l.upper, c.upper, 1e-4) << "row " << row;
  }
}

class KovaPage : public ::testing::Test {
 protected:
  // The speed unit is set to 1 before the page opens, so every length these tests type or read is
  // in millimetres.
  void Open() {
    f.Set<BYTE>(PIDX_bSpeedUnit, 1);
    f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
  }
  // The fixture is built from the model string, and that model decides the masks the page reads,
  // such as the paper-out mask 31 the list tests rely on.
  PageFixture f{u"TLX-R102(KOVA)"};
};

// With mode 1 at 203 dpi the distance field 1324 accepts at most 99 dots. Typing 20 stores the
// exact bound 99 × 25.4 / 203, not the rounded 12.39, while the field is rewritten with two
// decimals.
TEST_F(KovaPage, ADistanceBeyondTheModesLimitStoresTheExactBound) {
  f.Set<SHORT>(PIDX_iYResolution, 203);
  f.Set<BYTE>(PIDX_bOperationMode, 1);
  Open();
  f.Type(1324, u"20");
  EXPECT_NEAR(f.Get<double>(PIDX_dbAdjustTearOff), 99 * 25.4 / 203, 1e-12);
  EXPECT_EQ(f.Text(1324), u"12.39");
  // The top offset has its own bound, so typing −150 stores −99.0.
  f.Type(1055, u"-150");
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), -99.0);
}

// The stored top and distance lie far outside mode 1's limits, and picking entry 0 (Cutter) writes
// both back to 0.
TEST_F(KovaPage, AModeChangeZeroesTopAndDistanceUnderThePreviousModesLimits) {
  f.Set<BYTE>(PIDX_bOperationMode, 1);
  f.Set<double>(PIDX_dbAdjustTop, 5000.0);
  f.Set<double>(PIDX_dbAdjustTearOff, 5001.0);
  Open();
  kov::ui::PickItem(f.Item(1220), 0);  // Cutter
  // On this page Cutter is stored as mode 0, and with mask 31 each list index equals its mode
  // number, as the pick of entry 3 storing 3 confirms.
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 0.0);
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTearOff), 0.0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 0);
  EXPECT_EQ(f.Text(1324), u"0.00");
  // Rewind closes the distance; the top is zeroed again.
  f.Set<double>(PIDX_dbAdjustTop, 3.0);
  // Entry 3 is Rewind, whose limits are 0..0. The distance field and its Default box are disabled,
  // and the freshly set top of 3.0 is written back to 0.
  kov::ui::PickItem(f.Item(1220), 3);
  EXPECT_FALSE(IsWindowEnabled(f.Item(1324)));
  EXPECT_FALSE(IsWindowEnabled(f.Item(1326)));
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTop), 0.0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 3);
  // Back to Cutter: the distance and its Default box open again.
  kov::ui::PickItem(f.Item(1220), 0);
  // Leaving Rewind for Cutter enables the distance field and Default box 1326 again.
  EXPECT_TRUE(IsWindowEnabled(f.Item(1324)));
  EXPECT_TRUE(IsWindowEnabled(f.Item(1326)));
}

// A tear-off of 1000000.0 is the value a checked Default box stores. On the switch to Peel Off
// (entry 2) the field is disabled and shows 0.00, while the stored value is kept even though it
// lies outside every mode's limits.
TEST_F(KovaPage, ACheckedDefaultBoxKeepsItsValueThroughAModeChange) {
  f.Set<BYTE>(PIDX_bOperationMode, 1);
  f.Set<double>(PIDX_dbAdjustTearOff, 1000000.0);
  Open();
  kov::ui::PickItem(f.Item(1220), 2);
  EXPECT_EQ(f.Text(1324), u"0.00");
  EXPECT_FALSE(IsWindowEnabled(f.Item(1324)));
  EXPECT_EQ(f.Get<double>(PIDX_dbAdjustTearOff), 1000000.0);
}

// Mode 255 has no entry in this model's list, since mask 31 gives modes 0 to 4 and no Default. The
// combo shows entry 0 without writing anything, so the stored 255 survives opening.
TEST_F(KovaPage, AStoredModeNoEntryCarriesShowsTheFirstAndStays) {
  f.Set<BYTE>(PIDX_bOperationMode, 255);
  Open();
  EXPECT_EQ(f.Selection(1220), 0);
  ASSERT_FALSE(f.Entries(1220).empty());
  EXPECT_EQ(f.Entries(1220)[0], u"Cutter");
  EXPECT_EQ(f.Get<BYTE>(PIDX_bOperationMode), 255);
}

// Copies on this page stop at 9999 while typing, and the value reaches the property only when the
// field is left.
TEST_F(KovaPage, CopiesStopAt9999) {
  Open();
  f.Type(1380, u"12000");
  EXPECT_EQ(f.Text(1380), u"9999");
  f.Leave();
  EXPECT_EQ(f.Get<SHORT>(PIDX_iCopies), 9999);
}

// Unlike copies, the paper-out unit field 1328 writes each typed value at once, so 42 is stored
// before any leaving. The stored 500 is shown as it is on first showing and is not rewritten.
TEST_F(KovaPage, AStoredPaperOutUnitSurvivesTheFirstShowing) {
  f.Set<DWORD>(PIDX_dwPaperUnit, 500);
  Open();
  EXPECT_EQ(f.Text(1328), u"500");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwPaperUnit), 500u);
  f.Type(1328, u"42");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwPaperUnit), 42u);
  // Typing 1 and then leaving keeps "1" in both the field and the property.
  f.Type(1328, u"1");
  f.Leave();
  EXPECT_EQ(f.Text(1328), u"1");
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwPaperUnit), 1u);
}

// Leaving an emptied field puts back "1" when 1 is the last unit taken;
// any other unit leaves the field as the user left it.
TEST(KovaPaperUnit, LeavingAnEmptiedFieldRewritesOnlyTheLowestUnit) {
  // Each row types a unit, then empties the field and leaves it. The text shown after leaving
  // depends on the unit typed last before emptying.
  struct Row {
    const char16_t* typed;
    const char16_t* shown;
  };
  const Row rows[] = {{u"1", u"1"}, {u"2", u""}, {u"500", u""}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Each row gets a new fixture so one row's stored unit and field text cannot carry into the
    // next; the stored 7 is overwritten by the first typing.
    PageFixture f{u"TLX-R102(KOVA)"};
    f.Set<DWORD>(PIDX_dwPaperUnit, 7);
    f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
    f.Type(1328, rows[i].typed);
    f.Type(1328, u"");
    f.Leave();
    // Only the row that typed 1 gets "1" back, while 2 and 500 leave the field empty.
    EXPECT_EQ(f.Text(1328), rows[i].shown) << "row " << i;
  }
}

// Opening the page must not clamp a stored 12000 into range: the property keeps it.
TEST_F(KovaPage, AStoredPaperOutUnitOutsideTheRangeIsNotOverwritten) {
  f.Set<DWORD>(PIDX_dwPaperUnit, 12000);
  Open();
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwPaperUnit), 12000u);
}

// The Calibrate button 1063 sends exactly one print job named Calibrate holding four bytes; the
// KOVZ page sends a different four-byte sequence for the same button.
TEST_F(KovaPage, CalibrateSendsStxJcCr) {
  Open();
  kov::ui::Click(f.Item(1063));
  const auto jobs = f.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, u"Calibrate");
  EXPECT_EQ(jobs[0].bytes, std::string("\x02\x4A\x43\x0D", 4));
}

TEST_F(KovaPage, SpeedsAndTextsOfTheKovaPage) {
  Open();
  // The entries of speed list 1383 are read in list order; with unit 1 each speed ends in mm/s.
  const std::vector<std::u16string> speeds = f.Entries(1383);
  // Default and the five speeds the model offers (bits 5 to 9).
  EXPECT_EQ(speeds, (std::vector<std::u16string>{u"Default", u"76 mm/s", u"89 mm/s", u"102 mm/s", u"114 mm/s",
                                                 u"127 mm/s"}));
  EXPECT_EQ(f.Text(1327), u"OutPaper Unit:");
  EXPECT_EQ(f.Text(1322), u"OutPaper:");
  EXPECT_EQ(f.Text(1325), u"mm");
  // At least five mode entries must exist before entry 4 is read; that entry carries
  // "(unconfirmed)", unlike entry 1, which reads plain "Tear Off".
  ASSERT_GE(f.Entries(1220).size(), 5u);
  EXPECT_EQ(f.Entries(1220)[4], u"Tear Off(unconfirmed)");
}

}  // namespace

namespace {

// The speed lists of both languages in the three units, row by row.
TEST(SpeedLists, EveryUnitHasItsColumnAndTheDefaultFirst) {
  // Each row names a speed table, a unit index, the number of speeds the table holds, and the
  // first and last speed texts expected after Default.
  const struct {
    SpeedTable table;
    int unit;
    std::size_t count;
    const char16_t* first;  // after Default
    const char16_t* last;
  } rows[] = {
      {KovzSpeeds(), 1, 14, u"25 mm/s", u"355 mm/s"}, {KovzSpeeds(), 0, 14, u"2.5 cm/s", u"35.5 cm/s"},
      {KovzSpeeds(), 2, 14, u"1 inch/s", u"14 inch/s"}, {KovaSpeeds(), 1, 20, u"13 mm/s", u"254 mm/s"},
      {KovaSpeeds(), 0, 20, u"1.3 cm/s", u"25.4 cm/s"}, {KovaSpeeds(), 2, 20, u"0.5 inch/s", u"10 inch/s"},
  };
  // Indexed by unit: 0 is cm/s, 1 mm/s and 2 inch/s, the same numbering the pages use for
  // PIDX_bSpeedUnit.
  const char16_t* units[] = {u"cm/s", u"mm/s", u"inch/s"};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    const ComboItems items = SpeedItems(rows[row].table, rows[row].unit, u"Default", units[rows[row].unit]);
    // The list is the table's speeds plus one leading Default item, so 14 KOVZ speeds give 15
    // items and 20 KOVA speeds give 21.
    ASSERT_EQ(items.size(), rows[row].count + 1) << "row " << row;
    // Default is the item with value 0 in every unit of both tables.
    EXPECT_EQ(items[0].value, 0) << "row " << row;
    EXPECT_EQ(items[1].text, rows[row].first) << "row " << row;
    EXPECT_EQ(items.back().text, rows[row].last) << "row " << row;
  }
  // KOVZ lists 25 mm/s (bit 16) first; an unknown unit gives no list.
  EXPECT_EQ(SpeedItems(KovzSpeeds(), 1, u"", u"")[1].value, 0x10000);
  // Unit 3 has no column in the table, so the whole list is empty, Default included.
  EXPECT_TRUE(SpeedItems(KovzSpeeds(), 3, u"Default", u"").empty());
}

// No mask is set here, so the model's own paper-out and media masks decide both lists.
TEST(PaperOutLists, TheModelsMaskDecidesTheEntries) {
  PageFixture f{u"TLX-R102(KOVA)"};
  f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
  // Mask 31: modes 0 to 4, no Default entry.
  EXPECT_EQ(f.Entries(1220), (std::vector<std::u16string>{u"Cutter", u"Tear Off", u"Peel Off", u"Rewind",
                                                          u"Tear Off(unconfirmed)"}));
  // The media list keeps a Default entry ahead of the two thermal modes, unlike this model's
  // paper-out list.
  EXPECT_EQ(f.Entries(1228), (std::vector<std::u16string>{u"Default", u"Thermal Transfer", u"Thermal Direct"}));
}

}  // namespace
