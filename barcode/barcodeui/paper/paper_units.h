// Lengths as the paper pages show them: stored in tenths of a millimetre,
// shown in centimetres, millimetres or inches with two decimals, and typed
// values turned back by truncation. A typed value is converted as the decimal
// it was typed as, never through a binary double: "2.30" cm is 230 tenths,
// where 2.30 x 100 in floating point is just below 230.
#pragma once

#include <string>
#include <string_view>

// Index of the unit list (and the stored unit setting).
enum PaperUnit : int { kUnitCm = 0, kUnitMm = 1, kUnitInch = 2 };

// Tenths of a millimetre in one unit: 100, 10 or 254. Any other index (a list
// without a selection) counts as inches.
int UnitFactor(int unit);

// A stored length in the unit.
double ToUnit(int tenthsMm, int unit);
// A number with two decimals, as "%0.2f" writes it.
std::u16string FormatNumber(double value);
// A stored length in the unit with two decimals ("5.00" cm for 500).
std::u16string FormatInUnit(int tenthsMm, int unit);
// "[%.2f - %.2f]" of two values already in the unit.
std::u16string FormatRange(double low, double high);
// A field's text as a number: its leading decimal number (blanks, a sign,
// digits and one point), the nearest double to it; 0 when it has none.
double ReadNumber(std::u16string_view text);
// A field's text (its leading decimal number, as ReadNumber reads it) in the
// unit as tenths of a millimetre: the exact decimal value x the factor,
// truncated toward zero; values beyond the 32-bit range are held at its ends.
int TenthsFromText(std::u16string_view text, int unit);

// Millimetres per inch, exactly.
constexpr double kMmPerInch = 25.4;

// Lengths kept in millimetres (the advanced pages' offsets, a barcode's bar
// height) in the unit and back: centimetres x 10, inches x 25.4; any other
// index counts as millimetres. A typed text turns back as the nearest double
// to its exact decimal value x 10, x 1 or x 25.4 ("0.18" cm is 1.8, not the
// 1.7999... that 0.18 x 10 gives in floating point).
double MillimetresToUnit(double millimetres, int unit);
double MillimetresFromText(std::u16string_view text, int unit);
