// Zipwell.dll through dlopen: every body it makes is decoded by the test's own
// decoders and compared with the bitmap it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"
#include "tests/siblings/sibling_lib.h"
#include "tests/siblings/zipwell_decode.h"

namespace {

using namespace zipwell_check;
using QTU64CompressFn = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using GRFZipwellFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t*);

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
