/*
 * Converts text between UTF-8, UTF-16 and Windows-style code pages, and supplies the Win32 string
 * functions the rest of the program calls. Hand-written UTF-8 and UTF-16 codecs replace malformed
 * input with U+FFFD. Other code pages go through iconv, with one cached descriptor per thread,
 * code page and direction. The Win32 entry points resolve code-page aliases, check their
 * arguments, and convert the whole input into a temporary string. Only then do they measure it or
 * copy it into the caller's buffer, so a size query runs the same conversion as the real call.
 * Case-insensitive comparison folds through a small upper-case table covering Latin, Greek,
 * Cyrillic and full-width letters.
 */
#include "platform/base/strings.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace kov {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes cp as 1 to 4 bytes chosen by its range; e.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points at or above 0x10000 become a surrogate pair; e.g. U+1F600 leaves 0xF600 after the
// subtraction, giving 0xD83D then 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Overlong forms,
// surrogates and truncated sequences give U+FFFD for their first byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // The last continuation byte sits at i + extra, which must be a valid index, so a sequence cut
  // off at the end of text is rejected before any read past it.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the offending byte is decoded on its own on the next
      // call.
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The min bound rejects overlong forms: C0 80 decodes to 0, below 0x80, and gives U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each UTF-16 unit comes from at least one UTF-8 byte, so this reserve is never exceeded.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t U16Len(const char16_t* text) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

std::size_t U16LenBounded(const char16_t* text, std::size_t max) {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

int U16Compare(std::u16string_view a, std::u16string_view b) {
  // compare may return any signed value; it is reduced to -1, 0 or 1 in code-unit order.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Folds a single code unit by fixed ranges only; anything outside them, such as ß or the final
// sigma, comes back unchanged.
char16_t U16ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  // Latin-1: à..þ except ÷; ÿ -> Ÿ.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs, upper case on the even code.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return static_cast<char16_t>(c & ~1u);
  // In these ranges the odd code is upper case, so an even code steps down one: 0x13A gives 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  // Greek: α..ω except ς.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  // Cyrillic: а..я, ѐ..џ.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  // ѐ..џ sit 0x50 above Ѐ..Џ, not 0x20.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  // Full-width Latin.
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

// Inverse of U16ToUpper over the same ranges; Ÿ maps back to ÿ.
char16_t U16ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return static_cast<char16_t>(c | 1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c & 1u) ? static_cast<char16_t>(c + 1) : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
  return c;
}

// Compares upper-cased units, so order follows the upper-case codes. When one string is a prefix
// of the other, the shorter sorts first, e.g. "ab" before "ABC".
int U16CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = U16ToUpper(a[i]);
    const char16_t y = U16ToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool U16EqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so different lengths can never be equal and the size check
  // just skips the loop.
  return a.size() == b.size() && U16CompareNoCase(a, b) == 0;
}

