// The halftone presets of the private DEVMODE as the dithering page and its
// preview dialog see them: eight slots (0 to 4 built in, 5 to 7 the user's),
// a slot empty when its kind is -1, every value read and written through the
// printer object with the slot as index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPrinter;

namespace kov::halftone {

constexpr int kSlots = 8;
constexpr int kFirstUserSlot = 5;
constexpr int kNoPreset = -1;
// Units of a preset name; a full name has no terminator.
constexpr std::size_t kPresetNameUnits = 20;

// The values of one preset as the preview dialog edits them: 18 integers
// (three of them the float parameters' slider positions, in tenths) and the
// three floats.
struct PreviewParamBlock {
  int32_t halftone = 0;
  int32_t colorToGray = 0;
  int32_t sharpening = 0;
  int32_t brightness = 0;
  int32_t contrast = 0;
  int32_t rgbRatioPos = 0;
  int32_t maxGray = 0;
  int32_t borderPos = 0;
  int32_t brightPos = 0;
  int32_t levels = 0;
  int32_t grayScope = 0;
  int32_t globalThreshold = 0;
  int32_t blockSize = 0;
  int32_t adjustValue = 0;
  int32_t lowThreshold = 0;
  int32_t highThreshold = 0;
  int32_t backgroundGray = 0;
  int32_t backgroundThreshold = 0;
  float rgbRatio = 0.0f;
  float borderEnhance = 0.0f;
  float brightEnhance = 0.0f;
};

// The integers equal and each float within 0.01 of the other's.
bool ParamBlocksEqual(const PreviewParamBlock& a, const PreviewParamBlock& b);

// The slot's values (the slider positions rounded from the floats); false
// without a printer.
bool LoadParams(CPrinter* printer, int slot, PreviewParamBlock& block);
// Writes the values (not the slider positions) into the slot: the integers
// 36000 to 36014 in id order, then the three floats.
void SaveParams(CPrinter* printer, int slot, const PreviewParamBlock& block);
// The built-in defaults of slots 0 to 4 at a vertical resolution.
PreviewParamBlock DefaultParams(int slot, int yResolution);
// An emptied slot's values (what deleting a user preset writes).
void ResetSlotValues(CPrinter* printer, int slot);

// The slot's kind, -1 when it is empty or cannot be read.
int PresetKind(CPrinter* printer, int slot);
std::u16string PresetName(CPrinter* printer, int slot);
// Writes the name, cut to 20 units and zero-padded to the field's 40 bytes.
void WritePresetName(CPrinter* printer, int slot, std::u16string_view name);
// The preset in use (PIDX_iPresetType), -1 for none or unreadable.
int PresetInUse(CPrinter* printer);

// The name of a used slot, or the "System Default" entry of the language,
// equals the name without regard to case.
bool IsPresetNameInUse(CPrinter* printer, std::u16string_view name, int language);
// The text key of the message refusing a typed name (trimmed first), or an
// empty key when the name is accepted; *accepted gets the trimmed name.
std::u16string CheckPresetName(CPrinter* printer, std::u16string_view typed, int language,
                               std::u16string* accepted);

// Takes the first empty user slot: kind and name stored, the slot answered;
// -1 when slots 5 to 7 are all in use.
int AddUserPreset(CPrinter* printer, std::u16string_view name, int kind);
bool HasFreeUserSlot(CPrinter* printer);

// One entry of the preset list: its text and the slot it stands for (-1 the
// "System Default" entry).
struct PresetEntry {
  std::u16string text;
  int slot;
};
// The list as the page shows it: "System Default", then every used slot;
// built-in slots are named by their kind's text and get that name written
// back, user slots show their name or "自定义<n>". kindText(k) answers the
// text of kind 0..4, and of 5 for "System Default".
std::vector<PresetEntry> BuildPresetList(CPrinter* printer,
                                         const std::u16string (*kindText)(int, void*), void* ctx);

// Resources of the sample pictures by kind: the thumbnail and the preview
// (the waybill has a Chinese and an English variant). 0 for other kinds.
int ThumbnailResource(int kind, int language);
int PreviewResource(int kind, int language);

// The preset-edit key filter: whether character c may be typed into text
// whose selection is [selStart, selEnd). Digits and Backspace always; one
// leading '-' only.
bool IntEditAccepts(std::u16string_view text, int selStart, int selEnd, char16_t c);

}  // namespace kov::halftone
