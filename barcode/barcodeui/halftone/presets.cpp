// The halftone presets through the printer object.
#include "barcode/barcodeui/halftone/presets.h"

#include <cmath>
#include <cstring>

#include "core/devmode/record_tables.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

// Defined by the sample pictures' resources: referring to it keeps them in
// every program that links the halftone code.
extern const int kovzui_halftone_samples;

namespace kov::halftone {
namespace {

constexpr int kEnglish = 1;

int32_t ReadInt(CPrinter* printer, int id, int slot, int32_t fallback) {
  int32_t v = fallback;
  if (printer == nullptr || printer->GetPropertyData(id, &v, slot) != 0) return fallback;
  return v;
}
float ReadFloat(CPrinter* printer, int id, int slot) {
  float v = 0.0f;
  if (printer != nullptr) printer->GetPropertyData(id, &v, slot);
  return v;
}
void WriteInt(CPrinter* printer, int id, int slot, int32_t v) { printer->SetPropertyData(id, &v, slot); }
void WriteFloat(CPrinter* printer, int id, int slot, float v) { printer->SetPropertyData(id, &v, slot); }

int32_t Tenths(float v) { return static_cast<int32_t>(v * 10.0f + 0.5f); }

std::u16string Trim(std::u16string_view s) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::u16string(s);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  const std::u16string x(a), y(b);
  return lstrcmpiW(x.c_str(), y.c_str()) == 0;
}

}  // namespace

bool ParamBlocksEqual(const PreviewParamBlock& a, const PreviewParamBlock& b) {
  const int32_t ia[] = {a.halftone, a.colorToGray, a.sharpening, a.brightness, a.contrast,
                        a.rgbRatioPos, a.maxGray, a.borderPos, a.brightPos, a.levels,
                        a.grayScope, a.globalThreshold, a.blockSize, a.adjustValue,
                        a.lowThreshold, a.highThreshold, a.backgroundGray, a.backgroundThreshold};
  const int32_t ib[] = {b.halftone, b.colorToGray, b.sharpening, b.brightness, b.contrast,
                        b.rgbRatioPos, b.maxGray, b.borderPos, b.brightPos, b.levels,
                        b.grayScope, b.globalThreshold, b.blockSize, b.adjustValue,
                        b.lowThreshold, b.highThreshold, b.backgroundGray, b.backgroundThreshold};
  if (std::memcmp(ia, ib, sizeof ia) != 0) return false;
  return std::fabs(a.rgbRatio - b.rgbRatio) < 0.01f &&
         std::fabs(a.borderEnhance - b.borderEnhance) < 0.01f &&
         std::fabs(a.brightEnhance - b.brightEnhance) < 0.01f;
}

bool LoadParams(CPrinter* printer, int slot, PreviewParamBlock& b) {
  if (printer == nullptr) return false;
  b.halftone = ReadInt(printer, PIDX_iHalftoneMethod, slot, 0);
  b.colorToGray = ReadInt(printer, PIDX_iColorToGrayMethod, slot, 0);
  b.sharpening = ReadInt(printer, PIDX_iSharpening, slot, 0);
  b.brightness = ReadInt(printer, PIDX_iBrightness, slot, 0);
  b.contrast = ReadInt(printer, PIDX_iContrast, slot, 0);
  b.grayScope = ReadInt(printer, PIDX_iParaMethod, slot, 0);
  b.maxGray = ReadInt(printer, PIDX_iParaMaxGray, slot, 0);
  b.levels = ReadInt(printer, PIDX_iParaLevel, slot, 0);
  b.globalThreshold = ReadInt(printer, PIDX_iParaGlobalThresh, slot, 0);
  b.blockSize = ReadInt(printer, PIDX_iParaBlockSize, slot, 0);
  b.adjustValue = ReadInt(printer, PIDX_iParaAdjustValue, slot, 0);
  b.lowThreshold = ReadInt(printer, PIDX_iParaLowThreshold, slot, 0);
  b.highThreshold = ReadInt(printer, PIDX_iParaHighThreshold, slot, 0);
  b.backgroundGray = ReadInt(printer, PIDX_iParaBackgroundGray, slot, 0);
  b.backgroundThreshold = ReadInt(printer, PIDX_iParaThreshold, slot, 0);
  b.rgbRatio = ReadFloat(printer, PIDX_fParaRGBMinValueRatio, slot);
  b.borderEnhance = ReadFloat(printer, PIDX_fParaBorderEnhance, slot);
  b.brightEnhance = ReadFloat(printer, PIDX_fParaBrightEnhance, slot);
  b.rgbRatioPos = Tenths(b.rgbRatio);
  b.borderPos = Tenths(b.borderEnhance);
  b.brightPos = Tenths(b.brightEnhance);
  return true;
}

void SaveParams(CPrinter* printer, int slot, const PreviewParamBlock& b) {
  if (printer == nullptr) return;
  const int32_t ints[] = {b.halftone, b.colorToGray, b.sharpening, b.brightness, b.contrast,
                          b.grayScope, b.maxGray, b.levels, b.globalThreshold, b.blockSize,
                          b.adjustValue, b.lowThreshold, b.highThreshold, b.backgroundGray,
                          b.backgroundThreshold};
  for (int i = 0; i < 15; ++i) WriteInt(printer, PIDX_iHalftoneMethod + i, slot, ints[i]);
  WriteFloat(printer, PIDX_fParaRGBMinValueRatio, slot, b.rgbRatio);
  WriteFloat(printer, PIDX_fParaBorderEnhance, slot, b.borderEnhance);
  WriteFloat(printer, PIDX_fParaBrightEnhance, slot, b.brightEnhance);
}

