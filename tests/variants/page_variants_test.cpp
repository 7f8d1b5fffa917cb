// The KOVZ page-image variants on PDEVs of their models: the paper-saving
// page's trimmed height (1-bit and halftoned, with and without raster text,
// an all-white page, no carry-over to the next page), the bitmap card's four
// turns and its raw graphic once per copy, and the QE page's own threshold,
// its turn by shape and a band without dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_qe.h"
#include "barcode/barcodeuni/page_variants/oem_uni_impl_kovz_savepaper.h"
#include "tests/variants/variant_fixture.h"

namespace {

using kovz_check::DecodeGraphics;
using kovz_check::Graphic;
using variants_test::BlackDots;
using variants_test::MonoBand;
using variants_test::VariantPrinter;

// The one graphic of a stream, checked against its header.
Graphic OnlyGraphic(const std::string& stream, const std::string& at) {
  std::vector<Graphic> graphics = DecodeGraphics(stream);
  EXPECT_EQ(graphics.size(), 1u) << at;
  if (graphics.empty()) return Graphic();
  EXPECT_EQ(graphics[0].error, "") << at;
  return graphics[0];
}

// ---- Paper-saving page ----------------------------------------------------

constexpr char16_t kSavePaper[] = u"TLX-R125(KOVZ)";

// One 1-bit page of 100 x 1200 dots with a dot on `dotRow` (none when -1)
// through the whole page: start, band, page end. Answers the page's stream.
std::string SavePaperPage(VariantPrinter& p, int dotRow) {
  p.StartPage();
  MonoBand band(100, 1200);
  if (dotRow >= 0) band.Black(10, dotRow);
  EXPECT_EQ(p.Band(band.bits, band.w, band.h, 1, 1), S_OK);
  p.SendPage();
  return p.Take();
}

TEST(SavePaper, TrimsAStoredPortraitPageOnContinuousMediaAfterItsLastRow) {
  struct Row {
    DWORD rasterText;
    BYTE zip;
    BYTE paperType;
    SHORT orientation;
    int dotRow;
    int rows;  // the page height afterwards (-1: unchanged)
    int graphicRows;
  } rows[] = {
      /* 0*/ {1, 0, 0, 1, 400, 405, 416},
      /* 1*/ {0, 0, 0, 1, 400, -1, 1216},   // no raster text: never trimmed
      /* 2*/ {1, 0, 0, 1, 1198, 1200, 1216}, // min(1198 + 5, 1200)
      /* 3*/ {1, 1, 0, 1, 400, -1, 1216},   // compression on
      /* 4*/ {1, 0, 1, 1, 400, -1, 1216},   // mark media
      /* 5*/ {1, 0, 0, 1, -1, 32, 32},      // all white: one 32-row unit, never 0
      /* 6*/ {1, 0, 0, 1, 0, 5, 32},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    VariantPrinter p(kSavePaper, r.orientation);
    p.Set<BYTE>(PIDX_bZip, r.zip);
    p.Set<BYTE>(PIDX_bPaperType, r.paperType);
    p.Pdev()->m_bRasterText = r.rasterText;
    const ULONG full = p.Pdev()->m_stStocks.ulVertRes;
    const std::string stream = SavePaperPage(p, r.dotRow);
    const ULONG expected = r.rows < 0 ? full : static_cast<ULONG>(r.rows);
    EXPECT_EQ(p.Pdev()->m_stStocks.ulVertRes, expected) << "row " << i;
    EXPECT_EQ(p.Pdev()->m_lHeight, r.graphicRows) << "row " << i;
    char length[16];
    std::snprintf(length, sizeof(length), "^LL%04u", static_cast<unsigned>(expected));
    EXPECT_NE(stream.find(length), std::string::npos) << "row " << i << ": " << length;
    const Graphic g = OnlyGraphic(stream, "row " + std::to_string(i));
    EXPECT_EQ(g.Rows(), static_cast<size_t>(r.graphicRows)) << "row " << i;
    const auto dots = BlackDots(g);
    if (r.dotRow < 0) {
      EXPECT_TRUE(dots.empty()) << "row " << i;
    } else {
      ASSERT_EQ(dots.size(), 1u) << "row " << i;
      EXPECT_EQ(dots[0], std::make_pair(static_cast<size_t>(r.dotRow), size_t{10})) << "row " << i;
    }
    if (r.zip == 0) {
      EXPECT_NE(stream.find("^XG000.GRF,1,1^FS"), std::string::npos) << "row " << i;
    }
  }
}

TEST(SavePaper, ShortenedHeightDoesNotCarryOverToTheNextPage) {
  VariantPrinter p(kSavePaper);
  p.Set<BYTE>(PIDX_bZip, 0);
  p.Set<BYTE>(PIDX_bPaperType, 0);
  p.Pdev()->m_bRasterText = 1;
  const ULONG full = p.Pdev()->m_stStocks.ulVertRes;
  p.StartDoc();
  p.Take();
  EXPECT_NE(SavePaperPage(p, 400).find("^LL0405"), std::string::npos);
  // A page that is not trimmed (a band of another format: a white page) gets
  // the full height again, as does a trimmed page after it by its own rows.
  p.StartPage();
  std::vector<uint8_t> other(16 * 1200, 0);
  ASSERT_EQ(p.Band(other, 100, 1200, 1, 4), S_OK);
  p.SendPage();
  char length[16];
  std::snprintf(length, sizeof(length), "^LL%04u", static_cast<unsigned>(full));
  EXPECT_NE(p.Take().find(length), std::string::npos) << length;
  EXPECT_EQ(p.Pdev()->m_stStocks.ulVertRes, full);
  EXPECT_NE(SavePaperPage(p, 900).find("^LL0905"), std::string::npos);
  // A page that never reaches the page image (nothing drawn, no band) after
  // a trimmed one is labelled with the full height too.
  p.StartPage();
  p.SendPage();
  EXPECT_NE(p.Take().find(length), std::string::npos) << length;
  EXPECT_EQ(p.Pdev()->m_stStocks.ulVertRes, full);
}

// A 24-bit band of 64 x 200 dots, white with a black block on columns 0-31
// of rows 0-59.
std::vector<uint8_t> ColorBand(bool blank) {
  std::vector<uint8_t> band(64 * 3 * 200, 0xFF);
  for (size_t row = 0; row < 60 && !blank; ++row) std::memset(&band[row * 64 * 3], 0, 32 * 3);
  return band;
}

TEST(SavePaper, HalftonedPageTakesTheTrimmedHeightOfTheImageLibrary) {
  struct Row {
    DWORD rasterText;
    bool blank;
    int rows;  // page height afterwards (-1: unchanged)
    bool graphic;
  } rows[] = {
      /* 0*/ {1, false, 60, true},
      /* 1*/ {0, false, 200, true},  // not trimmed, but the height is the page's
      /* 2*/ {1, true, -1, false},   // blank: the library refuses it, no graphic
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    VariantPrinter p(kSavePaper);
    p.Set<BYTE>(PIDX_bZip, 0);
    p.Set<BYTE>(PIDX_bPaperType, 0);
    p.Set<int32_t>(PIDX_iPresetType, -1);
    p.Pdev()->m_bRasterText = rows[i].rasterText;
    const ULONG full = p.Pdev()->m_stStocks.ulVertRes;
    std::vector<uint8_t> band = ColorBand(rows[i].blank);
    ASSERT_EQ(p.Band(band, 64, 200, 24, 3), S_OK) << "row " << i;
    const ULONG expected = rows[i].rows < 0 ? full : static_cast<ULONG>(rows[i].rows);
    EXPECT_EQ(p.Pdev()->m_stStocks.ulVertRes, expected) << "row " << i;
    const std::string stream = p.Take();
    if (!rows[i].graphic) {
      EXPECT_TRUE(stream.empty()) << "row " << i;
      continue;
    }
    const Graphic g = OnlyGraphic(stream, "row " + std::to_string(i));
    EXPECT_EQ(g.Rows(), static_cast<size_t>((rows[i].rows + 31) / 32 * 32)) << "row " << i;
    EXPECT_TRUE(g.Dot(59, 0)) << "row " << i;
    EXPECT_FALSE(g.Dot(60, 0)) << "row " << i;
  }
}

TEST(SavePaper, PrintedRowsKeepFiveRowsBelowTheLastDot) {
  std::vector<BYTE> page(4 * 100, 0);
  EXPECT_EQ(PrintedRows(page.data(), 4, 100), 32);
  EXPECT_EQ(PrintedRows(page.data(), 4, 20), 20);
  page[4 * 50 + 3] = 0x01;
  EXPECT_EQ(PrintedRows(page.data(), 4, 100), 55);
  page[4 * 97] = 0x80;
  EXPECT_EQ(PrintedRows(page.data(), 4, 100), 100);
}

// ---- Bitmap card ------------------------------------------------------------

constexpr char16_t kBitmap[] = u"TLX-Bitmap-R116(KOVZ)";

TEST(BitmapCard, TurnsThePageByOrientationAndTheHalfTurnSetting) {
  // A 40 x 8 page with one dot in its top-left corner.
  struct Row {
    SHORT orientation;
    BYTE rotate180;
    size_t bytesPerRow, rows;  // of the graphic
    size_t dotRow, dotColumn;
  } rows[] = {
      /* 0*/ {1, 0, 8, 32, 0, 0},   // as it is
      /* 1*/ {1, 1, 8, 32, 7, 39},  // half turn
      /* 2*/ {1, 2, 8, 32, 0, 0},   // only 1 turns a portrait page
      /* 3*/ {2, 0, 4, 64, 39, 0},  // quarter turn counter-clockwise ("Rotate 90")
      /* 4*/ {2, 2, 4, 64, 0, 7},   // clockwise ("Rotate 270")
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string at = "row " + std::to_string(i);
    VariantPrinter p(kBitmap, rows[i].orientation);
    p.Set<SHORT>(PIDX_iOrientation, rows[i].orientation);
    p.Set<BYTE>(PIDX_bRote180, rows[i].rotate180);
    p.Set<BYTE>(PIDX_bZip, 1);
    MonoBand band(40, 8);
    band.Black(0, 0);
    ASSERT_EQ(p.Band(band.bits, band.w, band.h, 1, 1), S_OK) << at;
    const Graphic g = OnlyGraphic(p.Take(), at);
    EXPECT_TRUE(g.inlineForm) << at;
    EXPECT_EQ(g.bytesPerRow, rows[i].bytesPerRow) << at;
    EXPECT_EQ(g.Rows(), rows[i].rows) << at;
    const auto dots = BlackDots(g);
    ASSERT_EQ(dots.size(), 1u) << at;
    EXPECT_EQ(dots[0], std::make_pair(rows[i].dotRow, rows[i].dotColumn)) << at;
    EXPECT_EQ(p.Pdev()->m_lHeight, static_cast<LONG>(rows[i].rows)) << at;
  }
}

TEST(BitmapCard, StoresTheRawGraphicOncePerCopyWithCompressionOff) {
  for (SHORT copies : {SHORT{3}, SHORT{1}, SHORT{0}}) {
    const std::string at = "copies " + std::to_string(copies);
    VariantPrinter p(kBitmap, 1, copies);
    p.Set<BYTE>(PIDX_bZip, 0);
    MonoBand band(40, 8);
    band.Black(1, 2);
    PBYTE result = nullptr;
    ASSERT_EQ(p.Band(band.bits, band.w, band.h, 1, 1, &result), S_OK) << at;
    EXPECT_EQ(result, band.bits.data()) << at << ": the band goes back white";
    EXPECT_EQ(band.bits, std::vector<uint8_t>(band.bits.size(), 0xFF)) << at;
    // 64 dots (8 bytes) a row, 32 rows: the page's rows 0-7, white below.
    std::string raw(8 * 32, '\0');
    raw[2 * 8] = static_cast<char>(0x40);
    const std::string one = "~DG000.GRF,256,8," + raw;
    std::string expected;
    for (SHORT i = 0; i < copies; ++i) expected += one;
    EXPECT_EQ(p.Take(), expected) << at;
    EXPECT_EQ(p.Pdev()->m_lWidth, 8) << at;
    EXPECT_EQ(p.Pdev()->m_lHeight, 32) << at;
  }
}

// ---- QE page ----------------------------------------------------------------

constexpr char16_t kQe[] = u"TLX-R128(KOVZ)-QE";

TEST(QePage, ThresholdIsTheMeanGrayMinusTwenty) {
  struct Row {
    std::vector<uint8_t> grays;
    int32_t w, h;
    int32_t threshold;
  } rows[] = {
      /* 0*/ {{100, 100, 100, 100, 100, 100, 100, 255}, 4, 2, 99},  // 955 / 8 - 20
      /* 1*/ {{0, 200, 0, 200, 0, 200, 0, 200}, 4, 2, 80},
      /* 2*/ {{10, 10, 10, 10}, 2, 2, 10},    // dark: the mean itself, never below 0
      /* 3*/ {{0, 0, 0, 0}, 2, 2, 0},
      /* 4*/ {{19, 19, 21, 21}, 2, 2, 0},     // mean 20: 20 - 20
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(GrayThreshold(rows[i].grays.data(), static_cast<uint64_t>(rows[i].w), rows[i].w,
                            rows[i].h),
              rows[i].threshold)
        << "row " << i;
  // 65536 x 300 white dots (one row read again and again): a sum past 2^32,
  // which a 32-bit sum would wrap to a mean of 36.
  std::vector<uint8_t> row(65536, 255);
  EXPECT_EQ(GrayThreshold(row.data(), 0, 65536, 300), 235);
}

// An 8-bit gray band, rows padded to 4 bytes.
struct GrayBand {
  GrayBand(int32_t width, int32_t height, uint8_t gray)
      : w(width), h(height), stride((static_cast<uint32_t>(width) + 3) / 4 * 4),
        bits(static_cast<size_t>(stride) * static_cast<size_t>(height), gray) {}
  void Set(int32_t x, int32_t y, uint8_t gray) {
    bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = gray;
  }
  int32_t w, h;
  uint32_t stride;
  std::vector<uint8_t> bits;
};

TEST(QePage, GrayBandPrintsItsDotsDarkerThanTheThreshold) {
  // 40 x 64 (not turned): left half `left`, right half `right`, column 39 `edge`.
  struct Row {
    uint8_t left, right, edge;
    size_t blackDots;
  } rows[] = {
      /* 0*/ {0, 200, 200, 20 * 64},    // threshold 80: the left half
      /* 1*/ {10, 10, 255, 39 * 64},    // dark page, mean 16: all but the white column
      /* 2*/ {0, 0, 0, 40 * 64},        // black all over prints black
      /* 3*/ {100, 100, 100, 0},        // even gray: all above the mean minus 20
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string at = "row " + std::to_string(i);
    VariantPrinter p(kQe);
    p.Set<BYTE>(PIDX_bZip, 1);
    GrayBand band(40, 64, rows[i].left);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 20; x < 39; ++x) band.Set(x, y, rows[i].right);
      band.Set(39, y, rows[i].edge);
    }
    ASSERT_EQ(p.Band(band.bits, band.w, band.h, 8, 2), S_OK) << at;
    const Graphic g = OnlyGraphic(p.Take(), at);
    EXPECT_EQ(g.bytesPerRow, 8u) << at;
    EXPECT_EQ(g.Rows(), 64u) << at;
    const auto dots = BlackDots(g);
    EXPECT_EQ(dots.size(), rows[i].blackDots) << at;
    for (const auto& d : dots) EXPECT_LT(d.second, 40u) << at;
  }
}

