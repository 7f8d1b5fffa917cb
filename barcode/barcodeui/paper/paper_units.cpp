// Unit factors, number formatting and reading of the paper pages' fields.
#include "barcode/barcodeui/paper/paper_units.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/base/text.h"

namespace {

// Tenths of a millimetre per unit, by the unit list's index.
constexpr int kUnitFactors[] = {100, 10, 254};

constexpr double kMmPerCm = 10.0;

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

double ReadNumber(std::u16string_view text) {
  const std::u16string terminated(text);
  const double value = _wtof(terminated.c_str());
  return std::isfinite(value) ? value : 0.0;
}

int FromUnit(double value, int unit) {
  const double tenths = std::trunc(value * UnitFactor(unit));
  if (!(tenths > -2147483648.0)) return INT32_MIN;
  if (tenths > 2147483647.0) return INT32_MAX;
  return static_cast<int>(tenths);
}

double MillimetresToUnit(double millimetres, int unit) {
  if (unit == kUnitCm) return millimetres / kMmPerCm;
  if (unit == kUnitInch) return millimetres / kMmPerInch;
  return millimetres;
}

double MillimetresFromUnit(double value, int unit) {
  if (unit == kUnitCm) return value * kMmPerCm;
  if (unit == kUnitInch) return value * kMmPerInch;
  return value;
}
