// Gaugor.dll: the 2D symbol sizes of KOVA fields, in dots.
#include <zint.h>

#include <cmath>
#include <cstdint>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"
#include "siblings/symbol_size/zint_size.h"

using namespace kov_sibling;

namespace {

// Nominal MaxiCode hexagon pitch (centre to centre along a row), millimetres.
// Rows are sqrt(3)/2 of it apart; a hexagon is 2/sqrt(3) of it tall.
constexpr double kMaxiCodePitchMm = 0.88;

// a x b in dots, or -1 when it leaves 32 bits.
int64_t Dots(int64_t modules, int64_t dotsPerModule) {
  const int64_t dots = modules * dotsPerModule;
  return dots > INT32_MAX ? -1 : dots;
}

}  // namespace

// Width and height in dots of the PDF417 symbol for the text: modules x the
// module width, rows x the row height. Rows, columns and security are taken
// when in range (3-90, 1-30, 0-8), otherwise the data decides; a standard
// flag of 0 asks for the truncated form (no right row indicators).
KOV_SIBLING_EXPORT int32_t PDF417EncodeWidthHeight(const KovaPDF417InRec* in,
                                                   SymbolSizeOutRec* out) {
  if (in == nullptr || out == nullptr) return kCalcBadCall;
  if (in->iModuleWidth <= 0 || in->iRowHeight <= 0) return kCalcBadCall;
  const int rows = in->iRows >= 3 && in->iRows <= 90 ? in->iRows : 0;
  const int columns = in->iColumns >= 1 && in->iColumns <= 30 ? in->iColumns : 0;
  const int security = in->iSecurity >= 0 && in->iSecurity <= 8 ? in->iSecurity : -1;
  const ZintSize size = ZintEncode(in->iStandard == 0 ? BARCODE_PDF417COMP : BARCODE_PDF417,
                                   in->pData, in->iLength, security, columns, rows);
  if (size.result != kCalcOk) return size.result;
  const int64_t width = Dots(size.width, in->iModuleWidth);
  const int64_t height = Dots(size.rows, in->iRowHeight);
  if (width < 0 || height < 0) return kCalcBadCall;
  out->iWidth = int32_t(width);
  out->iHeight = int32_t(height);
  return kCalcOk;
}

// The side in dots of the QR symbol for "<level>A," + text: modules x the
// magnification. Written to the first int32 of the output alone.
KOV_SIBLING_EXPORT int32_t QREncodeWidth(const KovaQRInRec* in, int32_t* size) {
  if (in == nullptr || size == nullptr) return kCalcBadCall;
  if (in->iMagnification <= 0) return kCalcBadCall;
  int level = 0;
  const char* text = nullptr;
  int32_t textLength = 0;
  if (!SplitQRData(in->pData, in->iLength, level, text, textLength)) return kCalcInvalidData;
  const ZintSize symbol = ZintEncode(BARCODE_QRCODE, text, textLength, level);
  if (symbol.result != kCalcOk) return symbol.result;
  const int64_t side = Dots(symbol.width, in->iMagnification);
  if (side < 0) return kCalcBadCall;
  *size = int32_t(side);
  return kCalcOk;
}

// Width and height in dots of a MaxiCode symbol (its size is fixed: 30
// hexagons a row, 33 rows, offset by half a pitch on alternate rows) printed
// at `dpi` dots per inch (1 to 4800).
KOV_SIBLING_EXPORT int32_t MaxiCodeEncodeWidthHeight(int32_t dpi, SymbolSizeOutRec* out) {
  if (out == nullptr || dpi <= 0 || dpi > 4800) return kCalcBadCall;
  const ZintSize grid = ZintEncode(BARCODE_MAXICODE, "0", 1, 4);  // mode 4, any data
  if (grid.result != kCalcOk) return grid.result;
  const double dotsPerMm = dpi / 25.4;
  const double widthMm = (grid.width + 0.5) * kMaxiCodePitchMm;
  const double heightMm =
      ((grid.rows - 1) * std::sqrt(3.0) / 2.0 + 2.0 / std::sqrt(3.0)) * kMaxiCodePitchMm;
  out->iWidth = int32_t(widthMm * dotsPerMm + 0.5);
  out->iHeight = int32_t(heightMm * dotsPerMm + 0.5);
  return kCalcOk;
}

KOV_SIBLING_EXPORT_TYPE(PDF417EncodeWidthHeight, PFN_KovaPDF417Size);
KOV_SIBLING_EXPORT_TYPE(QREncodeWidth, PFN_KovaQRSize);
KOV_SIBLING_EXPORT_TYPE(MaxiCodeEncodeWidthHeight, PFN_MaxiCodeSize);
