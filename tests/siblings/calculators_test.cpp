// The barcode calculator stand-ins through dlopen/dlsym, called with the
// records the renderer fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "siblings/symbol_size/size_records.h"
#include "tests/siblings/sibling_lib.h"

namespace {

using namespace kov_sibling;

// Fetches a typed export from a loaded library, recording a non-fatal failure when the library did
// not load or the symbol is absent, so it hands back nullptr and each test must ASSERT on the
// result before calling it.
template <class Fn>
Fn Export(const SiblingLib& lib, const char* name) {
  EXPECT_TRUE(lib.Loaded()) << dlerror();
  Fn fn = lib.Get<Fn>(name);
  EXPECT_NE(fn, nullptr) << name;
  return fn;
}

// Holds what one Strimo call produced; data and width are filled only when rc is 0, and otherwise
// stay empty and 0.
struct StrimoResult {
  int32_t rc;
  std::string data;
  int32_t width;
};

// As the KOVZ barcode builder calls it: a buffer of 2 x length + 5 bytes with
// its first 8 bytes zeroed, its capacity in the output's length.
StrimoResult CallStrimo(PFN_Strimo fn, int32_t mode, const std::string& text, int32_t check,
                        int32_t capacity = -1) {
  // The buffer holds twice the text plus five bytes, enough for an escaped form such as row 20's
  // "a>b^c~" (6 characters) becoming ">:a>0b><c>=" (11 bytes) within its 17-byte buffer.
  std::vector<char> buffer(2 * text.size() + 5, 'x');
  // The rest of the buffer keeps its 'x' filler, so any bytes the calculator reports beyond what
  // it wrote show up as x's in the compared field data.
  std::memset(buffer.data(), 0, 8);
  Barcode1DInRec in{text.c_str(), check, int32_t(text.size())};
  // The same field carries the capacity in and the written length out; a negative capacity
  // argument means the whole buffer, and a smaller one lets a test force an overflow.
  Barcode1DOutRec out{buffer.data(), capacity >= 0 ? capacity : int32_t(buffer.size()), 0};
  // rc is taken from the call before anything is read back, because the output record is only
  // meaningful on success.
  StrimoResult r{fn(mode, &in, &out), {}, 0};
  if (r.rc == 0) {
    // The field data is copied by the reported length, not up to a terminator, so embedded or
    // trailing bytes count.
    r.data.assign(buffer.data(), size_t(out.iLength));
    r.width = out.iWidth;
  }
  return r;
}

// Each row gives a mode, text and check flag with the expected return code, field data and width
// in modules; rc 2 rejects the data and rc 3 rejects the mode.
TEST(Strimo, ChecksTheDataAndReportsFieldDataAndWidthInModules) {
  SiblingLib lib("Strimo.dll");
  auto strimo = Export<PFN_Strimo>(lib, "Strimo");
  ASSERT_NE(strimo, nullptr);
  const struct {
    int32_t mode;
    std::string text;
    int32_t check;
    int32_t rc;
    const char* data;  // nullptr: the text unchanged
    int32_t width;
  } cases[] = {
      /*  0*/ {2, "123456789012", 1, 0, nullptr, 95},
      /*  1*/ {2, "1234567890128", 1, 0, nullptr, 95},
      /*  2*/ {2, "1234567890123", 1, 2, nullptr, 0},  // wrong check digit
      /*  3*/ {2, "12345678901", 1, 2, nullptr, 0},
      /*  4*/ {2, "12345A789012", 1, 2, nullptr, 0},
      /*  5*/ {1, "1234567", 1, 0, nullptr, 67},
      /*  6*/ {3, "12345678901", 1, 0, nullptr, 95},
      /*  7*/ {4, "123456", 1, 0, nullptr, 51},
      /*  8*/ {5, "ABC", 0, 0, nullptr, 64},
      /*  9*/ {5, "ABC", 1, 0, nullptr, 77},  // mod 43 check character
      /* 10*/ {5, "abc", 0, 2, nullptr, 0},
      /* 11*/ {6, "abc", 0, 0, nullptr, 103},  // full ASCII
      /* 12*/ {6, "a^b", 0, 2, nullptr, 0},  // would end the field unescaped
      /* 13*/ {6, "a~b", 0, 2, nullptr, 0},
      /* 14*/ {7, "a,b", 1, 0, nullptr, 91},
      /* 15*/ {7, "^XA", 1, 2, nullptr, 0},
      /* 16*/ {8, "AB1234567", 1, 0, nullptr, 112},
      /* 17*/ {8, "~^\\", 1, 0, nullptr, 68},  // the caller escapes CODE128 itself
      /* 18*/ {9, "AB\t", 1, 0, ">9AB\t", 68},
      /* 19*/ {9, "ab", 1, 2, nullptr, 0},
      /* 20*/ {10, "a>b^c~", 1, 0, ">:a>0b><c>=", 101},
      /* 21*/ {10, "a\tb", 1, 2, nullptr, 0},
      /* 22*/ {11, "123456", 1, 0, ">;123456", 68},
      /* 23*/ {11, "12345", 1, 2, nullptr, 0},
      /* 24*/ {12, "012345", 0, 0, nullptr, 63},
      /* 25*/ {12, "12345", 1, 0, nullptr, 63},  // with its check digit: six digits
      /* 26*/ {12, "12a45", 0, 2, nullptr, 0},
      /* 27*/ {13, "A123B", 1, 0, nullptr, 52},
      /* 28*/ {13, "123", 1, 0, nullptr, 52},  // measured with the printer's A...A
      /* 29*/ {13, "A123", 1, 2, nullptr, 0},
      /* 30*/ {13, "1A3", 1, 2, nullptr, 0},
      /* 31*/ {14, "9781234567897", 1, 0, nullptr, 95},
      /* 32*/ {15, "12", 1, 0, nullptr, 20},
      /* 33*/ {15, "123", 1, 2, nullptr, 0},
      /* 34*/ {16, "12345", 1, 0, nullptr, 47},
      /* 35*/ {0, "123", 1, 3, nullptr, 0},
      /* 36*/ {17, "123", 1, 3, nullptr, 0},
      /* 37*/ {-5, "123", 1, 3, nullptr, 0},
      /* 38*/ {5, std::string(257, 'A'), 0, 2, nullptr, 0},
      // The wide-to-narrow ratio in tenths in bits 8-15: Code 39 "ABC" is
      // 5 x (6 + 3r) + 4 modules, 2 of 5 "012345" is 4 + 3 x (6 + 4r) + 2 + r,
      // a half module rounded up; Code 93 has no wide elements.
      /* 39*/ {5 | 20 << 8, "ABC", 0, 0, nullptr, 64},
      /* 40*/ {5 | 25 << 8, "ABC", 0, 0, nullptr, 72},
      /* 41*/ {5 | 30 << 8, "ABC", 0, 0, nullptr, 79},
      /* 42*/ {12 | 20 << 8, "012345", 0, 0, nullptr, 50},
      /* 43*/ {12 | 25 << 8, "012345", 0, 0, nullptr, 57},
      /* 44*/ {12 | 30 << 8, "012345", 0, 0, nullptr, 63},
      /* 45*/ {7 | 30 << 8, "a,b", 1, 0, nullptr, 91},
      /* 46*/ {5 | 40 << 8, "ABC", 0, 3, nullptr, 0},  // no such ratio
      /* 47*/ {5 | 1 << 16, "ABC", 0, 3, nullptr, 0},
  };
  // The row index goes into every message because several rows share a mode and text.
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    const StrimoResult r = CallStrimo(strimo, c.mode, c.text, c.check);
    EXPECT_EQ(r.rc, c.rc) << "row " << row;
    // A row whose rc differs, or which is expected to fail, reports only the rc mismatch, so data
    // and width are checked on successes alone.
    if (r.rc != 0 || c.rc != 0) continue;
    // A null data entry means the calculator must pass the text through unchanged; otherwise it is
    // the exact bytes to expect, start codes included.
    EXPECT_EQ(r.data, c.data != nullptr ? std::string(c.data) : c.text) << "row " << row;
    EXPECT_EQ(r.width, c.width) << "row " << row;
  }
}

