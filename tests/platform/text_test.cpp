// Wide formatting, number parsing, upper-casing, collation and the machine's
// ANSI code page.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"

namespace {

// Each row formats with the variadic call and stores the result next to the expected text, so
// every conversion is checked in one pass.
TEST(Text, FormatsTheConversionsThePagesUse) {
  struct Row {
    std::u16string got;
    std::u16string want;
  };
  const Row rows[] = {
      /* 0*/ {kov::FormatW(u"%d", -42), u"-42"},
      /* 1*/ {kov::FormatW(u"%s%d", u"IDC_ITEM", 7), u"IDC_ITEM7"},
      /* 2*/ {kov::FormatW(u"%d x %d", 10, 10), u"10 x 10"},
      /* 3*/ {kov::FormatW(u"%02d", 3), u"03"},
      /* 4*/ {kov::FormatW(u"<\\x%02X>", 0x1B), u"<\\x1B>"},
      /* 5*/ {kov::FormatW(u"%0.2f", 12.345), u"12.35"},  // 12.345 is 12.3449999... in binary: %f rounds it
      /* 6*/ {kov::FormatW(u"%.3f", 0.5f), u"0.500"},
      /* 7*/ {kov::FormatW(u"%s %.2f - %.2f%s%s", u"Bar height", 1.6, 500.0, u"mm", u"!"),
              u"Bar height 1.60 - 500.00mm!"},
      /* 8*/ {kov::FormatW(u"%hs|%S", "narrow", "wide?"), u"narrow|wide?"},
      /* 9*/ {kov::FormatW(u"%-5s|%5s|%c", u"ab", u"cd", u'\u4e2d'), u"ab   |   cd|\u4e2d"},
      /*10*/ {kov::FormatW(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
      /*11*/ {kov::FormatW(u"%u %x %I64d %lld %%", 4000000000u, 255u, 1LL << 40, -5LL),
              u"4000000000 ff 1099511627776 -5 %"},
      /*12*/ {kov::FormatW(u"%*d|%.*s", 4, 7, 2, u"abcdef"), u"   7|ab"},
      /*13*/ {kov::FormatW(u"%q and 50%"), u"%q and 50%"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(Text, FormattedNumbersIgnoreTheLocale) {
  // The name is copied into a string at once, because a later setlocale call may overwrite the
  // text the returned pointer refers to.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // Any locale with a decimal comma that the machine has; without one the
  // check still runs in "C".
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  // With a decimal-comma locale active, the output and the parse below must still use a dot.
  EXPECT_EQ(kov::FormatW(u"%0.2f", 2.5), u"2.50");
  EXPECT_DOUBLE_EQ(_wtof(u"2.5"), 2.5);
  // Restores the saved locale so later tests run as before.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Text, SafeAndCountedFormsCutAsDocumented) {
  WCHAR buf[6];
  // "12345" needs six units with its terminator, which fills the buffer exactly.
  EXPECT_EQ(StringCchPrintfW(buf, 6, u"%d", 12345), S_OK);
  EXPECT_EQ(std::u16string(buf), u"12345");
  // Six digits do not fit: the result is cut to five and terminated, and the call reports the
  // shortfall.
  EXPECT_EQ(StringCchPrintfW(buf, 6, u"%d", 123456), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"12345");  // cut and terminated
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);

  WCHAR c[4] = {u'#', u'#', u'#', u'#'};
  // When the text fits with room to spare, the call returns the count and writes a terminator.
  EXPECT_EQ(_snwprintf(c, 4, u"%s", u"ab"), 2);
  EXPECT_EQ(std::u16string(c), u"ab");
  EXPECT_EQ(_snwprintf(c, 4, u"%s", u"abcd"), 4);  // exactly fits, no terminator
  EXPECT_EQ(std::u16string(c, 4), u"abcd");
  // Text longer than the count gives -1, and the buffer holds its first four units unterminated.
  EXPECT_EQ(_snwprintf(c, 4, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(c, 4), u"abcd");
}

TEST(Text, NumberParsing) {
  struct IntRow {
    const char16_t* text;
    int value;
  };
  // Parsing skips leading whitespace and stops at the first non-digit. Anything out of range
  // clamps to INT_MAX or INT_MIN, and text with no leading number gives 0.
  const IntRow ints[] = {{u"42", 42},         {u"  -17abc", -17},    {u"+8", 8},
                         {u"", 0},            {u"x1", 0},            {u"99999999999", INT_MAX},
                         {u"-99999999999", INT_MIN}, {u"2147483647", INT_MAX}, {u"\t\n 5", 5}};
  for (size_t i = 0; i < std::size(ints); ++i)
    EXPECT_EQ(_wtoi(ints[i].text), ints[i].value) << "row " << i;
  EXPECT_EQ(_wtoi(nullptr), 0);

  struct FloatRow {
    const char16_t* text;
    double value;
  };
  // A comma is not a decimal separator here, so "1,5" parses as 1.0. Text with no number gives
  // 0.0.
  const FloatRow floats[] = {{u"1.5", 1.5},       {u" -2e3", -2000.0}, {u".25mm", 0.25},
                             {u"12.34abc", 12.34}, {u"abc", 0.0},       {u"", 0.0},
                             {u"1,5", 1.0},       {u"+0.125", 0.125}};
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_DOUBLE_EQ(_wtof(floats[i].text), floats[i].value) << "row " << i;
  // A value beyond the double range comes back as infinity.
  EXPECT_TRUE(std::isinf(_wtof(u"1e999")));
}

TEST(Text, UpperCasingTextsAndSingleCharacters) {
  WCHAR text[] = u"ean13 \u00e9\u03b1\u0434 \u4e2d";
  // Upper-casing works in place on Latin, Greek and Cyrillic letters and returns the same pointer.
  // The ideograph has no case and stays as it is.
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"EAN13 \u00c9\u0391\u0414 \u4e2d");
  // A "pointer" whose value is a single character is treated as that character, and the
  // upper-cased character comes back in the return value.
  const auto one = reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(ULONG_PTR{u'q'})));
  EXPECT_EQ(one, ULONG_PTR{u'Q'});
  WCHAR run[] = u"Fonts1";
  EXPECT_EQ(std::u16string(_wcsupr(run)), u"FONTS1");
}

TEST(Text, CollationOfSortedLists) {
  struct Row {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int result;
  };
  const Row rows[] = {
      /* 0*/ {u"apple", u"Banana", 0, CSTR_LESS_THAN},   // case does not order letters
      /* 1*/ {u"a", u"A", 0, CSTR_LESS_THAN},            // lower case first on a tie
      /* 2*/ {u"a", u"A", NORM_IGNORECASE, CSTR_EQUAL},
      /* 3*/ {u"9", u"a", 0, CSTR_LESS_THAN},            // digits before letters
      /* 4*/ {u"_x", u"1", 0, CSTR_LESS_THAN},           // punctuation before digits
      /* 5*/ {u"Font", u"Fonts", 0, CSTR_LESS_THAN},     // a prefix first
      /* 6*/ {u"z", u"\u4e2d", 0, CSTR_LESS_THAN},       // ideographs after letters
      /* 7*/ {u"\u00e9", u"\u00c9", 0, CSTR_LESS_THAN},
      /* 8*/ {u"Same", u"Same", 0, CSTR_EQUAL},
      /* 9*/ {u"B", u"a", 0, CSTR_GREATER_THAN},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, rows[i].flags, rows[i].a, -1, rows[i].b, -1),
              rows[i].result)
        << "row " << i;
  // With counts of 2, only "ab" of each string is compared, so the differing third letter is
  // ignored.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"abX", 2, u"abY", 2), CSTR_EQUAL);
  SetLastError(0);
  // A null string makes the compare return 0, which is not one of the CSTR_ results, and set
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Leaves every other machine setting at its default and changes only the ANSI code page.
kov::MachineSettings WithCodePage(UINT codePage) {
  kov::MachineSettings s;
  s.ansiCodePage = codePage;
  return s;
}

// Converts in two passes: a size query, then the fill. The explicit length means no terminator is
// counted, so n is the exact byte count. An empty input gives 0 and skips the second call.
// usedDefault is passed only to the fill, so it reports on the real conversion.
std::string ToAnsi(const std::u16string& text, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        usedDefault);
  return out;
}

// Does the same two-pass conversion as ToAnsi in the other direction, with an explicit length so
// no terminator is counted.
std::u16string FromAnsi(const std::string& bytes) {
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

TEST(CodePage, ChineseIsDoubleByteAndUnmappableBecomesQuestionMark) {
  // The root object sets the code page that the CP_ACP conversions below use, for as long as it
  // lives.
  kov::TestMachineRoot root(WithCodePage(936));
  EXPECT_EQ(GetACP(), 936u);
  EXPECT_EQ(ToAnsi(u"\u4e2d"), "\xD6\xD0");  // one Chinese character, two bytes
  EXPECT_EQ(ToAnsi(u"A\u4e2d\u6587"), "A\xD6\xD0\xCE\xC4");
  EXPECT_EQ(FromAnsi("\xD6\xD0\xCE\xC4"), u"\u4e2d\u6587");
  BOOL used = FALSE;
  // The four-byte emoji, a surrogate pair, becomes a single '?', and the flag reports that the
  // default was used.
  EXPECT_EQ(ToAnsi(u"a\u00e9\U0001F600b", &used), "a\xA8\xA6?b");  // é is in 936; the emoji is not
  EXPECT_TRUE(used);
  EXPECT_EQ(FromAnsi("\xD6"), u"\uFFFD");  // a lead byte alone
  // Under 936 the OEM code page is also 936; under 1252 the next test expects 437.
  EXPECT_EQ(GetOEMCP(), 936u);
}

TEST(CodePage, WesternIsOneByteWithWindowsUndefinedBytes) {
  kov::TestMachineRoot root(WithCodePage(1252));
  BOOL used = FALSE;
  // Both characters map to single bytes, so the default is not used and the flag is cleared.
  EXPECT_EQ(ToAnsi(u"\u00e9\u20ac", &used), "\xE9\x80");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToAnsi(u"\u4e2d", &used), "?");
  EXPECT_TRUE(used);
  char custom[4] = {};
  const char16_t chinese[] = u"\u4e2d";
  // A default character supplied by the caller replaces '?' for the unmappable ideograph.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, chinese, 1, custom, 4, "*", &used), 1);
  EXPECT_EQ(custom[0], '*');
  // Bytes 0x81 and 0x9D map to the same-numbered control code points and convert back to the same
  // bytes.
  EXPECT_EQ(FromAnsi("\x81\x9D\xE9"), u"\u0081\u009D\u00e9");
  EXPECT_EQ(ToAnsi(u"\u0081"), "\x81");
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(CodePage, UTF8StaysTheDefaultAndProfilesFollowTheCodePage) {
  {
    kov::TestMachineRoot root;
    // With no settings the ANSI code page is UTF-8, so CP_ACP output is plain UTF-8.
    EXPECT_EQ(GetACP(), 65001u);
    EXPECT_EQ(ToAnsi(u"\u4e2d"), "\xE4\xB8\xAD");
  }
  kov::TestMachineRoot root(WithCodePage(936));
  const std::string file = root.Path() + "/settings.ini";
  // An ANSI profile file of a Chinese machine holds GBK bytes.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Section", u"Name", u"\u4e2d\u6587", kov::Utf8ToUtf16(file).c_str()));
  std::string bytes;
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[256];
  // A single read of up to 256 bytes is enough for this one-entry file.
  bytes.assign(buf, std::fread(buf, 1, sizeof buf, f));
  std::fclose(f);
  EXPECT_NE(bytes.find("Name=\xD6\xD0\xCE\xC4"), std::string::npos);
  WCHAR value[16] = {};
  GetPrivateProfileStringW(u"Section", u"Name", u"", value, 16, kov::Utf8ToUtf16(file).c_str());
  EXPECT_EQ(std::u16string(value), u"\u4e2d\u6587");
  // A narrow read that cuts keeps whole characters: 3 bytes hold one of two.
  char narrow[4] = {};
  // The call returns the count of bytes copied, 2 here, without the terminator.
  EXPECT_EQ(GetPrivateProfileStringA("Section", "Name", "", narrow, 4, file.c_str()), 2u);
  EXPECT_STREQ(narrow, "\xD6\xD0");
}

TEST(CodePage, ChangingTheMachinesSettingIsSeenAtOnce) {
  kov::TestMachineRoot root;
  EXPECT_EQ(ToAnsi(u"\u00e9"), "\xC3\xA9");
  // The new code page applies to the next conversion in the same process, with no new root needed.
  root.SetSettings(WithCodePage(1252));
  EXPECT_EQ(ToAnsi(u"\u00e9"), "\xE9");
  EXPECT_FALSE(IsValidCodePage(54321));
  EXPECT_TRUE(IsValidCodePage(936));
}

}  // namespace
