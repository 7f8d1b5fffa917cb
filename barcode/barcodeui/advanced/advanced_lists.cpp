// The item lists and unit conversions of the advanced pages and dialogs.
#include "barcode/barcodeui/advanced/advanced_lists.h"

#include <cstdlib>
#include <cstdio>
#include <string>
#include <iterator>

#include "platform/base/strings.h"

namespace {

// KOVZ speeds, mask bit 0x10000 (25 mm/s) listed first.
constexpr SpeedRow kKovzSpeeds[] = {
    {0x10000, u"25 ", u"2.5 ", u"1 "},  {0x1, u"50 ", u"5 ", u"2 "},
    {0x2, u"76 ", u"7.6 ", u"3 "},      {0x4, u"101 ", u"10.1 ", u"4 "},
    {0x8, u"127 ", u"12.7 ", u"5 "},    {0x10, u"152 ", u"15.2 ", u"6 "},
    {0x20, u"178 ", u"17.8 ", u"7 "},   {0x40, u"203 ", u"20.3 ", u"8 "},
    {0x80, u"229 ", u"22.9 ", u"9 "},   {0x100, u"254 ", u"25.4 ", u"10 "},
    {0x200, u"279 ", u"27.9 ", u"11 "}, {0x400, u"305 ", u"30.5 ", u"12 "},
    {0x800, u"330 ", u"33 ", u"13 "},   {0x1000, u"355 ", u"35.5 ", u"14 "},
};

// KOVA speeds, half an inch per second apart.
constexpr SpeedRow kKovaSpeeds[] = {
    {0x1, u"13 ", u"1.3 ", u"0.5 "},      {0x2, u"25 ", u"2.5 ", u"1 "},
    {0x4, u"38 ", u"3.8 ", u"1.5 "},      {0x8, u"51 ", u"5.1 ", u"2 "},
    {0x10, u"63 ", u"6.3 ", u"2.5 "},     {0x20, u"76 ", u"7.6 ", u"3 "},
    {0x40, u"89 ", u"8.9 ", u"3.5 "},     {0x80, u"102 ", u"10.2 ", u"4 "},
    {0x100, u"114 ", u"11.4 ", u"4.5 "},  {0x200, u"127 ", u"12.7 ", u"5 "},
    {0x400, u"140 ", u"14.0 ", u"5.5 "},  {0x800, u"152 ", u"15.2 ", u"6 "},
    {0x1000, u"165 ", u"16.5 ", u"6.5 "}, {0x2000, u"178 ", u"17.8 ", u"7 "},
    {0x4000, u"191 ", u"19.1 ", u"7.5 "}, {0x8000, u"203 ", u"20.3 ", u"8 "},
    {0x10000, u"216 ", u"21.6 ", u"8.5 "}, {0x20000, u"227 ", u"22.7 ", u"9 "},
    {0x40000, u"241 ", u"24.1 ", u"9.5 "}, {0x80000, u"254 ", u"25.4 ", u"10 "},
};

// Prints with "%0.2f" into a 64-byte buffer, so 2.5 becomes "2.50", then converts the UTF-8 result
// to UTF-16.
std::u16string Format2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.2f", v);
  return kov::Utf8ToUtf16(buf);
}

// Scales by 100, rounds half away from zero, then scales back: 0.125 gives 12.5, then 13, then
// 0.13.
double RoundedToHundredths(double v) { return RoundHalfAwayFromZero(v * 100.0) / 100.0; }

}  // namespace

// The returned rows point into the namespace-scope table, so they stay valid for the program's
// lifetime; the count comes from the array (14).
SpeedTable KovzSpeeds() { return {kKovzSpeeds, static_cast<int>(std::size(kKovzSpeeds))}; }
// Same for the 20 KOVA rows.
SpeedTable KovaSpeeds() { return {kKovaSpeeds, static_cast<int>(std::size(kKovaSpeeds))}; }

