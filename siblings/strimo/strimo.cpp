// Strimo.dll: linear barcode data and widths for KOVZ fields.
//
// Strimo(mode, in, out) checks the text against the symbology of `mode`,
// writes the data the field sends (the text itself, or for the forced Code 128
// subsets a start code and the text with the printer's Code 128 invocation escapes)
// and the symbol's width in modules: narrow modules, with wide elements
// counted at the field's wide-to-narrow ratio, which the caller passes in
// bits 8-15 of the mode in tenths (20, 25, 30); 0 there keeps zint's own
// (3:1 for 2 of 5, 2:1 for Code 39 and Codabar). A width of a half module
// is rounded up. The caller multiplies the width by its module width in dots.
#include <zint.h>

#include <cstring>

#include "siblings/symbol_size/export.h"
#include "siblings/symbol_size/size_records.h"
#include "siblings/symbol_size/zint_size.h"

using namespace kov_sibling;

namespace {

enum class Chars {
  kDigits,     // 0-9
  kEvenDigits, // 0-9, an even count (Code 128 subset C)
  kIsbn,       // 0-9 and the ISBN-10 check character X
  kCode39,     // 0-9 A-Z - . space $ / + %
  kAscii,      // 0-127 without the format and control prefixes ^ and ~
  kAny,        // any byte (the caller escapes the field itself)
  kCode128A,   // 0-95
  kCode128B,   // 32-127
  kCodabar,    // 0-9 - $ : / . +, start and stop A-D optional (both or neither)
};

struct StrimoMode {
  int32_t mode;
  int symbology;          // zint's; 0 when the width is counted here
  int32_t minLength;
  int32_t maxLength;
  Chars chars;
  bool checkDigitOption;  // the input's check-digit flag 1 adds the optional check digit
  const char* startCode;  // Code 128 start invocation written before the data
  bool takesRatio;        // wide elements follow the field's wide-to-narrow ratio
};

// One row per mode the renderer passes (the KOVZ symbology it serves in the
// comment).
constexpr StrimoMode kModes[] = {
    {1, BARCODE_EANX, 7, 8, Chars::kDigits, false, nullptr, false},            // EAN8
    {2, BARCODE_EANX, 12, 13, Chars::kDigits, false, nullptr, false},          // EAN13
    {3, BARCODE_UPCA, 11, 12, Chars::kDigits, false, nullptr, false},          // UPCA
    {4, BARCODE_UPCE, 6, 8, Chars::kDigits, false, nullptr, false},            // UPCE
    {5, BARCODE_CODE39, 1, 256, Chars::kCode39, true, nullptr, true},          // CODE39
    {6, BARCODE_EXCODE39, 1, 256, Chars::kAscii, true, nullptr, true},         // CODE39EXT
    {7, BARCODE_CODE93, 1, 256, Chars::kAscii, false, nullptr, false},         // CODE93
    {8, BARCODE_CODE128, 1, 256, Chars::kAny, false, nullptr, false},          // CODE128 (auto)
    {9, 0, 1, 256, Chars::kCode128A, false, ">9", false},                      // CODE128A
    {10, BARCODE_CODE128B, 1, 256, Chars::kCode128B, false, ">:", false},      // CODE128B
    {11, BARCODE_CODE128, 2, 256, Chars::kEvenDigits, false, ">;", false},     // CODE128C
    {12, BARCODE_C25INTER, 1, 256, Chars::kDigits, true, nullptr, true},       // I2OF5
    {13, BARCODE_CODABAR, 1, 256, Chars::kCodabar, false, nullptr, true},      // CODABAR
    {14, BARCODE_ISBNX, 9, 13, Chars::kIsbn, false, nullptr, false},           // BOOKLAND
    {15, BARCODE_EANX, 2, 2, Chars::kDigits, false, nullptr, false},           // BOOKLAND2 (add-on)
    {16, BARCODE_EANX, 5, 5, Chars::kDigits, false, nullptr, false},           // BOOKLAND5 (add-on)
};

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsCodabarStartStop(unsigned char c) { return c >= 'A' && c <= 'D'; }

bool CharsAllowed(Chars rule, const unsigned char* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = s[i];
    bool ok = false;
    switch (rule) {
      case Chars::kDigits:
      case Chars::kEvenDigits: ok = IsDigit(c); break;
      case Chars::kIsbn: ok = IsDigit(c) || (c == 'X' && i == n - 1); break;
      case Chars::kCode39:
        ok = IsDigit(c) || (c >= 'A' && c <= 'Z') || std::strchr("-. $/+%", c) != nullptr;
        break;
      case Chars::kAscii: ok = c < 128 && c != '^' && c != '~'; break;
      case Chars::kAny: ok = true; break;
      case Chars::kCode128A: ok = c < 96; break;
      case Chars::kCode128B: ok = c >= 32 && c < 128; break;
      case Chars::kCodabar:
        ok = IsDigit(c) || std::strchr("-$:/.+", c) != nullptr ||
             (IsCodabarStartStop(c) && (i == 0 || i == n - 1));
        break;
    }
    if (!ok || c == 0) return false;
  }
  if (rule == Chars::kEvenDigits && n % 2 != 0) return false;
  if (rule == Chars::kCodabar) {
    // Start and stop come together, around at least one data character.
    const bool start = IsCodabarStartStop(s[0]);
    if (start != IsCodabarStartStop(s[n - 1]) || (start && n < 3)) return false;
  }
  return true;
}

