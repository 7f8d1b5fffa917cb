// Unit factors, number formatting and reading of the paper pages' fields.
#include "barcode/barcodeui/paper/paper_units.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"

namespace {

// Tenths of a millimetre per unit, by the unit list's index.
constexpr int kUnitFactors[] = {100, 10, 254};

constexpr double kMmPerCm = 10.0;

// A typed number held as the decimal it was typed as: sign x digits x
// 10^exponent. Nothing of it is rounded to binary until the end.
struct TypedDecimal {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  int exponent = 0;
};

// Its leading decimal number: blanks, a sign, digits and one point (no
// exponent: the number fields take digits and a point only). Digits past the
// 40th significant one are dropped; they cannot move a length by a tenth.
TypedDecimal ParseTyped(std::u16string_view text) {
  constexpr std::size_t kMaxDigits = 40;
  TypedDecimal d;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) d.negative = text[i++] == u'-';
  bool point = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9') break;
    if (d.digits.empty() && c == u'0') {
      if (point) --d.exponent;
      continue;
    }
    if (d.digits.size() < kMaxDigits) {
      d.digits += static_cast<char>(c);
      if (point) --d.exponent;
    } else if (!point) {
      ++d.exponent;
    }
  }
  return d;
}

// digits x factor, in decimal.
std::string MultiplyDigits(const std::string& digits, int factor) {
  std::string product(digits.size(), '0');
  int carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    const int v = (digits[i] - '0') * factor + carry;
    product[i] = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  while (carry > 0) {
    product.insert(product.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return product;
}

// The nearest double to sign x digits x 10^exponent (strtod rounds correctly,
// and the exponent form needs no locale's decimal point).
double NearestDouble(const TypedDecimal& d) {
  if (d.digits.empty()) return 0.0;
  const std::string text = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  const double value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

int UnitFactor(int unit) {
  return unit >= kUnitCm && unit <= kUnitInch ? kUnitFactors[unit] : kUnitFactors[kUnitInch];
}

double ToUnit(int tenthsMm, int unit) { return static_cast<double>(tenthsMm) / UnitFactor(unit); }

std::u16string FormatNumber(double value) { return kov::FormatW(u"%0.2f", value); }

std::u16string FormatInUnit(int tenthsMm, int unit) { return FormatNumber(ToUnit(tenthsMm, unit)); }

std::u16string FormatRange(double low, double high) {
  return kov::FormatW(u"[%.2f - %.2f]", low, high);
}

double ReadNumber(std::u16string_view text) { return NearestDouble(ParseTyped(text)); }

int TenthsFromText(std::u16string_view text, int unit) {
  const TypedDecimal d = ParseTyped(text);
  // The product is truncated by dropping the digits after the point.
  const std::string product = MultiplyDigits(d.digits, UnitFactor(unit));
  const long long whole = static_cast<long long>(product.size()) + d.exponent;
  if (whole <= 0) return 0;
  if (whole > 10) return d.negative ? INT32_MIN : INT32_MAX;
  long long tenths = 0;
  for (long long i = 0; i < whole; ++i)
    tenths = tenths * 10 + (i < static_cast<long long>(product.size()) ? product[i] - '0' : 0);
  if (d.negative) tenths = -tenths;
  if (tenths > INT32_MAX) return INT32_MAX;
  if (tenths < INT32_MIN) return INT32_MIN;
  return static_cast<int>(tenths);
}

double MillimetresFromText(std::u16string_view text, int unit) {
  TypedDecimal d = ParseTyped(text);
  if (unit == kUnitCm) {
    ++d.exponent;
  } else if (unit == kUnitInch) {
    d.digits = MultiplyDigits(d.digits, 254);  // 25.4 = 254 x 10^-1
    --d.exponent;
  }
  return NearestDouble(d);
}

double MillimetresToUnit(double millimetres, int unit) {
  if (unit == kUnitCm) return millimetres / kMmPerCm;
  if (unit == kUnitInch) return millimetres / kMmPerInch;
  return millimetres;
}
