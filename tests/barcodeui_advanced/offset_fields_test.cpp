// The three offsets of both advanced pages: each field, its leaving and its
// Default box act on that offset alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "barcode/barcodeui/advanced/advanced_page_kova.h"
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

TEST(AdvancedOffsets, EachFieldAndDefaultBoxActsOnItsOwnOffsetOnly) {
  constexpr int kProperties[] = {PIDX_dbAdjustTop, PIDX_dbAdjustTearOff, PIDX_dbAdjustPosition};
  const struct {
    bool kova;
    int offset;  // 0 top, 1 tear-off / paper-out distance, 2 left
    int field, box;
  } rows[] = {
      /* 0 */ {false, 0, 1055, 1241}, /* 1 */ {false, 1, 1056, 1242}, /* 2 */ {false, 2, 1057, 1243},
      /* 3 */ {true, 0, 1055, 1241},  /* 4 */ {true, 1, 1324, 1326},  /* 5 */ {true, 2, 1057, 1243},
  };
  const int fields[2][3] = {{1055, 1056, 1057}, {1055, 1324, 1057}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    PageFixture f{row.kova ? u"TLX-R102(KOVA)" : u"TLX-R102(KOVZ)"};
    f.Set<BYTE>(PIDX_bSpeedUnit, 1);
    f.Set<BYTE>(PIDX_bOperationMode, 1);
    f.Set<SHORT>(PIDX_iYResolution, 203);  // the KOVA distance: ±99 dots, 12.39 mm
    for (int property : kProperties) f.Set<double>(property, 1.0);
    if (row.kova) {
      f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
    } else {
      f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    }
    const auto othersUntouched = [&] {
      for (int other = 0; other < 3; ++other) {
        if (other == row.offset) continue;
        EXPECT_EQ(f.Get<double>(kProperties[other]), 1.0) << other;
        EXPECT_EQ(f.Text(fields[row.kova][other]), u"1.00") << other;
      }
    };
    f.Type(row.field, u"2");
    EXPECT_EQ(f.Get<double>(kProperties[row.offset]), 2.0);
    f.Type(row.field, u"-");
    f.Leave();  // a lone sign reads 0 once the field is left
    EXPECT_EQ(f.Text(row.field), u"0.00");
    othersUntouched();
    kov::ui::Click(f.Item(row.box));
    EXPECT_EQ(f.Get<double>(kProperties[row.offset]), 1000000.0);
    EXPECT_EQ(f.Text(row.field), u"N/A");
    othersUntouched();
  }
}

// A typed offset is stored as the decimal typed, in millimetres: 0.18 cm is
// 1.8 mm, where 0.18 x 10 in binary floating point is one step below 1.8.
TEST(AdvancedOffsets, TypedOffsetsInCentimetresAndInchesStoreTheirExactValue) {
  const struct {
    bool kova;
    BYTE unit;
    int field, property;
    const char16_t* typed;
    double stored;
  } rows[] = {
      /* 0 */ {false, 0, 1055, PIDX_dbAdjustTop, u"0.18", 1.8},
      /* 1 */ {false, 2, 1057, PIDX_dbAdjustPosition, u"0.15", 3.81},
      /* 2 */ {true, 0, 1057, PIDX_dbAdjustPosition, u"-0.23", -2.3},
      /* 3 */ {true, 2, 1055, PIDX_dbAdjustTop, u"0.24", 6.096},
      /* 4 */ {false, 0, 1056, PIDX_dbAdjustTearOff, u"0.07", 0.7},
      /* 5 */ {true, 2, 1324, PIDX_dbAdjustTearOff, u"-0.03", -0.762},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    PageFixture f{row.kova ? u"TLX-R102(KOVA)" : u"TLX-R102(KOVZ)"};
    f.Set<BYTE>(PIDX_bSpeedUnit, row.unit);
    f.Set<BYTE>(PIDX_bOperationMode, 1);
    f.Set<SHORT>(PIDX_iYResolution, 203);
    f.Set<double>(row.property, 1.0);
    if (row.kova) {
      f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
    } else {
      f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    }
    f.Type(row.field, row.typed);
    EXPECT_EQ(f.Get<double>(row.property), row.stored);
  }
}

}  // namespace
