// The system's error texts (FormatMessageW from the system): the common
// codes' texts ending in CRLF, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"

namespace {

constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(FormatMessage, CommonErrorsHaveTheSystemsTextAndOthersNone) {
  const struct {
    DWORD code;
    const char16_t* text;  // nullptr: none
  } rows[] = {
      /*0*/ {2, u"The system cannot find the file specified.\r\n"},
      /*1*/ {5, u"Access is denied.\r\n"},
      /*2*/ {1796, u"The specified port is unknown.\r\n"},
      /*3*/ {1802, u"The printer already exists.\r\n"},
      /*4*/ {3008, u"The specified print monitor is currently in use.\r\n"},
      /*5*/ {4, nullptr},
      /*6*/ {99999, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    char16_t buffer[256];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    SetLastError(0);
    const DWORD n = FormatMessageW(kFromSystem, nullptr, rows[i].code, 0, buffer, 256, nullptr);
    if (rows[i].text == nullptr) {
      EXPECT_EQ(n, 0u) << "row " << i;
      EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND) << "row " << i;
      continue;
    }
    EXPECT_EQ(std::u16string(buffer, n), rows[i].text) << "row " << i;
    EXPECT_EQ(buffer[n], u'\0') << "row " << i;
  }
}

TEST(FormatMessage, ATooSmallBufferOrAnotherSourceIsRefused) {
  // "Access is denied.\r\n" and its terminator need 20 units.
  char16_t buffer[20];
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 5, 0, buffer, 19, nullptr), 0u);
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(FormatMessageW(kFromSystem, nullptr, 5, 0, buffer, 20, nullptr), 19u);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 5, 0, buffer, 20, nullptr), 0u);
  EXPECT_EQ(GetLastError(), 87u);
  EXPECT_EQ(FormatMessageW(kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0, buffer, 20, nullptr), 0u);
  EXPECT_EQ(GetLastError(), 87u);
}

}  // namespace

// What a command's message says for an error: a full disk in words, the other
// common errors with their text and code, the rest by code.
TEST(ErrorReason, AFullDiskInWordsTheCommonOnesWithTheirCodeTheRestByCode) {
  const struct {
    DWORD code;
    const char* reason;
  } rows[] = {
      /*0*/ {112, "the disk is full"},
      /*1*/ {5, "access is denied (error 5)"},
      /*2*/ {2, "the system cannot find the file specified (error 2)"},
      /*3*/ {223, "the file size exceeds the limit allowed and cannot be saved (error 223)"},
      /*4*/ {1796, "the specified port is unknown (error 1796)"},
      /*5*/ {4, "error 4"},
      /*6*/ {0, "error 0"},
      /*7*/ {4294967295u, "error 4294967295"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::ErrorReason(rows[i].code), rows[i].reason) << "row " << i;
}
