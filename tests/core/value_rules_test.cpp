// The settings rule table: one table of cases per rule kind, with the
// properties a rule reads given by a fake record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "core/property/pidx.h"
#include "core/property/value_rules.h"

namespace {

using namespace kov::property;

// A record holding the given properties; others cannot be read.
PropertyReader Record(std::map<int, int64_t> values) {
  // The lambda captures the map by value, so the reader stays valid after Record returns. An id
  // missing from the map answers false and leaves *value untouched.
  return [values](int id, int64_t* value) {
    auto it = values.find(id);
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  };
}

struct IntCase {
  int id;
  int commandSet;
  int64_t value;
  bool passes;
  // `allowed` is matched as a substring of the verdict's text. An empty string is found at
  // position 0, so such rows check only `passes`.
  const char* allowed;  // a part of the words for the allowed values
};

void RunIntCases(const IntCase* cases, size_t count, const PropertyReader& read) {
  for (size_t i = 0; i < count; ++i) {
    const IntCase& c = cases[i];
    // The rule is looked up per row by both id and command set, so one id can carry different
    // ranges for KOVZ and KOVA.
    RuleVerdict v = CheckIntValue(FindValueRule(c.id, c.commandSet), c.value, read);
    EXPECT_EQ(v.passes, c.passes) << "row " << i << " id " << c.id << " value " << c.value;
    EXPECT_NE(v.allowed.find(c.allowed), std::string::npos) << "row " << i << ": " << v.allowed;
  }
}

// No property is readable here, so each verdict depends only on the id, the command set and the
// value. Copies allow 1 to 32767 on KOVZ but 1 to 9999 on KOVA, and the allowed text also names
// 255 as the printer's setting. Row 20 shows that an id without a rule accepts any value.
TEST(ValueRules, IntegerRangesTakeTheirBoundsAndThePrinterSetting) {
  const IntCase cases[] = {
      /* 0*/ {PIDX_iCopies, kCommandSetKovz, 1, true, "1 to 32767"},
      /* 1*/ {PIDX_iCopies, kCommandSetKovz, 32767, true, ""},
      /* 2*/ {PIDX_iCopies, kCommandSetKovz, 0, false, "255 (the printer's setting) or 1 to 32767"},
      /* 3*/ {PIDX_iCopies, kCommandSetKovz, -1, false, ""},
      /* 4*/ {PIDX_iCopies, kCommandSetKova, 9999, true, ""},
      /* 5*/ {PIDX_iCopies, kCommandSetKova, 10000, false, "1 to 9999"},
      /* 6*/ {PIDX_bDarkness, kCommandSetKovz, 30, true, ""},
      /* 7*/ {PIDX_bDarkness, kCommandSetKovz, 31, false, "0 to 30"},
      /* 8*/ {PIDX_bDarkness, kCommandSetKova, 255, true, ""},
      /* 9*/ {PIDX_dwPaperUnit, kCommandSetKova, 2147483647, false, "1 to 9999"},
      /*10*/ {PIDX_dwPaperUnit, kCommandSetKova, 0, false, ""},
      /*11*/ {PIDX_dwCutterGroup, kCommandSetKovz, 999999, true, ""},
      /*12*/ {PIDX_dwInterval, kCommandSetKovz, 1000000, false, "0 to 999999"},
      // No printer's setting: 255 would reach the command as a number.
      /*13*/ {PIDX_bErrRePrint, kCommandSetKova, 255, false, "0 to 1"},
      /*14*/ {PIDX_bRote180, kCommandSetKovz, 255, false, "0 to 1"},
      /*15*/ {PIDX_bXDimensions, kCommandSetKovz, 255, false, "0 to 9"},
      /*16*/ {PIDX_bXDimensions, kCommandSetKova, 9, true, ""},
      /*17*/ {PIDX_bPDF417SymbolHeight, kCommandSetKovz, 98, true, ""},
      /*18*/ {PIDX_bPDF417SymbolHeight, kCommandSetKova, 98, false, "0 to 23"},
      /*19*/ {PIDX_bQRMask, kCommandSetKovz, 10, false, "0 to 9"},
      // An id without a rule takes anything.
      /*20*/ {PIDX_bCommandSet, kCommandSetKovz, 77, true, ""},
      /*21*/ {PIDX_bPDF417SymbolHeight, kCommandSetKovz, 99, false, "0 to 98"},
      /*22*/ {PIDX_bPDF417SymbolHeight, kCommandSetKova, 23, true, ""},
      // Nine halftone methods, numbered from 0.
      /*23*/ {PIDX_iHalftoneMethod, kCommandSetKovz, 0, true, ""},
      /*24*/ {PIDX_iHalftoneMethod, kCommandSetKova, 8, true, ""},
      /*25*/ {PIDX_iHalftoneMethod, kCommandSetKovz, 9, false, "0 to 8"},
      /*26*/ {PIDX_iHalftoneMethod, kCommandSetKovz, -1, false, ""},
      // Font records in use: none at all to the twelve slots of each table.
      /*27*/ {PIDX_bBarCodeFontNumber, kCommandSetKovz, 0, true, ""},
      /*28*/ {PIDX_bBarCodeFontNumber, kCommandSetKova, 12, true, ""},
      /*29*/ {PIDX_bBarCodeFontNumber, kCommandSetKovz, 13, false, "0 to 12"},
      /*30*/ {PIDX_bCMDFontNumber, kCommandSetKovz, 0, true, ""},
      /*31*/ {PIDX_bCMDFontNumber, kCommandSetKova, 12, true, ""},
      /*32*/ {PIDX_bCMDFontNumber, kCommandSetKovz, 13, false, "0 to 12"},
  };
  RunIntCases(cases, std::size(cases), Record({}));
}

TEST(ValueRules, MaskBitsAreWhatTheModelOffers) {
  // Speeds 0, 1, 3 and 33 mod 32 = 1; paper types: bits 0 and 2.
  const PropertyReader read = Record({{PIDX_dwSpeedMask, 0b1011}, {PIDX_bPaperTypeMask, 0b101}});
  const IntCase cases[] = {
      /*0*/ {PIDX_bSpeed, kCommandSetKovz, 3, true, ""},
      /*1*/ {PIDX_bSpeed, kCommandSetKovz, 2, false, "one of 0, 1, 3"},
      /*2*/ {PIDX_bSpeed, kCommandSetKovz, 255, true, ""},
      /*3*/ {PIDX_bSpeed, kCommandSetKovz, 33, true, ""},  // the bit is taken modulo 32
      /*4*/ {PIDX_bSpeed, kCommandSetKovz, -1, false, ""},
      /*5*/ {PIDX_bPaperType, kCommandSetKova, 1, false, "one of 0, 2"},
      /*6*/ {PIDX_bPaperType, kCommandSetKova, 2, true, ""},
      // A mask the record lacks offers nothing but the printer's setting.
      /*7*/ {PIDX_bZip, kCommandSetKovz, 0, false, "offers none"},
      /*8*/ {PIDX_bZip, kCommandSetKovz, 255, true, ""},
  };
  RunIntCases(cases, std::size(cases), read);
}

// The paper limits come from the record. For example, width 1041 exceeds the maximum of 1040, and
// height 59 is below the minimum of 60.
TEST(ValueRules, PaperSizesLieBetweenTheModelsLimits) {
  const PropertyReader read = Record({{PIDX_iMinPaperWidth, 190}, {PIDX_iMaxPaperWidth, 1040},
                                      {PIDX_iMinPaperLength, 60}, {PIDX_iMaxPaperLength, 9999}});
  const IntCase cases[] = {
      /*0*/ {PIDX_iCustomerPaperWidth, kCommandSetKovz, 190, true, ""},
      /*1*/ {PIDX_iCustomerPaperWidth, kCommandSetKovz, 1041, false, "190 to 1040"},
      /*2*/ {PIDX_iCustomerPaperHeight, kCommandSetKova, 59, false, "60 to 9999"},
      /*3*/ {PIDX_iCustomerPaperHeight, kCommandSetKova, 9999, true, ""},
  };
  RunIntCases(cases, std::size(cases), read);
  // With no limits readable, even width 500 is refused, so missing limits never default to open.
  EXPECT_FALSE(CheckIntValue(FindValueRule(PIDX_iCustomerPaperWidth, kCommandSetKovz), 500,
                             Record({}))
                   .passes);
}

struct DoubleCase {
  int id;
  int commandSet;
  double value;
  bool passes;
  const char* allowed;
};

void RunDoubleCases(const DoubleCase* cases, size_t count, const PropertyReader& read) {
  for (size_t i = 0; i < count; ++i) {
    const DoubleCase& c = cases[i];
    // The same lookup as the integer cases, but through CheckDoubleValue. Without a rule, that
    // check still refuses NaN and the infinities, as rows 12 and 13 show.
    RuleVerdict v = CheckDoubleValue(FindValueRule(c.id, c.commandSet), c.value, read);
    EXPECT_EQ(v.passes, c.passes) << "row " << i << " id " << c.id << " value " << c.value;
    EXPECT_NE(v.allowed.find(c.allowed), std::string::npos) << "row " << i << ": " << v.allowed;
  }
}

TEST(ValueRules, OffsetsAndDoubleRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // At 203 dpi, the KOVZ top offset allows -10 to 10 mm, or exactly 1000000 as the printer's
  // setting. For example, 10.01 and 99999 are refused. NaN and negative infinity never pass.
  const DoubleCase at203[] = {
      /* 0*/ {PIDX_dbAdjustTop, kCommandSetKovz, 10.0, true, ""},
      /* 1*/ {PIDX_dbAdjustTop, kCommandSetKovz, 10.01, false, "-10 to 10 mm"},
      /* 2*/ {PIDX_dbAdjustTop, kCommandSetKovz, 99999.0, false, "1000000 (the printer's setting)"},
      /* 3*/ {PIDX_dbAdjustTop, kCommandSetKovz, 1000000.0, true, ""},
      /* 4*/ {PIDX_dbAdjustTop, kCommandSetKovz, nan, false, ""},
      /* 5*/ {PIDX_dbAdjustTearOff, kCommandSetKovz, -inf, false, ""},
      /* 6*/ {PIDX_dbAdjustPosition, kCommandSetKovz, -106.0, true, ""},
      /* 7*/ {PIDX_dbAdjustPosition, kCommandSetKovz, 106.5, false, "-106 to 106 mm"},
      /* 8*/ {PIDX_dbAdjustTop, kCommandSetKova, 99.0, true, ""},
      /* 9*/ {PIDX_dbAdjustTop, kCommandSetKova, -99.5, false, "-99 to 99 mm"},
      /*10*/ {PIDX_dbYDimensions, kCommandSetKovz, 20.0, true, ""},
      /*11*/ {PIDX_dbYDimensions, kCommandSetKovz, 1000000.0, false, "0 to 1000 mm"},
      // Without a rule (an id with none) only NaN and the infinities are refused.
      /*12*/ {5999, kCommandSetKovz, 1e30, true, ""},
      /*13*/ {5999, kCommandSetKovz, inf, false, "a finite number"},
      // Halftone preset parameters: the image library's ranges.
      /*14*/ {PIDX_fParaRGBMinValueRatio, kCommandSetKovz, 0.8, true, ""},
      /*15*/ {PIDX_fParaRGBMinValueRatio, kCommandSetKovz, 0.801, false, "0.3 to 0.8"},
      /*16*/ {PIDX_fParaBrightEnhance, kCommandSetKova, 3.5, false, "0.5 to 3"},
  };
  RunDoubleCases(at203, std::size(at203), Record({{PIDX_iYResolution, 203}}));
  // Above 600 dpi top and tear-off end at 5 mm; the left offset does not.
  const DoubleCase at609[] = {
      /*0*/ {PIDX_dbAdjustTop, kCommandSetKovz, 5.0, true, ""},
      /*1*/ {PIDX_dbAdjustTop, kCommandSetKovz, 5.5, false, "-5 to 5 mm"},
      /*2*/ {PIDX_dbAdjustTearOff, kCommandSetKovz, -6.0, false, ""},
      /*3*/ {PIDX_dbAdjustPosition, kCommandSetKovz, 50.0, true, ""},
  };
  // At 609 dpi, the top and tear-off offsets narrow to -5 to 5 mm, while the position offset still
  // accepts 50 mm.
  RunDoubleCases(at609, std::size(at609), Record({{PIDX_iYResolution, 609}}));
  // Only row 0 is repeated, at exactly 600 dpi: 5 mm must still pass there.
  RunDoubleCases(at609, 1, Record({{PIDX_iYResolution, 600}}));
}

TEST(ValueRules, KovaPaperOutDistanceFollowsModeResolutionAndFeed) {
  const struct {
    int64_t mode;
    int64_t dpi;
    double value;
    bool passes;
    const char* allowed;
  } cases[] = {
      /*0*/ {1, 203, 12.38, true, "-99 to 99 dots at 203 dpi"},  // 99 dots = 12.387 mm
      /*1*/ {1, 203, 12.4, false, ""},
      /*2*/ {2, 600, -4.19, true, ""},
      /*3*/ {3, 203, 0.0, true, "0 to 0 mm"},  // rewind: nothing but 0
      /*4*/ {3, 203, 0.1, false, ""},
      /*5*/ {4, 300, 73.06, true, "-136 to 863 dots"},  // feed base 136
      /*6*/ {4, 300, -11.6, false, ""},
      /*7*/ {5, 203, 0.0, false, "-1000 to -1 dots"},  // feed base 1000: even 0 is out
      /*8*/ {5, 203, 1000000.0, true, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Tear-off feed 136 and peel-off feed 1000 are both present. Mode 4 rows show a range of -136
    // to 863 dots, and mode 5 rows show -1000 to -1, so each mode reads its own feed. For example,
    // -1000 to -1 shuts out 0, and only 1000000, the printer's setting, passes.
    const PropertyReader read =
        Record({{PIDX_bOperationMode, c.mode}, {PIDX_iYResolution, c.dpi},
                {PIDX_dwTearOffUnconfirmedFeed, 136}, {PIDX_dwPeelOffUnconfirmedFeed, 1000}});
    RuleVerdict v = CheckDoubleValue(FindValueRule(PIDX_dbAdjustTearOff, kCommandSetKova), c.value, read);
    EXPECT_EQ(v.passes, c.passes) << "row " << i;
    EXPECT_NE(v.allowed.find(c.allowed), std::string::npos) << "row " << i << ": " << v.allowed;
  }
}

}  // namespace
