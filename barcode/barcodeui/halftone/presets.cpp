// The halftone presets through the printer object.
#include "barcode/barcodeui/halftone/presets.h"

#include <cmath>
#include <cstring>

#include "core/devmode/record_tables.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

// Defined by the sample pictures' resources. Nothing reads it: the kept
// reference below pulls the pictures into every program that links the
// halftone code, which looks them up by number only.
extern const int kovzui_halftone_samples;
// Taking the address and marking it used keeps the symbol, and with it the pictures, in the link.
[[maybe_unused]] __attribute__((used)) static const int* const kKeepSamplePictures = &kovzui_halftone_samples;

namespace kov::halftone {
namespace {

// The language value that selects the English waybill pictures in ThumbnailResource and
// PreviewResource.
constexpr int kEnglish = 1;

// A preset's values: the stored property, the dialog's block member and
// the private DEVMODE record's member.
struct IntField {
  int id;
  int32_t PreviewParamBlock::*block;
  int32_t ImageProcessRecord::*record;
};
// The row order is the order in which LoadParams reads and SaveParams writes the integers. Note
// the pairings iParaMethod to grayScope and iParaThreshold to backgroundThreshold. A new integer
// parameter needs one row here and a member in both the block and the record.
constexpr IntField kIntFields[] = {
    {PIDX_iHalftoneMethod, &PreviewParamBlock::halftone, &ImageProcessRecord::iHalftoneMethod},
    {PIDX_iColorToGrayMethod, &PreviewParamBlock::colorToGray, &ImageProcessRecord::iColorToGrayMethod},
    {PIDX_iSharpening, &PreviewParamBlock::sharpening, &ImageProcessRecord::iSharpening},
    {PIDX_iBrightness, &PreviewParamBlock::brightness, &ImageProcessRecord::iBrightness},
    {PIDX_iContrast, &PreviewParamBlock::contrast, &ImageProcessRecord::iContrast},
    {PIDX_iParaMethod, &PreviewParamBlock::grayScope, &ImageProcessRecord::iParaMethod},
    {PIDX_iParaMaxGray, &PreviewParamBlock::maxGray, &ImageProcessRecord::iParaMaxGray},
    {PIDX_iParaLevel, &PreviewParamBlock::levels, &ImageProcessRecord::iParaLevel},
    {PIDX_iParaGlobalThresh, &PreviewParamBlock::globalThreshold, &ImageProcessRecord::iParaGlobalThresh},
    {PIDX_iParaBlockSize, &PreviewParamBlock::blockSize, &ImageProcessRecord::iParaBlockSize},
    {PIDX_iParaAdjustValue, &PreviewParamBlock::adjustValue, &ImageProcessRecord::iParaAdjustValue},
    {PIDX_iParaLowThreshold, &PreviewParamBlock::lowThreshold, &ImageProcessRecord::iParaLowThreshold},
    {PIDX_iParaHighThreshold, &PreviewParamBlock::highThreshold, &ImageProcessRecord::iParaHighThreshold},
    {PIDX_iParaBackgroundGray, &PreviewParamBlock::backgroundGray, &ImageProcessRecord::iParaBackgroundGray},
    {PIDX_iParaThreshold, &PreviewParamBlock::backgroundThreshold, &ImageProcessRecord::iParaThreshold},
};

// The float values, each with the slider position (tenths) the dialog shows.
struct FloatField {
  int id;
  float PreviewParamBlock::*block;
  int32_t PreviewParamBlock::*position;
  float ImageProcessRecord::*record;
};
// Each float also has a block member holding its slider position in tenths, which is derived from
// the float and is never stored.
constexpr FloatField kFloatFields[] = {
    {PIDX_fParaRGBMinValueRatio, &PreviewParamBlock::rgbRatio, &PreviewParamBlock::rgbRatioPos,
     &ImageProcessRecord::fParaRGBMinValueRatio},
    {PIDX_fParaBorderEnhance, &PreviewParamBlock::borderEnhance, &PreviewParamBlock::borderPos,
     &ImageProcessRecord::fParaBorderEnhance},
    {PIDX_fParaBrightEnhance, &PreviewParamBlock::brightEnhance, &PreviewParamBlock::brightPos,
     &ImageProcessRecord::fParaBrightEnhance},
};

// v starts at the fallback, and the fallback is also returned when there is no printer or
// GetPropertyData returns nonzero, so an unreadable property never yields a partial value.
int32_t ReadInt(CPrinter* printer, int id, int slot, int32_t fallback) {
  int32_t v = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &v, slot) != 0) return fallback;
  return v;
}
// The call's result is ignored: without a printer, or when the call does not write v, the answer
// is 0.0f.
float ReadFloat(CPrinter* printer, int id, int slot) {
  float v = 0.0f;
  if (printer != nullptr) printer->GetPropertyData(id, &v, slot);
  return v;
}
// The writers dereference printer, so they need a non-null printer. Each passes the address of its
// local copy of the value.
void WriteInt(CPrinter* printer, int id, int slot, int32_t v) { printer->SetPropertyData(id, &v, slot); }
void WriteFloat(CPrinter* printer, int id, int slot, float v) { printer->SetPropertyData(id, &v, slot); }

