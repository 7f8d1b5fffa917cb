// Inversion and padding, the turns, and the two bitmap dumps byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "barcode/barcodeuni/page/page_bitmap.h"
#include "platform/kernel/machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only the width and height are filled in; every other field of the header stays zero.
BITMAPINFOHEADER Header(int32_t w, int32_t h) {
  BITMAPINFOHEADER bih{};
  bih.biWidth = w;
  bih.biHeight = h;
  return bih;
}

// Reads the bit of column c in row r, most significant bit first, with rows rowBytes apart: column
// 9 is byte 1 of the row, shifted right by 6.
bool Dot(const Bytes& bits, size_t rowBytes, int32_t r, int32_t c) {
  return (bits[static_cast<size_t>(r) * rowBytes + c / 8] >> (7 - c % 8)) & 1;
}

// The table expects a refusal for a width that is not whole bytes (36 bits), for a height of 12
// bits, and for an image wider than its rows (40 dots in 32 bits).
TEST(PadAndInvert, InvertsClearsRightOfTheImageAndPadsToEightRows) {
  const struct {
    int32_t w, h, widthBits, heightBits;
    BYTE fill;
    bool ok;
  } rows[] = {
      /* 0*/ {10, 3, 36, 8, 0, false},  // width bits not whole bytes
      /* 1*/ {10, 3, 32, 12, 0, false},
      /* 2*/ {40, 3, 32, 8, 0, false},  // image wider than the rows
      /* 3*/ {10, 3, 32, 8, 0, true},
      /* 4*/ {10, 3, 32, 8, 1, true},
      /* 5*/ {16, 8, 32, 8, 1, true},   // whole groups of 8 rows: nothing appended
      /* 6*/ {32, 9, 32, 16, 0, true},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    const size_t rowBytes = static_cast<size_t>(row.widthBits / 8);
    Bytes src(rowBytes * static_cast<size_t>(row.h));
    std::mt19937 rng(static_cast<unsigned>(i));
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    Bytes dst(rowBytes * 17, 0x77);
    BITMAPINFOHEADER bih = Header(row.w, row.h);
    ASSERT_EQ(PadAndInvert(src.data(), &bih, row.widthBits, row.heightBits, dst.data(), row.fill),
              row.ok)
        << "row " << i;
    if (!row.ok) {
      EXPECT_EQ(std::count(dst.begin(), dst.end(), 0x77), static_cast<long>(dst.size()))
          << "row " << i << ": dst untouched";
      continue;
    }
    // Rounds the height up to whole groups of 8 rows: 9 rows become 16, 3 become 8.
    const int32_t padded = (row.h + 7) / 8 * 8;
    for (int32_t r = 0; r < padded; ++r) {
      for (int32_t c = 0; c < row.widthBits; ++c) {
        // Appended rows carry the fill bit. Inside the image a dot is set where the source bit is
        // clear, but only left of w. For row 3, columns 10 to 31 must come out clear.
        bool want = r >= row.h ? row.fill != 0 : c < row.w && !Dot(src, rowBytes, r, c);
        ASSERT_EQ(Dot(dst, rowBytes, r, c), want) << "row " << i << " dot " << r << "," << c;
      }
    }
    // The byte just past the padded rows must keep its 0x77: for row 6 that is dst[4 * 16].
    EXPECT_EQ(dst[rowBytes * static_cast<size_t>(padded)], 0x77) << "row " << i << ": no more";
  }
}

TEST(Rotate, QuarterAndHalfTurnsMoveEachDot) {
  // 16 x 8, only dot (row 0, column 15) set; byte rows of 2 bytes.
  Bytes src(2 * 8, 0);
  // Byte 1, lowest bit: row 0, column 15.
  src[1] = 0x01;
  // Each buffer has 16 rows of 4 bytes, so a turn that writes more than the 16 x 8 result also
  // changes bits that the loop below checks.
  Bytes left(16 * 4, 0xAA), right(16 * 4, 0xAA);
  ASSERT_TRUE(RotateLeft(src.data(), 16, 8, left.data()));
  ASSERT_TRUE(RotateRight(src.data(), 16, 8, right.data()));
  for (int32_t o = 0; o < 16; ++o) {
    for (int32_t r = 0; r < 32; ++r) {
      // A left turn moves the dot from (0,15) to (0,0); a right turn moves it to (15,7).
      EXPECT_EQ(Dot(left, 4, o, r), o == 0 && r == 0) << "left " << o << "," << r;
      EXPECT_EQ(Dot(right, 4, o, r), o == 15 && r == 7) << "right " << o << "," << r;
    }
  }
  EXPECT_FALSE(RotateLeft(nullptr, 16, 8, left.data()));
  EXPECT_FALSE(RotateLeft(src.data(), 0, 0, left.data()));
  // Zero rows is accepted for a right turn, while a null source or a zero size is refused for a
  // left turn.
  EXPECT_TRUE(RotateRight(src.data(), 16, 0, right.data())) << "no rows: nothing to turn";

  // A half turn twice gives the image back with its padding bits cleared.
  const int32_t w = 37, h = 5;
  // Rows of 8 bytes (64 dots) for a width of 37, so bits 37 to 63 of each row are padding.
  Bytes image(8 * h), once(8 * h), twice(8 * h);
  std::mt19937 rng(7);
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  ASSERT_EQ(Rotate180(image.data(), once.data(), w, h), 0);
  ASSERT_EQ(Rotate180(once.data(), twice.data(), w, h), 0);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < 64; ++c) {
      // After one half turn, dot (r,c) comes from (h-1-r, w-1-c). Padding columns at or past w
      // must be clear, even though the random source set them.
      EXPECT_EQ(Dot(once, 8, r, c), c < w && Dot(image, 8, h - 1 - r, w - 1 - c)) << r << "," << c;
      EXPECT_EQ(Dot(twice, 8, r, c), c < w && Dot(image, 8, r, c)) << r << "," << c;
    }
  }
  EXPECT_EQ(Rotate180(nullptr, once.data(), w, h), 1);
  EXPECT_EQ(Rotate180(image.data(), once.data(), 0, 0), 1);
}

