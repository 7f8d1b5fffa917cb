// The item lists of the advanced pages and the other-options dialogs (speed
// per unit, paper-out modes, media types, pause, back feed, on/off), and the
// display units of lengths and speeds.
//
// A list entry's value is the mask bit that offers it; the page stores the
// bit's number. A first entry of value 0 is the printer's own setting
// (stored 255), see FillComboByMask.
#pragma once

#include <string>

#include "barcode/barcodeui/paper/paper_units.h"
#include "barcode/barcodeui/window/control_helpers.h"

// Display units by PIDX_bSpeedUnit (kUnitCm, kUnitMm, kUnitInch).
inline bool KnownUnit(int unit) { return unit >= kUnitCm && unit <= kUnitInch; }

// One speed of a printer language: its mask bit and its number text per
// unit (trailing blank included; the unit's text follows).
struct SpeedRow {
  unsigned maskBit;
  const char16_t* mm;
  const char16_t* cm;
  const char16_t* inch;
};

// The speed entries of a language, in list order.
struct SpeedTable {
  const SpeedRow* rows;
  int count;
};
SpeedTable KovzSpeeds();  // 14 speeds, 25 to 355 mm/s
SpeedTable KovaSpeeds();  // 20 speeds, 13 to 254 mm/s

// The speed list of one unit: the Default entry (defaultText), then every
// speed with its number text and unitText ("mm/s", ...). Empty for a unit
// outside 0..2.
ComboItems SpeedItems(SpeedTable table, int unit, const std::u16string& defaultText,
                      const std::u16string& unitText);

// Paper-out modes (PIDX_bOperationMode by mask 34010).
ComboItems KovzPaperOutItems();  // Default first
ComboItems KovaPaperOutItems();  // no Default entry
// Media types (PIDX_bThermal by mask 2051), Default first.
ComboItems MediaItems();
// Mirror and reverse: Default, Disable, Enable (mask 3).
ComboItems DefaultOnOffItems();
// Compression, line substitution, cancel before print, reprint after error:
// Disable, Enable (mask 3).
ComboItems OnOffItems();
// Pause modes (mask 2054) and back-feed modes (mask 2073), Default first.
ComboItems PauseItems();
ComboItems BackFeedItems();

// The mask that offers both entries of an on/off list.
constexpr unsigned kOnOffMask = 3;
// Stored value of the paper-out modes the pages treat apart.
constexpr int kKovzModeCutter = 4;
constexpr int kKovaModeRewind = 3;
constexpr int kKovaModeTearOffUnconfirmed = 4;
constexpr int kKovaModePeelOffUnconfirmed = 5;
// Pause mode whose label interval applies.
constexpr int kPauseAfterInterval = 3;

// Lengths: stored in millimetres, shown in the display unit (typed values
// turn back with MillimetresFromText).
// The text a stored length shows in the unit: two decimals; centimetres and
// inches rounded half away from zero at the second decimal; empty for an
// unknown unit.
std::u16string LengthText(double millimetres, int unit);
// The text of a bound a typed value was clamped to: as LengthText, rounded
// in every unit; an unknown unit shows "0.00".
std::u16string BoundText(double millimetres, int unit);

// The leading decimal integer, 0 when there is none (saturating at the
// 32-bit range).
long LeadingInteger(const std::u16string& text);
// "%d" of a number, as UTF-16.
std::u16string DecimalText(long long value);
