// Finds the page graphics of a KOVZ stream and decodes them back to bitmaps,
// written apart from the plug-in and Zipwell:
//   "^GFA,total,total,row,:Z64:" + base64 + ":" + CRC   (inline, compressed)
//   "~DG000.GRF,total,row," + compressed hex              (stored)
// Each body is checked against its header: the Z64 CRC, the inflated size
// against the announced total, the hex expanded to exactly the total bytes.
// Rows of a decoded bitmap are `bytesPerRow` bytes, 1 = black.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/siblings/zipwell_decode.h"

namespace kovz_check {

struct Graphic {
  bool inlineForm = false;  // ^GFA (Z64) rather than ~DG (stored hex)
  size_t offset = 0;        // of the header in the stream
  size_t end = 0;           // one past the body
  size_t total = 0;         // bytes the header announces
  size_t bytesPerRow = 0;
  std::string error;        // empty when the body matched its header
  std::vector<uint8_t> bitmap;

  size_t Rows() const { return bytesPerRow ? total / bytesPerRow : 0; }
  bool Dot(size_t row, size_t column) const {
    return (bitmap[row * bytesPerRow + column / 8] >> (7 - column % 8)) & 1;
  }
};

// Reads "n," (or "n:" when colon is set) at `at`; false when no digits.
inline bool ReadNumber(const std::string& s, size_t* at, size_t* value, char end) {
  size_t i = *at;
  size_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + static_cast<size_t>(s[i] - '0');
    if (v > (size_t{1} << 40)) return false;
    ++i;
  }
  if (i == *at || i >= s.size() || s[i] != end) return false;
  *value = v;
  *at = i + 1;
  return true;
}

inline bool IsBase64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/' || c == '=';
}

// Every graphic in stream order. A malformed header is reported as a graphic
// with an error, so a test sees it rather than silently skipping it.
inline std::vector<Graphic> DecodeGraphics(const std::string& stream) {
  std::vector<Graphic> out;
  size_t pos = 0;
  while (true) {
    const size_t gfa = stream.find("^GFA,", pos);
    const size_t dg = stream.find("~DG000.GRF,", pos);
    if (gfa == std::string::npos && dg == std::string::npos) break;
    Graphic g;
    g.inlineForm = gfa < dg;
    g.offset = g.inlineForm ? gfa : dg;
    size_t at = g.offset + (g.inlineForm ? 5 : 11);
    if (g.inlineForm) {
      size_t total2 = 0;
      if (!ReadNumber(stream, &at, &g.total, ',') || !ReadNumber(stream, &at, &total2, ',') ||
          !ReadNumber(stream, &at, &g.bytesPerRow, ',') ||
          stream.compare(at, 5, ":Z64:") != 0) {
        g.error = "malformed ^GFA header";
      } else if (total2 != g.total) {
        g.error = "the two totals differ";
      } else {
        at += 5;
        size_t bodyEnd = at;
        while (bodyEnd < stream.size() && IsBase64(stream[bodyEnd])) ++bodyEnd;
        bodyEnd += 5;  // ':' and four CRC digits
        if (bodyEnd > stream.size()) {
          g.error = "body runs past the stream";
          bodyEnd = stream.size();
        } else {
          g.error = zipwell_check::DecodeZ64(stream.substr(at, bodyEnd - at), g.total, g.bitmap);
        }
        at = bodyEnd;
      }
    } else {
      if (!ReadNumber(stream, &at, &g.total, ',') || !ReadNumber(stream, &at, &g.bytesPerRow, ',')) {
        g.error = "malformed ~DG header";
      } else {
        size_t bodyEnd = at;
        while (bodyEnd < stream.size() && stream[bodyEnd] != '^' && stream[bodyEnd] != '~')
          ++bodyEnd;
        g.error = zipwell_check::ExpandGrf(stream.substr(at, bodyEnd - at), g.total,
                                           g.bytesPerRow, g.bitmap);
        at = bodyEnd;
      }
    }
    if (g.error.empty() && (g.bytesPerRow == 0 || g.total % g.bytesPerRow != 0))
      g.error = "total is not a whole number of rows";
    g.end = at;
    pos = at > g.offset ? at : g.offset + 1;
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace kovz_check