// A null record, a null buffer, an empty text and a negative length each return 1; the mode 8 call
// only needs a non-zero answer.
TEST(Strimo, BadCallsAnswerNonZeroWithoutReadingPastTheText) {
  SiblingLib lib("Strimo.dll");
  auto strimo = Export<PFN_Strimo>(lib, "Strimo");
  ASSERT_NE(strimo, nullptr);
  char buffer[16] = {};
  Barcode1DInRec in{"AB", 0, 2};
  Barcode1DOutRec out{buffer, sizeof(buffer), 0};
  EXPECT_EQ(strimo(5, nullptr, &out), 1);
  EXPECT_EQ(strimo(5, &in, nullptr), 1);
  Barcode1DOutRec noBuffer{nullptr, 16, 0};
  EXPECT_EQ(strimo(5, &in, &noBuffer), 1);
  Barcode1DInRec empty{"", 0, 0};
  EXPECT_EQ(strimo(5, &empty, &out), 1);
  Barcode1DInRec negative{"AB", 0, -1};
  EXPECT_EQ(strimo(5, &negative, &out), 1);
  // The declared length claims 2^30 bytes behind a two-character text, so the calculator must
  // refuse it before touching those bytes.
  Barcode1DInRec overlong{"AB", 0, 1 << 30};  // refused on its length alone
  EXPECT_NE(strimo(8, &overlong, &out), 0);
  // Field data longer than the buffer's capacity.
  EXPECT_EQ(CallStrimo(strimo, 10, "abcdef", 1, /*capacity=*/7).rc, 1);
}

