// The wide formatter, the number parsers, upper-casing and the collation.
#include "platform/base/text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/strings.h"

namespace {

// Blanks are the space and the five control units from tab (9) to carriage return (13). _wtoi and
// _wtof skip these before the sign, so "\t\n 42" reads as 42.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// A number printed by the C library with the decimal point made '.'.
std::string NarrowNumber(const std::string& conversion, double value) {
  // Most numbers fit this stack buffer. A longer one, such as "%.600f", is printed a second time
  // into a string sized from the first call's count.
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  std::string out;
  if (n < 0) return out;
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    out.assign(buffer, static_cast<std::size_t>(n));
  } else {
    // snprintf writes its own terminator, so the string gets one extra unit for it and is then cut
    // back to the n characters.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), conversion.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
  }
  // Only the first place the locale's decimal point appears is replaced. Under a locale whose
  // point is ",", "3,50" becomes "3.50". A point that is already "." or is empty leaves the text
  // as printed.
  const char* point = std::localeconv()->decimal_point;
  if (point != nullptr && std::strcmp(point, ".") != 0 && point[0] != 0) {
    const std::size_t at = out.find(point);
    if (at != std::string::npos) out.replace(at, std::strlen(point), ".");
  }
  return out;
}

template <class T>
std::string NarrowInteger(const std::string& conversion, T value) {
  char buffer[128];
  // The conversion built by FormatV always ends in "ll" and a letter, so value is read as long
  // long or unsigned long long whatever size the caller named.
  const int n = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// Pads a text converted from %s or %c to the width, honouring '-'.
void AppendPadded(std::u16string& out, const std::u16string& text, int width, bool left) {
  // No padding is added when the width is absent (-1), zero, or not above the text's length.
  // "%-6s" with "abc" appends "abc" and then three blanks, and "%6s" puts the blanks first.
  const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size()
                              ? static_cast<std::size_t>(width) - text.size()
                              : 0;
  if (!left) out.append(pad, u' ');
  out += text;
  if (left) out.append(pad, u' ');
}

}  // namespace

