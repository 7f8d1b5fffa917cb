// Vorne.dll: QR symbol sizes for KOVZ fields.
#include <zint.h>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"
#include "siblings/symbol_size/zint_size.h"

using namespace kov_sibling;

// The side of the square symbol in modules, written to the first int32 of
// the output alone. The data is "<level>A," and then the text, the level being
// one of H, Q, M, L. Model 1 symbols are sized as model 2 (same sizes for the
// small versions labels use).
KOV_SIBLING_EXPORT int32_t QREncodeWidth(const SymbolSizeInRec* in, int32_t* size) {
  if (in == nullptr || size == nullptr) return kCalcBadCall;
  int level = 0;
  const char* text = nullptr;
  int32_t textLength = 0;
  if (!SplitQRData(in->pData, in->iLength, level, text, textLength)) return kCalcInvalidData;
  const ZintSize symbol = ZintEncode(BARCODE_QRCODE, text, textLength, level);
  if (symbol.result != kCalcOk) return symbol.result;
  *size = symbol.width;
  return kCalcOk;
}

KOV_SIBLING_EXPORT_TYPE(QREncodeWidth, PFN_QRSymbolSize);