// A cell count of 0 picks the smallest symbol the data fits, a valid size is honoured, and an
// unknown size or too small a size falls back to one the data chooses.
TEST(Tesselo, DataMatrixSizeInModules) {
  SiblingLib lib("Tesselo.dll");
  auto fn = Export<PFN_SymbolSize>(lib, "BarcodeDataMatrixWidthHeight");
  ASSERT_NE(fn, nullptr);
  const std::string hello = "Hello world";
  const std::string longText(60, '7');
  const struct {
    const std::string* text;
    int32_t cellsA, cellsB, shape;
    int32_t rc, width, height;
  } cases[] = {
      /* 0*/ {&hello, 0, 0, 1, 0, 16, 16},    // smallest square
      /* 1*/ {&hello, 18, 18, 1, 0, 18, 18},  // the size asked for
      /* 2*/ {&hello, 48, 16, 2, 0, 48, 16},  // a rectangle: 48 columns, 16 rows
      /* 3*/ {&hello, 13, 13, 1, 0, 16, 16},  // no such size: the data decides
      /* 4*/ {&longText, 10, 10, 1, 0, 22, 22},  // 30 codewords: grows to 22 x 22
  };
  // Every row expects rc 0, so width and height are always compared.
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    SymbolSizeInRec in{c.text->c_str(), int32_t(c.text->size()), c.cellsA, c.cellsB, c.shape};
    SymbolSizeOutRec out{0, 0};
    EXPECT_EQ(fn(&in, &out), c.rc) << "row " << row;
    EXPECT_EQ(out.iWidth, c.width) << "row " << row;
    EXPECT_EQ(out.iHeight, c.height) << "row " << row;
  }
  // Empty text with the square shape, and a null input record, must both be refused with a
  // non-zero code.
  SymbolSizeInRec empty{"", 0, 0, 0, 1};
  SymbolSizeOutRec out{0, 0};
  EXPECT_NE(fn(&empty, &out), 0);
  EXPECT_NE(fn(nullptr, &out), 0);
}

// Rows and columns come from the request only when valid; rows below 3 or columns out of range
// leave the choice to the data, as rows 2 and 3 show.
TEST(Stackor, PDF417WidthInModulesAndRows) {
  SiblingLib lib("Stackor.dll");
  auto fn = Export<PFN_SymbolSize>(lib, "BarcodePDF417WidthHeight");
  ASSERT_NE(fn, nullptr);
  const struct {
    int32_t rows, columns, security;
    int32_t width, height;
  } cases[] = {
      /* 0*/ {0, 3, 2, 120, 5},   // 3 data columns: 17 x 3 + 69 modules
      /* 1*/ {10, 3, 2, 120, 10},  // rows asked for
      /* 2*/ {0, 31, 0, 103, 5},   // columns out of range: the data decides
      /* 3*/ {2, 3, 2, 120, 5},    // rows below 3: the data decides
  };
  // The text is always "Hello world" with its 11 bytes, so only rows, columns and security change
  // between rows.
  for (size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    SymbolSizeInRec in{"Hello world", 11, c.rows, c.columns, c.security};
    SymbolSizeOutRec out{0, 0};
    EXPECT_EQ(fn(&in, &out), 0) << "row " << row;
    EXPECT_EQ(out.iWidth, c.width) << "row " << row;
    EXPECT_EQ(out.iHeight, c.height) << "row " << row;
  }
}