namespace kov {

// Each '%' is parsed into flags, width, precision and size prefix and rebuilt as a narrow C
// conversion. Numbers are printed by snprintf and widened from UTF-8. Texts and characters are
// converted and padded here. "%-5.2f" yields flags "-", width 5 and precision 2.
std::u16string FormatV(const char16_t* format, va_list args) {
  std::u16string out;
  if (format == nullptr) return out;
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    // start keeps the '%' so that an unknown or unfinished conversion can be copied back
    // unchanged.
    const char16_t* start = p++;
    if (*p == u'%') {
      out += u'%';
      continue;
    }
    std::string flags;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#') flags += static_cast<char>(*p++);
    int width = -1;
    // A negative '*' width means left alignment, as in C: an argument of -8 becomes width 8 with
    // '-' added to the flags.
    if (*p == u'*') {
      width = va_arg(args, int);
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      // Width and precision digits are capped at 100000, so a long run of digits cannot overflow
      // the int.
      width = 0;
      while (*p >= u'0' && *p <= u'9') width = std::min(width * 10 + (*p++ - u'0'), 100000);
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        // A negative '*' precision stays below zero and is then left out of the conversion, so it
        // counts as no precision.
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') precision = std::min(precision * 10 + (*p++ - u'0'), 100000);
      }
    }
    // Size prefixes.
    enum { kInt, kShort, kLong, kLongLong, kSize } size = kInt;
    bool narrow = false;
    // 'h' also marks %c and %s as narrow, so "%hs" takes a char text just as "%S" does.
    if (*p == u'h') {
      size = kShort;
      narrow = true;
      ++p;
    } else if (*p == u'l') {
      size = kLong;
      ++p;
      if (*p == u'l') {
        size = kLongLong;
        ++p;
      }
    } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
      size = kLongLong;
      p += 3;
    } else if (*p == u'z') {
      size = kSize;
      ++p;
    }
    const char16_t conv = *p;
    if (conv == 0) {  // a format that ends inside a conversion: copied as it stands
      // For "abc%-5" the output ends in "%-5", and the loop stops there.
      out.append(start, p);
      break;
    }
    // The C conversion is '%', the flags, then width and precision as decimal numbers. Flags "0",
    // width 8 and no precision give "%08".
    std::string conversion = "%" + flags;
    if (width >= 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    const bool left = flags.find('-') != std::string::npos;
    switch (conv) {
      case u'd':
      case u'i': {
        // The argument is read at the width its prefix names so that va_arg stays in step with the
        // caller's list. z reads a ptrdiff_t, the signed type of the same size as size_t.
        long long v = size == kLongLong ? va_arg(args, long long)
                      : size == kLong   ? static_cast<long long>(va_arg(args, long))
                      : size == kSize   ? static_cast<long long>(va_arg(args, std::ptrdiff_t))
                                        : static_cast<long long>(va_arg(args, int));
        // h narrows only after a full int has been read, since the argument arrived promoted.
        // "%hd" of 70000 prints 4464 (70000 - 65536).
        if (size == kShort) v = static_cast<short>(v);
        out += Utf8ToUtf16(NarrowInteger(conversion + "lld", v));
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long v = size == kLongLong ? va_arg(args, unsigned long long)
                               : size == kLong   ? static_cast<unsigned long long>(va_arg(args, unsigned long))
                               : size == kSize   ? static_cast<unsigned long long>(va_arg(args, std::size_t))
                                                 : static_cast<unsigned long long>(va_arg(args, unsigned));
        // The same narrowing for unsigned: "%hu" of -1 prints 65535.
        if (size == kShort) v = static_cast<unsigned short>(v);
        // The conversion letter follows "ll", so "%08x" is printed by snprintf as "%08llx".
        out += Utf8ToUtf16(NarrowInteger(conversion + "ll" + static_cast<char>(conv), v));
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
        // Floating arguments always arrive as double after promotion, so no size prefix changes
        // what is read here.
        out += Utf8ToUtf16(NarrowNumber(conversion + static_cast<char>(conv), va_arg(args, double)));
        break;
      case u'p':
        // A pointer always prints as 16 upper-case hex digits, whatever flags or width were given:
        // 0x1A2B becomes "0000000000001A2B".
        out += Utf8ToUtf16(NarrowInteger("%016llX", static_cast<unsigned long long>(
                                                        reinterpret_cast<std::uintptr_t>(va_arg(args, void*)))));
        break;
      case u'c':
      case u'C': {
        // A char or WCHAR arrives promoted to int. The narrow form keeps only the low byte and
        // converts it as a one-byte UTF-8 text.
        const int c = va_arg(args, int);
        std::u16string text;
        if (narrow || conv == u'C')
          text = Utf8ToUtf16(std::string(1, static_cast<char>(c)));
        else
          text = std::u16string(1, static_cast<char16_t>(c));
        AppendPadded(out, text, width, left);
        break;
      }
      case u's':
      case u'S': {
        std::u16string text;
        if (narrow || conv == u'S') {
          const char* s = va_arg(args, const char*);
          // Here precision counts bytes, which are cut before AnsiToUtf16 converts them. A null
          // text is cut the same way: "%.3hs" of null prints "(nu".
          std::string bytes = s ? s : "(null)";
          if (precision >= 0 && bytes.size() > static_cast<std::size_t>(precision)) bytes.resize(precision);
          text = AnsiToUtf16(bytes);
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          // With a precision, U16LenBounded measures at most that many units, so a text with no
          // terminator inside the limit is not read beyond it.
          text = s ? std::u16string(s, precision >= 0 ? U16LenBounded(s, precision) : U16Len(s))
                   : std::u16string(u"(null)");
          if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text.resize(precision);
        }
        AppendPadded(out, text, width, left);
        break;
      }
      default:  // unknown: copied as it stands
        // An unknown letter copies the whole conversion, so "%5q" stays "%5q", and the walk goes
        // on after it.
        out.append(start, p + 1);
        break;
    }
  }
  return out;
}

// The variadic front of FormatV. The list is ended before the text is returned.
std::u16string FormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatV(format, args);
  va_end(args);
  return out;
}

}  // namespace kov

