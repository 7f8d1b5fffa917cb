// The KOVZ page image driven as Unidrv drives it: a band in, the graphic
// command and its data out, decoded back and compared with the page the band
// held; the geometry left for the hook, the band given back white, and the
// failures that leave the graphic out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "barcode/barcodeuni/page/oem_uni_impl_kovz.h"
#include "barcode/barcodeuni/page/page_image.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "tests/kovzpage/kovz_page_fixture.h"
#include "tests/kovzpage/kovz_stream_decode.h"

namespace {

using kovz_page_test::KovzPage;
using kovz_page_test::Stride;

// A 1-bit band of random dots (a set bit white), rows padded with random bits
// too: the page must ignore what lies right of the width.
std::vector<uint8_t> RandomBand(int32_t w, int32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> band(static_cast<size_t>(Stride(w, 1)) * h);
  for (auto& b : band) b = static_cast<uint8_t>(rng());
  return band;
}

// The graphic the printer must get for a 1-bit band: black where the band's
// bit is clear, turned left when `turn`, padded white to 32 dots both ways.
kovz_check::Graphic Expected(const std::vector<uint8_t>& band, int32_t w, int32_t h, bool turn) {
  bool blank = true;
  for (uint8_t b : band) blank = blank && b == 0;
  auto black = [&](int32_t r, int32_t c) {
    return !blank && !((band[static_cast<size_t>(r) * Stride(w, 1) + c / 8] >> (7 - c % 8)) & 1);
  };
  kovz_check::Graphic g;
  const int32_t cols = turn ? h : w;
  const int32_t rows = turn ? w : h;
  g.bytesPerRow = Stride(cols, 1);
  g.total = g.bytesPerRow * static_cast<size_t>((rows + 31) / 32 * 32);
  g.bitmap.assign(g.total, 0);
  for (int32_t o = 0; o < rows; ++o)
    for (int32_t x = 0; x < cols; ++x)
      if (turn ? black(x, w - 1 - o) : black(o, x))
        g.bitmap[o * g.bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return g;
}

TEST(KovzPageImage, OneBitBandsGiveThePaddedInvertedPageInBothFormsAndOrientations) {
  const struct {
    int32_t w, h;
    SHORT orientation;
    BYTE zip;
    bool blank;
    const char* header;
    LONG lWidth, lHeight;
  } rows[] = {
      /* 0*/ {100, 50, 1, 1, false, "^GFA,1024,1024,16,:Z64:", 16, 64},
      /* 1*/ {100, 50, 1, 0, false, "~DG000.GRF,1024,16,", 16, 64},
      /* 2*/ {100, 50, 2, 1, false, "^GFA,1024,1024,8,:Z64:", 8, 128},
      /* 3*/ {100, 50, 2, 0, false, "~DG000.GRF,1024,8,", 8, 128},
      /* 4*/ {100, 50, 1, 0, true, "~DG000.GRF,1024,16,", 16, 64},   // all black: blank
      /* 5*/ {10, 40, 1, 1, false, "^GFA,256,256,4,:Z64:", 4, 64},   // 22 dots right of it
      /* 6*/ {64, 64, 1, 1, false, "^GFA,512,512,8,:Z64:", 8, 64},   // whole 32-dot units
      /* 7*/ {203, 1, 1, 0, false, "~DG000.GRF,896,28,", 28, 32},    // one row
      /* 8*/ {3, 2, 1, 1, false, "^GFA,128,128,4,:Z64:", 4, 32},
      /* 9*/ {300, 15, 2, 1, false, "^GFA,1280,1280,4,:Z64:", 4, 320},  // short page, turned
      /*10*/ {33, 1, 2, 0, false, "~DG000.GRF,256,4,", 4, 64},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    KovzPage page(row.orientation, row.zip);
    const auto* impl = page.f.Pdev()->m_pOemUniImpl;
    ASSERT_NE(impl, nullptr);
    ASSERT_EQ(typeid(*impl), typeid(COemUniImpl_KOVZ_Common));
    std::vector<uint8_t> band = RandomBand(row.w, row.h, static_cast<unsigned>(i));
    if (row.blank) std::fill(band.begin(), band.end(), 0);
    const kovz_check::Graphic expected = Expected(band, row.w, row.h, row.orientation != 1);
    PBYTE result = nullptr;
    ASSERT_EQ(page.Process(band, row.w, row.h, 1, 1, &result), S_OK) << "row " << i;
    EXPECT_EQ(result, band.data()) << "row " << i;
    EXPECT_EQ(std::count(band.begin(), band.end(), 0xFF), static_cast<long>(band.size()))
        << "row " << i << ": the band goes back white";
    const std::string stream = page.Spooled();
    EXPECT_EQ(stream.rfind(row.header, 0), 0u) << "row " << i << ": " << stream.substr(0, 40);
    auto graphics = kovz_check::DecodeGraphics(stream);
    ASSERT_EQ(graphics.size(), 1u) << "row " << i;
    const auto& g = graphics[0];
    EXPECT_EQ(g.error, "") << "row " << i;
    EXPECT_EQ(g.end, stream.size()) << "row " << i << ": nothing after the data";
    EXPECT_EQ(g.inlineForm, row.zip != 0) << "row " << i;
    EXPECT_EQ(g.bytesPerRow, expected.bytesPerRow) << "row " << i;
    EXPECT_EQ(g.total, expected.total) << "row " << i;
    EXPECT_TRUE(g.bitmap == expected.bitmap) << "row " << i;
    EXPECT_EQ(page.f.Pdev()->m_lWidth, row.lWidth) << "row " << i;
    EXPECT_EQ(page.f.Pdev()->m_lHeight, row.lHeight) << "row " << i;
    EXPECT_EQ(page.f.Pdev()->m_dwImageSize, band.size()) << "row " << i;
  }
}

TEST(KovzPageImage, TurnedPageStartsWithTheBandsRightmostColumn) {
  KovzPage page(2, 1);
  const int32_t w = 100, h = 50;
  std::vector<uint8_t> band(static_cast<size_t>(Stride(w, 1)) * h, 0xFF);
  // One black dot in the rightmost column, row 3; one in column 0, row 49.
  band[3 * Stride(w, 1) + 99 / 8] &= static_cast<uint8_t>(~(0x80 >> (99 % 8)));
  band[49 * Stride(w, 1)] &= 0x7F;
  PBYTE result = nullptr;
  ASSERT_EQ(page.Process(band, w, h, 1, 1, &result), S_OK);
  auto graphics = kovz_check::DecodeGraphics(page.Spooled());
  ASSERT_EQ(graphics.size(), 1u);
  const auto& g = graphics[0];
  ASSERT_EQ(g.error, "");
  EXPECT_TRUE(g.Dot(0, 3)) << "row 0 is the band's rightmost column, read from the top";
  EXPECT_TRUE(g.Dot(99, 49)) << "the band's left column ends the page";
  size_t black = 0;
  for (uint8_t b : g.bitmap) black += static_cast<size_t>(__builtin_popcount(b));
  EXPECT_EQ(black, 2u);
}

TEST(KovzPageImage, OtherCallbackIdsGiveAWhiteGraphicOfTheBandsSize) {
  KovzPage page(1, 0);
  std::vector<uint8_t> band(static_cast<size_t>(Stride(40, 24)) * 40, 0x00);
  PBYTE result = nullptr;
  ASSERT_EQ(page.Process(band, 40, 40, 24, 4, &result), S_OK);
  auto graphics = kovz_check::DecodeGraphics(page.Spooled());
  ASSERT_EQ(graphics.size(), 1u);
  EXPECT_EQ(graphics[0].error, "");
  EXPECT_EQ(graphics[0].total, 8u * 64);
  EXPECT_EQ(std::count(graphics[0].bitmap.begin(), graphics[0].bitmap.end(), 0),
            static_cast<long>(graphics[0].total));
}

TEST(KovzPageImage, ColourBandIsHalftonedThroughRastrum) {
  KovzPage page(1, 1);
  // Left half black, right half white, a red square in the white half.
  const int32_t w = 64, h = 48;
  std::vector<uint8_t> band(static_cast<size_t>(Stride(w, 24)) * h, 0xFF);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w / 2; ++x) {
      uint8_t* p = &band[y * Stride(w, 24) + x * 3];
      p[0] = p[1] = p[2] = 0;
    }
  }
  PBYTE result = nullptr;
  ASSERT_EQ(page.Process(band, w, h, 24, 3, &result), S_OK);
  EXPECT_EQ(result, band.data());
  auto graphics = kovz_check::DecodeGraphics(page.Spooled());
  ASSERT_EQ(graphics.size(), 1u);
  const auto& g = graphics[0];
  ASSERT_EQ(g.error, "");
  ASSERT_EQ(g.bytesPerRow, 8u);
  ASSERT_EQ(g.total, 8u * 64);
  for (size_t r = 0; r < 64; ++r) {
    for (size_t c = 0; c < 64; ++c) {
      const bool black = r < static_cast<size_t>(h) && c < 32;
      ASSERT_EQ(g.Dot(r, c), black) << "row " << r << " column " << c;
    }
  }
}

