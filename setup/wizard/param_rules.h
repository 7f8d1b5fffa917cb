// The parameter page's rules that need no window: the option lists of the
// operation mode, media type and paper type rows and what a choice stores,
// and the corrections of the paper's size and margins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setup {

// One entry of an option list: its value (at most one bit set; 0 for the
// "printer setting" entry) and its text.
struct OptionEntry {
  int32_t value = 0;
  std::u16string text;
};
// An option the row offers: the text and the value a choice stores (the
// number of the entry's bit, 255 for the entry of value 0).
struct OfferedOption {
  std::u16string text;
  int stored = 255;
};

using TextLookup = std::function<std::u16string(const std::u16string& key)>;

// The language's prefix of the operation mode keys: "PaperOutMode_KOVZ_"
// (command set 1), "PaperOutMode_KOVA_" (2), none otherwise.
std::u16string PaperOutPrefix(int commandSet);
// Entries 0 to 9 of the operation modes (entry i of value 2^(i-1)); an
// entry whose text is empty or begins with "0" does not exist.
std::vector<OptionEntry> PaperOutEntries(const TextLookup& text, int commandSet);
// Media types (Default 0, thermal transfer 1, thermal direct 2) and paper
// types (Default 0, continuous 1, mark 2, web 4).
std::vector<OptionEntry> MediaTypeEntries(const TextLookup& text);
std::vector<OptionEntry> PaperTypeEntries(const TextLookup& text);
// The options a row offers under the printer's mask: an entry of value 0 at
// the head always; any other entry with a bit in common with the mask.
std::vector<OfferedOption> OfferedOptions(const std::vector<OptionEntry>& entries, uint32_t mask);
// The row's text for the stored value: the offered option storing it, else
// empty.
std::u16string OptionTextOf(const std::vector<OfferedOption>& offered, int stored);
// A text the user picked: the default entry's text stores 255; else the
// first entry with exactly that text stores its bit's number; no match
// leaves current.
int StoredOfPick(const std::vector<OptionEntry>& entries, const std::u16string& defaultText,
                 const std::u16string& picked, int current);

// Sizes in 0.1 mm: a length or width above the maximum becomes the maximum,
// then one below the minimum the minimum.
int32_t ClampSize(int32_t value, int32_t minimum, int32_t maximum);
// A margin is at most what the paper leaves beside the opposite margin (no
// lower limit).
int32_t ClampMargin(int32_t value, int32_t size, int32_t opposite);

// Whether margins leave a paper something to print on, as the spooler wants
// of a form: none negative, and each pair less than the size it shares.
bool MarginsLeaveRoom(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom);

constexpr std::size_t kMaxFormNameChars = 31;

}  // namespace setup