// A text that is too long is cut by U16CopyTruncated. With cchDest 4 and "hello", the buffer holds
// "hel" and a terminator, and the answer is STRSAFE_E_INSUFFICIENT_BUFFER.
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...) {
  if (pszDest == nullptr || pszFormat == nullptr || cchDest == 0 || cchDest > INT_MAX)
    return STRSAFE_E_INVALID_PARAMETER;
  va_list args;
  va_start(args, pszFormat);
  const std::u16string text = kov::FormatV(pszFormat, args);
  va_end(args);
  kov::U16CopyTruncated(pszDest, cchDest, text);
  // A text of exactly cchDest units leaves no room for the terminator, so it counts as cut.
  return text.size() < cchDest ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

// With count 5, "hi" writes "hi" and its terminator and answers 2. "hello" writes five units and
// answers 5. "hello!" writes "hello" and answers -1.
int _snwprintf(LPWSTR buffer, size_t count, LPCWSTR format, ...) {
  if (buffer == nullptr && count != 0) return -1;
  va_list args;
  va_start(args, format);
  const std::u16string text = kov::FormatV(format, args);
  va_end(args);
  if (text.size() < count) {
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return static_cast<int>(text.size());
  }
  if (text.size() == count) {  // fits without its terminator
    std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
    return static_cast<int>(count);
  }
  if (count > 0) std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
  return -1;
}

// "-2147483648" collects 2147483648, which is not above INT_MAX + 1 and so is not overflow;
// negated it equals INT_MIN and is returned as it is.
int _wtoi(LPCWSTR str) {
  if (str == nullptr) return 0;
  const char16_t* p = str;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  long long value = 0;
  bool overflow = false;
  while (*p >= u'0' && *p <= u'9') {
    value = value * 10 + (*p++ - u'0');
    // Stopping once the value passes INT_MAX + 1 keeps the long long from overflowing on long
    // digit runs.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      overflow = true;
      break;
    }
  }
  if (negative) value = -value;
  // "2147483648" answers INT_MAX, and "-99999999999" stops early as overflow and answers INT_MIN.
  if (overflow || value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double _wtof(LPCWSTR str) {
  if (str == nullptr) return 0.0;
  const char16_t* p = str;
  while (IsBlank(*p)) ++p;
  std::string text;
  // Only ASCII letters, digits, '.', '+' and '-' are gathered, at most 400 of them, and the first
  // other unit ends the text. "  -2e3xyz" gathers "-2e3xyz".
  for (; *p != 0 && *p < 0x80 && text.size() < 400; ++p) {
    const char c = static_cast<char>(*p);
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-') break;
    text += c;
  }
  bool negative = false;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  double value = 0.0;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  // from_chars takes no sign of its own and no locale: "1.5", "2e3", "inf".
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars reads the longest number at the start, so "2e3xyz" gives 2000, or -2000 after the
  // stripped sign. "abc" is an error and gives 0.0.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large: infinity; too small: zero, as strtod answers.
    value = std::strtod(std::string(first, last).c_str(), nullptr);
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// A pointer value below 0x10000 is one character, not an address: (LPWSTR)0x61 ('a') answers
// (LPWSTR)0x41 ('A').
LPWSTR CharUpperW(LPWSTR lpsz) {
  const auto bits = reinterpret_cast<ULONG_PTR>(lpsz);
  if ((bits >> 16) == 0)
    return reinterpret_cast<LPWSTR>(
        static_cast<ULONG_PTR>(kov::U16ToUpper(static_cast<char16_t>(bits & 0xFFFF))));
  for (WCHAR* p = lpsz; *p != 0; ++p) *p = kov::U16ToUpper(*p);
  return lpsz;
}

LPWSTR _wcsupr(LPWSTR str) {
  if (str == nullptr) return nullptr;
  // Unlike CharUpperW, a null pointer is answered as null and nothing is touched.
  for (WCHAR* p = str; *p != 0; ++p) *p = kov::U16ToUpper(*p);
  return str;
}

namespace {

// The primary weight of a character (see CompareStringW in text.h).
unsigned PrimaryWeight(char16_t c) {
  // Weights fall into four bands. ASCII punctuation, blanks and controls keep their codes, below
  // 0x80. Digits take 0x10000 plus the code. Cased letters take 0x20000 plus the upper case. All
  // else takes 0x30000 plus the code. So 'é' (0x200C9) sorts after 'Z' (0x2005A).
  const char16_t upper = kov::U16ToUpper(c);
  if (c < 0x80) {
    if (c >= u'0' && c <= u'9') return 0x10000 + c;
    if ((upper >= u'A' && upper <= u'Z')) return 0x20000 + upper;
    return c;  // blanks, punctuation and control characters first
  }
  if (kov::U16ToLower(c) != c || upper != c) return 0x20000 + upper;  // letters with case
  return 0x30000 + c;
}

}  // namespace

int CompareStringW(LCID, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2) {
  if (lpString1 == nullptr || lpString2 == nullptr || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A count of -1 measures up to the terminator. Any other count is taken as given, so the
  // terminator is never part of the comparison.
  const std::size_t n1 = cchCount1 == -1 ? kov::U16Len(lpString1) : static_cast<std::size_t>(cchCount1);
  const std::size_t n2 = cchCount2 == -1 ? kov::U16Len(lpString2) : static_cast<std::size_t>(cchCount2);
  const std::size_t n = std::min(n1, n2);
  int caseOrder = 0;
  // A primary difference anywhere outweighs an earlier case difference. In "Ab" against "aC",
  // caseOrder is first set to 1, but 'b' (0x20042) below 'C' (0x20043) answers CSTR_LESS_THAN.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = PrimaryWeight(lpString1[i]);
    const unsigned b = PrimaryWeight(lpString2[i]);
    if (a != b) return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    if (caseOrder == 0 && lpString1[i] != lpString2[i]) {
      // Same letter in another case: lower case first.
      const bool lower1 = kov::U16ToUpper(lpString1[i]) != lpString1[i];
      caseOrder = lower1 ? -1 : 1;
    }
  }
  // Length is checked before case, so "ab" sorts after "A" although 'a' alone sorts before 'A'.
  if (n1 != n2) return n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  if ((dwCmpFlags & NORM_IGNORECASE) != 0 || caseOrder == 0) return CSTR_EQUAL;
  return caseOrder < 0 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