TEST(KovzPageImage, ColourBmpForRastrumSwapsEveryPixelAndZeroesThePadding) {
  // Widths around the 16-byte steps of the swap (5 pixels a step, 16 bytes
  // read) and its pixel-at-a-time tail.
  for (int32_t w = 1; w <= 41; ++w) {
    const int32_t h = 3;
    const uint64_t stride = (uint64_t(w) * 24 + 31) / 32 * 4;
    std::vector<uint8_t> band(stride * h);
    std::mt19937 rng{static_cast<uint32_t>(w)};
    for (uint8_t& b : band) b = uint8_t(rng());  // padding bytes too
    const uint64_t size = 54 + stride * h;
    std::vector<uint8_t> file(size, 0xA5);
    BuildColorBmp(band.data(), w, h, stride, file.data(), size);
    auto u32 = [&](size_t at) {
      return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
             uint32_t(file[at + 3]) << 24;
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), size) << w;
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(int32_t(u32(18)), w);
    EXPECT_EQ(int32_t(u32(22)), -h);
    EXPECT_EQ(file[26] | file[27] << 8, 1);
    EXPECT_EQ(file[28] | file[29] << 8, 24);
    EXPECT_EQ(u32(34), stride * h) << w;
    size_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (uint64_t i = 0; i < stride; ++i) {
        const uint8_t* in = &band[y * stride];
        const uint8_t got = file[54 + y * stride + i];
        const uint64_t c = i % 3, px = i - c;
        const uint8_t want = i >= uint64_t(w) * 3 ? 0 : in[px + 2 - c];
        wrong += got != want;
      }
    EXPECT_EQ(wrong, 0u) << "width " << w;
    // Made in the band's own buffer (room for the headers past its rows):
    // the same bytes; undone, the band's pixels as they were.
    std::vector<uint8_t> own(band);
    own.resize(size, 0x5A);
    ASSERT_TRUE(BuildColorBmp(own.data(), w, h, stride, own.data(), size));
    EXPECT_TRUE(own == file) << "in place, width " << w;
    UnbuildColorBmp(own.data(), w, h, stride);
    for (int32_t y = 0; y < h; ++y)
      EXPECT_TRUE(std::equal(&own[y * stride], &own[y * stride] + w * 3, &band[y * stride]))
          << "undone, width " << w << " row " << y;
  }
}