// Rounds half up for non-negative values: 0.6f gives 6.5, which truncates to 6, and 1.25f gives
// 13. Negative values are truncated toward zero after the +0.5.
int32_t Tenths(float v) { return static_cast<int32_t>(v * 10.0f + 0.5f); }

std::u16string Trim(std::u16string_view s) {
  // The blanks are space, tab, CR, LF and the ideographic space U+3000. Blanks inside the name are
  // kept.
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  // Copies into terminated strings because lstrcmpiW needs them. It compares without regard to
  // case.
  const std::u16string x(a), y(b);
  return lstrcmpiW(x.c_str(), y.c_str()) == 0;
}

}  // namespace

// Integers must match exactly. Each float must match both its position and its value, with values
// allowed to differ by less than 0.01; 0.60 and 0.605 compare equal.
bool ParamBlocksEqual(const PreviewParamBlock& a, const PreviewParamBlock& b) {
  for (const IntField& f : kIntFields)
    if (a.*f.block != b.*f.block) return false;
  for (const FloatField& f : kFloatFields)
    if (a.*f.position != b.*f.position || std::fabs(a.*f.block - b.*f.block) >= 0.01f) return false;
  return true;
}

bool LoadParams(CPrinter* printer, int slot, PreviewParamBlock& b) {
  if (printer == nullptr) return false;
  // An unreadable integer becomes 0. The positions are then recomputed from the floats, so a
  // stored 0.6 shows as position 6.
  for (const IntField& f : kIntFields) b.*f.block = ReadInt(printer, f.id, slot, 0);
  for (const FloatField& f : kFloatFields) {
    b.*f.block = ReadFloat(printer, f.id, slot);
    b.*f.position = Tenths(b.*f.block);
  }
  return true;
}

void SaveParams(CPrinter* printer, int slot, const PreviewParamBlock& b) {
  if (printer == nullptr) return;
  // The position members are not written; LoadParams derives them again from the floats.
  for (const IntField& f : kIntFields) WriteInt(printer, f.id, slot, b.*f.block);
  for (const FloatField& f : kFloatFields) WriteFloat(printer, f.id, slot, b.*f.block);
}

PreviewParamBlock DefaultParams(int slot, int yResolution) {
  // The same defaults the private DEVMODE starts with.
  ImageProcessRecord r{};
  // The record starts zeroed, MakeImageProcessDefaults fills in the slot's defaults for the
  // resolution, and the block copies each mapped member.
  MakeImageProcessDefaults(&r, slot, yResolution);
  PreviewParamBlock b;
  for (const IntField& f : kIntFields) b.*f.block = r.*f.record;
  for (const FloatField& f : kFloatFields) {
    b.*f.block = r.*f.record;
    b.*f.position = Tenths(b.*f.block);
  }
  return b;
}

void ResetSlotValues(CPrinter* printer, int slot) {
  // An index outside the built-in presets gives an empty user slot's values.
  SaveParams(printer, slot, DefaultParams(kNoPreset, 0));
}

int PresetKind(CPrinter* printer, int slot) {
  // Slots outside 0 to 7 count as empty without a read, and an unreadable kind also gives -1.
  if (slot < 0 || slot >= kSlots) return kNoPreset;
  return ReadInt(printer, PIDX_iImageType, slot, kNoPreset);
}

std::u16string PresetName(CPrinter* printer, int slot) {
  // The 21-unit buffer starts zeroed and the call is given 40 bytes (20 units), so the last unit
  // stays zero even for a full name.
  char16_t field[kPresetNameUnits + 1] = {};
  if (printer != nullptr) printer->GetPropertyString(PIDX_strPresetName, field, 40, slot);
  return std::u16string(field, kov::U16LenBounded(field, kPresetNameUnits));
}

void WritePresetName(CPrinter* printer, int slot, std::u16string_view name) {
  if (printer == nullptr) return;
  char16_t field[kPresetNameUnits] = {};
  // Copies at most 20 units (two bytes each) into the zeroed field; a shorter name stays
  // zero-padded, and a name of exactly 20 units has no terminator.
  std::memcpy(field, name.data(), std::min(name.size(), kPresetNameUnits) * 2);
  printer->SetPropertyString(PIDX_strPresetName, field, 40, slot);
}

// The preset in use is stored once, at index 0, not per slot.
int PresetInUse(CPrinter* printer) { return ReadInt(printer, PIDX_iPresetType, 0, kNoPreset); }