TEST(QePage, TurnsAPageWiderThanTallWhateverTheOrientationSays) {
  struct Row {
    int32_t w, h;
    SHORT orientation;
    size_t bytesPerRow, rows, dotRow, dotColumn;  // the dot is the band's top-right one
  } rows[] = {
      /* 0*/ {200, 40, 1, 8, 224, 0, 0},    // turned: the right edge becomes the top
      /* 1*/ {40, 200, 2, 8, 224, 0, 39},   // not turned
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string at = "row " + std::to_string(i);
    VariantPrinter p(kQe, rows[i].orientation);
    p.Set<SHORT>(PIDX_iOrientation, rows[i].orientation);
    p.Set<BYTE>(PIDX_bZip, 1);
    GrayBand band(rows[i].w, rows[i].h, 255);
    band.Set(rows[i].w - 1, 0, 0);
    ASSERT_EQ(p.Band(band.bits, band.w, band.h, 8, 2), S_OK) << at;
    const Graphic g = OnlyGraphic(p.Take(), at);
    EXPECT_EQ(g.bytesPerRow, rows[i].bytesPerRow) << at;
    EXPECT_EQ(g.Rows(), rows[i].rows) << at;
    const auto dots = BlackDots(g);
    ASSERT_EQ(dots.size(), 1u) << at;
    EXPECT_EQ(dots[0], std::make_pair(rows[i].dotRow, rows[i].dotColumn)) << at;
  }
}