bool U8EqualNoCase(std::string_view a, std::string_view b) {
  // Both sides are decoded from UTF-8 first, so malformed bytes compare as U+FFFD.
  return U16EqualNoCase(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

bool U8EndsWithNoCase(std::string_view text, std::string_view ending) {
  // The suffix is cut by ending's byte count, which can fall inside a multi-byte character of
  // text; those stray bytes then decode as U+FFFD.
  return text.size() >= ending.size() && U8EqualNoCase(text.substr(text.size() - ending.size()), ending);
}

// Only A-Z change; bytes of multi-byte UTF-8 characters pass through untouched.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // All-blank or empty input gives an empty string; "  ab \n" gives "ab".
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// Writes at most size - 1 units and always a terminator: size 4 with "hello" stores "hel" and
// returns 3. A null dst or a zero size writes nothing.
std::size_t U16CopyTruncated(char16_t* dst, std::size_t size, std::u16string_view text) {
  if (dst == nullptr || size == 0) return 0;
  const std::size_t n = std::min(size - 1, text.size());
  std::copy_n(text.data(), n, dst);
  dst[n] = 0;
  return n;
}

}  // namespace kov

namespace {

// The code page a conversion uses.
UINT Resolve(UINT codePage) {
  // Alias values map to the current ANSI or OEM code page; any other number passes through
  // unchanged.
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return GetACP();
  if (codePage == CP_OEMCP) return GetOEMCP();
  return codePage;
}

// Windows 1252 leaves five bytes undefined and maps each to the character of
// the same value; iconv refuses them.
bool Undefined1252(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// One iconv descriptor per thread, code page and direction (a descriptor
// keeps state and may not be shared between threads).
struct Converters {
  // Failed opens are stored too, as (iconv_t)-1, so a code page iconv lacks is not retried; the
  // destructor skips them.
  std::map<std::pair<UINT, bool>, iconv_t> open;
  ~Converters() {
    for (auto& entry : open)
      if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
  }
};

iconv_t Converter(UINT codePage, bool toWide) {
  thread_local Converters converters;
  auto it = converters.open.find({codePage, toWide});
  if (it != converters.open.end()) return it->second;
  // iconv names the code page by number, e.g. 1252 gives "CP1252". Wide conversions produce
  // UTF-16LE, while narrow ones read UTF-32LE so each character is one fixed 4-byte input.
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-32LE");
  converters.open[{codePage, toWide}] = cd;
  return cd;
}

bool Supported(UINT codePage) {
  // Only the to-wide descriptor is tried; UTF-8 never needs iconv.
  return codePage == CP_UTF8 || Converter(codePage, true) != reinterpret_cast<iconv_t>(-1);
}

// UTF-16 -> the code page, character by character so that each one the code
// page lacks becomes the default character.
std::string ToCodePage(UINT codePage, std::u16string_view text, char defaultChar, bool* usedDefault) {
  if (codePage == CP_UTF8) return kov::Utf16ToUtf8(text);
  iconv_t cd = Converter(codePage, false);
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // The five undefined 1252 values go out as the byte of the same value, matching FromCodePage.
    if (codePage == 1252 && Undefined1252(cp)) {
      out += static_cast<char>(cp);
      continue;
    }
    // The code point as UTF-32LE bytes, lowest byte first.
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
    char buffer[16];
    char* inPtr = in;
    char* outPtr = buffer;
    std::size_t inLeft = sizeof in, outLeft = sizeof buffer;
    // Resetting before each character keeps state left by the previous character out of this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // An unpaired surrogate is never sent to iconv and takes the default character, like any
    // unmappable one.
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (!surrogate && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    } else {
      out += defaultChar;
      if (usedDefault) *usedDefault = true;
    }
  }
  return out;
}

// The code page -> UTF-16; a byte that starts no character becomes U+FFFD.
std::u16string FromCodePage(UINT codePage, std::string_view text) {
  if (codePage == CP_UTF8) return kov::Utf8ToUtf16(text);
  iconv_t cd = Converter(codePage, true);
  std::u16string out;
  out.reserve(text.size());
  // Each pass converts from pos as far as iconv gets. The output is little-endian byte pairs,
  // rebuilt into UTF-16 units below.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t pos = 0;
  // Sized at four output bytes per input byte, plus slack.
  std::vector<char> buffer(text.size() * 4 + 16);
  while (pos < text.size()) {
    char* inPtr = const_cast<char*>(text.data() + pos);
    std::size_t inLeft = text.size() - pos;
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const std::size_t produced = static_cast<std::size_t>(outPtr - buffer.data()) / 2;
    for (std::size_t k = 0; k < produced; ++k)
      out += static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * k]) |
                                   (static_cast<unsigned char>(buffer[2 * k + 1]) << 8));
    // On failure iconv leaves inPtr on the byte it stopped at, so pos now points there. A
    // successful call ends the loop.
    pos = text.size() - inLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    // A byte iconv cannot start a character with.
    const auto b = static_cast<unsigned char>(text[pos]);
    // In 1252, e.g. 0x81 becomes U+0081; any other such byte becomes U+FFFD. Decoding then resumes
    // at the next byte with the state reset.
    out += codePage == 1252 && Undefined1252(b) ? static_cast<char16_t>(b) : u'\uFFFD';
    ++pos;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

namespace kov {

std::u16string AnsiToUtf16(std::string_view text) {
  const UINT cp = GetACP();
  // If iconv cannot open the ANSI code page, the text is treated as UTF-8.
  return Supported(cp) ? FromCodePage(cp, text) : Utf8ToUtf16(text);
}

std::string Utf16ToAnsi(std::u16string_view text) {
  const UINT cp = GetACP();
  return Supported(cp) ? ToCodePage(cp, text, '?', nullptr) : Utf16ToUtf8(text);
}

}  // namespace kov

BOOL IsValidCodePage(UINT CodePage) {
  // The alias values are rejected here, even though the conversion functions accept them through
  // Resolve.
  return CodePage != CP_ACP && CodePage != CP_OEMCP && CodePage != CP_THREAD_ACP &&
                 Supported(CodePage)
             ? TRUE
             : FALSE;
}

// Flags are ignored. The whole input is converted before the output size is checked, so a
// too-small buffer receives nothing.
int WideCharToMultiByte(UINT CodePage, DWORD /*dwFlags*/, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  const UINT codePage = Resolve(CodePage);
  if (!Supported(codePage) || lpWideCharStr == nullptr || cchWideChar == 0 ||
      cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is counted, so it is converted and included in the result size.
  const std::size_t inLen =
      cchWideChar == -1 ? kov::U16Len(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
  bool usedDefault = false;
  // Only the first byte of lpDefaultChar is used; a null or empty string gives '?'.
  const char defaultChar = lpDefaultChar != nullptr && lpDefaultChar[0] != 0 ? lpDefaultChar[0] : '?';
  const std::string out =
      ToCodePage(codePage, std::u16string_view(lpWideCharStr, inLen), defaultChar, &usedDefault);
  // Set before the size checks, so a size query also reports whether defaults were needed.
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  // The count must fit the int return value.
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A zero cbMultiByte only asks for the needed size.
  if (cbMultiByte == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, out.data(), out.size());
  return static_cast<int>(out.size());
}

// Mirrors WideCharToMultiByte: -1 counts the terminating zero byte, a zero output size returns the
// needed count, and a short buffer gets nothing.
int MultiByteToWideChar(UINT CodePage, DWORD /*dwFlags*/, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  const UINT codePage = Resolve(CodePage);
  if (!Supported(codePage) || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
      cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t inLen =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
  const std::u16string out = FromCodePage(codePage, std::string_view(lpMultiByteStr, inLen));
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<std::size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), lpWideCharStr);
  return static_cast<int>(out.size());
}

// A null string has length 0.
int lstrlenW(LPCWSTR lpString) { return static_cast<int>(kov::U16Len(lpString)); }

// Null arguments compare as empty strings.
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return kov::U16Compare(std::u16string_view(lpString1 ? lpString1 : u""),
                         std::u16string_view(lpString2 ? lpString2 : u""));
}

int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  return kov::U16CompareNoCase(std::u16string_view(lpString1 ? lpString1 : u""),
                               std::u16string_view(lpString2 ? lpString2 : u""));
}

// The source is scanned for at most iMaxLength units, and at most iMaxLength - 1 are copied before
// the terminator; iMaxLength 1 stores only a terminator.
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
  if (lpString1 == nullptr || iMaxLength <= 0) return nullptr;
  const std::size_t max = static_cast<std::size_t>(iMaxLength);
  kov::U16CopyTruncated(lpString1, max,
                        std::u16string_view(lpString2 ? lpString2 : u"",
                                            kov::U16LenBounded(lpString2, max)));
  return lpString1;
}
