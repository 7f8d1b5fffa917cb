// What kovui's sheet scripts and kovsetup's wizard scripts write alike: a
// control and a text ("ID:TEXT" or "ID,TEXT"), a list's entry by its text or
// "#N" by its index, and the names of keys.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/user.h"

namespace kovhost {

// "ID:TEXT" or "ID,TEXT": the control before the first ':' or ',' (its
// spaces around it dropped) and the text after it. False when there is
// neither.
bool SplitControlText(const std::string& value, std::string* id, std::string* text);

// The entry a step names among a list's entries (their texts, in list
// order): the first whose text is text, else the first whose text is text
// in another case, else with "#N" the entry at index N (from 0). A number
// without '#' is a text like any other: "31" is never the 32nd entry. -1
// when none is named, and *why says so with the entries there are.
int FindEntry(const std::vector<std::string>& entries, const std::string& text, std::string* why);

// Every name a script writes (a section, a key, a tab's title, a list's
// entry in the any-case pass of FindEntry) matches in any case by one rule,
// kov::U8EqualNoCase: Windows' folding of ASCII, Latin-1, Greek and Cyrillic
// letters.

// The first of titles that which names in any case, or -1.
int FindTitle(const std::vector<std::string>& titles, const std::string& which);

// The tab a title in either language names, English first (language 1, then
// 0), so a script or a picture asked for on a machine of one language runs
// on the other too: titlesIn(language) gives that language's tab titles
// (none for a language not to look in). -1 when neither names it.
int TabInEitherLanguage(const std::string& which, const std::function<std::vector<std::string>(int)>& titlesIn);

// The texts each in double quotes, joined by ", " (as errors list a list's
// entries, a sheet's tabs or a grid's rows); "" for none.
std::string QuotedList(const std::vector<std::string>& texts);

// The texts of a combo box's or list box's entries, in list order.
std::vector<std::string> ListEntries(HWND list);

// A key a step presses, by its name in any case ("Esc", "ESC", "escape").
struct ScriptKey {
  const char* name;
  UINT vk;
  bool shift;
};
// The key of that name, or null.
const ScriptKey* FindScriptKey(const std::string& name);
// The keys' names joined by ", ", as help and errors list them.
std::string ScriptKeyNames();

}  // namespace kovhost
