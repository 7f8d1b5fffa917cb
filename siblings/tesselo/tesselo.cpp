// Tesselo.dll: DataMatrix (ECC 200) symbol sizes for KOVZ fields.
#include <zint.h>

#include <iterator>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"
#include "siblings/symbol_size/zint_size.h"

using namespace kov_sibling;

namespace {

// The ECC 200 sizes in zint's numbering (its size option 1 to 30), rows x
// columns in modules: 24 square sizes, then the 6 rectangles.
struct DataMatrixSize {
  int rows;
  int columns;
};
constexpr DataMatrixSize kDataMatrixSizes[] = {
    {10, 10},   {12, 12},   {14, 14},   {16, 16},   {18, 18},   {20, 20},  {22, 22},  {24, 24},
    {26, 26},   {32, 32},   {36, 36},   {40, 40},   {44, 44},   {48, 48},  {52, 52},  {64, 64},
    {72, 72},   {80, 80},   {88, 88},   {96, 96},   {104, 104}, {120, 120}, {132, 132}, {144, 144},
    {8, 18},    {8, 32},    {12, 26},   {12, 36},   {16, 36},   {16, 48},
};

// zint's size option for columns x rows, 0 when no ECC 200 size matches.
int SizeOption(int columns, int rows) {
  for (int i = 0; i < int(std::size(kDataMatrixSizes)); ++i) {
    if (kDataMatrixSizes[i].columns == columns && kDataMatrixSizes[i].rows == rows) return i + 1;
  }
  return 0;
}

}  // namespace

// Width and height in modules of the symbol that holds the text. Cells A and
// B ask for a size (columns, rows); a size that does not exist or cannot hold
// the data gives way to the smallest one that can, square when the shape is 1,
// as the printer does.
KOV_SIBLING_EXPORT int32_t BarcodeDataMatrixWidthHeight(const SymbolSizeInRec* in,
                                                        SymbolSizeOutRec* out) {
  if (in == nullptr || out == nullptr) return kCalcBadCall;
  if (!ValidText(in->pData, in->iLength)) return kCalcBadCall;
  ZintSize size;
  if (const int option = SizeOption(in->iParam1, in->iParam2); option != 0) {
    size = ZintEncode(BARCODE_DATAMATRIX, in->pData, in->iLength, -1, option);
  }
  if (size.result != kCalcOk) {
    size = ZintEncode(BARCODE_DATAMATRIX, in->pData, in->iLength, -1, 0,
                      in->iParam3 == 1 ? DM_SQUARE : 0);
  }
  if (size.result != kCalcOk) return size.result;
  out->iWidth = size.width;
  out->iHeight = size.rows;
  return kCalcOk;
}

KOV_SIBLING_EXPORT_TYPE(BarcodeDataMatrixWidthHeight, PFN_SymbolSize);
