// Decoders of Zipwell's two bodies, written apart from the library: base64,
// CRC-16/XMODEM bit by bit, libdeflate's zlib decompressor, and an expander of
// GRF compressed hex. Used by the tests and the fuzz target to check that what
// Zipwell wrote gives back the bitmap it was given.
#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zipwell_check {

// Bit by bit, independent of the library's table.
inline uint16_t ReferenceCrc16Xmodem(const std::string& text) {
  uint16_t crc = 0;
  for (unsigned char c : text) {
    crc ^= uint16_t(c << 8);
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
  }
  return crc;
}

inline std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      uint32_t d = 0;
      if (c == '=') {
        if (i + 4 != text.size() || k < 2) return std::nullopt;
        ++pad;
      } else {
        if (pad != 0) return std::nullopt;
        const size_t pos = alphabet.find(c);
        if (pos == std::string::npos) return std::nullopt;
        d = uint32_t(pos);
      }
      v = (v << 6) | d;
    }
    out.push_back(uint8_t(v >> 16));
    if (pad < 2) out.push_back(uint8_t(v >> 8));
    if (pad < 1) out.push_back(uint8_t(v));
  }
  return out;
}

// The bitmap behind a Z64 body, or an error text.
inline std::string DecodeZ64(const std::string& body, size_t expectedBytes,
                             std::vector<uint8_t>& bitmap) {
  const size_t colon = body.rfind(':');
  if (colon == std::string::npos || body.size() - colon != 5) return "no ':' and four CRC digits";
  const std::string text = body.substr(0, colon);
  const std::string crcText = body.substr(colon + 1);
  for (char c : crcText) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return "CRC not upper-case hex";
  }
  char expected[5];
  std::snprintf(expected, sizeof(expected), "%04X", ReferenceCrc16Xmodem(text));
  if (crcText != expected) return "CRC " + crcText + " != " + expected;
  const auto deflated = DecodeBase64(text);
  if (!deflated) return "bad base64";
  if (deflated->size() < 2 || (*deflated)[0] != 0x78) return "no zlib header";
  bitmap.assign(expectedBytes + 1, 0);  // one spare byte: more data than announced fails
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t actual = 0;
  const auto rc = libdeflate_zlib_decompress(d, deflated->data(), deflated->size(), bitmap.data(),
                                             bitmap.size(), &actual);
  libdeflate_free_decompressor(d);
  if (rc != LIBDEFLATE_SUCCESS) return "inflate failed";
  bitmap.resize(actual);
  if (actual != expectedBytes) return "inflated " + std::to_string(actual) + " bytes";
  return {};
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expands GRF compressed hex into `total` bytes of rows `bytesPerRow` long.
inline std::string ExpandGrf(const std::string& body, size_t total, size_t bytesPerRow,
                      std::vector<uint8_t>& bitmap) {
  std::vector<uint8_t> nibbles;
  std::vector<uint8_t> row;
  std::vector<uint8_t> previous;
  const size_t rowNibbles = 2 * bytesPerRow;
  size_t count = 0;
  auto endRow = [&] {
    nibbles.insert(nibbles.end(), row.begin(), row.end());
    previous = row;
    row.clear();
  };
  for (char c : body) {
    if (c >= 'G' && c <= 'Y') {
      count += size_t(c - 'G' + 1);
    } else if (c >= 'g' && c <= 'z') {
      count += size_t(c - 'g' + 1) * 20;
    } else if (c == ',') {
      if (count != 0) return "count before ','";
      row.resize(rowNibbles, 0);
      endRow();
    } else if (c == ':') {
      if (count != 0 || !row.empty() || previous.empty()) return "misplaced ':'";
      row = previous;
      endRow();
    } else if (HexValue(c) >= 0) {
      for (size_t i = 0; i < (count == 0 ? 1 : count); ++i) {
        row.push_back(uint8_t(HexValue(c)));
        if (row.size() == rowNibbles) endRow();
      }
      count = 0;
    } else {
      return std::string("unexpected character '") + c + "'";
    }
  }
  if (count != 0) return "dangling count";
  nibbles.insert(nibbles.end(), row.begin(), row.end());  // a short last row
  if (nibbles.size() != 2 * total) {
    return "expanded to " + std::to_string(nibbles.size()) + " digits";
  }
  bitmap.assign(total, 0);
  for (size_t i = 0; i < total; ++i) bitmap[i] = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return {};
}

}  // namespace zipwell_check
