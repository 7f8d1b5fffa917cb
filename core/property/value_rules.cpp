// The rule table of settings values and the checks that walk it.
#include "core/property/value_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/property/pidx.h"

namespace kov::property {
namespace {

constexpr ValueRule Range(int32_t min, int32_t max) {
  ValueRule r;
  r.kind = RuleKind::kIntRange;
  r.min = min;
  r.max = max;
  return r;
}
// The settings file's kind 2: 255 (the printer's setting) or the range.
constexpr ValueRule RangeOr255(int32_t min, int32_t max) {
  ValueRule r = Range(min, max);
  r.printerSetting = true;
  return r;
}
// The settings file's kind 3: 255 or a bit the model offers.
constexpr ValueRule MaskBitOr255(int maskProperty) {
  ValueRule r;
  r.kind = RuleKind::kMaskBit;
  r.maskProperty = maskProperty;
  r.printerSetting = true;
  return r;
}
constexpr ValueRule DoubleRange(double min, double max) {
  ValueRule r;
  r.kind = RuleKind::kDoubleRange;
  r.doubleMin = min;
  r.doubleMax = max;
  return r;
}
// An offset in millimetres, or 1000000.0 for the printer's own.
constexpr ValueRule OffsetOrDefault(RuleKind kind, double min, double max) {
  ValueRule r;
  r.kind = kind;
  r.doubleMin = min;
  r.doubleMax = max;
  r.printerSetting = true;
  return r;
}
constexpr ValueRule BetweenProperties(int minProperty, int maxProperty) {
  ValueRule r;
  r.kind = RuleKind::kPropertyRange;
  r.minProperty = minProperty;
  r.maxProperty = maxProperty;
  return r;
}

struct RuleRow {
  int propertyId;
  int commandSet;  // kCommandSetAny, kCommandSetKovz or kCommandSetKova
  ValueRule rule;
};

// One row per property id (two where the languages differ; a language's own
// row comes before the row for both). Sources: the settings file's import
// rules, the advanced pages and other-options dialogs (their list ranges
// and clamping limits), the paper-stock page's size limits and the barcode
// font pages' lists (list positions counted from 0).
constexpr RuleRow kRules[] = {
    // Settings file (import) rules.
    {PIDX_bSpeedUnit, kCommandSetAny, RangeOr255(0, 2)},
    {PIDX_bPaperType, kCommandSetAny, MaskBitOr255(PIDX_bPaperTypeMask)},
    // The import lets 255 through here too, but neither printer has an own
    // setting for these two: 255 would reach the command as a number.
    {PIDX_bRote180, kCommandSetAny, Range(0, 1)},
    {PIDX_bSpeed, kCommandSetAny, MaskBitOr255(PIDX_dwSpeedMask)},
    // The KOVA page's copies field ends at 9999 (the quantity command has
    // four digits); the KOVZ page's at 32767.
    {PIDX_iCopies, kCommandSetKova, RangeOr255(1, 9999)},
    {PIDX_iCopies, kCommandSetAny, RangeOr255(1, 32767)},
    {PIDX_bDarkness, kCommandSetAny, RangeOr255(0, 30)},
    {PIDX_bOperationMode, kCommandSetAny, MaskBitOr255(PIDX_dwOperationModeMask)},
    {PIDX_bMirror, kCommandSetAny, MaskBitOr255(PIDX_bMirrorMask)},
    {PIDX_bReverse, kCommandSetAny, MaskBitOr255(PIDX_bReverseMask)},
    {PIDX_bThermal, kCommandSetAny, MaskBitOr255(PIDX_bThermalMask)},
    {PIDX_dwPaperUnit, kCommandSetAny, RangeOr255(1, 9999)},
    {PIDX_bErrRePrint, kCommandSetAny, Range(0, 1)},
    {PIDX_dwCutterGroup, kCommandSetAny, RangeOr255(1, 999999)},
    {PIDX_bPause, kCommandSetAny, MaskBitOr255(PIDX_bPauseMask)},
    {PIDX_bBackFeed, kCommandSetAny, MaskBitOr255(PIDX_bBackFeedMask)},
    {PIDX_dwInterval, kCommandSetAny, RangeOr255(0, 999999)},
    {PIDX_bZip, kCommandSetAny, MaskBitOr255(PIDX_bZipMask)},
    // Advanced pages: offsets in millimetres.
    {PIDX_dbAdjustTop, kCommandSetKova, OffsetOrDefault(RuleKind::kDoubleRange, -99.0, 99.0)},
    {PIDX_dbAdjustTop, kCommandSetKovz, OffsetOrDefault(RuleKind::kOffset, -10.0, 10.0)},
    {PIDX_dbAdjustTearOff, kCommandSetKova, OffsetOrDefault(RuleKind::kPaperOutDistance, 0.0, 0.0)},
    {PIDX_dbAdjustTearOff, kCommandSetKovz, OffsetOrDefault(RuleKind::kOffset, -10.0, 10.0)},
    {PIDX_dbAdjustPosition, kCommandSetKova, OffsetOrDefault(RuleKind::kDoubleRange, -99.0, 99.0)},
    {PIDX_dbAdjustPosition, kCommandSetKovz, OffsetOrDefault(RuleKind::kDoubleRange, -106.0, 106.0)},
    // Paper-stock page: the model's size limits, 0.1 mm.
    {PIDX_iCustomerPaperWidth, kCommandSetAny, BetweenProperties(PIDX_iMinPaperWidth, PIDX_iMaxPaperWidth)},
    {PIDX_iCustomerPaperHeight, kCommandSetAny,
     BetweenProperties(PIDX_iMinPaperLength, PIDX_iMaxPaperLength)},
    // Barcode font pages: list positions.
    {PIDX_bCheckDigit, kCommandSetAny, Range(0, 1)},
    {PIDX_bRotation, kCommandSetAny, Range(0, 3)},
    {PIDX_bXDimensions, kCommandSetAny, Range(0, 9)},
    {PIDX_dbYDimensions, kCommandSetAny, DoubleRange(0.0, 1000.0)},
    {PIDX_bFontHeight, kCommandSetAny, Range(0, 1)},
    {PIDX_bHumanReadable, kCommandSetAny, Range(0, 2)},
    {PIDX_bRatio, kCommandSetAny, Range(0, 2)},
    {PIDX_bPDF417NarrowWidth, kCommandSetAny, Range(0, 8)},
    {PIDX_bPDF417SymbolHeight, kCommandSetKovz, Range(0, 98)},
    {PIDX_bPDF417SymbolHeight, kCommandSetAny, Range(0, 23)},
    {PIDX_bPDF417Security, kCommandSetAny, Range(0, 8)},
    {PIDX_bPDF417Columns, kCommandSetAny, Range(0, 99)},
    {PIDX_bPDF417Rows, kCommandSetAny, Range(0, 99)},
    {PIDX_bDatamatrixWidth, kCommandSetAny, Range(0, 49)},
    {PIDX_bDatamatrixECC, kCommandSetAny, Range(0, 5)},
    {PIDX_bDatamatrixFormatID, kCommandSetAny, Range(0, 5)},
    {PIDX_bMaxicodeMode, kCommandSetAny, Range(0, 3)},
    {PIDX_bQRType, kCommandSetAny, Range(0, 1)},
    {PIDX_bQRErrorLevel, kCommandSetAny, Range(0, 3)},
    {PIDX_bQRMask, kCommandSetAny, Range(0, 9)},
    {PIDX_bPDF417Truncate, kCommandSetAny, Range(0, 1)},
    // The dialogs know two languages; any other stored value would index
    // past their text tables.
    {PIDX_bLanguage, kCommandSetAny, Range(0, 1)},
    // Halftone presets: the image library's parameter ranges, the slot in
    // use (-1 none) and the preset kind (-1 an empty slot).
    {PIDX_iPresetType, kCommandSetAny, Range(-1, 7)},
    {PIDX_iImageType, kCommandSetAny, Range(-1, 4)},
    {PIDX_iHalftoneMethod, kCommandSetAny, Range(0, 8)},
    {PIDX_iColorToGrayMethod, kCommandSetAny, Range(0, 3)},
    {PIDX_iSharpening, kCommandSetAny, Range(0, 4)},
    {PIDX_iBrightness, kCommandSetAny, Range(-100, 100)},
    {PIDX_iContrast, kCommandSetAny, Range(-100, 100)},
    {PIDX_iParaMethod, kCommandSetAny, Range(0, 1)},
    {PIDX_iParaMaxGray, kCommandSetAny, Range(50, 150)},
    {PIDX_iParaLevel, kCommandSetAny, Range(1, 2)},
    {PIDX_iParaGlobalThresh, kCommandSetAny, Range(0, 255)},
    {PIDX_iParaBlockSize, kCommandSetAny, Range(21, 351)},
    {PIDX_iParaAdjustValue, kCommandSetAny, Range(5, 50)},
    {PIDX_iParaLowThreshold, kCommandSetAny, Range(10, 128)},
    {PIDX_iParaHighThreshold, kCommandSetAny, Range(128, 255)},
    {PIDX_iParaBackgroundGray, kCommandSetAny, Range(0, 255)},
    {PIDX_iParaThreshold, kCommandSetAny, Range(0, 255)},
    // Floats are checked as typed (three decimals in a settings file).
    {PIDX_fParaRGBMinValueRatio, kCommandSetAny, DoubleRange(0.3, 0.8)},
    {PIDX_fParaBorderEnhance, kCommandSetAny, DoubleRange(0.5, 5.0)},
    {PIDX_fParaBrightEnhance, kCommandSetAny, DoubleRange(0.5, 3.0)},
    // Records in use of the two font tables (twelve slots each).
    {PIDX_bBarCodeFontNumber, kCommandSetAny, Range(0, 12)},
    {PIDX_bCMDFontNumber, kCommandSetAny, Range(0, 12)},
};

// KOVA paper-out modes (bit numbers of the mode mask) and their limits.
constexpr int64_t kModePeelOff = 2;
constexpr int64_t kModeTearOffUnconfirmed = 4;
constexpr int64_t kModePeelOffUnconfirmed = 5;
constexpr int64_t kPaperOutDots = 99;
constexpr int64_t kUnconfirmedFeedSpan = 999;
constexpr int kVerticalDpiNarrowingAbove = 600;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

std::string WithPrinterSetting(const ValueRule& rule, const std::string& range, bool isDouble) {
  if (!rule.printerSetting) return range;
  return (isDouble ? std::string("1000000 (the printer's setting) or ")
                   : std::string("255 (the printer's setting) or ")) +
         range;
}

// The millimetre limits of a double rule under the current properties;
// false when a property it needs cannot be read.
bool DoubleLimits(const ValueRule& rule, const PropertyReader& read, double* lo, double* hi,
                  std::string* words) {
  *lo = rule.doubleMin;
  *hi = rule.doubleMax;
  if (rule.kind == RuleKind::kOffset) {
    int64_t dpi = 0;
    if (!read || !read(PIDX_iYResolution, &dpi)) return false;
    if (dpi > kVerticalDpiNarrowingAbove) {
      *lo = std::max(*lo, -kHighResolutionOffsetMm);
      *hi = std::min(*hi, kHighResolutionOffsetMm);
    }
  } else if (rule.kind == RuleKind::kPaperOutDistance) {
    int64_t mode = 0, dpi = 0;
    if (!read || !read(PIDX_bOperationMode, &mode) || !read(PIDX_iYResolution, &dpi)) return false;
    dpi = static_cast<uint16_t>(dpi);  // the resolution is taken unsigned
    if (dpi == 0) return false;
    int64_t loDots = 0, hiDots = 0;
    if (mode >= 0 && mode <= kModePeelOff) {
      loDots = -kPaperOutDots;
      hiDots = kPaperOutDots;
    } else if (mode == kModeTearOffUnconfirmed || mode == kModePeelOffUnconfirmed) {
      int64_t feed = 0;
      if (!read(mode == kModeTearOffUnconfirmed ? PIDX_dwTearOffUnconfirmedFeed
                                                : PIDX_dwPeelOffUnconfirmedFeed,
                &feed))
        return false;
      feed = static_cast<uint32_t>(feed);
      loDots = -feed;
      hiDots = kUnconfirmedFeedSpan - feed;
    }
    *lo = static_cast<double>(loDots) * 25.4 / static_cast<double>(dpi);
    *hi = static_cast<double>(hiDots) * 25.4 / static_cast<double>(dpi);
    *words = Number(*lo) + " to " + Number(*hi) + " mm (" + std::to_string(loDots) + " to " +
             std::to_string(hiDots) + " dots at " + std::to_string(dpi) +
             " dpi in paper-out mode " + std::to_string(mode) + ")";
    return true;
  }
  *words = Number(*lo) + " to " + Number(*hi) + " mm";
  return true;
}

}  // namespace

ValueRule FindValueRule(int propertyId, int commandSet) {
  for (const RuleRow& row : kRules)
    if (row.propertyId == propertyId &&
        (row.commandSet == kCommandSetAny || row.commandSet == commandSet))
      return row.rule;
  return ValueRule{};
}

RuleVerdict CheckIntValue(const ValueRule& rule, int64_t value, const PropertyReader& read) {
  RuleVerdict v;
  if (rule.printerSetting && value == kPrinterSettingInt) return v;
  switch (rule.kind) {
    case RuleKind::kIntRange:
      v.passes = value >= rule.min && value <= rule.max;
      v.allowed = WithPrinterSetting(
          rule, std::to_string(rule.min) + " to " + std::to_string(rule.max), false);
      return v;
    case RuleKind::kMaskBit: {
      int64_t mask = 0;
      const bool known = read && read(rule.maskProperty, &mask);
      const uint32_t bits = known ? static_cast<uint32_t>(mask) : 0;
      // The mask is indexed by the value modulo 32; a negative value is no bit.
      v.passes = value >= 0 && ((bits >> (value % 32)) & 1u) != 0;
      std::string offered;
      for (int bit = 0; bit < 32; ++bit)
        if ((bits >> bit) & 1u) offered += (offered.empty() ? "" : ", ") + std::to_string(bit);
      v.allowed = WithPrinterSetting(
          rule,
          offered.empty() ? std::string("nothing else (this model offers none)")
                          : "one of " + offered + " (what this model offers)",
          false);
      return v;
    }
    case RuleKind::kPropertyRange: {
      int64_t lo = 0, hi = 0;
      const bool known = read && read(rule.minProperty, &lo) && read(rule.maxProperty, &hi);
      v.passes = known && value >= lo && value <= hi;
      v.allowed = known ? std::to_string(lo) + " to " + std::to_string(hi) + " (this model's limits)"
                        : std::string("nothing: the model's limits cannot be read");
      return v;
    }
    default:
      return v;
  }
}

RuleVerdict CheckDoubleValue(const ValueRule& rule, double value, const PropertyReader& read) {
  RuleVerdict v;
  if (!std::isfinite(value)) {
    v.passes = false;
    v.allowed = "a finite number";
  }
  if (rule.kind != RuleKind::kDoubleRange && rule.kind != RuleKind::kOffset &&
      rule.kind != RuleKind::kPaperOutDistance)
    return v;
  if (rule.printerSetting && value == kPrinterSettingOffset) return v;
  double lo = 0.0, hi = 0.0;
  std::string words;
  if (!DoubleLimits(rule, read, &lo, &hi, &words)) {
    v.passes = false;
    v.allowed = WithPrinterSetting(rule, "nothing else: the limits cannot be read", true);
    return v;
  }
  v.passes = v.passes && value >= lo && value <= hi;
  v.allowed = WithPrinterSetting(rule, words, true);
  return v;
}

}  // namespace kov::property
