// What both kinds of script write alike (see script_syntax.h).
#include "host/sheets/script_syntax.h"

#include <cctype>
#include <charconv>

#include "host/sheets/control_list.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

// The keys, each under the names a script may give it.
constexpr ScriptKey kKeys[] = {
    {"Enter", VK_RETURN, false}, {"Esc", VK_ESCAPE, false},  {"Escape", VK_ESCAPE, false},
    {"Tab", VK_TAB, false},      {"Shift+Tab", VK_TAB, true}, {"Space", VK_SPACE, false},
    {"Up", VK_UP, false},        {"Down", VK_DOWN, false},    {"Left", VK_LEFT, false},
    {"Right", VK_RIGHT, false},  {"Home", VK_HOME, false},    {"End", VK_END, false},
    {"Delete", VK_DELETE, false}, {"Backspace", VK_BACK, false},
};

// "#N" as an index: digits only after the '#', no sign, within an int.
int IndexOf(const std::string& text) {
  // The digit check after '#' rejects "#-1" and "#+3", since from_chars alone would take a '-'.
  // end == last then refuses trailing text, and a value beyond int sets error: "#12" gives 12,
  // "#1x" gives -1.
  if (text.size() < 2 || text[0] != '#' || !std::isdigit(static_cast<unsigned char>(text[1]))) return -1;
  int index = -1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data() + 1, last, index);
  return error == std::errc() && end == last ? index : -1;
}

}  // namespace

bool SplitControlText(const std::string& value, std::string* id, std::string* text) {
  // The first ':' or ',' splits, so "1310:a,b" gives the id "1310" and the text "a,b". The text
  // keeps its blanks, and only the id is trimmed.
  const std::size_t at = value.find_first_of(":,");
  if (at == std::string::npos) return false;
  *id = kov::TrimBlanks(value.substr(0, at));
  *text = value.substr(at + 1);
  return true;
}

// Three passes in priority order: exact text, then any case, then "#N". An entry whose text is
// literally "#2" therefore wins over index 2.
int FindEntry(const std::vector<std::string>& entries, const std::string& text, std::string* why) {
  const int count = static_cast<int>(entries.size());
  for (int i = 0; i < count; ++i)
    if (entries[static_cast<std::size_t>(i)] == text) return i;
  for (int i = 0; i < count; ++i)
    if (kov::U8EqualNoCase(entries[static_cast<std::size_t>(i)], text)) return i;
  const int index = IndexOf(text);
  // An index past the last entry falls through to the error, as -1 does.
  if (index >= 0 && index < count) return index;
  *why = "the list has no entry \"" + text + "\" (" +
         (count == 0 ? std::string("it is empty")
                     : "entries: " + QuotedList(entries) + "; by index #0 to #" + std::to_string(count - 1)) +
         ")";
  return -1;
}

int FindTitle(const std::vector<std::string>& titles, const std::string& which) {
  for (std::size_t i = 0; i < titles.size(); ++i)
    if (kov::U8EqualNoCase(titles[i], which)) return static_cast<int>(i);
  return -1;
}

int TabInEitherLanguage(const std::string& which, const std::function<std::vector<std::string>(int)>& titlesIn) {
  // Language 1 is tried before 0, so a title found in both lists gives language 1's index.
  for (int language : {1, 0})
    if (const int index = FindTitle(titlesIn(language), which); index >= 0) return index;
  return -1;
}

std::string QuotedList(const std::vector<std::string>& texts) {
  std::string list;
  // A comma goes before every text but the first: {a, b} gives "a", "b", each in double quotes.
  for (const std::string& t : texts) list += (list.empty() ? "\"" : ", \"") + t + "\"";
  return list;
}

std::vector<std::string> ListEntries(HWND list) {
  // Any class other than ComboBox is sent list-box messages.
  const bool combo = ControlClass(list) == "ComboBox";
  const UINT textLen = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  std::vector<std::string> entries;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, textLen, static_cast<WPARAM>(i), 0);
    // A negative length, as an error reply gives, counts as 0. The extra unit leaves room for the
    // terminating NUL, and the resize then cuts the text at the first NUL within the buffer.
    std::u16string t(static_cast<std::size_t>(length > 0 ? length : 0) + 1, u'\0');
    SendMessageW(list, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(kov::U16LenBounded(t.data(), t.size()));
    entries.push_back(kov::Utf16ToUtf8(t));
  }
  return entries;
}

const ScriptKey* FindScriptKey(const std::string& name) {
  // The first name matching in any case wins. "Esc" and "Escape" both give VK_ESCAPE, and
  // "Shift+Tab" is Tab with shift set.
  for (const ScriptKey& k : kKeys)
    if (kov::U8EqualNoCase(k.name, name)) return &k;
  return nullptr;
}

std::string ScriptKeyNames() {
  std::string names;
  // Every name is listed in table order, aliases included.
  for (const ScriptKey& k : kKeys) names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

}  // namespace kovhost
