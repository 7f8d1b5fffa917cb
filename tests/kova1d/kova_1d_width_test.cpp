/*
 * Tests the one-dimensional barcode width calculator. For each symbology, EncodeWidth takes the
 * text, a check flag, the narrow width in dots and the wide-to-narrow ratio, and gives back a
 * status, the bytes to send to the printer and the symbol width in dots. Encode wraps one call on
 * the shared GetInstance object, and a table of WidthCase rows is checked through it. The other
 * tests cover the Code 128 start letter from the static EncodeCode128, refusal of null,
 * non-numeric or oversized arguments and of short output buffers without writing to them, widths
 * past 16 bits, and two threads sharing the one instance.
 */
#include "barcode/barcodeuni/kova1d/kova_1d_width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Result of one Encode call; data and width stay empty and 0 unless rc is 0.
struct Encoded {
  int32_t rc;
  std::string data;
  DWORD width;
};

// A capacity of 0 means the whole local buffer; a nonzero capacity lets a test declare less room
// than the buffer really has.
Encoded Encode(int32_t code, const std::string& text, DWORD check, DWORD narrow, double ratio,
               DWORD capacity = 0) {
  // Twice the text plus five bytes, zeroed. The threaded Code 93 case expands 40 bytes to 80 here,
  // which fits in 85.
  std::vector<BYTE> buffer(2 * text.size() + 5, 0);
  BarcodeEncIn in{reinterpret_cast<const BYTE*>(text.c_str()), check,
                  static_cast<DWORD>(text.size()), narrow, ratio};
  BarcodeEncOut out{buffer.data(), capacity != 0 ? capacity : static_cast<DWORD>(buffer.size()),
                    0};
  // The instance is shared by every test and by both threads of the concurrency test.
  Encoded e{CGlobalDLL_KOVA1DBarcodeEncSize::GetInstance()->EncodeWidth(code, &in, &out), {}, 0};
  if (e.rc == 0) {
    // Only out.dwLength bytes are copied, so leftover zeroes in the buffer never reach the
    // comparison.
    e.data.assign(reinterpret_cast<const char*>(buffer.data()), out.dwLength);
    e.width = out.dwWidth;
  }
  return e;
}

// A null sent pointer marks rows whose expected bytes are the input text itself.
constexpr const char* kSame = nullptr;  // data sent unchanged

struct WidthCase {
  int32_t code;
  std::string text;
  DWORD check;
  DWORD narrow;
  double ratio;
  int32_t rc;
  // Expected width in dots. For example, row 15 is Code 39 "ABC" with n 2 and w 2 x 2.5 = 5, k = 3
  // + 2 = 5: 3 x 5 x 9 + 4 x 2 = 143. Row 20 adds a check character, so k = 6: 162 + 10 = 172.
  const char* sent;  // expected bytes to send (kSame: the text); unused when rc != 0
  DWORD width;
};

