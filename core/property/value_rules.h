// The values a setting may take before it reaches the printer: one rule per
// property id (and printer language where the two differ), written once here
// for everyone who takes settings from outside: the settings pages, the
// settings-file import and the host's job files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kov::property {

// How a value is checked. The numbers are the settings file's rule kinds;
// kinds 4 to 6 are limits the settings pages compute from other properties.
enum class RuleKind : uint32_t {
  kNone = 0,              // no check
  kDoubleRange = 1,       // doubleMin <= value <= doubleMax
  kIntRange = 2,          // min <= value <= max
  kMaskBit = 3,           // bit (value mod 32) of property maskProperty is set
  kOffset = 4,            // doubleMin..doubleMax mm; above 600 dpi (PIDX_iYResolution)
                          // at most +-kHighResolutionOffsetMm
  kPaperOutDistance = 5,  // KOVA paper-out distance: limits in dots from the paper-out
                          // mode, the vertical resolution and the mode's feed base
  kPropertyRange = 6,     // property minProperty <= value <= property maxProperty
};

struct ValueRule {
  RuleKind kind = RuleKind::kNone;
  int32_t min = 0;  // kIntRange
  int32_t max = 0;
  double doubleMin = 0.0;  // kDoubleRange, kOffset
  double doubleMax = 0.0;
  int maskProperty = 0;  // kMaskBit
  int minProperty = 0;   // kPropertyRange
  int maxProperty = 0;
  // The value that hands the setting back to the printer passes whatever
  // the rule: 255 for integers, exactly 1000000.0 for offsets.
  bool printerSetting = false;
};

// Printer languages as PIDX_bCommandSet holds them.
constexpr int kCommandSetKovz = 1;
constexpr int kCommandSetKova = 2;
// Either language: a row for both.
constexpr int kCommandSetAny = 0;

constexpr int32_t kPrinterSettingInt = 255;
constexpr double kPrinterSettingOffset = 1000000.0;
constexpr double kHighResolutionOffsetMm = 5.0;

// The rule of propertyId for a printer language (kCommandSetKovz or
// kCommandSetKova); kind kNone when the id has none.
ValueRule FindValueRule(int propertyId, int commandSet);

// Reads the current value of another property (a mask, a resolution, a
// limit) as an integer; false when the property cannot be read.
using PropertyReader = std::function<bool(int propertyId, int64_t* value)>;

struct RuleVerdict {
  bool passes = true;
  std::string allowed;  // the allowed values in words, for a message ("255 or 0 to 30")
};

// Checks an integer value (integer classes) or a double value (classes 4000
// and 5000; NaN and the infinities never pass) against rule. read supplies
// the properties the rule depends on; a rule whose property cannot be read
// refuses every value but the printer's setting.
RuleVerdict CheckIntValue(const ValueRule& rule, int64_t value, const PropertyReader& read);
RuleVerdict CheckDoubleValue(const ValueRule& rule, double value, const PropertyReader& read);

}  // namespace kov::property