bool IsPresetNameInUse(CPrinter* printer, std::u16string_view name, int language) {
  // Only slots with a kind other than -1 count; an emptied slot's stale name never blocks a new
  // name.
  for (int slot = 0; slot < kSlots; ++slot)
    if (PresetKind(printer, slot) != kNoPreset && SameNoCase(PresetName(printer, slot), name))
      return true;
  // A nonzero language checks against the English label and language 0 against the Chinese one,
  // both without regard to case.
  return SameNoCase(language != 0 ? u"System Default" : u"系统默认", name);
}

std::u16string CheckPresetName(CPrinter* printer, std::u16string_view typed, int language,
                               std::u16string* accepted) {
  // The checks run in order: empty after trimming, then more than 20 units, then a name already in
  // use. Only a name that passes all three is written to *accepted, and an empty key means
  // success.
  const std::u16string name = Trim(typed);
  if (name.empty()) return u"IDS_NAME_EMPTY_MESSAGE";
  if (name.size() > kPresetNameUnits) return u"IDS_NAME_TOO_LONG_MESSAGE";
  if (IsPresetNameInUse(printer, name, language)) return u"IDS_NAME_ALREADY_NAME_MESSAGE";
  if (accepted != nullptr) *accepted = name;
  return u"";
}

int AddUserPreset(CPrinter* printer, std::u16string_view name, int kind) {
  // Scans slots 5, 6 and 7 in that order. The first one whose kind is -1 gets the kind and the
  // name. Its parameter values are not written here; OnSaveAs saves them right afterwards.
  for (int slot = kFirstUserSlot; slot < kSlots; ++slot) {
    if (PresetKind(printer, slot) != kNoPreset) continue;
    WriteInt(printer, PIDX_iImageType, slot, kind);
    WritePresetName(printer, slot, name);
    return slot;
  }
  return kNoPreset;
}

// Answers true when any of slots 5 to 7 is empty. The preview dialog disables Save As when it
// answers false.
bool HasFreeUserSlot(CPrinter* printer) {
  for (int slot = kFirstUserSlot; slot < kSlots; ++slot)
    if (PresetKind(printer, slot) == kNoPreset) return true;
  return false;
}

std::vector<PresetEntry> BuildPresetList(CPrinter* printer,
                                         const std::u16string (*kindText)(int, void*), void* ctx) {
  std::vector<PresetEntry> list;
  // The first entry is always "System Default", with slot -1 and its text from kindText(5).
  list.push_back({kindText(5, ctx), kNoPreset});
  for (int slot = 0; slot < kSlots; ++slot) {
    const int kind = PresetKind(printer, slot);
    if (kind == kNoPreset) continue;
    std::u16string text;
    if (slot >= kFirstUserSlot) {
      text = PresetName(printer, slot);
      // An unnamed user preset keeps its stored name empty.
      if (text.empty()) text = u"自定义" + kov::Utf8ToUtf16(std::to_string(slot - 4));
    } else {
      // A built-in slot whose kind is outside 0 to 4 is labelled "Preset <slot>", and that label
      // is also written back as its name.
      text = kind >= 0 && kind <= 4 ? kindText(kind, ctx)
                                    : u"Preset " + kov::Utf8ToUtf16(std::to_string(slot));
      // Built-in presets carry the name of the language shown.
      WritePresetName(printer, slot, text);
    }
    list.push_back({text, slot});
  }
  return list;
}

int ThumbnailResource(int kind, int language) {
  switch (kind) {
    case 0: return 1515;
    case 1: return 1511;
    // Only kind 2 depends on the language, and only kEnglish (1) selects the other picture.
    case 2: return language == kEnglish ? 1536 : 1510;
    case 3: return 1513;
    case 4: return 1514;
    default: return 0;
  }
}

int PreviewResource(int kind, int language) {
  switch (kind) {
    case 0: return 1509;
    case 1: return 1456;
    case 2: return language == kEnglish ? 1535 : 1500;
    case 3: return 1458;
    case 4: return 1502;
    default: return 0;
  }
}

bool IntEditAccepts(std::u16string_view text, int selStart, int selEnd, char16_t c) {
  const bool digit = c >= u'0' && c <= u'9';
  // Character 8 is Backspace. Any character that is not a digit, Backspace or '-' is refused at
  // once.
  if (!digit && c != 8 && c != u'-') return false;
  const std::size_t minus = text.find(u'-');
  const bool hasMinus = minus != std::u16string_view::npos;
  // With a minus already present and the caret collapsed at 0, nothing may be typed in front of
  // it; Backspace there has nothing to delete anyway.
  if (hasMinus && selStart == 0 && selEnd == 0) return false;
  if (c != u'-') return true;
  // A minus is accepted when there is none yet and the selection starts at 0; for "5" with the
  // caret at 0, typing '-' gives "-5".
  if (!hasMinus && selStart == 0) return true;
  // Otherwise a minus is accepted only when a non-empty selection starts at the existing minus and
  // so replaces it: for "-5" with [0,1) selected, '-' is accepted.
  return hasMinus && static_cast<int>(minus) == selStart && selEnd > selStart;
}

}  // namespace kov::halftone