TEST(QePage, BandWithoutDotsOrRowsSendsNothing) {
  for (auto [w, h] : {std::pair{0, 8}, std::pair{8, 0}, std::pair{0, 0}}) {
    VariantPrinter p(kQe);
    std::vector<uint8_t> band(64, 0);
    PBYTE result = nullptr;
    EXPECT_EQ(p.Band(band, w, h, 8, 2, &result), S_OK) << w << " x " << h;
    EXPECT_EQ(result, nullptr) << w << " x " << h;
    EXPECT_TRUE(p.Take().empty()) << w << " x " << h;
  }
  // A gray band shorter than its rows is refused, not read past its end.
  VariantPrinter p(kQe);
  std::vector<uint8_t> shortBand(40 * 10, 0);
  EXPECT_EQ(p.Band(shortBand, 40, 64, 8, 2), S_OK);
  EXPECT_TRUE(p.Take().empty());
}

TEST(QePage, OtherBandsAreTakenAsOneBit) {
  VariantPrinter p(kQe);
  p.Set<BYTE>(PIDX_bZip, 1);
  MonoBand band(40, 64);
  band.Black(5, 6);
  ASSERT_EQ(p.Band(band.bits, band.w, band.h, 1, 4), S_OK);
  const auto dots = BlackDots(OnlyGraphic(p.Take(), "callback 4"));
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0], std::make_pair(size_t{6}, size_t{5}));
}

}  // namespace