// Writes the field data for `mode` into out (capacity bytes); the length
// written, or -1 when it does not fit. Forced Code 128 subsets get their start
// invocation, and the three bytes a KOVZ printer reads specially in Code 128 data are
// written as invocations: '>' as ">0", '^' as "><", '~' as ">=".
int32_t WriteFieldData(const StrimoMode& mode, const char* text, int32_t n, char* out,
                       int32_t capacity) {
  int32_t length = 0;
  auto put = [&](char c) {
    if (length >= capacity) return false;
    out[length++] = c;
    return true;
  };
  if (mode.startCode == nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      if (!put(text[i])) return -1;
    }
  } else {
    for (const char* p = mode.startCode; *p != '\0'; ++p) {
      if (!put(*p)) return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
      const char c = text[i];
      const char escape = c == '>' ? '0' : c == '^' ? '<' : c == '~' ? '=' : 0;
      if (escape != 0 ? !(put('>') && put(escape)) : !put(c)) return -1;
    }
  }
  if (length < capacity) out[length] = '\0';  // a terminated string when there is room
  return length;
}

// Width in modules of the symbol for the text, or a failed ZintSize.
ZintSize Measure(const StrimoMode& mode, const char* text, int32_t n, bool checkDigit) {
  if (mode.symbology == 0) {  // Code 128 held in subset A: one symbol a character
    ZintSize size;
    size.result = kCalcOk;
    size.width = (n + 3) * 11 + 2;  // start, data, check; the stop is 13 modules
    size.rows = 1;
    return size;
  }
  if (mode.chars == Chars::kCodabar && !IsCodabarStartStop(static_cast<unsigned char>(text[0]))) {
    // The printer adds start and stop A; measure them too.
    char framed[256 + 2];
    framed[0] = 'A';
    std::memcpy(framed + 1, text, static_cast<size_t>(n));
    framed[n + 1] = 'A';
    return ZintEncode(mode.symbology, framed, n + 2);
  }
  return ZintEncode(mode.symbology, text, n, -1, mode.checkDigitOption && checkDigit ? 1 : 0);
}

// The width of a two-width symbol with its wide elements at ratioTenths / 10
// narrow modules, rounded up to whole modules.
int32_t WidthAtRatio(const ZintSize& size, int32_t ratioTenths) {
  const int64_t tenths = int64_t{size.narrowElements} * 10 + int64_t{size.wideElements} * ratioTenths;
  return static_cast<int32_t>((tenths + 9) / 10);
}

// Ratios the printer draws, in tenths.
bool KnownRatio(int32_t tenths) { return tenths == 0 || (tenths >= 20 && tenths <= 30); }

}  // namespace

// 0 on success: out->pBuffer holds the field data, out->iLength its length,
// out->iWidth the width in modules. 1: a bad call (null record, length out of
// range, output too small); 2: data the symbology refuses; 3: unknown mode.
// Nothing of the output is to be used unless the answer is 0.
KOV_SIBLING_EXPORT int32_t Strimo(int32_t mode, const Barcode1DInRec* in, Barcode1DOutRec* out) {
  if (in == nullptr || out == nullptr || out->pBuffer == nullptr || out->iLength <= 0) {
    return kCalcBadCall;
  }
  const int32_t ratioTenths = (mode >> 8) & 0xFF;
  const int32_t symbolMode = mode & 0xFF;
  if (mode < 0 || (mode >> 16) != 0 || !KnownRatio(ratioTenths)) return kCalcBadMode;
  const StrimoMode* row = nullptr;
  for (const StrimoMode& m : kModes) {
    if (m.mode == symbolMode) row = &m;
  }
  if (row == nullptr) return kCalcBadMode;
  if (in->pData == nullptr || in->iLength <= 0) return kCalcBadCall;
  if (in->iLength < row->minLength || in->iLength > row->maxLength) return kCalcInvalidData;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in->pData);
  if (!CharsAllowed(row->chars, bytes, in->iLength)) return kCalcInvalidData;

  const ZintSize size = Measure(*row, in->pData, in->iLength, in->iCheckDigit == 1);
  if (size.result != kCalcOk) return size.result;
  const int32_t length = WriteFieldData(*row, in->pData, in->iLength, out->pBuffer, out->iLength);
  if (length < 0) return kCalcBadCall;
  out->iLength = length;
  out->iWidth = row->takesRatio && ratioTenths != 0 ? WidthAtRatio(size, ratioTenths) : size.width;
  return kCalcOk;
}

KOV_SIBLING_EXPORT_TYPE(Strimo, PFN_Strimo);
