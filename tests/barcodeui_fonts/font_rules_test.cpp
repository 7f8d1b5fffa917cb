// Symbology tables, the 1D page's ranges and lists, DataMatrix cells, the
// reserved font names and the name check across both tables.
#include <gtest/gtest.h>

#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "fonts_fixture.h"

namespace {

TEST(SymbologyTables, EachLanguageHasItsCodesPagesAndChoices) {
  EXPECT_EQ(SymbologyTable(kLanguageKovz).size(), 25u);
  EXPECT_EQ(SymbologyTable(kLanguageKova).size(), 22u);
  const struct {
    int language, code;
    const char16_t* text;
    SymbologyPage page;
    std::uint32_t check, rotation, hri, ratio;
  } rows[] = {
      {kLanguageKovz, 0, u"EAN13", SymbologyPage::k1D, 3, 15, 3, 1},
      {kLanguageKovz, 10, u"CODE128", SymbologyPage::k1D, 2, 15, 7, 2},
      {kLanguageKovz, 14, u"BOOKLAND", SymbologyPage::k1D, 2, 15, 5, 2},
      {kLanguageKovz, 16, u"PDF417", SymbologyPage::kPdf417, 1, 15, 0, 0},
      {kLanguageKovz, 17, u"DATAMATRIX", SymbologyPage::kDataMatrix, 1, 15, 0, 0},
      {kLanguageKovz, 18, u"MAXICODE", SymbologyPage::kMaxiCode, 1, 1, 0, 0},
      {kLanguageKovz, 24, u"QR", SymbologyPage::kQr, 1, 1, 0, 0},
      {kLanguageKova, 0, u"CODE39 Regular", SymbologyPage::k1D, 3, 15, 3, 7},
      {kLanguageKova, 8, u"CODABAR", SymbologyPage::k1D, 1, 15, 3, 7},
      {kLanguageKova, 14, u"POSTNET", SymbologyPage::k1D, 2, 15, 1, 2},
      {kLanguageKova, 19, u"MAXICODE", SymbologyPage::kMaxiCode, 1, 1, 0, 0},
      {kLanguageKova, 20, u"PDF417", SymbologyPage::kPdf417, 1, 15, 0, 0},
      {kLanguageKova, 21, u"QR", SymbologyPage::kQr, 1, 1, 0, 0},
  };
  for (const auto& r : rows) {
    const SymbologyRow* row = FindSymbology(r.language, r.code);
    ASSERT_NE(row, nullptr) << r.code;
    EXPECT_EQ(std::u16string(row->text), r.text);
    EXPECT_EQ(row->page, r.page) << r.code;
    EXPECT_EQ(row->checkDigitMask, r.check) << r.code;
    EXPECT_EQ(row->rotationMask, r.rotation) << r.code;
    EXPECT_EQ(row->humanReadableMask, r.hri) << r.code;
    EXPECT_EQ(row->ratioMask, r.ratio) << r.code;
  }
  EXPECT_EQ(FindSymbology(kLanguageKova, 24), nullptr);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(SymbologyTable(kLanguageKovz)[i].code, i);
}

TEST(SymbologyTables, BarHeightRangesMilsAndDataMatrixCells) {
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKovz).minimum, 1.6);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKovz).maximum, 500.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKova).maximum, 80.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(0, kLanguageKova).maximum, 8.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKovz).maximum, 19.68);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKova).minimum, 0.06);
  const int mils[] = {5, 10, 15, 20, 25, 30, 34, 39, 44, 49};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(XDimensionMils(i), mils[i]) << i;
  const struct {
    int a, b, item;
  } cells[] = {{0, 0, 0}, {0, 9, 0}, {10, 10, 1}, {20, 20, 6}, {144, 144, 68}, {146, 146, 0}, {18, 8, 69},
               {48, 16, 74}, {11, 13, 0}, {8, 18, 0}};
  for (const auto& c : cells) {
    EXPECT_EQ(DataMatrixCellsItem(c.a, c.b), c.item) << c.a << " x " << c.b;
    int a = -1, b = -1;
    DataMatrixCellsOfItem(c.item, &a, &b);
    if (c.item == 0) {
      EXPECT_EQ(a + b, 0);
    } else {
      EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.a, c.b));
    }
  }
}

TEST(FontNames, ReservedPerLanguageAndTakenAcrossBothTables) {
  const struct {
    const char16_t* name;
    bool kovz, kova;
  } reserved[] = {{u"FontX", true, true},   {u"font9", true, true},     {u"FONTA", true, true},
                  {u"FontGS", true, false}, {u"fontocrb", true, false}, {u"FontPC", false, true},
                  {u"FontRussian", false, true}, {u"Fonts1", false, false}, {u"Font", false, false},
                  {u"FontCG Triumvirate BC", true, false}};
  for (const auto& r : reserved) {
    EXPECT_EQ(IsReservedFontName(r.name, kLanguageKovz), r.kovz);
    EXPECT_EQ(IsReservedFontName(r.name, kLanguageKova), r.kova);
  }
  fonts_test::FontsFixture fx;
  fonts_test::AddBarcodeFont(fx.Printer(), u"EAN13", 0);
  fonts_test::AddCommandFont(fx.Printer(), u"Cut");
  EXPECT_TRUE(IsFontNameTaken(fx.Printer(), u"ean13", kLanguageKovz));
  EXPECT_TRUE(IsFontNameTaken(fx.Printer(), u"CUT", kLanguageKovz));
  EXPECT_FALSE(IsFontNameTaken(fx.Printer(), u"Fonts1", kLanguageKovz));
  EXPECT_FALSE(IsFontNameTaken(fx.Printer(), u"EAN13 ", kLanguageKovz));
}

}  // namespace
