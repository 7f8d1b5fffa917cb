/*
 * Measures symbols with zint and splits the level prefix off QR field data. ZintEncode checks the
 * text, encodes it as raw bytes with the caller's three options, then reads the width, the rows
 * and the narrow and wide element counts of the first row. SplitQRData only parses the prefix and
 * encodes nothing.
 */
#include "siblings/symbol_size/zint_size.h"

#include <zint.h>

#include <memory>

namespace kov_sibling {

ZintSize ZintEncode(int symbology, const char* data, int32_t length, int option1, int option2,
                    int option3) {
  ZintSize size;
  if (!ValidText(data, length)) {
    size.result = kCalcBadCall;
    return size;
  }
  // The deleter frees the symbol on every return.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) {
    size.result = kCalcBadCall;
    return size;
  }
  symbol->symbology = symbology;
  symbol->input_mode = DATA_MODE;  // bytes as they are, no UTF-8 reading
  symbol->option_1 = option1;
  symbol->option_2 = option2;
  symbol->option_3 = option3;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const int rc = ZBarcode_Encode(symbol.get(), bytes, length);
  // On an error the record comes back with its result as constructed.
  if (rc >= ZINT_ERROR || symbol->width <= 0) return size;
  size.result = kCalcOk;
  size.width = symbol->width;
  size.rows = symbol->rows;
  // zint 2.11 keeps each row bit-packed, column c at bit c % 8 of byte c / 8.
  auto dark = [&](int column) {
    return (symbol->encoded_data[0][column / 8] >> (column % 8) & 1) != 0;
  };
  // Counting stops at 1152 columns, the first 144 bytes of the row.
  const int columns = symbol->width < 144 * 8 ? symbol->width : 144 * 8;
  // Each run of same-colour columns is one element: one column is narrow, more are wide; dark,
  // dark, light gives one wide and one narrow.
  for (int c = 0; c < columns;) {
    int end = c + 1;
    while (end < columns && dark(end) == dark(c)) ++end;
    (end - c == 1 ? size.narrowElements : size.wideElements) += 1;
    c = end;
  }
  return size;
}

bool SplitQRData(const char* data, int32_t length, int& eccLevel, const char*& text,
                 int32_t& textLength) {
  // Four bytes at least, so the text is never empty: "MA,hello" gives level 2 and "hello", length
  // 5.
  if (!ValidText(data, length) || length < 4 || data[2] != ',') return false;
  switch (data[0]) {
    case 'L': eccLevel = 1; break;
    case 'M': eccLevel = 2; break;
    case 'Q': eccLevel = 3; break;
    case 'H': eccLevel = 4; break;
    default: return false;
  }
  if (data[1] != 'A' && data[1] != 'M') return false;  // automatic or manual input
  text = data + 3;
  textLength = length - 3;
  return true;
}

}  // namespace kov_sibling