PreviewParamBlock DefaultParams(int slot, int yResolution) {
  // The same defaults the private DEVMODE starts with.
  ImageProcessRecord r{};
  MakeImageProcessDefaults(&r, slot, yResolution);
  PreviewParamBlock b;
  b.halftone = r.iHalftoneMethod;
  b.colorToGray = r.iColorToGrayMethod;
  b.sharpening = r.iSharpening;
  b.brightness = r.iBrightness;
  b.contrast = r.iContrast;
  b.grayScope = r.iParaMethod;
  b.maxGray = r.iParaMaxGray;
  b.levels = r.iParaLevel;
  b.globalThreshold = r.iParaGlobalThresh;
  b.blockSize = r.iParaBlockSize;
  b.adjustValue = r.iParaAdjustValue;
  b.lowThreshold = r.iParaLowThreshold;
  b.highThreshold = r.iParaHighThreshold;
  b.backgroundGray = r.iParaBackgroundGray;
  b.backgroundThreshold = r.iParaThreshold;
  b.rgbRatio = r.fParaRGBMinValueRatio;
  b.borderEnhance = r.fParaBorderEnhance;
  b.brightEnhance = r.fParaBrightEnhance;
  b.rgbRatioPos = Tenths(b.rgbRatio);
  b.borderPos = Tenths(b.borderEnhance);
  b.brightPos = Tenths(b.brightEnhance);
  return b;
}

void ResetSlotValues(CPrinter* printer, int slot) {
  if (printer == nullptr) return;
  const int32_t ints[] = {0, 0, 0, 0, 0, 0, 120, 1, 128, 81, 20, 60, 253, 230, 128};
  for (int i = 0; i < 15; ++i) WriteInt(printer, PIDX_iHalftoneMethod + i, slot, ints[i]);
  WriteFloat(printer, PIDX_fParaRGBMinValueRatio, slot, 0.6f);
  WriteFloat(printer, PIDX_fParaBorderEnhance, slot, 1.0f);
  WriteFloat(printer, PIDX_fParaBrightEnhance, slot, 1.0f);
}

int PresetKind(CPrinter* printer, int slot) {
  if (slot < 0 || slot >= kSlots) return kNoPreset;
  return ReadInt(printer, PIDX_iImageType, slot, kNoPreset);
}

std::u16string PresetName(CPrinter* printer, int slot) {
  char16_t field[kPresetNameUnits + 1] = {};
  if (printer != nullptr) printer->GetPropertyString(PIDX_strPresetName, field, 40, slot);
  return std::u16string(field, kov::U16LenBounded(field, kPresetNameUnits));
}

void WritePresetName(CPrinter* printer, int slot, std::u16string_view name) {
  if (printer == nullptr) return;
  char16_t field[kPresetNameUnits] = {};
  std::memcpy(field, name.data(), std::min(name.size(), kPresetNameUnits) * 2);
  printer->SetPropertyString(PIDX_strPresetName, field, 40, slot);
}

int PresetInUse(CPrinter* printer) { return ReadInt(printer, PIDX_iPresetType, 0, kNoPreset); }

bool IsPresetNameInUse(CPrinter* printer, std::u16string_view name, int language) {
  for (int slot = 0; slot < kSlots; ++slot)
    if (PresetKind(printer, slot) != kNoPreset && SameNoCase(PresetName(printer, slot), name))
      return true;
  return SameNoCase(language != 0 ? u"System Default" : u"系统默认", name);
}

std::u16string CheckPresetName(CPrinter* printer, std::u16string_view typed, int language,
                               std::u16string* accepted) {
  const std::u16string name = Trim(typed);
  if (name.empty()) return u"IDS_NAME_EMPTY_MESSAGE";
  if (name.size() > kPresetNameUnits) return u"IDS_NAME_TOO_LONG_MESSAGE";
  if (IsPresetNameInUse(printer, name, language)) return u"IDS_NAME_ALREADY_NAME_MESSAGE";
  if (accepted != nullptr) *accepted = name;
  return u"";
}

int AddUserPreset(CPrinter* printer, std::u16string_view name, int kind) {
  for (int slot = kFirstUserSlot; slot < kSlots; ++slot) {
    if (PresetKind(printer, slot) != kNoPreset) continue;
    WriteInt(printer, PIDX_iImageType, slot, kind);
    WritePresetName(printer, slot, name);
    return slot;
  }
  return kNoPreset;
}

bool HasFreeUserSlot(CPrinter* printer) {
  for (int slot = kFirstUserSlot; slot < kSlots; ++slot)
    if (PresetKind(printer, slot) == kNoPreset) return true;
  return false;
}

std::vector<PresetEntry> BuildPresetList(CPrinter* printer,
                                         const std::u16string (*kindText)(int, void*), void* ctx) {
  std::vector<PresetEntry> list;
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
  if (kovzui_halftone_samples != 1) return 0;  // never: the pictures are linked
  switch (kind) {
    case 0: return 1515;
    case 1: return 1511;
    case 2: return language == kEnglish ? 1536 : 1510;
    case 3: return 1513;
    case 4: return 1514;
    default: return 0;
  }
}

int PreviewResource(int kind, int language) {
  if (kovzui_halftone_samples != 1) return 0;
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
  if (!digit && c != 8 && c != u'-') return false;
  const std::size_t minus = text.find(u'-');
  const bool hasMinus = minus != std::u16string_view::npos;
  if (hasMinus && selStart == 0 && selEnd == 0) return false;
  if (c != u'-') return true;
  if (!hasMinus && selStart == 0) return true;
  return hasMinus && static_cast<int>(minus) == selStart && selEnd > selStart;
}

}  // namespace kov::halftone
