// What kovui's sheet scripts and kovsetup's wizard scripts write alike: a
// control and its text, a list's entry by text or "#N", the keys' names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sheets/script_syntax.h"
#include "platform/base/strings.h"
#include "platform/user/user.h"

namespace {

using Entries = std::vector<std::string>;

// The entry a text names: the same text first, then the same text in
// another case, then "#N"; each row's why is what a miss says.
TEST(ScriptSyntax, FindEntryByTextThenAnyCaseThenIndex) {
  // Each row gives the list, the text looked for and the index expected; for a miss (-1) it also
  // gives the exact message FindEntry writes. Rows 0 to 3 show that an exact match wins over an
  // earlier entry that matches only in another case. So "abc" in {"ABC", "abc"} gives 1, while
  // "aBc" has no exact match and takes the first entry that matches in any case, 0.
  const struct {
    Entries entries;
    const char* text;
    int index;
    const char* why;  // for -1
  } rows[] = {
      /*0*/ {{"abc", "ABC"}, "ABC", 1, ""},
      /*1*/ {{"abc", "ABC"}, "abc", 0, ""},
      /*2*/ {{"abc", "ABC"}, "aBc", 0, ""},
      /*3*/ {{"ABC", "abc"}, "abc", 1, ""},
      /*4*/ {{"Letter", "A4"}, "a4", 1, ""},
      /*5*/ {{"Letter", "Äpfel"}, "äPFEL", 1, ""},
      /*6*/ {{"Letter", "A4", "A5"}, "#0", 0, ""},
      /*7*/ {{"Letter", "A4", "A5"}, "#2", 2, ""},
      /*8*/ {{"Letter", "A4", "A5"}, "#02", 2, ""},
      // A text before an index: the entry "#0" is named by its text.
      /*9*/ {{"a", "b", "#0"}, "#0", 2, ""},
      /*10*/ {{"a", "b", "#1"}, "#1", 2, ""},
      // An index one past the last, a sign, no digits, trailing text, a
      // number without '#', or one past what an int holds name nothing.
      /*11*/ {{"a", "b"}, "#2", -1, "the list has no entry \"#2\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*12*/ {{"a", "b"}, "#-0", -1, "the list has no entry \"#-0\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*13*/ {{"a", "b"}, "#+1", -1, "the list has no entry \"#+1\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*14*/ {{"a", "b"}, "#", -1, "the list has no entry \"#\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*15*/ {{"a", "b"}, "#1x", -1, "the list has no entry \"#1x\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*16*/ {{"a", "b"}, "1", -1, "the list has no entry \"1\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*17*/ {{"a", "b"}, "# 1", -1, "the list has no entry \"# 1\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*18*/ {{"a", "b"}, "#4294967297", -1,
              "the list has no entry \"#4294967297\" (entries: \"a\", \"b\"; by index #0 to #1)"},
      /*19*/ {{"a"}, "b", -1, "the list has no entry \"b\" (entries: \"a\"; by index #0 to #0)"},
      /*20*/ {{}, "#0", -1, "the list has no entry \"#0\" (it is empty)"},
      /*21*/ {{}, "", -1, "the list has no entry \"\" (it is empty)"},
      /*22*/ {{"a", ""}, "", 1, ""},
      /*23*/ {{"a b"}, "a  b", -1, "the list has no entry \"a  b\" (entries: \"a b\"; by index #0 to #0)"},
  };
  // The message starts as "untouched", so the check shows that FindEntry writes it only on a miss
  // and leaves it as it was when an entry is found.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string why = "untouched";
    EXPECT_EQ(kovhost::FindEntry(rows[i].entries, rows[i].text, &why), rows[i].index) << "row " << i;
    EXPECT_EQ(why, rows[i].index < 0 ? std::string(rows[i].why) : "untouched") << "row " << i;
  }
}

// The split is at whichever of ':' and ',' comes first. Row 3, "IDC_PAPER:a,b", splits at ':' and
// keeps "a,b" as the text. Row 2 shows blanks and tabs trimmed around the id, while the text keeps
// its own.
TEST(ScriptSyntax, SplitControlTextAtTheFirstColonOrComma) {
  const struct {
    const char* value;
    bool split;
    const char* id;
    const char* text;
  } rows[] = {
      /*0*/ {"IDC_PAPER:A4", true, "IDC_PAPER", "A4"},
      /*1*/ {"IDC_PAPER,A4", true, "IDC_PAPER", "A4"},
      /*2*/ {" \tIDC_PAPER \t, a:b ", true, "IDC_PAPER", " a:b "},
      /*3*/ {"IDC_PAPER:a,b", true, "IDC_PAPER", "a,b"},
      /*4*/ {"IDC_X:", true, "IDC_X", ""},
      /*5*/ {":text", true, "", "text"},
      /*6*/ {"  ,x", true, "", "x"},
      /*7*/ {"I", false, "kept", "kept"},
      /*8*/ {"", false, "kept", "kept"},
      /*9*/ {"a b:c", true, "a b", "c"},
  };
  // Both outputs start as "kept", so a value with neither separator (rows 7 and 8) is seen to
  // leave them unchanged while the call returns false.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string id = "kept", text = "kept";
    EXPECT_EQ(kovhost::SplitControlText(rows[i].value, &id, &text), rows[i].split) << "row " << i;
    EXPECT_EQ(id, rows[i].id) << "row " << i;
    EXPECT_EQ(text, rows[i].text) << "row " << i;
  }
}

