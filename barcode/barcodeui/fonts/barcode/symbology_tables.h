// The symbologies a barcode font can have, per printer language: the code
// stored in btType (also its bit in the model's capability mask 34008), the
// list text, the sub-page that edits its parameters and the choices the
// definition dialog and the 1D sub-page offer for it. Choice masks use the
// stored value as bit number (check digit: bit 0 No, bit 1 Yes; rotation:
// bits 0-3 for 0/90/180/270; human readable: bit 0 None, 1 Below, 2 Above;
// ratio: bit 0 "1:2", 1 "1:3", 2 "2:5").
#pragma once

#include <cstdint>
#include <span>

// Printer languages of the settings (PIDX_bCommandSet).
constexpr int kLanguageKovz = 1;
constexpr int kLanguageKova = 2;

enum class SymbologyPage { k1D = 0, kPdf417 = 1, kDataMatrix = 2, kMaxiCode = 3, kQr = 4 };
constexpr int kSymbologyPageCount = 5;

struct SymbologyRow {
  int code;
  const char16_t* text;
  SymbologyPage page;
  std::uint32_t checkDigitMask;
  std::uint32_t rotationMask;
  std::uint32_t humanReadableMask;  // 0 for the 2D symbologies
  std::uint32_t ratioMask;
};

// The table of a printer language (KOVA for 2, KOVZ for anything else).
std::span<const SymbologyRow> SymbologyTable(int printerLanguage);
// The row of a code, or null when the language has no such code.
const SymbologyRow* FindSymbology(int printerLanguage, int code);
// The sub-page of a code; an unknown code shows the 1D page.
SymbologyPage PageOfSymbology(int printerLanguage, int code);

// The bar-height range of the 1D page in the user's unit (PIDX_bSpeedUnit:
// 0 cm, 1 mm, 2 inch).
struct BarHeightRange {
  double minimum, maximum;
};
BarHeightRange BarHeightRangeFor(int unit, int printerLanguage);

// The "%d mils" of the X-dimension list index i (5, 10, ... 30, 34, 39 ...).
int XDimensionMils(int index);

// The DataMatrix cells list: item 0 "Auto", items 1-68 the squares 10..144,
// items 69-74 the six rectangles. The item of a stored pair (A, B), 0 for
// automatic and for pairs the list does not have.
int DataMatrixCellsItem(int a, int b);
// The pair of an item ("Auto" and unknown items: 0, 0).
void DataMatrixCellsOfItem(int item, int* a, int* b);
constexpr int kDataMatrixCellsItems = 75;