// Reads the whole file that the test machine stores for a machine path.
std::string ReadHost(const kov::TestMachineRoot& root, const std::string& path) {
  std::ifstream in(root.Host(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two upper-case hex digits per byte, so that headers compare as readable text.
std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof(b), "%02X", c);
    out += b;
  }
  return out;
}

TEST(BitmapDumps, MonoDumpHeaderAndPixelsByteForByte) {
  kov::TestMachineRoot root;
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 10 of the 16 bytes
  WriteMonoBmpDump(data.data(), static_cast<uint32_t>(data.size()), 33, 2, u"C:\\mono.bmp");
  const std::string file = ReadHost(root, "C:\\mono.bmp");
  // 62 = 14 + 40 header bytes plus two palette entries, black then white.
  ASSERT_EQ(file.size(), 62u + 16);
  EXPECT_EQ(Hex(file.substr(0, 62)),
            "424D"        // "BM"
            "4E000000"    // 78 bytes
            "21000200"    // width and height, low 16 bits
            "3E000000"    // pixels at 62
            "28000000" "21000000" "02000000" "0100" "0100"
            "00000000" "10000000"
            "00000000000000000000000000000000"
            "00000000" "FFFFFF00");
  EXPECT_EQ(Hex(file.substr(62)), "0102030405060708090A000000000000");
}

TEST(BitmapDumps, ColourDumpIsUprightBlueGreenRedWithZeroPadding) {
  kov::TestMachineRoot root;
  // 3 x 2, 24 bits: rows of 12 bytes, the last 3 bytes padding.
  Bytes band(24);
  for (size_t i = 0; i < band.size(); ++i) band[i] = static_cast<uint8_t>(i + 1);
  // For 3 x 2 at 24 bits, rows are (72 + 31) / 32 * 4 = 12 bytes, so the pixel data is 24 bytes.
  ASSERT_EQ(WriteColorBmpDump(band.data(), 24, 3, 2, u"C:\\colour.bmp", 24), S_OK);
  const std::string file = ReadHost(root, "C:\\colour.bmp");
  ASSERT_EQ(file.size(), 54u + 24);
  EXPECT_EQ(Hex(file.substr(0, 54)),
            "424D" "4E000000" "00000000" "36000000"
            "28000000" "03000000" "02000000" "0100" "1800" "00000000" "18000000"
            "00000000000000000000000000000000");
  // Bottom band row first; each pixel's bytes reversed; padding zero.
  EXPECT_EQ(Hex(file.substr(54)),
            "0F0E0D" "121110" "151413" "000000"
            "030201" "060504" "090807" "000000");
  EXPECT_EQ(WriteColorBmpDump(nullptr, 0, 3, 2, u"C:\\x.bmp", 24), E_INVALIDARG);
  EXPECT_EQ(WriteColorBmpDump(band.data(), 24, 0, 2, u"C:\\x.bmp", 24), E_INVALIDARG);
  // A folder that does not exist makes the file fail to open, and the call reports failure.
  EXPECT_NE(WriteColorBmpDump(band.data(), 24, 3, 2, u"C:\\no\\such\\x.bmp", 24), S_OK);
}

TEST(BitmapDumps, ColourDumpOfNarrowDepthsStaysInsideTheBand) {
  // Exactly sized bands: a read past the last row is caught by the sanitizer
  // build, and bytes past a row never reach the file.
  kov::TestMachineRoot root;
  for (uint16_t bits : {8, 1}) {
    const uint32_t w = 7, h = 3;
    // The stride for 7 dots is 8 bytes at 8 bits and 4 bytes at 1 bit.
    const uint32_t stride = (w * bits + 31) / 32 * 4;
    Bytes band(stride * h, 0xEE);
    ASSERT_EQ(WriteColorBmpDump(band.data(), static_cast<uint32_t>(band.size()), w, h,
                                u"C:\\narrow.bmp", bits),
              S_OK)
        << bits;
    const std::string file = ReadHost(root, "C:\\narrow.bmp");
    ASSERT_EQ(file.size(), 54u + stride * h) << bits;
    // Byte 28 of the file is the header's bit count.
    EXPECT_EQ(static_cast<uint8_t>(file[28]), bits);
  }
}

}  // namespace