// Every text is quoted, the empty one too, and the texts are joined by ", "; an empty list gives
// an empty string with no quotes at all.
TEST(ScriptSyntax, QuotedListJoinsTextsInQuotes) {
  EXPECT_EQ(kovhost::QuotedList({}), "");
  EXPECT_EQ(kovhost::QuotedList({""}), "\"\"");
  EXPECT_EQ(kovhost::QuotedList({"A4"}), "\"A4\"");
  EXPECT_EQ(kovhost::QuotedList({"A4", "", "Letter"}), "\"A4\", \"\", \"Letter\"");
}

// A vk of 0 marks a name that must find no key. Names match whole, in any case, so a trailing
// blank ("Enter "), a bare "Shift+", a short form such as "Del" or an unlisted key such as "F1"
// finds nothing.
TEST(ScriptSyntax, KeysByNameInAnyCase) {
  const struct {
    const char* name;
    UINT vk;  // 0: no key
    bool shift;
  } rows[] = {
      {"Enter", VK_RETURN, false},   {"esc", VK_ESCAPE, false},   {"ESCAPE", VK_ESCAPE, false},
      {"tab", VK_TAB, false},        {"SHIFT+TAB", VK_TAB, true}, {"space", VK_SPACE, false},
      {"Up", VK_UP, false},          {"DOWN", VK_DOWN, false},    {"left", VK_LEFT, false},
      {"Right", VK_RIGHT, false},    {"home", VK_HOME, false},    {"END", VK_END, false},
      {"delete", VK_DELETE, false},  {"BackSpace", VK_BACK, false},
      {"F1", 0, false},              {"", 0, false},              {"Shift+", 0, false},
      {"Enter ", 0, false},          {"Del", 0, false},
  };
  for (const auto& row : rows) {
    const kovhost::ScriptKey* key = kovhost::FindScriptKey(row.name);
    if (row.vk == 0) {
      EXPECT_EQ(key, nullptr) << row.name;
      continue;
    }
    // ASSERT ends the test when a known name finds no key, so key is never dereferenced while
    // null.
    ASSERT_NE(key, nullptr) << row.name;
    EXPECT_EQ(key->vk, row.vk) << row.name;
    EXPECT_EQ(key->shift, row.shift) << row.name;
  }
  // The list of names keeps table order and each name's own case, with "Esc" and "Escape" as
  // separate entries.
  EXPECT_EQ(kovhost::ScriptKeyNames(),
            "Enter, Esc, Escape, Tab, Shift+Tab, Space, Up, Down, Left, Right, Home, End, Delete, Backspace");
}

// A combo box's and a list box's entries, in list order, the empty one and
// one longer than any fixed buffer among them.
TEST(ScriptSyntax, ListEntriesOfComboAndListBoxes) {
  kov::ui::ResetEngine();
  // At 300 UTF-16 units this text is longer than any fixed buffer, so ListEntries must read each
  // entry at its full length. The empty and non-ASCII texts check that they come back as UTF-8 in
  // the same order.
  const std::u16string longText(300, u'x');
  const std::u16string texts[] = {u"Letter", u"", u"Äpfel", longText};
  const struct {
    const char16_t* cls;
    DWORD style;
    UINT add;
  } kinds[] = {{u"ComboBox", CBS_DROPDOWNLIST, CB_ADDSTRING}, {u"ListBox", 0, LB_ADDSTRING}};
  // Neither control is made with a sort style, so entries stay in the order they were added. Each
  // kind is first checked empty, which must give no entries, then with the four texts.
  for (const auto& kind : kinds) {
    HWND list = CreateWindowExW(0, kind.cls, u"", WS_POPUP | kind.style, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(kovhost::ListEntries(list), Entries{}) << kov::Utf16ToUtf8(kind.cls);
    for (const std::u16string& t : texts) SendMessageW(list, kind.add, 0, reinterpret_cast<LPARAM>(t.c_str()));
    EXPECT_EQ(kovhost::ListEntries(list), (Entries{"Letter", "", "Äpfel", std::string(300, 'x')}))
        << kov::Utf16ToUtf8(kind.cls);
    // Each control is destroyed before the next kind is made, and the engine is reset once both
    // are done.
    DestroyWindow(list);
  }
  kov::ui::ResetEngine();
}

}  // namespace
