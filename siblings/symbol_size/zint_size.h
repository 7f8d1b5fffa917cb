// Symbol sizes from zint, shared by the barcode calculator stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kov_sibling {

// Result codes of the calculator exports.
enum CalcResult : int32_t {
  kCalcOk = 0,
  kCalcBadCall = 1,      // null record or data, negative or excessive length
  kCalcInvalidData = 2,  // the symbology refuses the data
  kCalcBadMode = 3,      // unknown mode or option
};

// The largest text any calculator takes (a full PDF417 or QR symbol holds
// less): longer input is refused before it reaches zint.
constexpr int32_t kMaxDataLength = 8192;

struct ZintSize {
  int32_t result = kCalcInvalidData;
  int32_t width = 0;  // modules
  int32_t rows = 0;   // rows (1 for linear symbols)
  // Of the first row, read as alternating bars and spaces: the elements one
  // module wide and the wider ones (zint draws a symbology's wide elements at
  // one fixed width).
  int32_t narrowElements = 0;
  int32_t wideElements = 0;
};

// Encodes `length` bytes with zint's `symbology` and options (-1 / 0 leave
// zint's defaults) and reports the symbol's size. Warnings count as success;
// errors as kCalcInvalidData.
ZintSize ZintEncode(int symbology, const char* data, int32_t length, int option1 = -1,
                    int option2 = 0, int option3 = 0);

// True when data and length describe a text the calculators may pass on.
inline bool ValidText(const char* data, int32_t length) {
  return data != nullptr && length > 0 && length <= kMaxDataLength;
}

// Splits the QR data "<level>A," + text: the zint ECC level (1 L, 2 M, 3 Q,
// 4 H) and the text after the comma. False when the prefix is missing or the
// text is empty.
bool SplitQRData(const char* data, int32_t length, int& eccLevel, const char*& text,
                 int32_t& textLength);

}  // namespace kov_sibling
