// One key of a settings file (".drvs"): where it lives in the file, which
// printer property (and record) it carries, its value and the rule a value
// read from a file must pass before it is applied.
//
// The value class of a property id is the id with its last three decimal
// digits cleared; it decides how the value is written and read:
//   integers (0, 1000, 2000, 3000, 32000 ... 37000, 46000)  "%d"
//   4000 float, 5000 double                                 "%.3f"
//   44000 UTF-16 text                                       the text
//   45000 bytes of the ANSI code page                       the bytes as text
#pragma once

#include <cstdint>
#include <string>

#include "core/property/value_rules.h"

namespace kov::settings {

// Ids that carry no property: a paper count or size (integer class) and a
// paper's name (text class); entries with them are only written.
constexpr int kPseudoIntegerId = 37000;
constexpr int kPseudoTextId = 44000;

enum class ValueClass { kInteger, kFloat, kDouble, kText, kBytes, kNone };

ValueClass ClassOf(int propertyId);

struct SettingsEntry {
  int propertyId = 0;
  std::u16string section;
  std::u16string key;
  int valid = 0;         // 1: holds a value to write or apply
  int index = 0;         // record of a table property, else 0
  int32_t intValue = 0;
  float floatValue = 0.0f;
  double doubleValue = 0.0;  // class 5000; for class 4000 the value as read
  int bufferSize = 0;    // bytes of a text or byte property
  std::string byteText;  // class 45000
  std::u16string text;   // class 44000
  kov::property::ValueRule rule;
};

// Longest values a file may hold for a text (UTF-16 units) and a command
// (bytes of the ANSI code page); longer ones count as missing.
constexpr std::size_t kMaxFileTextUnits = 128;
constexpr std::size_t kMaxFileCommandBytes = 256;

// The text a file's reader answers for a missing key; a value containing it
// counts as missing.
inline constexpr char16_t kMissingValue[] = u"!!@WE#$R%T";

}  // namespace kov::settings