// A band whose buffer has room for the BMP headers past its rows (as the
// host's Unidrv hands it over) is halftoned in place: the same stream as
// from a band without room, the band white afterwards.
TEST(KovzPageImage, ColourBandWithRoomGivesTheSameStreamAndComesBackWhite) {
  const int32_t w = 83, h = 40;
  const size_t rowsBytes = size_t{Stride(w, 24)} * h;
  std::vector<uint8_t> band(rowsBytes);
  std::mt19937 rng{7};
  for (uint8_t& b : band) b = uint8_t(rng());
  std::string streams[2];
  for (int room = 0; room < 2; ++room) {
    KovzPage page(1, 1);
    std::vector<uint8_t> given(band);
    given.resize(rowsBytes + (room ? 54 : 0), 0x33);
    PBYTE result = nullptr;
    ASSERT_EQ(page.Process(given, w, h, 24, 3, &result), S_OK) << room;
    EXPECT_EQ(result, given.data()) << room;
    EXPECT_EQ(given, std::vector<uint8_t>(given.size(), 0xFF)) << room;
    streams[room] = page.Spooled();
  }
  EXPECT_FALSE(streams[0].empty());
  EXPECT_EQ(streams[1], streams[0]);
}

TEST(KovzPageImage, ColourBandReachesRastrumRedGreenBlueForEveryColumn) {
  // The band's pixels are red, green, blue; the image Rastrum takes is blue,
  // green, red. Columns alternate between an orange (luma 135) and a blue
  // (luma 88) of the same green: swapped, each becomes the other. The width
  // leaves a tail of pixels after the last whole 16-byte step of a row.
  KovzPage page(1, 1);
  const int32_t w = 83, h = 40;
  std::vector<uint8_t> band(static_cast<size_t>(Stride(w, 24)) * h, 0xFF);
  auto orange = [](int32_t x) { return (x / 3) % 2 == 0; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &band[y * Stride(w, 24) + x * 3];
      p[0] = orange(x) ? 255 : 0;
      p[1] = 100;
      p[2] = orange(x) ? 0 : 255;
    }
  PBYTE result = nullptr;
  ASSERT_EQ(page.Process(band, w, h, 24, 3, &result), S_OK);
  auto graphics = kovz_check::DecodeGraphics(page.Spooled());
  ASSERT_EQ(graphics.size(), 1u);
  const auto& g = graphics[0];
  ASSERT_EQ(g.error, "");
  // Whatever the halftone, the lighter orange columns print fewer dots (about
  // 47 % against 65 % under error diffusion), in the first columns and in the
  // last ones alike.
  for (const int32_t from : {0, w - 18}) {
    size_t orangeDots = 0, blueDots = 0, orangePixels = 0, bluePixels = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = from; x < from + 18; ++x) {
        (orange(x) ? orangeDots : blueDots) += g.Dot(size_t(y), size_t(x));
        (orange(x) ? orangePixels : bluePixels) += 1;
      }
    EXPECT_LT(double(orangeDots) / double(orangePixels) + 0.1,
              double(blueDots) / double(bluePixels))
        << "from column " << from << ": orange " << orangeDots << "/" << orangePixels
        << ", blue " << blueDots << "/" << bluePixels;
  }
}