TEST(Kova1DWidth, EncodeWidthTable) {
  const std::string digits19 = "1234567890123456789";
  const WidthCase cases[] = {
      /*  0*/ {kKova1DEan13, "123456789012", 0, 2, 2.0, 0, kSame, 204},
      /*  1*/ {kKova1DEan13, "1234567890123", 0, 3, 2.0, 0, kSame, 306},
      /*  2*/ {kKova1DEan13, "12345678901234", 0, 2, 2.0, -3, kSame, 0},
      /*  3*/ {kKova1DEan13, "123456789012345", 0, 2, 2.0, -4, kSame, 0},
      /*  4*/ {kKova1DEan13, "12345A789012", 0, 2, 2.0, -2, kSame, 0},
      /*  5*/ {kKova1DEan13, "", 0, 2, 2.0, -3, kSame, 0},
      /*  6*/ {kKova1DEan8, "1234567", 0, 2, 2.0, 0, kSame, 134},
      /*  7*/ {kKova1DEan8, "123456", 0, 2, 2.0, -3, kSame, 0},
      /*  8*/ {kKova1DUpcA, "12345", 0, 2, 2.0, 0, kSame, 190},
      /*  9*/ {kKova1DUpcA, "12345678901234", 0, 2, 2.0, -4, kSame, 0},
      /* 10*/ {kKova1DUpcE, "123456", 0, 1, 2.0, 0, kSame, 51},
      /* 11*/ {kKova1DUpc2, "12", 0, 2, 2.0, 0, kSame, 40},
      /* 12*/ {kKova1DUpc2, "123", 0, 2, 2.0, -3, kSame, 0},
      /* 13*/ {kKova1DUpc2, "1234", 0, 2, 2.0, -4, kSame, 0},
      /* 14*/ {kKova1DUpc5, "12345", 0, 1, 2.0, 0, kSame, 47},
      // Code 39: k = 5, 3k(2n + w) + (k - 1)n with n 2, w 5.
      /* 15*/ {kKova1DCode39, "ABC", 0, 2, 2.5, 0, kSame, 143},
      /* 16*/ {kKova1DCode39, "abc", 0, 2, 2.5, -1, kSame, 0},
      /* 17*/ {kKova1DCode39, "ABC", 0, 2, 3.6, -2, kSame, 0},
      /* 18*/ {kKova1DCode39, "ABC", 0, 2, 1.5, -2, kSame, 0},
      /* 19*/ {kKova1DCode39, "ABC", 0, 0, 2.5, -2, kSame, 0},
      /* 20*/ {kKova1DCode39, "ABC", 1, 2, 2.5, 0, kSame, 172},
      /* 21*/ {kKova1DCode39, std::string(256, 'A'), 0, 1, 2.0, 0, kSame, 3 * 258 * 4 + 257},
      /* 22*/ {kKova1DCode39, std::string(257, 'A'), 0, 1, 2.0, -1, kSame, 0},
      /* 23*/ {kKova1DCode39FullAscii, "a", 0, 2, 2.5, 0, "+A", 3 * 4 * 9 + 3 * 2},
      /* 24*/ {kKova1DCode39FullAscii, "a!", 0, 2, 2.5, 0, "+A/A", 3 * 6 * 9 + 5 * 2},
      /* 25*/ {kKova1DCode39FullAscii, std::string("\0\x7f", 2), 0, 2, 2.5, 0, "%U%T", 172},
      /* 26*/ {kKova1DCode39FullAscii, "\x80", 0, 2, 2.5, -1, kSame, 0},
      /* 27*/ {kKova1DCode93, "a,b", 1, 2, 2.5, 0, "dAcLdB", (10 * 9 + 1) * 2},
      /* 28*/ {kKova1DCode93, "a,b", 0, 2, 2.5, 0, "dAcLdB", (8 * 9 + 1) * 2},
      /* 29*/ {kKova1DCode93, std::string("\0\x01:$", 4), 0, 1, 2.0, 0, "bUaAcZ$", 82},
      /* 30*/ {kKova1DCode93, "\xff", 0, 1, 2.0, -1, kSame, 0},
      /* 31*/ {kKova1DCode93, std::string(256, 'A'), 0, 1, 2.0, -1, kSame, 0},
      // Code 128: (s x 11 + 2)n with s the symbols plus check and stop.
      /* 32*/ {kKova1DCode128, "AB1234567", 0, 1, 2.0, 0, "BAB1&D234567", 112},
      /* 33*/ {kKova1DCode128, "12345678", 0, 1, 2.0, 0, "C12345678", 79},
      /* 34*/ {kKova1DCode128, "a&b", 0, 1, 2.0, 0, "Ba&&b", 68},
      /* 35*/ {kKova1DCode128, "\tx", 0, 1, 2.0, 0, "Ai&Cx", 68},
      /* 36*/ {kKova1DCode128, "A\tB", 0, 1, 2.0, 0, "BA&FiB", 79},
      /* 37*/ {kKova1DCode128, "1234\t", 0, 1, 2.0, 0, "C1234&E&Ci", 90},
      /* 38*/ {kKova1DCode128, "12345", 0, 1, 2.0, 0, "C1234&E5", 79},
      /* 39*/ {kKova1DCode128, "\tAx\tb", 0, 1, 2.0, 0, "AiA&Cxi&Cb", 112},
      /* 40*/ {kKova1DCode128, "ab\tc\td", 0, 1, 2.0, 0, "Bab&Cic&Cid", 123},
      /* 41*/ {kKova1DCode128, "x\t\ty", 0, 1, 2.0, 0, "Bx&Fii&Cy", 101},
      /* 42*/ {kKova1DCode128, "A\x80", 0, 1, 2.0, -2, kSame, 0},
      /* 43*/ {kKova1DCode128, std::string(256, 'A'), 0, 1, 2.0, -1, kSame, 0},
      /* 44*/ {kKova1DCode128, std::string(252, 'A'), 0, 1, 2.0, 0, nullptr, 0},
      /* 45*/ {kKova1DCode128, std::string(253, 'A'), 0, 1, 2.0, -1, kSame, 0},
      // ITF25 and TRANSPORT: even digit count d, one more for the check digit.
      /* 46*/ {kKova1DItf25, "123", 0, 2, 2.5, 0, kSame, 9 * 5 + 18 * 2},
      /* 47*/ {kKova1DItf25, "123", 1, 2, 2.5, 0, kSame, 9 * 5 + 18 * 2},
      /* 48*/ {kKova1DItf25, "1234", 1, 2, 2.5, 0, kSame, 13 * 5 + 24 * 2},
      /* 49*/ {kKova1DItf25, "12a", 0, 2, 2.5, -2, kSame, 0},
      /* 50*/ {kKova1DTransport, "1234", 0, 2, 2.5, 0, kSame, 9 * 5 + 40 * 2 + 16},
      /* 51*/ {kKova1DTransport, "12x4", 0, 2, 2.5, -2, kSame, 0},
      /* 52*/ {kKova1DCodabar, "A123B", 0, 2, 2.5, 0, kSame, 27 * 2 + 12 * 5},
      /* 53*/ {kKova1DCodabar, "1234", 0, 2, 2.5, -1, kSame, 0},
      /* 54*/ {kKova1DCodabar, "A12T3B", 0, 2, 2.5, -1, kSame, 0},
      /* 55*/ {kKova1DCodabar, "A1B3B", 0, 2, 2.5, -1, kSame, 0},
      /* 56*/ {kKova1DCodabar, "A1xB", 0, 2, 2.5, -5, kSame, 0},
      /* 57*/ {kKova1DCodabar, "AB", 0, 2, 2.5, -1, kSame, 0},
      /* 58*/ {kKova1DCodabar, "A12", 0, 2, 2.5, -1, kSame, 0},
      /* 59*/ {kKova1DCodabar, "", 0, 2, 2.5, -1, kSame, 0},
      /* 60*/ {kKova1DCodabar, "A1:T", 0, 2, 2.5, 0, kSame, (24 - 3 - 1) * 2 + 11 * 5},
      /* 61*/ {kKova1DIndustrial25, "12", 0, 1, 3.0, 0, kSame, (14 + 4 + 5) + 8 * 3},
      /* 62*/ {kKova1DIndustrial25, "1a", 0, 1, 3.0, -1, kSame, 0},
      /* 63*/ {kKova1DPostnet, "12345", 0, 1, 0.0, 0, kSame, 64},
      /* 64*/ {kKova1DPostnet, "12345678901", 0, 2, 0.0, 0, kSame, 248},
      /* 65*/ {kKova1DPostnet, "1234", 0, 1, 2.0, -1, kSame, 0},
      /* 66*/ {kKova1DPostnet, "1234a", 0, 1, 2.0, -1, kSame, 0},
      /* 67*/ {kKova1DPostnet, "", 0, 1, 2.0, -1, kSame, 0},
      /* 68*/ {kKova1DUccEan, digits19, 0, 2, 2.0, 0, kSame, 312},
      /* 69*/ {kKova1DUccEan, digits19.substr(0, 18), 0, 2, 2.0, -3, kSame, 0},
      /* 70*/ {kKova1DUccEan, digits19 + "0", 0, 2, 2.0, -3, kSame, 0},
      /* 71*/ {kKova1DUccEan, "", 0, 2, 2.0, -3, kSame, 0},
      // Matrix 2 of 5: only the lower ratio bound is checked; any bytes go.
      /* 72*/ {kKova1DMatrix25Europe, "1a", 0, 1, 5.0, 0, kSame, (6 + 4 + 7) + 6 * 5},
      /* 73*/ {kKova1DMatrix25Japan, "12", 1, 1, 2.0, 0, kSame, (9 + 5 + 1) + 10 * 2},
      /* 74*/ {kKova1DMatrix25Japan, "12", 0, 1, 1.0, -2, kSame, 0},
      /* 75*/ {kKova1DPost25China, "12345678901", 0, 2, 2.5, 0, kSame, 24 * 5 + 98},
      /* 76*/ {kKova1DPost25China, "1234567890", 0, 2, 2.5, -3, kSame, 0},
      /* 77*/ {kKova1DPost25China, "1234567890a", 0, 2, 2.5, -1, kSame, 0},
      /* 78*/ {9, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 79*/ {10, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 80*/ {11, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 81*/ {14, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 82*/ {17, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 83*/ {19, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 84*/ {26, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 85*/ {0, "123", 0, 2, 2.5, -1, kSame, 0},
      /* 86*/ {-1, "123", 0, 2, 2.5, -1, kSame, 0},
      // CODE128: a run of fewer than four digits stays in subset B (two
      // digits are two symbols there, as one pair and its switch would be),
      // also after subset C: s = 1 + 4 + 2 = 7; 1 + 2 + 1 + 4 + 2 = 10.
      /* 87*/ {kKova1DCode128, "AB12", 0, 1, 2.0, 0, "BAB12", 7 * 11 + 2},
      /* 88*/ {kKova1DCode128, "1234AB56", 0, 1, 2.0, 0, "C1234&EAB56", 10 * 11 + 2},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const WidthCase& c = cases[row];
    const Encoded e = Encode(c.code, c.text, c.check, c.narrow, c.ratio);
    EXPECT_EQ(e.rc, c.rc) << "row " << row;
    // A wrong rc has already been reported above; bytes and width only mean something when both
    // sides expect success.
    if (e.rc != 0 || c.rc != 0) continue;
    // Row 44 lists no bytes. Its width follows the Code 128 rule with s = 1 start + 252 data +
    // check + stop = 255, at n = 1.
    if (row == 44) {  // 252 letters: start + 252 data symbols = 253, the most allowed
      EXPECT_EQ(e.width, (255u * 11 + 2)) << "row " << row;
      continue;
    }
    // For row 33, "12345678" becomes "C12345678", which is start C plus four digit pairs, so s = 7
    // and width = 7 x 11 + 2 = 79.
    EXPECT_EQ(e.data, c.sent != kSame ? std::string(c.sent) : c.text) << "row " << row;
    EXPECT_EQ(e.width, c.width) << "row " << row;
  }
}

// Only the first byte the encoder writes is checked here, not the rest of the expansion.
TEST(Kova1DWidth, Code128StartsWithSubsetLetterChosenByTheData) {
  Kova1DWorkBuffer work;
  const struct {
    const char* text;
    char start;
  } cases[] = {
      /* 0*/ {"1234A", 'C'},  // four digits
      /* 1*/ {"123A", 'B'},
      /* 2*/ {"\ta", 'A'},  // control before lower
      /* 3*/ {"a\t", 'B'},
      /* 4*/ {"\tA", 'B'},  // controls, no lower
      /* 5*/ {"", 'B'},
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    const std::string text = cases[row].text;
    const int32_t n = CGlobalDLL_KOVA1DBarcodeEncSize::EncodeCode128(
        reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), work);
    // An empty text still yields at least the start letter, which case 5 expects to be 'B'.
    ASSERT_GE(n, 1) << "row " << row;
    EXPECT_EQ(work.bytes[0], cases[row].start) << "row " << row;
  }
}

// Each null pointer in the input or output gives -1. A ratio that is not a number, or one that
// overflows, gives -2 and not -1.
TEST(Kova1DWidth, BadCallsAndSmallOutputAreRefusedWithoutWriting) {
  auto* calc = CGlobalDLL_KOVA1DBarcodeEncSize::GetInstance();
  BYTE buffer[8] = {};
  BarcodeEncIn in{reinterpret_cast<const BYTE*>("12345"), 0, 5, 1, 2.0};
  BarcodeEncOut out{buffer, sizeof(buffer), 0};
  EXPECT_EQ(calc->EncodeWidth(kKova1DPostnet, nullptr, &out), -1);
  EXPECT_EQ(calc->EncodeWidth(kKova1DPostnet, &in, nullptr), -1);
  BarcodeEncOut noBuffer{nullptr, 8, 0};
  EXPECT_EQ(calc->EncodeWidth(kKova1DPostnet, &in, &noBuffer), -1);
  BarcodeEncIn noData{nullptr, 0, 5, 1, 2.0};
  EXPECT_EQ(calc->EncodeWidth(kKova1DPostnet, &noData, &out), -1);
  // A ratio that is no number, and one so large the wide width leaves 32 bits.
  BarcodeEncIn nanRatio{reinterpret_cast<const BYTE*>("ABC"), 0, 3, 2, std::nan("")};
  // Matrix 2 of 5 checks only the lower ratio bound, as the table notes, so this row tests that
  // NaN fails that bound rather than slipping past it.
  EXPECT_EQ(calc->EncodeWidth(kKova1DMatrix25Europe, &nanRatio, &out), -2);
  BarcodeEncIn hugeRatio{reinterpret_cast<const BYTE*>("ABC"), 0, 3, 2, 1e300};
  EXPECT_EQ(calc->EncodeWidth(kKova1DMatrix25Europe, &hugeRatio, &out), -2);

  // An expansion longer than the capacity the caller gave: -1, buffer untouched.
  const Encoded code128 = Encode(kKova1DCode128, "AB1234567", 0, 1, 2.0, /*capacity=*/11);
  // "BAB1&D234567" is 12 bytes, one more than the capacity of 11 given.
  EXPECT_EQ(code128.rc, -1);
  // Filling the buffer with 0x55 makes any byte the next call writes show up, even though earlier
  // calls here used the same buffer.
  std::memset(buffer, 0x55, sizeof(buffer));
  BarcodeEncIn fullAscii{reinterpret_cast<const BYTE*>("abcde"), 0, 5, 2, 2.5};
  // Full ASCII turns each lower-case letter into two bytes, so "abcde" needs 10 bytes against a
  // capacity of 9.
  BarcodeEncOut small{buffer, 9, 0};  // 10 bytes needed
  EXPECT_EQ(calc->EncodeWidth(kKova1DCode39FullAscii, &fullAscii, &small), -1);
  // The encoder must check the full length before it copies anything, not stop partway through.
  for (BYTE b : buffer) EXPECT_EQ(b, 0x55);
}

TEST(Kova1DWidth, WidthIsNotWrappedAt16Bits) {
  // 256 Code 39 characters at n = 20, w = 60: 3 x 258 x 100 + 257 x 20 dots.
  const Encoded e = Encode(kKova1DCode39, std::string(256, 'A'), 0, 20, 3.0);
  ASSERT_EQ(e.rc, 0);
  // 77400 + 5140 = 82540, which is more than 65535. A width kept in 16 bits would come out wrong
  // here.
  EXPECT_EQ(e.width, 3u * 258 * 100 + 257 * 20);
}

TEST(Kova1DWidth, TwoJobsEncodingAtOnceDoNotCorruptEachOther) {
  // Two renderers in one process use the one calculator at the same time: each
  // must get its own expansion back, every time.
  auto worker = [](int32_t code, std::string text, std::string expected, int* failures) {
    // Many repeats give the two threads many chances to overlap in the shared calculator.
    for (int i = 0; i < 20000; ++i) {
      const Encoded e = Encode(code, text, 0, 2, 2.5);
      // Failures are counted per thread through its own pointer, so the threads never write a
      // shared counter.
      if (e.rc != 0 || e.data != expected) ++*failures;
    }
  };
  int failuresA = 0;
  int failuresB = 0;
  // Code 128 with a subset switch, and Code 93 with every byte doubled, take different paths
  // through the encoder.
  std::thread a(worker, kKova1DCode128, "AB1234567", "BAB1&D234567", &failuresA);
  // Each 'z' becomes "dZ", so the expected string is 80 bytes long.
  std::thread b(worker, kKova1DCode93, std::string(40, 'z'), [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "dZ";
    return s;
  }(), &failuresB);
  // Both threads are joined before the counters are read, so the reads cannot race the workers.
  a.join();
  b.join();
  EXPECT_EQ(failuresA, 0);
  EXPECT_EQ(failuresB, 0);
}

}  // namespace
