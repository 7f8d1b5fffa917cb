// Driver settings as text: the property's width decides how its value is
// read and written.
#include "host/unidrv/store/property_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "core/property/property.h"
#include "core/property/value_rules.h"
#include "host/print/job.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// A value property of the printer's record as an integer, as wide as its
// class; false when it has none.
bool ReadIntegerProperty(CPrinter* printer, int id, int64_t* value) {
  // Groups 4000 and 5000 hold float and double values, which are not read as integers; width 0
  // means the id holds no value.
  const int width = PropertyWidth(id);
  if (width == 0 || PropertyGroup(id) == 4000 || PropertyGroup(id) == 5000) return false;
  uint8_t raw[8] = {};
  // Always reads record index 0, so rules see the first value of another property.
  if (printer->GetPropertyData(id, raw, 0) != 0) return false;
  uint64_t bits = 0;
  // Only the width's low bytes land in a zeroed word, so a 2-byte 0xFFFF reads as 65535, not -1.
  std::memcpy(&bits, raw, static_cast<size_t>(width));  // little-endian low bytes
  // 1, 2 and 4-byte properties read as unsigned, as the pages read them.
  *value = static_cast<int64_t>(bits);
  return true;
}

}  // namespace

// The name is parsed as a job file's [Settings] key, so commands and job files accept the same
// spellings; the parser's JobError becomes InputError.
int PropertyId(const std::string& text, int* index) {
  SettingOverride key;
  const bool indexed = text.find('[') != std::string::npos;
  try {
    ParseSettingKey(text, text, &key);
    // An index given with --index is checked as one in the name is.
    if (!indexed && *index != 0)
      ParseSettingKey(text + "[" + std::to_string(*index) + "]", "--index " + std::to_string(*index), &key);
  } catch (const JobError& e) {
    throw InputError(e.what());
  }
  // An index in brackets and one from --index must agree: "X[2]" with --index 2 passes, with
  // --index 3 throws; --index 0 counts as not given.
  if (indexed && *index != 0 && *index != key.index)
    throw InputError(text + ": the record index is given twice (--index " + std::to_string(*index) + ")");
  // Without brackets *index keeps the --index value, already checked above.
  if (indexed) *index = key.index;
  return key.id;
}