namespace {

// With logging on, every variant writes its source and printed-page dumps
// and still sends its graphic. The QE page writes its 1-bit dumps as bare
// page bytes (its gray source dump alone is a BMP); the paper-saving page
// dumps the page it sends, after the cut.
TEST(PageVariants, DumpPagesWhileLogging) {
  struct Row {
    const char16_t* model;
    SHORT orientation;
    WORD bits;
    DWORD callback;
    bool sourceIsBmp;
    bool printIsBmp;
    uint64_t printBytes;  // the printed dump's pixel bytes
    int32_t printRows;    // its rows when a BMP
  } rows[] = {
      /* 0*/ {kQe, 1, 8, 2, true, false, 8 * 64, 0},
      /* 1*/ {kQe, 1, 1, 1, false, false, 8 * 64, 0},
      /* 2*/ {kBitmap, 2, 1, 1, true, true, 8 * 40, 40},
      /* 3*/ {kSavePaper, 1, 1, 1, true, true, 4 * 5, 5},  // dot on row 0: 5 rows kept
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string at = "row " + std::to_string(i);
    const Row& r = rows[i];
    VariantPrinter p(r.model, r.orientation);
    p.Set<SHORT>(PIDX_iOrientation, r.orientation);
    p.Set<BYTE>(PIDX_bZip, 0);
    p.Set<BYTE>(PIDX_bPaperType, 0);
    p.Pdev()->m_bRasterText = 1;
    const std::filesystem::path folder = p.f.root.Host("C:\\logs\\");
    std::filesystem::create_directories(folder);
    const std::u16string logs = u"C:\\logs";
    std::copy(logs.begin(), logs.end(), p.Pdev()->m_szLogPath);
    p.Pdev()->m_bLogEnable = 1;
    std::vector<uint8_t> band;
    if (r.bits == 8) {
      band.assign(40 * 64, 255);
      band[5] = 0;
    } else {
      MonoBand mono(40, 64);
      mono.Black(5, 0);
      band = mono.bits;
    }
    const std::string sent(band.begin(), band.end());  // the band comes back white
    ASSERT_EQ(p.Band(band, 40, 64, r.bits, r.callback), S_OK) << at;
    EXPECT_NE(p.Take().find("000.GRF,"), std::string::npos) << at;
    auto read = [](const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string source = read(folder / "Source_1.bmp");
    const std::string print = read(folder / "Print_1.bmp");
    ASSERT_FALSE(source.empty()) << at;
    ASSERT_FALSE(print.empty()) << at;
    EXPECT_EQ(source.compare(0, 2, "BM") == 0, r.sourceIsBmp) << at;
    if (!r.sourceIsBmp) {
      EXPECT_EQ(source, sent) << at;
    }
    if (r.printIsBmp) {
      ASSERT_EQ(print.compare(0, 2, "BM"), 0) << at;
      int32_t height = 0;
      std::memcpy(&height, print.data() + 22, 4);
      EXPECT_EQ(height < 0 ? -height : height, r.printRows) << at;
    } else {
      // The inverted page: the one dot black (a set bit), nothing else.
      ASSERT_EQ(print.size(), r.printBytes) << at;
      EXPECT_EQ(static_cast<uint8_t>(print[0]), 0x04) << at;
      EXPECT_EQ(std::count(print.begin(), print.end(), '\0'),
                static_cast<std::ptrdiff_t>(print.size() - 1)) << at;
    }
  }
}

}  // namespace