// The input text carries a two-letter prefix and a comma before the data; a bad level, no prefix
// or nothing after the comma gives rc 2.
TEST(Vorne, QRSideInModulesWrittenAlone) {
  SiblingLib lib("Vorne.dll");
  auto fn = Export<PFN_QRSymbolSize>(lib, "QREncodeWidth");
  ASSERT_NE(fn, nullptr);
  const struct {
    const char* data;
    int32_t rc, size;
  } cases[] = {
      /* 0*/ {"MA,Hello world", 0, 21},
      /* 1*/ {"HA,Hello world", 0, 25},  // level H needs version 2
      /* 2*/ {"XA,Hello world", 2, -1},
      /* 3*/ {"MA,", 2, -1},             // no text
      /* 4*/ {"Hello world", 2, -1},     // no level prefix
  };
  for (size_t row = 0; row < std::size(cases); ++row) {
    SymbolSizeInRec in{cases[row].data, int32_t(std::strlen(cases[row].data)), 2, 0, 0};
    // Both slots start at sentinels: a failure must leave the first at -1, and the second must
    // keep -7 in every case.
    int32_t out[2] = {-1, -7};
    EXPECT_EQ(fn(&in, out), cases[row].rc) << "row " << row;
    EXPECT_EQ(out[0], cases[row].size) << "row " << row;
    // -7 surviving proves the function writes a single int32 even though its output could be taken
    // for a width and height pair.
    EXPECT_EQ(out[1], -7) << "row " << row;  // one int32 only
  }
}

// Results are in dots: the module counts from the calculators above multiplied by a module size,
// so 120 modules at 2 dots give 240.
TEST(Gaugor, KovaSizesInDots) {
  SiblingLib lib("Gaugor.dll");
  auto pdf = Export<PFN_KovaPDF417Size>(lib, "PDF417EncodeWidthHeight");
  auto qr = Export<PFN_KovaQRSize>(lib, "QREncodeWidth");
  auto maxi = Export<PFN_MaxiCodeSize>(lib, "MaxiCodeEncodeWidthHeight");
  ASSERT_TRUE(pdf != nullptr && qr != nullptr && maxi != nullptr);

  // Standard PDF417 with 3 data columns is 120 modules wide, times 2 gives 240; the height is 5
  // rows at 6 dots each, 30.
  KovaPDF417InRec standard{"Hello world", 11, 2, 6, 0, 3, 2, 1, 2, 1, 0};
  SymbolSizeOutRec out{0, 0};
  ASSERT_EQ(pdf(&standard, &out), 0);
  EXPECT_EQ(out.iWidth, 120 * 2);
  EXPECT_EQ(out.iHeight, 5 * 6);
  // With iStandard cleared the width shrinks from 120 to 86 modules, 172 dots, while the other
  // fields stay the same.
  KovaPDF417InRec truncated = standard;
  truncated.iStandard = 0;
  ASSERT_EQ(pdf(&truncated, &out), 0);
  EXPECT_EQ(out.iWidth, 86 * 2);
  KovaPDF417InRec noModule = standard;
  noModule.iModuleWidth = 0;  // 255 + 1 in byte arithmetic
  EXPECT_NE(pdf(&noModule, &out), 0);

  KovaQRInRec qrIn{"MA,Hello world", 14, 3, 2, 0};
  int32_t side[2] = {0, -7};
  ASSERT_EQ(qr(&qrIn, side), 0);
  EXPECT_EQ(side[0], 21 * 3);
  EXPECT_EQ(side[1], -7);

  // Each dpi maps to a fixed width and height in dots; rc 1 must leave the -1 sentinels untouched.
  const struct {
    int32_t dpi;
    int32_t rc, width, height;
  } maxiCases[] = {
      /* 0*/ {200, 0, 211, 200},  // 26.8 x 25.4 mm
      /* 1*/ {300, 0, 317, 300},
      /* 2*/ {600, 0, 634, 600},
      /* 3*/ {0, 1, -1, -1},  // below 100 dpi rounds to 0: no size
  };
  // The output record starts at -1 so a failing call that writes anything is caught.
  for (size_t row = 0; row < std::size(maxiCases); ++row) {
    SymbolSizeOutRec m{-1, -1};
    EXPECT_EQ(maxi(maxiCases[row].dpi, &m), maxiCases[row].rc) << "row " << row;
    EXPECT_EQ(m.iWidth, maxiCases[row].width) << "row " << row;
    EXPECT_EQ(m.iHeight, maxiCases[row].height) << "row " << row;
  }
}

}  // namespace
