// UTF-16 text helpers and the code-page conversions the code calls.
//
// WCHAR text is UTF-16 (char16_t). The "ANSI" code page is a setting of the
// simulated machine (machine.ini "AnsiCodePage"): 65001 (UTF-8, the default,
// so a narrow log line or text field round-trips every character), 936
// (Chinese, double-byte), 1252 (Western), or any other code page glibc's
// iconv knows as "CP<n>". CP_ACP and CP_THREAD_ACP convert with it, CP_OEMCP
// with the machine's OEM code page (437 beside 1252, otherwise the ANSI one).
// Paths are kept in UTF-8 whatever the code page; the narrow (A) file and
// module calls take and answer them in the ANSI code page, as the system
// does (host_io.h: AnsiPathIn, AnsiPathOut).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// cchWideChar / cbMultiByte of -1: the input is NUL-terminated and the
// terminator is converted (and counted) too. An output size of 0 asks for
// the needed size. A too small output fails with ERROR_INSUFFICIENT_BUFFER.
// Invalid input (a lone surrogate, a bad UTF-8 sequence, a byte the code page
// does not define) is replaced by U+FFFD, as the system does without
// MB_ERR_INVALID_CHARS. A character the code page cannot hold becomes the
// default character ("?", or lpDefaultChar's first byte) and sets
// *lpUsedDefaultChar. In 1252 the five undefined bytes 0x81, 0x8D, 0x8F,
// 0x90 and 0x9D stand for the characters of the same value, as on Windows.
// An unknown code page: 0 with ERROR_INVALID_PARAMETER.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// The lstr family over WCHAR text. A null pointer counts as an empty text.
// The machine's ANSI and OEM code pages.
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT CodePage);

int lstrlenW(LPCWSTR lpString);
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 units and always terminates (iMaxLength > 0).
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);

namespace kov {

// UTF-8 <-> UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Narrow text of the machine's ANSI code page <-> UTF-16.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text (0 for null).
std::size_t U16Len(const char16_t* text);
// Length bounded by max units (the terminator need not be present).
std::size_t U16LenBounded(const char16_t* text, std::size_t max);
// Code-unit order: <0, 0, >0.
int U16Compare(std::u16string_view a, std::u16string_view b);
// Case-insensitive order, folding ASCII, Latin-1, Greek and Cyrillic letters
// the way Windows compares key, file and printer names.
int U16CompareNoCase(std::u16string_view a, std::u16string_view b);
bool U16EqualNoCase(std::u16string_view a, std::u16string_view b);
char16_t U16ToUpper(char16_t c);
char16_t U16ToLower(char16_t c);
// Copies text into a buffer of size units, truncating and always terminating
// (when size > 0). Returns the number of units copied without the terminator.
std::size_t U16CopyTruncated(char16_t* dst, std::size_t size, std::u16string_view text);

// UTF-8 texts equal in any case by U16EqualNoCase: the one rule for names a
// user writes (script sections, keys, tabs, list entries) and for host file
// names of the machine.
bool U8EqualNoCase(std::string_view a, std::string_view b);
// The text ends in ending, in any case by the same rule.
bool U8EndsWithNoCase(std::string_view text, std::string_view ending);
// Narrow text with its ASCII letters in lower case; other bytes kept.
std::string AsciiLower(std::string text);
// Narrow text without its leading and trailing blanks (space, tab, CR, LF).
std::string TrimBlanks(std::string_view text);

}  // namespace kov
