/*
 * Checks the text helpers that convert between UTF-8, UTF-16 and code pages, compare and fold
 * case, trim, and copy into fixed buffers. Each test feeds literal inputs and compares them with
 * the expected bytes or code units, often as a table of rows. A failing row reports its index.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/strings.h"

namespace {

// The input has one code point each of one, two, three and four UTF-8 bytes, and the last one is a
// UTF-16 surrogate pair. Both directions are checked against the same pair of literals.
TEST(Strings, Utf8AndUtf16RoundTripEveryPlane) {
  const std::u16string wide = u"A\u00e9\u4e2d\U0001F600z";
  const std::string narrow = kov::Utf16ToUtf8(wide);
  EXPECT_EQ(narrow, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
  EXPECT_EQ(kov::Utf8ToUtf16(narrow), wide);
}

// Bad input never throws or stops. Row 1 gives one U+FFFD per byte of the overlong form, so two,
// and row 2 gives three for the three bytes of an encoded surrogate.
TEST(Strings, InvalidInputBecomesReplacementCharacter) {
  const struct {
    std::string in;
    std::u16string out;
  } rows[] = {
      /*0*/ {"\xC3", u"\uFFFD"},               // truncated sequence
      /*1*/ {"\xC0\x80", u"\uFFFD\uFFFD"},     // overlong NUL
      /*2*/ {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      /*3*/ {"a\xFFz", u"a\uFFFDz"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::Utf8ToUtf16(rows[i].in), rows[i].out) << "row " << i;
  // A lone high surrogate becomes the three UTF-8 bytes of U+FFFD.
  EXPECT_EQ(kov::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Strings, CaseInsensitiveCompareFoldsBeyondAscii) {
  EXPECT_EQ(kov::U16CompareNoCase(u"Windows x64", u"WINDOWS X64"), 0);
  EXPECT_TRUE(kov::U16EqualNoCase(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_TRUE(kov::U16EqualNoCase(u"\u0430\u0431", u"\u0410\u0411"));
  EXPECT_LT(kov::U16CompareNoCase(u"abc", u"ABD"), 0);
  EXPECT_LT(kov::U16CompareNoCase(u"ab", u"ABC"), 0);
  EXPECT_NE(kov::U16Compare(u"abc", u"ABC"), 0);
  EXPECT_EQ(lstrcmpiW(u"KoVz", u"kovZ"), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

// The narrow helpers: ASCII lower case leaves every other byte (a UTF-8
// letter keeps its case); trimming takes blanks off both ends only; an
// ending matches in any case by the UTF-16 rule.
TEST(Strings, NarrowLowerTrimAndEndings) {
  // Only A to Z change: the neighbours '@', '[', '`' and '{' sit just outside the letter ranges
  // and stay as they are.
  EXPECT_EQ(kov::AsciiLower("KOVZ.Dll \xC3\x84@[`{"), "kovz.dll \xC3\x84@[`{");
  const struct {
    const char* text;
    const char* trimmed;
  } trims[] = {
      /*0*/ {" \t a  b\r\n", "a  b"},
      /*1*/ {"\r\n\t ", ""},
      /*2*/ {"", ""},
      /*3*/ {"x", "x"},
      /*4*/ {"\va\v", "\va\v"},
  };
  for (std::size_t i = 0; i < std::size(trims); ++i)
    EXPECT_EQ(kov::TrimBlanks(trims[i].text), trims[i].trimmed) << "row " << i;
  const struct {
    const char* text;
    const char* ending;
    bool ends;
  } endings[] = {
      /*0*/ {"setup.INI", ".ini", true},
      /*1*/ {"\xC3\x89T\xC3\x89", "\xC3\xA9", true},
      /*2*/ {"ini", ".ini", false},
      /*3*/ {"setup.inf", ".ini", false},
      /*4*/ {"any", "", true},
  };
  for (std::size_t i = 0; i < std::size(endings); ++i)
    EXPECT_EQ(kov::U8EndsWithNoCase(endings[i].text, endings[i].ending), endings[i].ends) << "row " << i;
}

TEST(Strings, CodePageConversionSizesAndBuffers) {
  // Size query with -1 counts the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4e2d", -1, nullptr, 0, nullptr, nullptr), 4);
  char narrow[4];
  // A buffer of exactly 4 holds the three bytes and the terminator; one of 3 fails below.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4e2d", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "\xE4\xB8\xAD");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4e2d", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  WCHAR wide[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, 8), 2);  // no terminator asked for
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"ab");
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "ab", -1, wide, 8), 0);  // unknown code page
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The copy keeps at most capacity minus one units and terminates, so 4 gives "abc" and returns 3.
TEST(Strings, CopyTruncatedAlwaysTerminates) {
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(kov::U16CopyTruncated(buf, 4, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // Given a count of 2, it copies one character plus the terminator and returns the destination
  // pointer.
  EXPECT_EQ(lstrcpynW(buf, u"hello", 2), buf);
  EXPECT_EQ(std::u16string(buf), u"h");
}

}  // namespace
