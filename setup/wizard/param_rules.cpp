// The parameter page's rules (see param_rules.h).
#include "setup/wizard/param_rules.h"

namespace setup {

std::u16string PaperOutPrefix(int commandSet) {
  if (commandSet == 1) return u"PaperOutMode_KOVZ_";
  if (commandSet == 2) return u"PaperOutMode_KOVA_";
  return u"";
}

std::vector<OptionEntry> PaperOutEntries(const TextLookup& text, int commandSet) {
  std::vector<OptionEntry> entries;
  const std::u16string prefix = PaperOutPrefix(commandSet);
  // Keys are prefix plus one digit: with command set 2, i = 3 reads "PaperOutMode_KOVA_3" and
  // gives the entry value 1 << 2 = 4; i = 0 gives value 0.
  for (int i = 0; i <= 9; ++i) {
    const std::u16string t = text(prefix + static_cast<char16_t>(u'0' + i));
    // A skipped index leaves a gap, so the entries' values need not be consecutive bits.
    if (t.empty() || t[0] == u'0') continue;
    entries.push_back({i == 0 ? 0 : int32_t{1} << (i - 1), t});
  }
  return entries;
}

std::vector<OptionEntry> MediaTypeEntries(const TextLookup& text) {
  return {{0, text(u"MediaType_Default")}, {1, text(u"MediaType_ThermalTransfer")}, {2, text(u"MediaType_ThermalDirect")}};
}

std::vector<OptionEntry> PaperTypeEntries(const TextLookup& text) {
  return {{0, text(u"PaperType_Default")},
          {1, text(u"PaperType_Continuous")},
          {2, text(u"PaperType_MarkSensing")},
          {4, text(u"PaperType_WebSensing")}};
}

namespace {
// Returns the position of the single set bit, e.g. 4 gives 2; zero, multi-bit values and bit 31
// give 255, the same number the default choice stores.
int BitNumber(int32_t value) {
  for (int bit = 0; bit < 31; ++bit)
    if (value == (int32_t{1} << bit)) return bit;
  return 255;
}
}  // namespace

std::vector<OfferedOption> OfferedOptions(const std::vector<OptionEntry>& entries, uint32_t mask) {
  std::vector<OfferedOption> offered;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value == 0) {
      // Only a zero entry at index 0 is offered, storing 255; zero entries elsewhere are dropped.
      if (i == 0) offered.push_back({entries[i].text, 255});
      continue;
    }
    // Example: PaperTypeEntries under mask 0x5 offers Default (255), Continuous (0) and WebSensing
    // (2); MarkSensing (2 & 5 = 0) is left out.
    if (static_cast<uint32_t>(entries[i].value) & mask) offered.push_back({entries[i].text, BitNumber(entries[i].value)});
  }
  return offered;
}

std::u16string OptionTextOf(const std::vector<OfferedOption>& offered, int stored) {
  for (const OfferedOption& o : offered)
    if (o.stored == stored) return o.text;
  return u"";
}

int StoredOfPick(const std::vector<OptionEntry>& entries, const std::u16string& defaultText,
                 const std::u16string& picked, int current) {
  // Checked before the list, so the default text stores 255 even when another entry has the same
  // text.
  if (picked == defaultText) return 255;
  for (const OptionEntry& e : entries)
    if (e.text == picked) return e.value == 0 ? 255 : BitNumber(e.value);
  return current;
}

// Maximum is applied before minimum, so when minimum exceeds maximum the result is the minimum.
int32_t ClampSize(int32_t value, int32_t minimum, int32_t maximum) {
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

int32_t ClampMargin(int32_t value, int32_t size, int32_t opposite) {
  // Example: size 1000 and opposite 300 leave room 700, so a margin of 800 becomes 700; a negative
  // margin passes unchanged.
  const int32_t room = size - opposite;
  return value > room ? room : value;
}

bool MarginsLeaveRoom(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return false;
  // The sums are taken in 64 bits so large margins cannot overflow; width 1000 with left 400 and
  // right 600 fails, since 1000 is not less than 1000.
  return int64_t{left} + right < width && int64_t{top} + bottom < height;
}

}  // namespace setup
