// The symbology tables of both printer languages and the 1D page's ranges.
#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"

#include <iterator>

namespace {

using P = SymbologyPage;
// Choice masks as the header describes them. For check digits, kNever is bit 0 ("No"), kAlways bit
// 1 ("Yes") and kOptional both.
constexpr std::uint32_t kOptional = 3, kNever = 1, kAlways = 2;
// 15 allows all four rotations, and 1 allows only 0 degrees.
constexpr std::uint32_t kAllRotations = 15, kUpright = 1;
// Human-readable sets: None only; None and Below; all three; None and Above.
constexpr std::uint32_t kNone = 1, kNoneBelow = 3, kNoneBelowAbove = 7, kNoneAbove = 5;
// Ratio sets: "1:2" only, "1:3" only, or all three.
constexpr std::uint32_t k12 = 1, k13 = 2, kAllRatios = 7;

// The codes run 0 to 24 in row order, but FindSymbology searches by code, not by position. The 2D
// rows have 0 human-readable and ratio masks.
constexpr SymbologyRow kKovz[] = {
    {0, u"EAN13", P::k1D, kOptional, kAllRotations, kNoneBelow, k12},
    {1, u"EAN8", P::k1D, kOptional, kAllRotations, kNoneBelow, k12},
    {2, u"UPCA", P::k1D, kOptional, kAllRotations, kNoneBelow, k12},
    {3, u"UPCE", P::k1D, kOptional, kAllRotations, kNoneBelow, k12},
    {4, u"I2OF5", P::k1D, kOptional, kAllRotations, kNoneBelow, kAllRatios},
    {5, u"CODE39", P::k1D, kOptional, kAllRotations, kNoneBelowAbove, kAllRatios},
    {6, u"CODE128A", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, k13},
    {7, u"CODE128B", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, k13},
    {8, u"CODE128C", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, k13},
    {9, u"CODABAR", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, kAllRatios},
    {10, u"CODE128", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, k13},
    {11, u"POSTNET32", P::k1D, kAlways, kAllRotations, kNone, k13},
    {12, u"POSTNET37", P::k1D, kAlways, kAllRotations, kNone, k13},
    {13, u"POSTNET52", P::k1D, kAlways, kAllRotations, kNone, k13},
    {14, u"BOOKLAND", P::k1D, kAlways, kAllRotations, kNoneAbove, k13},
    {15, u"CODE93", P::k1D, kAlways, kAllRotations, kNoneBelowAbove, k13},
    {16, u"PDF417", P::kPdf417, kNever, kAllRotations, 0, 0},
    {17, u"DATAMATRIX", P::kDataMatrix, kNever, kAllRotations, 0, 0},
    {18, u"MAXICODE", P::kMaxiCode, kNever, kUpright, 0, 0},
    {19, u"MSI", P::k1D, kOptional, kAllRotations, kNoneBelowAbove, k13},
    {20, u"CODE39EXT", P::k1D, kOptional, kAllRotations, kNoneBelowAbove, kAllRatios},
    {21, u"BOOKLAND5", P::k1D, kAlways, kAllRotations, kNoneAbove, k13},
    {22, u"BOOKLAND2", P::k1D, kAlways, kAllRotations, kNoneAbove, k13},
    {23, u"POSTNET62", P::k1D, kAlways, kAllRotations, kNone, k13},
    {24, u"QR", P::kQr, kNever, kUpright, 0, 0},
};

// The KOVA table, codes 0 to 21. The same code names another symbology than in the KOVZ table. For
// example, code 0 is "CODE39 Regular" here and "EAN13" there.
constexpr SymbologyRow kKova[] = {
    {0, u"CODE39 Regular", P::k1D, kOptional, kAllRotations, kNoneBelow, kAllRatios},
    {1, u"UPCA", P::k1D, kAlways, kAllRotations, kNoneBelow, k12},
    {2, u"UPCE", P::k1D, kAlways, kAllRotations, kNoneBelow, k12},
    {3, u"ITF25", P::k1D, kOptional, kAllRotations, kNoneBelow, kAllRatios},
    {4, u"CODE128", P::k1D, kAlways, kAllRotations, kNoneBelow, k13},
    {5, u"EAN13", P::k1D, kAlways, kAllRotations, kNoneBelow, k12},
    {6, u"EAN8", P::k1D, kAlways, kAllRotations, kNoneBelow, k12},
    {7, u"CODE39 Full ASCII", P::k1D, kOptional, kAllRotations, kNoneBelow, kAllRatios},
    {8, u"CODABAR", P::k1D, kNever, kAllRotations, kNoneBelow, kAllRatios},
    {9, u"Industrial25", P::k1D, kNever, kAllRotations, kNoneBelow, kAllRatios},
    {10, u"TRANSPORT", P::k1D, kAlways, kAllRotations, kNoneBelow, kAllRatios},
    {11, u"UPC2", P::k1D, kAlways, kAllRotations, kNoneAbove, k12},
    {12, u"UPC5", P::k1D, kAlways, kAllRotations, kNoneAbove, k12},
    {13, u"CODE93", P::k1D, kNever, kAllRotations, kNoneBelow, k13},
    {14, u"POSTNET", P::k1D, kAlways, kAllRotations, kNone, k13},
    {15, u"UCC/EAN", P::k1D, kAlways, kAllRotations, kNoneBelow, k13},
    {16, u"Matric25(Europe)", P::k1D, kAlways, kAllRotations, kNoneBelow, kAllRatios},
    {17, u"Matric25(Japan)", P::k1D, kAlways, kAllRotations, kNoneBelow, kAllRatios},
    {18, u"POST25(China)", P::k1D, kNever, kAllRotations, kNoneBelow, kAllRatios},
    {19, u"MAXICODE", P::kMaxiCode, kNever, kUpright, 0, 0},
    {20, u"PDF417", P::kPdf417, kNever, kAllRotations, 0, 0},
    {21, u"QR", P::kQr, kNever, kUpright, 0, 0},
};

// The six rectangular DataMatrix sizes after the squares.
constexpr int kRectangles[6][2] = {{18, 8}, {32, 8}, {26, 12}, {36, 12}, {36, 16}, {48, 16}};
// Item i of the squares is 8 + 2i cells a side, so item 1 is 10 and item 68 is 144.
constexpr int kSquareItems = 68;  // 10 x 10 .. 144 x 144

}  // namespace

