// The KOVA page image: the row encoding, the rows as they reach the spooler,
// and whole pages through COemUniImpl_KOVA_Common::ImageProcessing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcodeuni/page/oem_uni_impl_kova.h"
#include "core/property/pidx.h"
#include "kova_test_support.h"

namespace {

using kova_test::KovaPrinter;
using namespace std::string_literals;

std::string Encode(const std::vector<BYTE>& row) {
  std::vector<BYTE> out(KovaEncodedRowCapacity(row.size()) + 1, 0xEE);
  const size_t n = KovaEncodeRow(row.data(), row.size(), out.data());
  EXPECT_EQ(out[KovaEncodedRowCapacity(row.size())], 0xEE) << "wrote past the capacity";
  return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

std::vector<BYTE> Repeat(size_t n, BYTE b) { return std::vector<BYTE>(n, b); }

// n bytes b, then the bytes of `tail`.
std::vector<BYTE> RepeatThen(size_t n, BYTE b, std::initializer_list<BYTE> tail) {
  std::vector<BYTE> row(n, b);
  for (BYTE t : tail) row.push_back(t);
  return row;
}

TEST(KovaRowEncoding, RunsEscapesAndPlainBytes) {
  const struct {
    std::vector<BYTE> row;
    std::string encoded;
  } cases[] = {
      /* 0*/ {Repeat(104, 0xFF), "\xFE\xFF\xEA\xFF"},  // runs of 62 and 42
      /* 1*/ {{0x00, 0x00, 0x00, 0xC1, 0xC0, 0x10, 0x10}, "\xC3\x00\xC1\xC1\xC0\xC2\x10"s},
      /* 2*/ {{0x05, 0x06, 0x07}, "\x05\x06\x07"},
      /* 3*/ {{0x01, 0xE0}, "\x01\xC1\xE0"},           // a last single byte escaped
      /* 4*/ {{0xC0}, "\xC0"},                         // C0 itself is plain
      /* 5*/ {{0xC1}, "\xC1\xC1"},
      /* 6*/ {{0xFF, 0xFF}, "\xC2\xFF"},
      /* 7*/ {Repeat(63, 0xD0), "\xFE\xD0\xC1\xD0"},  // the 63rd byte stands alone
      /* 8*/ {Repeat(64, 0x0D), "\xFE\x0D\xC2\x0D"},
      /* 9*/ {RepeatThen(62, 0x11, {0x22, 0x22}), "\xFE\x11\xC2\x22"},
      /*10*/ {Repeat(1, 0x00), "\x00"s},
  };
  for (size_t row = 0; row < std::size(cases); ++row)
    EXPECT_EQ(Encode(cases[row].row), cases[row].encoded) << "row " << row;
}

TEST(KovaRowEncoding, NoRowEncodesToTheRowEndOrBeyondTwiceItsLength) {
  // Every byte value alone, in pairs and in runs: FF never starts an item,
  // so FF 01 can only be the row end.
  for (int b = 0; b < 256; ++b) {
    for (size_t n : {size_t{1}, size_t{2}, size_t{61}, size_t{62}, size_t{63}, size_t{200}}) {
      const std::string e = Encode(Repeat(n, static_cast<BYTE>(b)));
      EXPECT_LE(e.size(), 2 * n) << b << " x " << n;
      for (size_t i = 0; i < e.size();) {
        const BYTE item = static_cast<BYTE>(e[i]);
        EXPECT_NE(item, 0xFF) << b << " x " << n << " at " << i;
        i += item >= 0xC1 ? 2 : 1;
      }
    }
  }
}

// The spool stream of a page: each row's bytes and FF 01, then 0D.
std::string RowsStream(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\xFF\x01";
  return s + "\x0D";
}

TEST(KovaImageRows, WhiteRowsAreEmptyAndThePageEndsWith0D) {
  KovaPrinter printer;
  const BYTE page[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x06, 0x07, 0xE0};
  ASSERT_TRUE(WriteKovaImageRows(&printer.devobj, page, 4, 3));
  EXPECT_EQ(printer.Spooled(), RowsStream({"", "\xC4\xFF", "\x05\x06\x07\xC1\xE0"}));
}

// A 1-bit band of w x h dots (set bit = white) whose first 8 dots are black.
struct Band {
  Band(int32_t w, int32_t h) {
    header.biSize = sizeof(header);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 1;
    stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
    bits.assign(static_cast<size_t>(stride) * h, 0xFF);
    for (int32_t r = 0; r < h; ++r) bits[static_cast<size_t>(r) * stride] = 0x00;
    header.biSizeImage = static_cast<DWORD>(bits.size());
  }
  BITMAPINFOHEADER header{};
  uint32_t stride = 0;
  std::vector<BYTE> bits;
};

// Splits an image-field stream into its rows (decoded); false when the
// stream is not rows ended by FF 01 followed by a single 0D.
bool DecodeRows(const std::string& s, std::vector<std::vector<BYTE>>* rows) {
  size_t i = 0;
  std::vector<BYTE> row;
  while (i < s.size()) {
    const BYTE b = static_cast<BYTE>(s[i]);
    if (row.empty() && b == 0x0D && i + 1 == s.size()) return true;
    if (b == 0xFF) {
      if (i + 1 >= s.size() || s[i + 1] != 0x01) return false;
      rows->push_back(row);
      row.clear();
      i += 2;
    } else if (b == 0xC1) {
      row.push_back(static_cast<BYTE>(s.at(i + 1)));
      i += 2;
    } else if (b > 0xC1) {
      row.insert(row.end(), b - 0xC0, static_cast<BYTE>(s.at(i + 1)));
      i += 2;
    } else {
      row.push_back(b);
      ++i;
    }
  }
  return false;
}

TEST(KovaPageImage, PortraitPageIsItsRowsEncodedAndTheBandComesBackWhite) {
  KovaPrinter printer;
  printer.Set<SHORT>(PIDX_iOrientation, 1);
  COemUniImpl_KOVA_Common image(printer.Pdev());
  Band band(100, 50);
  PBYTE result = nullptr;
  ASSERT_EQ(image.ImageProcessing(&printer.devobj, band.bits.data(), &band.header, nullptr, 1,
                                  nullptr, &result),
            S_OK);
  EXPECT_EQ(printer.Pdev()->m_lWidth, 16);
  EXPECT_EQ(printer.Pdev()->m_lHeight, 50);
  // 16 bytes a row: FF (the black dots), then 15 white bytes as one run.
  EXPECT_EQ(printer.Spooled(), RowsStream(std::vector<std::string>(50, "\xC1\xFF\xCF"s + '\0')));
  EXPECT_EQ(result, band.bits.data());
  EXPECT_EQ(band.bits, std::vector<BYTE>(band.bits.size(), 0xFF));
}

TEST(KovaPageImage, TurnedPageHasAColumnARow) {
  KovaPrinter printer(2);
  printer.Set<SHORT>(PIDX_iOrientation, 2);
  COemUniImpl_KOVA_Common image(printer.Pdev());
  Band band(100, 50);
  PBYTE result = nullptr;
  ASSERT_EQ(image.ImageProcessing(&printer.devobj, band.bits.data(), &band.header, nullptr, 1,
                                  nullptr, &result),
            S_OK);
  EXPECT_EQ(printer.Pdev()->m_lWidth, 8);
  EXPECT_EQ(printer.Pdev()->m_lHeight, 100);
  std::vector<std::vector<BYTE>> rows;
  ASSERT_TRUE(DecodeRows(printer.Spooled(), &rows));
  ASSERT_EQ(rows.size(), 100u);
  for (size_t r = 0; r < rows.size(); ++r) {
    // Rows of 8 bytes, 50 dots of each; the band's first 8 columns (black)
    // become the last 8 rows.
    const bool black = r >= 92;
    if (!black) {
      EXPECT_TRUE(rows[r].empty()) << "row " << r;
      continue;
    }
    ASSERT_EQ(rows[r].size(), 8u) << "row " << r;
    const std::vector<BYTE> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0x00};
    EXPECT_EQ(rows[r], expected) << "row " << r;
  }
}

TEST(KovaPageImage, ColourPageWithoutRastrumWritesNothingAndLeavesTheFieldToTheHook) {
  KovaPrinter printer;
  COemUniImpl_KOVA_Common image(printer.Pdev());
  printer.Pdev()->m_lHeight = kKovaImageRowsPending;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = 40;
  header.biHeight = 40;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::vector<BYTE> bits(static_cast<size_t>(120) * 40, 0x80);
  header.biSizeImage = static_cast<DWORD>(bits.size());
  PBYTE result = nullptr;
  EXPECT_EQ(image.ImageProcessing(&printer.devobj, bits.data(), &header, nullptr, 3, nullptr,
                                  &result),
            S_OK);
  EXPECT_EQ(printer.Spooled(), "");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(bits, std::vector<BYTE>(bits.size(), 0x80));
  EXPECT_EQ(printer.Pdev()->m_lHeight, kKovaImageRowsPending);
}

}  // namespace
