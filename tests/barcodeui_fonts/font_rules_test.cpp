// Symbology tables, the 1D page's ranges and lists, DataMatrix cells, the
// reserved font names and the name check across both tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "fonts_fixture.h"
#include "platform/base/strings.h"

namespace {

// Checks each table's size and a sample of rows by code: list text, sub-page and the four choice
// masks.
TEST(SymbologyTables, EachLanguageHasItsCodesPagesAndChoices) {
  // KOVZ codes run from 0 to 24, each row at the index of its code, as the loop at the end checks;
  // KOVA has 22 rows.
  EXPECT_EQ(SymbologyTable(kLanguageKovz).size(), 25u);
  EXPECT_EQ(SymbologyTable(kLanguageKova).size(), 22u);
  const struct {
    int language, code;
    const char16_t* text;
    SymbologyPage page;
    // Each mask is a bit set over a field's choices; the next test spells out which word each bit
    // stands for.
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
  // KOVA has no code 24, so the lookup returns null rather than another row.
  EXPECT_EQ(FindSymbology(kLanguageKova, 24), nullptr);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(SymbologyTable(kLanguageKovz)[i].code, i);
}

// Every row of both symbology tables, read from their written form: a list
// text, a sub-page and the four choices in words.
TEST(SymbologyTables, EveryRowOfBothLanguages) {
  // One line per row: code; list text; sub-page; check digit; rotations; human-readable positions;
  // ratios. A - means none.
  const char* const tables[2] = {R"(0;EAN13;1D;optional;all four;None, Below;1:2
1;EAN8;1D;optional;all four;None, Below;1:2
2;UPCA;1D;optional;all four;None, Below;1:2
3;UPCE;1D;optional;all four;None, Below;1:2
4;I2OF5;1D;optional;all four;None, Below;1:2, 1:3, 2:5
5;CODE39;1D;optional;all four;None, Below, Above;1:2, 1:3, 2:5
6;CODE128A;1D;always;all four;None, Below, Above;1:3
7;CODE128B;1D;always;all four;None, Below, Above;1:3
8;CODE128C;1D;always;all four;None, Below, Above;1:3
9;CODABAR;1D;always;all four;None, Below, Above;1:2, 1:3, 2:5
10;CODE128;1D;always;all four;None, Below, Above;1:3
11;POSTNET32;1D;always;all four;None;1:3
12;POSTNET37;1D;always;all four;None;1:3
13;POSTNET52;1D;always;all four;None;1:3
14;BOOKLAND;1D;always;all four;None, Above;1:3
15;CODE93;1D;always;all four;None, Below, Above;1:3
16;PDF417;PDF417;never;all four;-;-
17;DATAMATRIX;DataMatrix;never;all four;-;-
18;MAXICODE;MaxiCode;never;0 only;-;-
19;MSI;1D;optional;all four;None, Below, Above;1:3
20;CODE39EXT;1D;optional;all four;None, Below, Above;1:2, 1:3, 2:5
21;BOOKLAND5;1D;always;all four;None, Above;1:3
22;BOOKLAND2;1D;always;all four;None, Above;1:3
23;POSTNET62;1D;always;all four;None;1:3
24;QR;QR;never;0 only;-;-)", R"(0;CODE39 Regular;1D;optional;all four;None, Below;1:2, 1:3, 2:5
1;UPCA;1D;always;all four;None, Below;1:2
2;UPCE;1D;always;all four;None, Below;1:2
3;ITF25;1D;optional;all four;None, Below;1:2, 1:3, 2:5
4;CODE128;1D;always;all four;None, Below;1:3
5;EAN13;1D;always;all four;None, Below;1:2
6;EAN8;1D;always;all four;None, Below;1:2
7;CODE39 Full ASCII;1D;optional;all four;None, Below;1:2, 1:3, 2:5
8;CODABAR;1D;never;all four;None, Below;1:2, 1:3, 2:5
9;Industrial25;1D;never;all four;None, Below;1:2, 1:3, 2:5
10;TRANSPORT;1D;always;all four;None, Below;1:2, 1:3, 2:5
11;UPC2;1D;always;all four;None, Above;1:2
12;UPC5;1D;always;all four;None, Above;1:2
13;CODE93;1D;never;all four;None, Below;1:3
14;POSTNET;1D;always;all four;None;1:3
15;UCC/EAN;1D;always;all four;None, Below;1:3
16;Matric25(Europe);1D;always;all four;None, Below;1:2, 1:3, 2:5
17;Matric25(Japan);1D;always;all four;None, Below;1:2, 1:3, 2:5
18;POST25(China);1D;never;all four;None, Below;1:2, 1:3, 2:5
19;MAXICODE;MaxiCode;never;0 only;-;-
20;PDF417;PDF417;never;all four;-;-
21;QR;QR;never;0 only;-;-)"};
  const int languages[2] = {kLanguageKovz, kLanguageKova};
  // ORs in the bit of every name found in the words. None, Below, Above gives 1|2|4 = 7, and
  // optional gives 3, the bits of never and always together.
  auto bits = [](const std::string& words, const std::vector<std::pair<std::string, uint32_t>>& names) {
    uint32_t mask = 0;
    for (const auto& [name, bit] : names)
      if (words.find(name) != std::string::npos) mask |= bit;
    return mask;
  };
  for (int t = 0; t < 2; ++t) {
    std::istringstream lines(tables[t]);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      std::vector<std::string> cell;
      std::istringstream fields(line);
      // Splitting at ';' must yield seven cells, so no list text may contain a semicolon.
      for (std::string f; std::getline(fields, f, ';');) cell.push_back(f);
      ASSERT_EQ(cell.size(), 7u) << line;
      const int code = std::stoi(cell[0]);
      const SymbologyRow* row = FindSymbology(languages[t], code);
      ASSERT_NE(row, nullptr) << line;
      ++count;
      EXPECT_EQ(kov::Utf16ToUtf8(row->text), cell[1]) << line;
      // Any sub-page word not matched earlier is taken as QR.
      const SymbologyPage page = cell[2] == "1D"           ? SymbologyPage::k1D
                                 : cell[2] == "PDF417"     ? SymbologyPage::kPdf417
                                 : cell[2] == "DataMatrix" ? SymbologyPage::kDataMatrix
                                 : cell[2] == "MaxiCode"   ? SymbologyPage::kMaxiCode
                                                           : SymbologyPage::kQr;
      EXPECT_EQ(row->page, page) << line;
      // Mask 2 is bit 1 alone. The end-to-end test's hand-written CODE128 record gives check digit
      // 1 and ratio 1, the index of that single bit in each mask.
      EXPECT_EQ(row->checkDigitMask, bits(cell[3], {{"optional", 3}, {"always", 2}, {"never", 1}})) << line;
      // Rotation is 15 when all four are offered and 1 for 0 only.
      EXPECT_EQ(row->rotationMask, cell[4] == "all four" ? 15u : 1u) << line;
      EXPECT_EQ(row->humanReadableMask, bits(cell[5], {{"None", 1}, {"Below", 2}, {"Above", 4}})) << line;
      // A - matches none of the ratio names, so the mask is 0, as for the 2D sub-pages.
      EXPECT_EQ(row->ratioMask, bits(cell[6], {{"1:2", 1}, {"1:3", 2}, {"2:5", 4}})) << line;
    }
    // Counting rows against the table size catches table rows missing from the written form.
    EXPECT_EQ(count, SymbologyTable(languages[t]).size());
  }
}

// Each range is looked up by a first argument from 0 to 2 and the language. Only some bounds
// differ by language: with 1, the maximum is 500.0 for KOVZ and 80.0 for KOVA.
TEST(SymbologyTables, BarHeightRangesMilsAndDataMatrixCells) {
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKovz).minimum, 1.6);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKovz).maximum, 500.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(1, kLanguageKova).maximum, 80.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(0, kLanguageKova).maximum, 8.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKovz).maximum, 19.68);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKova).minimum, 0.06);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKova).maximum, 3.15);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(0, kLanguageKovz).minimum, 0.16);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(0, kLanguageKovz).maximum, 50.0);
  EXPECT_DOUBLE_EQ(BarHeightRangeFor(2, kLanguageKovz).minimum, 0.06);
  // Ten X-dimension entries, at indexes 0 to 9.
  const int mils[] = {5, 10, 15, 20, 25, 30, 34, 39, 44, 49};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(XDimensionMils(i), mils[i]) << i;
  // Cell pairs map to list items. Sizes outside the list, such as 146 x 146 or 11 x 13, give item
  // 0, and order matters: 18 x 8 is item 69 while 8 x 18 is 0.
  const struct {
    int a, b, item;
  } cells[] = {{0, 0, 0}, {0, 9, 0}, {10, 10, 1}, {20, 20, 6}, {144, 144, 68}, {146, 146, 0}, {18, 8, 69},
               {48, 16, 74}, {11, 13, 0}, {8, 18, 0}};
  for (const auto& c : cells) {
    EXPECT_EQ(DataMatrixCellsItem(c.a, c.b), c.item) << c.a << " x " << c.b;
    int a = -1, b = -1;
    DataMatrixCellsOfItem(c.item, &a, &b);
    // Item 0 reads back as a pair summing to 0, not the pair that produced it; every other item
    // reads back its own cells.
    if (c.item == 0) {
      EXPECT_EQ(a + b, 0);
    } else {
      EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.a, c.b));
    }
  }
}

// Reserved names differ per language and are matched without regard to case: font9 and FONTA count
// like FontX, while Fonts1 and Font are free in both.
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
  // Default fixture, with the fonts the model brings cleared.
  fonts_test::FontsFixture fx;
  fonts_test::AddBarcodeFont(fx.Printer(), u"EAN13", 0);
  fonts_test::AddCommandFont(fx.Printer(), u"Cut");
  // Taken names are checked against barcode and command fonts alike and ignore case: ean13 matches
  // EAN13, and CUT matches the command font Cut.
  EXPECT_TRUE(IsFontNameTaken(fx.Printer(), u"ean13", kLanguageKovz));
  EXPECT_TRUE(IsFontNameTaken(fx.Printer(), u"CUT", kLanguageKovz));
  EXPECT_FALSE(IsFontNameTaken(fx.Printer(), u"Fonts1", kLanguageKovz));
  // A trailing space makes the name a different one.
  EXPECT_FALSE(IsFontNameTaken(fx.Printer(), u"EAN13 ", kLanguageKovz));
}

}  // namespace