std::span<const SymbologyRow> SymbologyTable(int printerLanguage) {
  // Only language 2 gets the KOVA table. Every other value, including 0, gets the KOVZ table.
  if (printerLanguage == kLanguageKova) return {kKova, std::size(kKova)};
  return {kKovz, std::size(kKovz)};
}

// A linear search by code. The returned row lives in a static table, so the pointer stays valid.
const SymbologyRow* FindSymbology(int printerLanguage, int code) {
  for (const SymbologyRow& row : SymbologyTable(printerLanguage))
    if (row.code == code) return &row;
  return nullptr;
}

SymbologyPage PageOfSymbology(int printerLanguage, int code) {
  const SymbologyRow* row = FindSymbology(printerLanguage, code);
  return row ? row->page : SymbologyPage::k1D;
}

// Unit 0 (cm) is 0.16 to 50 on KOVZ and 0.16 to 8 otherwise. Unit 2 (inch) is 0.06 to 19.68 or
// 3.15. Unit 1 and any other unit use millimetres, 1.6 to 500 or 80.
BarHeightRange BarHeightRangeFor(int unit, int printerLanguage) {
  const bool kovz = printerLanguage == kLanguageKovz;
  switch (unit) {
    case 0: return {0.16, kovz ? 50.0 : 8.0};
    case 2: return {0.06, kovz ? 19.68 : 3.15};
    default: return {1.6, kovz ? 500.0 : 80.0};
  }
}

// Indexes 0..5 give 5 to 30 in steps of 5. From index 6 on, the formula is 5 × index + 4, so 6
// gives 34, 7 gives 39 and 9 gives 49.
int XDimensionMils(int index) { return index < 6 ? (index + 1) * 5 : index * 5 + 4; }

// A is 0 means "Auto", whatever B holds. Equal sides are taken as a square.
int DataMatrixCellsItem(int a, int b) {
  if (a == 0) return 0;
  if (a == b) {
    // An odd size lands on the square below it, as the list always had it.
    int item = a / 2 - 4;
    return item >= 1 && item <= kSquareItems ? item : 0;
  }
  // Unequal sides are looked up among the six rectangles, giving items 69 to 74. For example, 18 ×
  // 8 gives 69.
  for (int i = 0; i < 6; ++i)
    if (kRectangles[i][0] == a && kRectangles[i][1] == b) return kSquareItems + 1 + i;
  return 0;
}

// Both counts start at 0, so item 0, negative items and items from 75 up give 0 and 0. For
// example, item 69 gives 18 and 8, and item 74 gives 48 and 16.
void DataMatrixCellsOfItem(int item, int* a, int* b) {
  *a = *b = 0;
  if (item >= 1 && item <= kSquareItems) {
    *a = *b = 8 + item * 2;
  } else if (item > kSquareItems && item < kDataMatrixCellsItems) {
    *a = kRectangles[item - kSquareItems - 1][0];
    *b = kRectangles[item - kSquareItems - 1][1];
  }
}
