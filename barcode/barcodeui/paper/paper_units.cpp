// Unit factors, number formatting and reading of the paper pages' fields.
#include "barcode/barcodeui/paper/paper_units.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/strings.h"

namespace {

// Tenths of a millimetre per unit, by the unit list's index.
constexpr int kUnitFactors[] = {100, 10, 254};

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(*p);
  return out;
}

}  // namespace

int UnitFactor(int unit) {
  return unit >= kUnitCm && unit <= kUnitInch ? kUnitFactors[unit] : kUnitFactors[kUnitInch];
}

double ToUnit(int tenthsMm, int unit) { return static_cast<double>(tenthsMm) / UnitFactor(unit); }

std::u16string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.2f", value);
  return Ascii(text);
}

std::u16string FormatInUnit(int tenthsMm, int unit) { return FormatNumber(ToUnit(tenthsMm, unit)); }

std::u16string FormatRange(double low, double high) {
  char text[128];
  std::snprintf(text, sizeof text, "[%.2f - %.2f]", low, high);
  return Ascii(text);
}

double ReadNumber(std::u16string_view text) {
  // Only an optional sign, digits and one point can start a number here; the
  // rest of the text is ignored, as the system's text-to-number call does.
  std::string ascii;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  for (; i < text.size() && ascii.size() < 64; ++i) {
    const char16_t c = text[i];
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+')
      ascii += static_cast<char>(c);
    else
      break;
  }
  const double value = std::strtod(ascii.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

int FromUnit(double value, int unit) {
  const double tenths = std::trunc(value * UnitFactor(unit));
  if (!(tenths > -2147483648.0)) return INT32_MIN;
  if (tenths > 2147483647.0) return INT32_MAX;
  return static_cast<int>(tenths);
}
