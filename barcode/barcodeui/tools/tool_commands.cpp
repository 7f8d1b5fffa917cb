// The fixed commands of the Tools page, one table per printer language.
#include "barcode/barcodeui/tools/tool_commands.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/base/strings.h"

namespace {

// One row of a language's table: group, label, kind and the command bytes
// (a header has none; typed commands and files start empty). The KOVZ
// commands carry no line end; the KOVA ones are STX/SOH commands ending in
// CR, written byte for byte.
struct ToolRow {
  int group;
  const char16_t* label;
  int kind;
  std::string_view bytes;
};

using namespace std::string_view_literals;

// Rows are listed in display order. TableOf starts a group at each header row and never reads the
// group field.
constexpr ToolRow kKovzTools[] = {
    {0, u"Action", kToolGroupHeader, ""sv},
    {0, u"Calibrate media", kToolFixedCommand, "~JC"sv},
    {0, u"Enter diagnostics mode", kToolFixedCommand, "~JD"sv},
    {0, u"Exit diagnostics mode", kToolFixedCommand, "~JE"sv},
    {0, u"Load factory defaults", kToolFixedCommand, "^XA^JUF^XZ"sv},
    {0, u"Reset printer", kToolFixedCommand, "~JR"sv},
    {0, u"Send command", kToolTypedCommand, ""sv},
    {0, u"Send file", kToolFile, ""sv},
    {1, u"Print", kToolGroupHeader, ""sv},
    {1, u"Feed one label", kToolFixedCommand, "~PH"sv},
    {1, u"Print configuration label", kToolFixedCommand, "~WC"sv},
    {1, u"Print object list", kToolFixedCommand, "^XA^WD*:*.*^XZ"sv},
};

// Same layout as the KOVZ table. The literal "\x02" "F\r" is split so that F is not read as one
// more hex digit of the escape.
constexpr ToolRow kKovaTools[] = {
    {0, u"Action", kToolGroupHeader, ""sv},
    {0, u"Calibrate media", kToolFixedCommand, "\x02JC\r"sv},
    {0, u"Reset printer", kToolFixedCommand, "\x01#\r"sv},
    {0, u"Cutter", kToolFixedCommand, "\x02o\r"sv},
    {0, u"Enable Printer Beeper", kToolFixedCommand, "\x02JZ1\r"sv},
    {0, u"Disable Printer Beeper", kToolFixedCommand, "\x02JZ0\r"sv},
    {0, u"Send command", kToolTypedCommand, ""sv},
    {0, u"Send file", kToolFile, ""sv},
    {1, u"Print", kToolGroupHeader, ""sv},
    {1, u"Feed one label", kToolFixedCommand, "\x02" "F\r"sv},
    {1, u"Print configuration label", kToolFixedCommand, "\x02Z\r"sv},
};

template <std::size_t N>
ToolTable TableOf(const ToolRow (&rows)[N]) {
  ToolTable table;
  for (const ToolRow& row : rows) {
    // A header row opens a new group before it is pushed, so it becomes [0] of that group. The
    // first row must therefore be a header, as it is in both tables.
    if (row.kind == kToolGroupHeader) table.emplace_back();
    ToolCommandRecord r;
    r.label = row.label;
    r.kind = row.kind;
    // Headers and empty rows get length 0. Every row passes through SetToolCommandText, so the
    // 1023-byte cap applies to the fixed commands as well.
    SetToolCommandText(r, std::string(row.bytes));
    table.back().push_back(r);
  }
  return table;
}

}  // namespace

ToolTable BuildToolTable(int printerLanguage) {
  if (printerLanguage == kLanguageKovz) return TableOf(kKovzTools);
  if (printerLanguage == kLanguageKova) return TableOf(kKovaTools);
  // Any other language gets an empty table, and the Tools page then leaves both lists empty.
  return {};
}

std::u16string ToolHeaderKey(int group) {
  return u"IDC_TOOLS_LIST_COMMANDTYPE" + kov::Utf8ToUtf16(std::to_string(group));
}

std::u16string ToolCommandKey(int printerLanguage, int group, int position) {
  const char16_t* infix = printerLanguage == kLanguageKovz   ? u"_KOVZ_"
                          : printerLanguage == kLanguageKova ? u"_KOVA_"
                                                             : nullptr;
  if (infix == nullptr) return {};
  // Example: KOVZ, group 1, position 2 gives IDC_TOOLS_LIST_COMMANDNAME_KOVZ_257 (256 * 1 + 2 -
  // 1). The first command of group 0 ends in _0.
  return u"IDC_TOOLS_LIST_COMMANDNAME" + std::u16string(infix) +
         kov::Utf8ToUtf16(std::to_string(256 * group + position - 1));
}

void SetToolCommandText(ToolCommandRecord& record, const std::string& text) {
  // Clearing first and copying at most 1023 bytes leaves at least one zero byte after the content.
  // A file path stored here is then a zero-terminated string that SendFileToPrinter can take as it
  // is.
  record.command.fill(0);
  // Longer text is cut. For example, 1500 bytes of text store 1023 bytes and give a length of
  // 1023.
  const std::size_t n = std::min(text.size(), kToolCommandBytes - 1);
  std::memcpy(record.command.data(), text.data(), n);
  record.length = static_cast<int>(n);
}
