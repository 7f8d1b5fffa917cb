// The one case rule of scripts: a tab's title and a list's entry (as a
// section's or key's name) match in any case alike, letters beyond ASCII
// included, and a tab is looked for in the other language only when the
// first has none of that title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sheets/script_syntax.h"
#include "platform/base/strings.h"

namespace {

TEST(ScriptNames, TitlesEntriesAndNamesMatchInAnyCaseByOneRule) {
  const std::vector<std::string> names = {"G\u00e9n\u00e9ral", "\u00c4rger", "\u041f\u0430\u043f\u043a\u0430",
                                          "Stocks", "\u03a3\u03b5\u03bb\u03af\u03b4\u03b1"};
  const struct {
    const char* which;
    int index;  // -1: none
  } rows[] = {
      /*0*/ {"G\u00c9N\u00c9RAL", 0},
      /*1*/ {"\u00e4RGER", 1},
      /*2*/ {"\u041f\u0410\u041f\u041a\u0410", 2},
      /*3*/ {"sTOCKS", 3},
      /*4*/ {"\u03c3\u03b5\u03bb\u03af\u03b4\u03b1", 4},
      /*5*/ {"General", -1},  // an accent is no matter of case
      /*6*/ {"\u00c4rge", -1},
      /*7*/ {"Stocks ", -1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string why;
    EXPECT_EQ(kovhost::FindTitle(names, rows[i].which), rows[i].index) << "row " << i;
    EXPECT_EQ(kovhost::FindEntry(names, rows[i].which, &why), rows[i].index) << "row " << i;
    for (std::size_t n = 0; n < names.size(); ++n)
      EXPECT_EQ(kov::U8EqualNoCase(names[n], rows[i].which), static_cast<int>(n) == rows[i].index)
          << "row " << i << ", name " << n;
  }
}

TEST(ScriptNames, ATabIsNamedInEitherLanguageEnglishFirst) {
  // English (1) and Chinese (0) titles; "Tools" stands at another place in
  // the Chinese sheet, as a title a translator kept.
  const std::vector<std::string> english = {"General", "Stocks", "Tools"};
  const std::vector<std::string> chinese = {"\u5e38\u89c4", "Tools", "\u7eb8\u5f20"};
  const struct {
    const char* which;
    int index;
    int asked;  // languages asked for their titles
  } rows[] = {
      /*0*/ {"stocks", 1, 1},
      /*1*/ {"\u7eb8\u5f20", 2, 2},
      /*2*/ {"TOOLS", 2, 1},
      /*3*/ {"Paper", -1, 2},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    int asked = 0;
    const int index = kovhost::TabInEitherLanguage(rows[i].which, [&](int language) {
      ++asked;
      return language == 1 ? english : chinese;
    });
    EXPECT_EQ(index, rows[i].index) << "row " << i;
    EXPECT_EQ(asked, rows[i].asked) << "row " << i;
  }
}

}  // namespace
