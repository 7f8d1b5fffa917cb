// Zipwell.dll through dlopen: every body it makes is decoded here by code of
// the test's own (base64, CRC-16/XMODEM, libdeflate's zlib decompressor, and a
// GRF compressed-hex expander) and compared with the bitmap it was given.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"
#include "tests/siblings/sibling_lib.h"

namespace {

using QTU64CompressFn = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using GRFZipwellFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t*);

// Bit by bit, independent of the library's table.
uint16_t ReferenceCrc16Xmodem(const std::string& text) {
  uint16_t crc = 0;
  for (unsigned char c : text) {
    crc ^= uint16_t(c << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

std::optional<std::vector<uint8_t>> DecodeBase64(const std::string& text) {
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
std::string DecodeZ64(const std::string& body, size_t expectedBytes, std::vector<uint8_t>& bitmap) {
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expands GRF compressed hex into `total` bytes of rows `bytesPerRow` long.
std::string ExpandGrf(const std::string& body, size_t total, size_t bytesPerRow,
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
  if (nibbles.size() != 2 * total) return "expanded to " + std::to_string(nibbles.size()) + " digits";
  bitmap.assign(total, 0);
  for (size_t i = 0; i < total; ++i) bitmap[i] = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
  return {};
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

class ZipwellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_lib.Loaded()) << dlerror();
    m_qtu64 = m_lib.Get<QTU64CompressFn>("QTU64Compress");
    m_grf = m_lib.Get<GRFZipwellFn>("GRFZipwell");
    ASSERT_NE(m_qtu64, nullptr);
    ASSERT_NE(m_grf, nullptr);
  }

  // Calls an export the way the page-image class does: a heap buffer of
  // exactly twice the input (so a write past it trips the sanitizer build).
  int32_t Z64(const std::vector<uint8_t>& src, std::string& body) {
    std::unique_ptr<uint8_t[]> dst(new uint8_t[2 * src.size() + (src.empty() ? 1 : 0)]);
    uint32_t dstLength = uint32_t(src.size());
    const int32_t rc = m_qtu64(src.data(), uint32_t(src.size()), dst.get(), &dstLength);
    EXPECT_LE(dstLength, 2 * src.size());
    body.assign(reinterpret_cast<const char*>(dst.get()), rc == 0 ? dstLength : 0);
    return rc;
  }
  int32_t Grf(const std::vector<uint8_t>& src, uint32_t bytesPerRow, std::string& body) {
    std::unique_ptr<uint8_t[]> dst(new uint8_t[2 * src.size() + (src.empty() ? 1 : 0)]);
    uint32_t dstLength = 0;
    const int32_t rc = m_grf(src.data(), uint32_t(src.size()), bytesPerRow, dst.get(), &dstLength);
    EXPECT_LE(dstLength, 2 * src.size());
    body.assign(reinterpret_cast<const char*>(dst.get()), rc == 0 ? dstLength : 0);
    return rc;
  }

  SiblingLib m_lib{"Zipwell.dll"};
  QTU64CompressFn m_qtu64 = nullptr;
  GRFZipwellFn m_grf = nullptr;
};

struct Graphic {
  const char* name;
  std::vector<uint8_t> bits;
  uint32_t bytesPerRow;
};

std::vector<Graphic> Graphics() {
  const kov_bench::LabelPage label = kov_bench::MakeLabelPage(203, 2.0, 1.5);
  return {
      {"label page 203 dpi", label.bits, label.bytesPerRow},
      {"white 32 x 32", std::vector<uint8_t>(128, 0x00), 4},
      {"black 32 x 32", std::vector<uint8_t>(128, 0xFF), 4},
      {"random 64 x 64", RandomBytes(512, 1), 8},
      {"random, 70 000 bytes (two deflate blocks)", RandomBytes(70000, 2), 100},
      {"wide black rows (runs over 400 digits)", std::vector<uint8_t>(4 * 1000, 0xFF), 1000},
      {"short last row", RandomBytes(40 * 10 + 3, 3), 10},
  };
}

TEST(ZipwellReference, CrcCheckValue) {
  EXPECT_EQ(ReferenceCrc16Xmodem("123456789"), 0x31C3);
}

TEST_F(ZipwellTest, Z64BodiesInflateToTheBitmapAndCarryTheirCrc) {
  const auto graphics = Graphics();
  for (size_t row = 0; row < graphics.size(); ++row) {
    const Graphic& g = graphics[row];
    std::string body;
    ASSERT_EQ(Z64(g.bits, body), 0) << "row " << row << ": " << g.name;
    EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << "row " << row;
    std::vector<uint8_t> bitmap;
    EXPECT_EQ(DecodeZ64(body, g.bits.size(), bitmap), "") << "row " << row << ": " << g.name;
    EXPECT_TRUE(bitmap == g.bits) << "row " << row << ": " << g.name;
  }
}

TEST_F(ZipwellTest, Z64FitsTwiceTheInputFrom64BytesAndRefusesTinyInputs) {
  // Deflate cannot shrink random data, and its zlib frame and block headers
  // cost 11 bytes: for inputs of 64 bytes or more base64 of that still fits
  // twice the input; below it may not, and the answer is an error the caller
  // logs (it never writes past the buffer).
  for (uint32_t n = 64; n <= 700; n += 7) {
    const auto bits = RandomBytes(n, n);
    std::string body;
    ASSERT_EQ(Z64(bits, body), 0) << "size " << n;
    std::vector<uint8_t> bitmap;
    ASSERT_EQ(DecodeZ64(body, n, bitmap), "") << "size " << n;
    EXPECT_TRUE(bitmap == bits) << "size " << n;
  }
  for (uint32_t n : {0u, 1u, 8u, 16u}) {
    std::string body;
    EXPECT_NE(Z64(RandomBytes(n, 7), body), 0) << "size " << n;
  }
  std::string body;  // tiny but compressible fits
  ASSERT_EQ(Z64(std::vector<uint8_t>(32, 0), body), 0);
  std::vector<uint8_t> bitmap;
  EXPECT_EQ(DecodeZ64(body, 32, bitmap), "");
}

TEST_F(ZipwellTest, GrfBodiesExpandToTheBitmapAndNeverExceedPlainHex) {
  const auto graphics = Graphics();
  for (size_t row = 0; row < graphics.size(); ++row) {
    const Graphic& g = graphics[row];
    std::string body;
    ASSERT_EQ(Grf(g.bits, g.bytesPerRow, body), 0) << "row " << row << ": " << g.name;
    EXPECT_EQ(body.find('!'), std::string::npos) << "row " << row;
    EXPECT_LE(body.size(), 2 * g.bits.size()) << "row " << row;
    std::vector<uint8_t> bitmap;
    EXPECT_EQ(ExpandGrf(body, g.bits.size(), g.bytesPerRow, bitmap), "") << "row " << row;
    EXPECT_TRUE(bitmap == g.bits) << "row " << row << ": " << g.name;
  }
}

TEST_F(ZipwellTest, GrfWritesTheExpectedDigitsCountsAndRowMarks) {
  const struct {
    std::vector<uint8_t> bits;
    uint32_t bytesPerRow;
    const char* body;
  } cases[] = {
      /* 0*/ {{0x00, 0x00, 0x00, 0x00,   // white row
               0xFF, 0xFF, 0xFF, 0xFF,   // eight F
               0xFF, 0xFF, 0xFF, 0xFF,   // the same again
               0x12, 0x34, 0x56, 0x78,   // nothing to shorten
               0xF0, 0x00, 0x00, 0x00,   // rest white
               0x00, 0x00, 0x00, 0x01,   // seven 0 then 1
               0x0F, 0xFF, 0xFF, 0xF0},  // one 0, six F, rest white
              4, ",NF:12345678F,M010LF,"},
      /* 1*/ {std::vector<uint8_t>(250, 0xFF), 250, "zFkF"},  // 500 = 400 + 100
      /* 2*/ {{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xA0}, 12,
              "gIA,"},  // 23 A: 20 + 3
      /* 3*/ {{0x11, 0x22, 0x33}, 3, "112233"},  // runs of two stay digits
      /* 4*/ {{0x12, 0x00, 0x00}, 2, "12,00"},   // the short last row is written whole
      /* 5*/ {{}, 8, ""},                          // nothing to send
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    std::string body;
    ASSERT_EQ(Grf(cases[row].bits, cases[row].bytesPerRow, body), 0) << "row " << row;
    EXPECT_EQ(body, cases[row].body) << "row " << row;
  }
}

TEST_F(ZipwellTest, BadCallsAnswerNonZero) {
  uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t dst[16];
  uint32_t length = 0;
  EXPECT_NE(m_grf(src, 8, 0, dst, &length), 0);  // no row length
  EXPECT_NE(m_grf(src, 8, 4, nullptr, &length), 0);
  EXPECT_NE(m_grf(nullptr, 8, 4, dst, &length), 0);
  EXPECT_NE(m_grf(src, 8, 4, dst, nullptr), 0);
  length = 8;
  EXPECT_NE(m_qtu64(nullptr, 8, dst, &length), 0);
  EXPECT_NE(m_qtu64(src, 8, dst, nullptr), 0);
}

}  // namespace