ComboItems SpeedItems(SpeedTable table, int unit, const std::u16string& defaultText,
                      const std::u16string& unitText) {
  // An empty result tells FillSpeedCombo to leave the list as it is.
  if (!KnownUnit(unit)) return {};
  // The Default entry carries value 0, ahead of every speed.
  ComboItems items{{0, defaultText}};
  for (int i = 0; i < table.count; ++i) {
    const SpeedRow& r = table.rows[i];
    // Any known unit other than mm or cm takes the inch column; for example, mm with unitText
    // "mm/s" turns the KOVZ row 0x4 into "101 mm/s".
    const char16_t* number = unit == kUnitMm ? r.mm : unit == kUnitCm ? r.cm : r.inch;
    items.push_back({static_cast<int>(r.maskBit), number + unitText});
  }
  return items;
}

// Entry values are mask bits: Cutter is 0x10, bit 4, which matches kKovzModeCutter; 0x80 and 0x100
// offer no entry.
ComboItems KovzPaperOutItems() {
  return {{0, u"Default"},     {0x1, u"Tear Off"},        {0x2, u"Peel Off"}, {0x4, u"Rewind"},
          {0x8, u"Applicator"}, {0x10, u"Cutter"},         {0x20, u"Delayed Cutter"},
          {0x40, u"RFID"},     {0x200, u"Kisok"}};
}

// Rewind is 0x8 (bit 3, kKovaModeRewind), and the unconfirmed modes are 0x10 and 0x20 (bits 4 and
// 5).
ComboItems KovaPaperOutItems() {
  return {{0x1, u"Cutter"}, {0x2, u"Tear Off"}, {0x4, u"Peel Off"}, {0x8, u"Rewind"},
          {0x10, u"Tear Off(unconfirmed)"}, {0x20, u"Peel Off(unconfirmed)"}};
}

ComboItems MediaItems() { return {{0, u"Default"}, {0x1, u"Thermal Transfer"}, {0x2, u"Thermal Direct"}}; }
ComboItems DefaultOnOffItems() { return {{0, u"Default"}, {0x1, u"Disable"}, {0x2, u"Enable"}}; }
// Both entries fit inside kOnOffMask (3).
ComboItems OnOffItems() { return {{0x1, u"Disable"}, {0x2, u"Enable"}}; }

// After Interval is 0x8, bit 3, which matches kPauseAfterInterval.
ComboItems PauseItems() {
  return {{0, u"Default"}, {0x1, u"None"}, {0x2, u"After Job"}, {0x4, u"After Label"}, {0x8, u"After Interval"}};
}

ComboItems BackFeedItems() {
  return {{0, u"Default"}, {0x1, u"None"}, {0x2, u"Before Printing"}, {0x4, u"Default Back"},
          {0x8, u"After Printing"}};
}

std::u16string LengthText(double millimetres, int unit) {
  if (!KnownUnit(unit)) return {};
  // Millimetres are shown as stored; the other units rounded.
  const double shown = MillimetresToUnit(millimetres, unit);
  // In cm and inches the value is rounded first, so Format2 only pads it; for example, 25.4 mm in
  // inches gives "1.00".
  return Format2(unit == kUnitMm ? shown : RoundedToHundredths(shown));
}

std::u16string BoundText(double millimetres, int unit) {
  // Unlike LengthText, millimetres are rounded too, and an unknown unit converts 0.0 instead of
  // returning empty text.
  return Format2(RoundedToHundredths(KnownUnit(unit) ? MillimetresToUnit(millimetres, unit) : 0.0));
}

// Skips spaces and tabs, takes one optional sign, then reads digits up to the first non-digit: "
// -12ab" gives -12, and "abc" or "" gives 0.
long LeadingInteger(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Capping inside the loop keeps value * 10 from overflowing long long; the cap 2147483648 lets
    // "-99999999999" end at -2147483648.
    if (value > 2147483647LL) value = 2147483648LL;  // saturates below
  }
  if (negative) value = -value;
  // After negation only the positive side can still be out of range, so "99999999999" gives
  // 2147483647.
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<long>(value);
}

// Formats with std::to_string, so -5 becomes "-5".
std::u16string DecimalText(long long value) { return kov::Utf8ToUtf16(std::to_string(value)); }