TEST(KovzPageImage, FailuresLeaveTheGraphicOutAndTheBandAlone) {
  const struct {
    const char* what;
    WORD bits;
    DWORD callback;
    int32_t w, h;
    size_t bandBytes;
    HRESULT hr;
  } rows[] = {
      // A 32-bit band where a 24-bit one was announced.
      /* 0*/ {"32-bit band, callback 3", 32, 3, 40, 40, 40u * 40 * 4, S_OK},
      // A 24-bit band under the 1-bit id would be 24 times the 1-bit page.
      /* 1*/ {"24-bit band, callback 1", 24, 1, 100, 50, 300u * 50, S_OK},
      // A 24-bit band whose buffer is shorter than its rows.
      /* 2*/ {"short 24-bit band", 24, 3, 40, 40, 100, S_OK},
      /* 3*/ {"no columns", 1, 1, 0, 10, 16, S_OK},
      // A page whose buffers cannot be allocated answers E_FAIL.
      /* 4*/ {"huge band", 1, 1, 1 << 30, 1 << 20, 64, E_FAIL},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    KovzPage page(1, 1);
    std::vector<uint8_t> band(rows[i].bandBytes, 0x5A);
    PBYTE result = reinterpret_cast<PBYTE>(1);
    EXPECT_EQ(page.Process(band, rows[i].w, rows[i].h, rows[i].bits, rows[i].callback, &result),
              rows[i].hr)
        << "row " << i << ": " << rows[i].what;
    EXPECT_EQ(result, reinterpret_cast<PBYTE>(1)) << "row " << i;
    EXPECT_EQ(page.Spooled(), "") << "row " << i;
    EXPECT_EQ(std::count(band.begin(), band.end(), 0x5A), static_cast<long>(band.size()))
        << "row " << i << ": the band is not whitened";
  }
}

TEST(KovzPageImage, RawRasterIsDroppedAndTheBandIsThePage) {
  KovzPage page(1, 1);
  BYTE raster[8] = {};
  EXPECT_EQ(page.f.oem->FilterGraphics(&page.f.devobj, raster, sizeof(raster)), S_OK);
  EXPECT_EQ(page.Spooled(), "");
  DWORD height = 0;
  EXPECT_EQ(page.f.oem->SetBandSize(&page.f.devobj, 1, 104, 3300, 512, &height), S_OK);
  EXPECT_EQ(height, 3300u);
}

}  // namespace
