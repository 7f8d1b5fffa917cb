// The Tools page's command table: per printer language, groups of commands
// (a header record carrying the group's label, then the commands). The
// table lives in its page; a typed command or a chosen file path changes it
// in memory only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

enum ToolCommandKind : int {
  kToolGroupHeader = 0,
  kToolFixedCommand = 1,
  kToolTypedCommand = 2,  // the command is what the user typed (ANSI text)
  kToolFile = 3,          // the command is a file path (ANSI text)
};

constexpr std::size_t kToolCommandBytes = 1024;

struct ToolCommandRecord {
  std::u16string label;
  std::array<char, kToolCommandBytes> command{};  // zero-filled behind the content
  int length = 0;  // bytes to send (fixed and typed commands)
  int kind = kToolGroupHeader;
};

using ToolGroup = std::vector<ToolCommandRecord>;  // [0] is the header
using ToolTable = std::vector<ToolGroup>;

// Printer languages by PIDX_bCommandSet.
constexpr int kLanguageKovz = 1;
constexpr int kLanguageKova = 2;

// The table of a printer language, in display order; empty for a language
// other than KOVZ (1) and KOVA (2).
ToolTable BuildToolTable(int printerLanguage);

// Text keys of the table's labels: "IDC_TOOLS_LIST_COMMANDTYPE<group>" for a
// header; "IDC_TOOLS_LIST_COMMANDNAME_KOVZ_<n>" / "..._KOVA_<n>" for the
// command at position p (1 on) of group g, n = 256 * g + p - 1. Empty for a
// language without a table.
std::u16string ToolHeaderKey(int group);
std::u16string ToolCommandKey(int printerLanguage, int group, int position);

// Stores text (ANSI bytes) as the record's command: 1024 zero bytes, then at
// most 1023 bytes of the text.
void SetToolCommandText(ToolCommandRecord& record, const std::string& text);
