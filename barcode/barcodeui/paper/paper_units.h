// Lengths as the paper pages show them: stored in tenths of a millimetre,
// shown in centimetres, millimetres or inches with two decimals, and typed
// values turned back by truncation ("2.55" cm stores 254, since 2.55 x 100 is
// just below 255 in binary floating point; the printer keeps what was stored).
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
// A field's text as a number: its leading decimal number, 0 when it has none.
double ReadNumber(std::u16string_view text);
// A value in the unit as tenths of a millimetre, truncated toward zero; values
// beyond the 32-bit range are held at its ends.
int FromUnit(double value, int unit);

// Millimetres per inch, exactly.
constexpr double kMmPerInch = 25.4;

// Lengths kept in millimetres (the advanced pages' offsets, a barcode's bar
// height) in the unit and back: centimetres x 10, inches x 25.4; any other
// index counts as millimetres.
double MillimetresToUnit(double millimetres, int unit);
double MillimetresFromUnit(double value, int unit);
