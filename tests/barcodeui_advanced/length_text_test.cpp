// Lengths kept in millimetres as the advanced pages show them, and the unit
// conversion the pages and the barcode font's bar height share.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "barcode/barcodeui/advanced/advanced_lists.h"
#include "barcode/barcodeui/paper/paper_units.h"

namespace {

TEST(LengthUnits, MillimetresInEachUnitAndBack) {
  const struct {
    int unit;
    double shownOfTenMm;   // 10 mm in the unit
    double mmOfOneInUnit;  // 1 in the unit, in mm
  } rows[] = {
      /* 0 */ {kUnitCm, 1.0, 10.0},
      /* 1 */ {kUnitMm, 10.0, 1.0},
      /* 2 */ {kUnitInch, 10.0 / 25.4, 25.4},
      /* 3 */ {3, 10.0, 1.0},  // an unknown unit counts as millimetres
      /* 4 */ {-1, 10.0, 1.0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_DOUBLE_EQ(MillimetresToUnit(10.0, rows[i].unit), rows[i].shownOfTenMm) << i;
    EXPECT_EQ(MillimetresFromText(u"1", rows[i].unit), rows[i].mmOfOneInUnit) << i;
  }
}

TEST(LengthUnits, ShownTextsRoundOtherUnitsAndLeaveMillimetresAsPrinted) {
  // 0.125 is exact in binary: "%0.2f" prints "0.12" (a tie goes to even),
  // rounding half away from zero gives 0.13.
  const struct {
    double millimetres;
    int unit;
    const char16_t* length;
    const char16_t* bound;
  } rows[] = {
      /* 0 */ {0.125, kUnitMm, u"0.12", u"0.13"},
      /* 1 */ {-0.125, kUnitMm, u"-0.12", u"-0.13"},
      /* 2 */ {1.25, kUnitCm, u"0.13", u"0.13"},
      /* 3 */ {-1.25, kUnitCm, u"-0.13", u"-0.13"},
      /* 4 */ {12.7, kUnitInch, u"0.50", u"0.50"},
      /* 5 */ {106.0, kUnitInch, u"4.17", u"4.17"},
      /* 6 */ {5.0, 3, u"", u"0.00"},  // an unknown unit
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(LengthText(rows[i].millimetres, rows[i].unit), rows[i].length) << i;
    EXPECT_EQ(BoundText(rows[i].millimetres, rows[i].unit), rows[i].bound) << i;
  }
}

}  // namespace
