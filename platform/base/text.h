// UTF-16 text services of the C run time and the system that the UI code
// calls: printf-style formatting into WCHAR buffers, locale-free number
// parsing, upper-casing and the collation of sorted lists.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

// ---- Formatting -------------------------------------------------------------
//
// Formats follow the wide printf of the system: %s takes a WCHAR text, %hs
// (or %S) a narrow one, %c a WCHAR (%hc a char), and %d %i %u %x %X %o %e
// %E %f %g %G %p %% with the flags "-+ 0#", a width and a precision (either
// may be '*'), and the size prefixes h, l, ll, I64 and z. Numbers never
// depend on a locale: the decimal point is always '.'. A null text prints
// "(null)". An unknown conversion is copied as it stands.

namespace kov {
std::u16string FormatW(const char16_t* format, ...);
std::u16string FormatV(const char16_t* format, va_list args);
}  // namespace kov

constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);
// The safe-string form: at most cchDest - 1 units and a terminator, always.
// S_OK; STRSAFE_E_INSUFFICIENT_BUFFER when the text was cut; a null buffer,
// a null format or cchDest 0 (or above 2^31 - 1): STRSAFE_E_INVALID_PARAMETER
// and nothing written.
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...);
// The run time's counted form: the text and its terminator when both fit,
// the text alone when exactly it fits (answer: units written without the
// terminator); otherwise count units with no terminator and the answer -1.
int _snwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...);

// ---- Numbers ------------------------------------------------------------------

// Leading blanks, an optional sign, decimal digits; the rest is ignored. No
// digits: 0. Out of range: INT_MAX or INT_MIN.
int _wtoi(LPCWSTR str);
// Leading blanks, then a decimal or exponent number ("1.5", "-2e3", ".5",
// "inf", "nan"); the rest is ignored; nothing: 0.0. The decimal point is '.'
// whatever the locale.
double _wtof(LPCWSTR str);

// ---- Case and collation ---------------------------------------------------------

// A text (upper-cased in place, the pointer answered) or, when the pointer's
// high word is 0, one character in its low word (the character answered in
// the low word). Letters fold as kov::U16ToUpper does: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and full-width Latin.
LPWSTR CharUpperW(LPWSTR lpsz);
// The run time's in-place upper-casing of a terminated text.
LPWSTR _wcsupr(LPWSTR str);

using LCID = DWORD;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// The collation sorted combo and list boxes use (the same for every locale):
//   1. Texts compare character by character on a primary weight: blanks and
//      punctuation first (in code order), then digits, then letters without
//      regard to case (as CharUpperW folds them), then every other character
//      in code order (CJK ideographs by code point).
//   2. When the primary weights tie, the first character that differs only
//      in case decides: the lower-case one sorts first ("a" < "A").
//   3. A text that is a prefix of the other sorts first.
// NORM_IGNORECASE skips step 2. cch -1: the text is terminated. Answers
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with
// ERROR_INVALID_PARAMETER for a null text or a count below -1.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                   LPCWSTR lpString2, int cchCount2);
