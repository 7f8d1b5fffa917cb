// Stackor.dll: PDF417 symbol sizes for KOVZ fields.
#include <zint.h>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"
#include "siblings/symbol_size/zint_size.h"

using namespace kov_sibling;

// Width in modules (start and stop patterns included) and height in rows of
// the symbol that holds the text. Rows (3 to 90), columns (1 to 30) and the
// security level (0 to 8) are taken when in range; otherwise the data decides,
// as the printer does.
KOV_SIBLING_EXPORT int32_t BarcodePDF417WidthHeight(const SymbolSizeInRec* in,
                                                    SymbolSizeOutRec* out) {
  if (in == nullptr || out == nullptr) return kCalcBadCall;
  const int rows = in->iParam1 >= 3 && in->iParam1 <= 90 ? in->iParam1 : 0;
  const int columns = in->iParam2 >= 1 && in->iParam2 <= 30 ? in->iParam2 : 0;
  const int security = in->iParam3 >= 0 && in->iParam3 <= 8 ? in->iParam3 : -1;
  const ZintSize size = ZintEncode(BARCODE_PDF417, in->pData, in->iLength, security, columns, rows);
  if (size.result != kCalcOk) return size.result;
  out->iWidth = size.width;
  out->iHeight = size.rows;
  return kCalcOk;
}

KOV_SIBLING_EXPORT_TYPE(BarcodePDF417WidthHeight, PFN_SymbolSize);
