// KOVA text and barcode fields: resident-font metrics, field anchors, the
// records the fields become (compared with the command set's own bytes for
// the expected arguments), and anchors clamped into the label.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "barcode/barcodeuni/fields/kova_fields.h"
#include "core/property/pidx.h"
#include "kova_test_support.h"

namespace {

using kova_test::KovaBytes;
using kova_test::KovaPrinter;

TEST(KovaResidentMetrics, MagnificationBaselineAndTopByFontGroup) {
  const struct {
    DWORD font;
    LONG top, bottom;
    BYTE group;
    LONG y;
    DWORD magnification;
    LONG storedTop;
  } cases[] = {
      /* 0*/ {1, 100, 136, 0, 136, 3, 100},    // base 12
      /* 1*/ {80, 0, 40, 9, 52, 1, 0},         // base 52: 40 / 52 is raised to 1
      /* 2*/ {65, 10, 76, 8, 76, 2, 10},       // base 33
      /* 3*/ {9, 20, 38, 1, 38, 1, 20},        // base 18
      /* 4*/ {136, 0, 104, 16, 104, 2, 0},     // the last font, group 16
      /* 5*/ {1, -10, 26, 0, 36, 3, 0},        // above the page: m from the whole box
      /* 6*/ {1, 100, 50, 0, 112, 1, 100},     // upside-down box: magnification 1
      /* 7*/ {41, 7, 97, 5, 68, 1, 7},         // base 61
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    EXPECT_EQ(KovaResidentFontGroup(c.font), c.group) << "row " << row;
    const KovaResidentMetrics m = ComputeKovaResidentMetrics(c.font, c.top, c.bottom);
    EXPECT_EQ(m.y, c.y) << "row " << row;
    EXPECT_EQ(m.width, c.magnification) << "row " << row;
    EXPECT_EQ(m.height, static_cast<double>(c.magnification)) << "row " << row;
    EXPECT_EQ(m.top, c.storedTop) << "row " << row;
  }
}

KovaFieldPage Page(ULONG horz, ULONG vert, SHORT orientation) {
  KovaFieldPage page;
  page.horzRes = horz;
  page.vertRes = vert;
  page.orientation = orientation;
  return page;
}

KovaFieldText Stored(LONG x, LONG y, LONG top, DWORD font, double height, const char* text) {
  KovaFieldText run;
  run.x = x;
  run.y = y;
  run.top = top;
  run.fontId = font;
  run.width = static_cast<DWORD>(height);
  run.height = height;
  run.text = text;
  run.length = static_cast<DWORD>(std::strlen(text));
  return run;
}

TEST(KovaTextField, RowFromTheLabelBottomColumnsSwappedInLandscapeAndClampedIntoTheLabel) {
  KovaBytes bytes;
  const struct {
    SHORT orientation;
    LONG x, y;
    LONG column, row;
    char direction;
  } cases[] = {
      /* 0*/ {1, 40, 136, 40, 1064, '1'},
      /* 1*/ {2, 40, 136, 136, 40, '4'},
      /* 2*/ {3, 40, 136, 136, 40, '4'},   // only 1 is portrait for text
      /* 3*/ {1, 40, 1300, 40, 0, '1'},    // baseline below the label: row 0, not -100
      /* 4*/ {1, -8, 500, 0, 700, '1'},    // left of the label
      /* 5*/ {1, 900, 500, 800, 700, '1'},
      /* 6*/ {2, -8, -3, 0, 0, '4'},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    const KovaFieldText run = Stored(c.x, c.y, 0, 1, 3.0, "AB");
    EXPECT_EQ(bytes([&](CCommandSetBase& cs) {
                SendKovaTextField(cs, Page(800, 1200, c.orientation), 0, run);
              }),
              bytes([&](CCommandSetBase& cs) {
                cs.SendTextField(c.column, c.row, 0, static_cast<BYTE>(c.direction), 3, 3, 2, "AB");
              }))
        << "row " << row;
  }
}

TEST(KovaBarcodeAnchor, RotationsAndTheLandscapeTurn) {
  const struct {
    SHORT orientation;
    BYTE rotation;
    LONG x, y, top;
    int64_t ax, ay;
    BYTE turned;
  } cases[] = {
      // w = 200, h = 50 in every row; page 800 x 600.
      /* 0*/ {1, 0, 10, 300, 250, 10, 300, 0},
      /* 1*/ {1, 0, 10, 20, 0, 10, 50, 0},      // bottom above the symbol's height
      /* 2*/ {1, 0, 10, -5, -30, 10, 50, 0},    // a negative bottom is above it too
      /* 3*/ {1, 1, 10, 300, 250, 60, 450, 1},
      /* 4*/ {1, 2, 10, 300, 250, 210, 250, 2},
      /* 5*/ {1, 3, 10, 300, 250, 10, 250, 3},
      /* 6*/ {1, 7, 10, 300, 250, 10, 300, 7},  // unknown codes anchor upright
      /* 7*/ {2, 0, 10, 300, 250, 300, 590, 1},
      /* 8*/ {2, 1, 10, 300, 250, 450, 540, 2},
      /* 9*/ {2, 2, 10, 300, 250, 250, 390, 3},
      /*10*/ {2, 3, 10, 300, 250, 250, 590, 0},
      /*11*/ {2, 0, 700, 300, 250, 300, -100, 1},  // beyond the turned label: left signed
      /*12*/ {3, 0, 10, 300, 250, 10, 300, 0},     // only 2 turns barcodes
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    const KovaAnchor at =
        GetBarcodeAnchor(Page(800, 600, c.orientation), 200, 50, c.x, c.y, c.top, c.rotation);
    EXPECT_EQ(at.x, c.ax) << "row " << row;
    EXPECT_EQ(at.y, c.ay) << "row " << row;
    EXPECT_EQ(at.rotation, c.turned) << "row " << row;
  }
}

// A barcode font 0 of the given type and settings on a KOVA printer.
struct BarcodeFont {
  BYTE type;
  BYTE humanReadable = 1;
  BYTE rotation = 0;
  BYTE fontHeight = 1;
  BYTE xDimension = 1;  // n = 2 dots
  BYTE ratio = 0;       // 2.0
  BYTE qrLevel = 1;
};

void Configure(KovaPrinter& printer, const BarcodeFont& font) {
  printer.Set<BYTE>(PIDX_bBarcodeType, font.type);
  printer.Set<BYTE>(PIDX_bHumanReadable, font.humanReadable);
  printer.Set<BYTE>(PIDX_bRotation, font.rotation);
  printer.Set<BYTE>(PIDX_bFontHeight, font.fontHeight);
  printer.Set<BYTE>(PIDX_bXDimensions, font.xDimension);
  printer.Set<BYTE>(PIDX_bRatio, font.ratio);
  printer.Set<BYTE>(PIDX_bCheckDigit, 0);
  printer.Set<BYTE>(PIDX_bQRErrorLevel, font.qrLevel);
  printer.Set<BYTE>(PIDX_bQRType, 1);
  printer.Set<BYTE>(PIDX_bQRMask, 3);
  printer.Set<BYTE>(PIDX_bPDF417NarrowWidth, 1);
  printer.Set<BYTE>(PIDX_bPDF417SymbolHeight, 5);
  printer.Set<BYTE>(PIDX_bPDF417Security, 2);
  printer.Set<BYTE>(PIDX_bPDF417Columns, 4);
  printer.Set<BYTE>(PIDX_bPDF417Rows, 10);
  printer.Set<BYTE>(PIDX_bPDF417Truncate, 0);
  printer.Set<BYTE>(PIDX_bMaxicodeMode, 1);  // '2'
}

// Without Gaugor in the driver folder (this process never installs it), the
// 2D symbols are placed as 0 x 0 and still sent.
TEST(KovaBarcodeField, RecordsForEachKindWithHumanReadableBandsQuietZoneAndClamps) {
  KovaPrinter printer;
  KovaBytes bytes;
  const KovaFieldPage page = Page(800, 1200, 1);
  using Expect = std::function<void(CCommandSetBase&)>;
  const Expect none = [](CCommandSetBase&) {};
  const struct {
    BarcodeFont font;
    KovaFieldText run;
    Expect expected;
  } cases[] = {
      // EAN13 (width 102 x 2): bars = box height - 24 - 8; anchored at the box
      // bottom with the digits, 24 dots lower without them.
      /* 0*/ {{5, 1}, Stored(50, 400, 300, 0, 100.0, "123456789012"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(5, 50, 800, 2, 2.0, 68, 0, 1, 12, "123456789012", 0); }},
      /* 1*/ {{5, 0}, Stored(50, 400, 300, 0, 100.0, "123456789012"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(5, 50, 824, 2, 2.0, 68, 0, 0, 12, "123456789012", 0); }},
      // CODE128 with the text above: bars = height - 27 - 8, at least 1.
      /* 2*/ {{4, 2, 0, 1, 0}, Stored(10, 400, 300, 0, 100.0, "AB1234567"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(4, 10, 800, 1, 2.0, 65, 0, 2, 12, "BAB1&D234567", 0); }},
      /* 3*/ {{4, 2, 0, 1, 0}, Stored(10, 400, 370, 0, 30.0, "AB1234567"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(4, 10, 800, 1, 2.0, 1, 0, 2, 12, "BAB1&D234567", 0); }},
      // UPCA upright moves 7 modules right (its quiet zone).
      /* 4*/ {{1, 1}, Stored(50, 400, 300, 0, 100.0, "12345"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(1, 64, 800, 2, 2.0, 68, 0, 1, 5, "12345", 0); }},
      // UPC2 takes exactly two digits: -3 for three, -4 for more; no field.
      /* 5*/ {{11, 1}, Stored(50, 400, 300, 0, 100.0, "123"), none},
      /* 6*/ {{11, 1}, Stored(50, 400, 300, 0, 100.0, "1234"), none},
      // QR: level 1 is 'M'; the 0 x 0 symbol is anchored at the box bottom.
      /* 7*/ {{21}, Stored(30, 500, 400, 0, 100.0, "HELLO"),
              [](CCommandSetBase& cs) { cs.SendQRCode(30, 700, 2, 2, 'M', 3, 5, "HELLO"); }},
      /* 8*/ {{20}, Stored(30, 500, 400, 0, 100.0, "PDF"),
              [](CCommandSetBase& cs) { cs.SendPDF417(30, 700, 2, 6, 2, 4, 10, 0, 0, 3, "PDF"); }},
      /* 9*/ {{19}, Stored(30, 500, 400, 0, 100.0, "MAXI"),
              [](CCommandSetBase& cs) { cs.SendMaxiCode(30, 700, '2', 4, "MAXI"); }},
      /*10*/ {{22}, Stored(30, 500, 400, 0, 100.0, "X"), none},
      // Clamps: a linear field beyond the label stays on its edge, upright
      // never nearer than 3 rows to it.
      /*11*/ {{0, 1, 0, 1, 0}, Stored(900, 1300, 1200, 0, 100.0, "AB"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(0, 800, 3, 1, 2.0, 68, 0, 1, 2, "AB", 0); }},
      // A box above the page at 90 degrees: the top edge, not a wrapped row.
      /*12*/ {{0, 1, 3, 1, 0}, Stored(100, 40, -60, 0, 100.0, "AB"),
              [](CCommandSetBase& cs) { cs.SendBarcode1D(0, 100, 1200, 1, 2.0, 68, 3, 1, 2, "AB", 0); }},
      // 2D rows: a bottom below the label gives row 0, a negative top the top.
      /*13*/ {{21}, Stored(30, 1500, 1400, 0, 100.0, "HELLO"),
              [](CCommandSetBase& cs) { cs.SendQRCode(30, 0, 2, 2, 'M', 3, 5, "HELLO"); }},
      /*14*/ {{20, 1, 3}, Stored(30, 50, -50, 0, 100.0, "PDF"),
              [](CCommandSetBase& cs) { cs.SendPDF417(30, 1200, 2, 6, 2, 4, 10, 3, 0, 3, "PDF"); }},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    Configure(printer, cases[row].font);
    EXPECT_EQ(bytes([&](CCommandSetBase& cs) {
                SendKovaBarcodeField(printer.Pdev(), cs, page, 0, cases[row].run);
              }),
              bytes(cases[row].expected))
        << "row " << row;
  }
}

TEST(KovaBarcodeField, LandscapeSumsBeyondTheLabelAreClamped) {
  KovaPrinter printer(2);
  KovaBytes bytes;
  Configure(printer, {21});
  // Turned: X' = bottom 300, Y' = 600 - 700 = -100, which is row 600 - 0.
  const KovaFieldText run = Stored(700, 300, 200, 0, 100.0, "HELLO");
  EXPECT_EQ(bytes([&](CCommandSetBase& cs) {
              SendKovaBarcodeField(printer.Pdev(), cs, Page(800, 600, 2), 0, run);
            }),
            bytes([](CCommandSetBase& cs) { cs.SendQRCode(300, 600, 2, 2, 'M', 3, 5, "HELLO"); }));
}

}  // namespace
