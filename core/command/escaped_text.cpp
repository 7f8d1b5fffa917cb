#include "core/command/escaped_text.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends one piece (the text after a "<", or the text before the first
// one): an escape body "\xHH>" at its start becomes its byte followed by the
// rest of the piece; any other piece is copied with the "<" that opened it.
void AppendPiece(std::string& out, const char* piece, std::size_t n, bool opened) {
  if (n >= 5 && piece[0] == '\\' && (piece[1] == 'x' || piece[1] == 'X') && piece[4] == '>') {
    const int high = HexValue(piece[2]);
    const int low = HexValue(piece[3]);
    if (high >= 0 && low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      out.append(piece + 5, n - 5);
      return;
    }
  }
  if (opened) out.push_back('<');
  out.append(piece, n);
}

}  // namespace

std::string DecodeCommandEscapes(const char* text, std::size_t length) {
  std::string out;
  if (text == nullptr || length == 0) return out;
  out.reserve(length);
  std::size_t start = 0;
  bool opened = false;
  for (std::size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '<') {
      AppendPiece(out, text + start, i - start, opened);
      start = i + 1;
      opened = true;
    }
  }
  return out;
}
