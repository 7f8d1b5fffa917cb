// Escaped command text from a document's settings: the decoder must never
// read past its input, and must give what a plain reading of the escape rule
// gives: "<\xHH>" (x in either case, two hex digits) stands for the byte HH,
// also at the very start without its "<"; everything else stays as typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/command/escaped_text.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when t[at..] starts with "\xHH>"; the byte in *value.
bool EscapeAt(const std::string& t, size_t at, char* value) {
  if (at + 5 > t.size() || t[at] != '\\' || (t[at + 1] != 'x' && t[at + 1] != 'X') ||
      t[at + 4] != '>')
    return false;
  const int hi = HexDigit(t[at + 2]), lo = HexDigit(t[at + 3]);
  if (hi < 0 || lo < 0) return false;
  *value = static_cast<char>(hi * 16 + lo);
  return true;
}

// Left to right: an escape right after a "<" (or at the very start) becomes
// its byte; the "<" that opened it goes.
std::string Reference(const std::string& t) {
  std::string out;
  size_t i = 0;
  char value = 0;
  if (EscapeAt(t, 0, &value)) {
    out += value;
    i = 5;
  }
  while (i < t.size()) {
    if (t[i] == '<' && EscapeAt(t, i + 1, &value)) {
      out += value;
      i += 6;
    } else {
      out += t[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = DecodeCommandEscapes(text.data(), text.size());
  if (decoded != Reference(text)) std::abort();
  return 0;
}