// Printable ASCII is kept, a backslash is doubled, and every other byte, 0x7F and above included,
// becomes \xNN in upper-case hex, so ESC prints as "\x1B" and UnescapeBytes gives the bytes back.
std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string UnescapeBytes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as itself.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // After a backslash come \r, \n, \t, \xNN with exactly two hex digits, or any other character
    // taken literally, so "\\" gives one backslash and "\xG1" gives "xG1".
    const char c = text[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
             std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

static std::string Describe(int id, int rc) {
  return "property " + std::to_string(id) + ": the printer core refused it (code " +
         std::to_string(rc) + ")";
}

// The id's group decides the reading: 44000 as UTF-16 up to the first NUL or the buffer's end,
// 45000 as bytes up to the first zero byte.
std::string ValueText(int id, const std::vector<BYTE>& bytes) {
  const int group = PropertyGroup(id);
  if (group == 44000) {
    const size_t units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    return U8(text.substr(0, kov::U16LenBounded(text.c_str(), units)));
  }
  if (group == 45000) {
    std::string raw(bytes.begin(), bytes.end());
    return EscapeBytes(raw.substr(0, raw.find('\0')));
  }
  // Fixed-size values are copied into 8 zeroed bytes, so a shorter buffer reads zero-padded.
  uint8_t raw[8] = {};
  std::memcpy(raw, bytes.data(), std::min<size_t>(bytes.size(), sizeof raw));
  if (group == 4000) {
    float v;
    std::memcpy(&v, raw, sizeof v);
    return std::to_string(v);
  }
  if (group == 5000) {
    double v;
    std::memcpy(&v, raw, sizeof v);
    return std::to_string(v);
  }
  const int width = PropertyWidth(id);
  long long v = 0;
  // Unlike ReadIntegerProperty, 2 and 4-byte values are shown signed, so 0xFFFF shows as -1;
  // 1-byte values stay 0 to 255 and an unknown width reads one byte.
  std::memcpy(&v, raw, static_cast<std::size_t>(width > 0 && width <= 8 ? width : 1));
  if (width == 2) v = static_cast<int16_t>(v);
  if (width == 4) v = static_cast<int32_t>(v);
  return std::to_string(v);
}

std::string GetValue(CPrinter* printer, int id, int index) {
  const int group = PropertyGroup(id);
  // Text groups get 1024 bytes; other values get 8, the size of a double or a 64-bit integer.
  std::vector<BYTE> buffer(group == 44000 || group == 45000 ? 1024 : 8, 0);
  const int rc = group == 44000 || group == 45000
                     ? printer->GetPropertyString(id, buffer.data(), static_cast<int>(buffer.size()), index)
                     : printer->GetPropertyData(id, buffer.data(), index);
  if (rc != 0) throw InputError(Describe(id, rc));
  return ValueText(id, buffer);
}

// Resolution ids are checked against the model's dpi alone; other ids look up their rule for the
// record's command set, taken as 0 when it cannot be read.
std::string RuleRefusal(CPrinter* printer, const PrinterModel& model, int id, bool isDouble, int64_t integer,
                        double real) {
  if (id == PIDX_iPrintQuality || id == PIDX_iYResolution) return ResolutionRefusal(integer, model.dpi, model.name);
  int64_t commandSet = 0;
  ReadIntegerProperty(printer, PIDX_bCommandSet, &commandSet);
  // Lets a rule depend on other integer properties of the same record.
  const kov::property::PropertyReader read = [printer](int other, int64_t* value) {
    return ReadIntegerProperty(printer, other, value);
  };
  kov::property::ValueRule rule = kov::property::FindValueRule(id, static_cast<int>(commandSet));
  // What the model's lists do not offer may still be chosen from outside
  // (inline graphics, bZip 1, are offered by no KOVZ model's mask and are
  // what the stored streams use): a mask setting is checked as a bit number,
  // so it stays a well-formed command.
  if (rule.kind == kov::property::RuleKind::kMaskBit) {
    rule = kov::property::ValueRule{};
    rule.kind = kov::property::RuleKind::kIntRange;
    rule.min = 0;
    rule.max = 31;
    rule.printerSetting = true;
  }
  const kov::property::RuleVerdict verdict = isDouble ? kov::property::CheckDoubleValue(rule, real, read)
                                                      : kov::property::CheckIntValue(rule, integer, read);
  return verdict.passes ? std::string() : verdict.allowed;
}

void SetValue(CPrinter* printer, const PrinterModel& model, int id, int index, const std::string& value) {
  const int group = PropertyGroup(id);
  int rc = 0;
  bool isDouble = false;
  int64_t integer = 0;
  double real = 0.0;
  try {
    if (group == 44000) {
      std::u16string text = U16(value);
      rc = printer->SetPropertyString(id, text.data(),
                                      static_cast<int>((text.size() + 1) * sizeof(WCHAR)), index);
    } else if (group == 45000) {
      std::string bytes = UnescapeBytes(value);
      rc = printer->SetPropertyString(id, bytes.data(), static_cast<int>(bytes.size()), index);
    } else if (group == 4000) {
      // The rule check gets the float as stored, widened to double, not the typed text.
      float v = std::stof(value);
      rc = printer->SetPropertyData(id, &v, index);
      isDouble = true;
      real = v;
    } else if (group == 5000) {
      double v = std::stod(value);
      rc = printer->SetPropertyData(id, &v, index);
      isDouble = true;
      real = v;
    } else {
      const int width = PropertyWidth(id);
      if (width <= 0) throw InputError("property " + std::to_string(id) + " has no value to set");
      std::size_t used = 0;
      // Base 0 accepts "0x" hex and leading-zero octal; used must reach the end, so "12abc" is
      // refused.
      const long long v = std::stoll(value, &used, 0);
      // The range takes both signed and unsigned readings of the width: for 2 bytes -32768 to
      // 65535, for 4 bytes -2^31 to 2^32-1; 8 bytes take the signed 64-bit range.
      const long long lo = width == 8 ? INT64_MIN : -(1LL << (width * 8 - 1));
      const long long hi = width == 8 ? INT64_MAX : (1LL << (width * 8)) - 1;
      if (used != value.size() || v < lo || v > hi)
        throw InputError("'" + value + "' does not fit the property's " + std::to_string(width * 8) +
                         " bits");
      uint8_t raw[8] = {};
      // Copies the low bytes of v, so -1 and 65535 store the same two bytes in a 2-byte property.
      std::memcpy(raw, &v, static_cast<std::size_t>(width));
      rc = printer->SetPropertyData(id, raw, index);
      integer = v;
    }
  } catch (const std::logic_error&) {  // stof/stoll
    throw InputError("'" + value + "' is not a number");
  }
  if (rc != 0) throw InputError(Describe(id, rc));
  // Text and byte values have no settings rule, so the core accepting them is enough.
  if (group == 44000 || group == 45000) return;
  const std::string allowed = RuleRefusal(printer, model, id, isDouble, integer, real);
  if (!allowed.empty()) throw InputError("'" + value + "' is not allowed (allowed: " + allowed + ")");
}

}  // namespace kovhost
