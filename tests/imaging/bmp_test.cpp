// BMP reader and writer: what the loader accepts and refuses (every byte of a
// BMP is untrusted), and the exact bytes of the images the library writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "imaging/bmp.h"
#include "tests/imaging/bmp_fixture.h"
#include "tests/support/bounded.h"

using namespace rastrum;
using namespace rastrum_test;

namespace {

// The ofstream is a temporary, so it is closed and flushed at the end of this statement, before
// any later line loads the file.
void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Memory mode: the record carries the buffer and its byte count. The reading test expects fileData
// to be bytes.data() itself, so bytes must outlive the loaded image.
int32_t LoadMemory(std::vector<uint8_t>& bytes, BmpInfoDataRec* image) {
  ImageDataRec in{bytes.data(), int32_t(bytes.size())};
  return LoadBmpImage(&in, image);
}

// Path mode: a size of 0 with data pointing at the path text. The reading test expects such loads
// to own their copy of the file (ownsFileData 1). s only has to live through this call.
int32_t LoadPath(const std::filesystem::path& p, BmpInfoDataRec* image) {
  std::string s = p.string();
  ImageDataRec in{s.data(), 0};
  return LoadBmpImage(&in, image);
}

// Checks that image holds the visual rows Pattern() made (24-bit) or the
// index x + y (8-bit).
void ExpectPattern(const BmpInfoDataRec& image, const std::string& what) {
  // Walks rows through RowCount and VisualRow, so the same expected values hold for bottom-up and
  // top-down storage. A failing ASSERT returns from this helper only, not from the calling test.
  for (int32_t y = 0; y < RowCount(image); ++y) {
    const uint8_t* row = VisualRow(image, y);
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.bitCount == 24) {
        const Pixel p = Pattern(x, y);
        ASSERT_TRUE(row[3 * x] == p.b && row[3 * x + 1] == p.g && row[3 * x + 2] == p.r)
            << what << " x=" << x << " y=" << y;
      } else {
        ASSERT_EQ(row[x], uint8_t(x + y)) << what << " x=" << x << " y=" << y;
      }
    }
  }
}

// For 8-bit shapes MakeBmp writes only the b channel, so the index is x + y and g and r are
// ignored. At width 33 and height 40 the largest index is 32 + 39 = 71, with no wrap.
Pixel IndexPattern(int32_t x, int32_t y) { return {uint8_t(x + y), 0, 0}; }

}  // namespace

// Each row starts from a valid 32 x 32 image and changes one thing. A 24-bit image is 54 + 96 * 32
// = 3126 bytes. An 8-bit one has its pixels at 14 + 40 + 1024 = 1078, so row 2's resize to 1078
// keeps the palette and drops every pixel.
TEST(BmpLoader, RejectsMalformedMemoryImagesWithTheirCode) {
  using Mutate = std::function<void(std::vector<uint8_t>&)>;
  // Wrap Put32/Put16 as Mutate closures that capture offset and value by copy. The offsets follow
  // MakeBmp: 0 signature, 10 pixel offset, 14 info size, 18 width, 22 height, 28 bit count, 30
  // compression.
  auto set32 = [](size_t at, uint32_t v) { return Mutate([=](std::vector<uint8_t>& b) { Put32(b, at, v); }); };
  auto set16 = [](size_t at, uint32_t v) { return Mutate([=](std::vector<uint8_t>& b) { Put16(b, at, v); }); };
  struct Row {
    const char* what;
    TestBmpShape shape;
    Mutate mutate;
    int32_t code;
  };
  // An 8-bit shape with the default 256-entry gray palette, used by the rows that need a palette.
  TestBmpShape gray;
  gray.bitCount = 8;
  const Row rows[] = {
      /* 0*/ {"20 bytes", {}, [](auto& b) { b.resize(20); }, RASTRUM_ERR_PARAM},
      /* 1*/ {"54 bytes: headers only", {}, [](auto& b) { b.resize(54); }, RASTRUM_ERR_PARAM},
      /* 2*/ {"8-bit shorter than its palette", gray, [](auto& b) { b.resize(1078); }, RASTRUM_ERR_PARAM},
      /* 3*/ {"short before signature", {}, [](auto& b) { b.resize(40); b[0] = 'X'; }, RASTRUM_ERR_PARAM},
      /* 4*/ {"bad signature", {}, set16(0, 0x4D43), RASTRUM_ERR_FORMAT},
      /* 5*/ {"16-bit", {}, set16(28, 16), RASTRUM_ERR_FORMAT},
      /* 6*/ {"32-bit", {}, set16(28, 32), RASTRUM_ERR_FORMAT},
      /* 7*/ {"1-bit", {}, set16(28, 1), RASTRUM_ERR_FORMAT},
      /* 8*/ {"RLE8 compressed", gray, set32(30, 1), RASTRUM_ERR_FORMAT},
      /* 9*/ {"bitfields", {}, set32(30, 3), RASTRUM_ERR_FORMAT},
      /*10*/ {"12-byte core header", {}, set32(14, 12), RASTRUM_ERR_FORMAT},
      /*11*/ {"width 31", {}, set32(18, 31), RASTRUM_ERR_PARAM},
      /*12*/ {"height 31", {}, set32(22, 31), RASTRUM_ERR_PARAM},
      /*13*/ {"height -31", {}, set32(22, uint32_t(-31)), RASTRUM_ERR_PARAM},
      /*14*/ {"negative width", {}, set32(18, uint32_t(-64)), RASTRUM_ERR_PARAM},
      /*15*/ {"most negative height", {}, set32(22, 0x80000000u), RASTRUM_ERR_PARAM},
      /*16*/ {"stride x height past 2^31", {}, [](auto& b) { Put32(b, 18, 0x7FFFFFF0u); Put32(b, 22, 0x7FFFFFF0u); }, RASTRUM_ERR_PARAM},
      /*17*/ {"stride past 2^31", {}, set32(18, 0x40000000u), RASTRUM_ERR_PARAM},
      /*18*/ {"height claims more rows", {}, set32(22, 33), RASTRUM_ERR_PARAM},
      /*19*/ {"last pixel byte missing", {}, [](auto& b) { b.pop_back(); }, RASTRUM_ERR_PARAM},
      /*20*/ {"pixel offset past the end", {}, set32(10, 0x7FFFFFFFu), RASTRUM_ERR_PARAM},
      /*21*/ {"huge info header", {}, set32(14, 0xFFFFFFF0u), RASTRUM_ERR_PARAM},
      /*22*/ {"24-bit 32 x 32", {}, nullptr, RASTRUM_OK},
      /*23*/ {"8-bit 32 x 32", gray, nullptr, RASTRUM_OK},
  };
  // Bytes are rebuilt for every row, so one row's change never reaches the next. Pattern also
  // serves 8-bit rows, where only its b value is stored.
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::vector<uint8_t> bytes = MakeBmp(rows[i].shape, Pattern);
    if (rows[i].mutate) rows[i].mutate(bytes);
    BmpInfoDataRec image;
    EXPECT_EQ(LoadMemory(bytes, &image), rows[i].code) << "row " << i << ": " << rows[i].what;
    if (rows[i].code != RASTRUM_OK) {
      // A refused load is expected to leave no file data behind. ReleaseBmpImage below runs on
      // every row, whatever the result.
      EXPECT_EQ(image.fileData, nullptr) << "row " << i;
    }
    ReleaseBmpImage(&image);
  }
}

// Each call has exactly one bad argument (null record, null data with size 100, size -1, null
// output). The bytes themselves are a valid image.
TEST(BmpLoader, RejectsNullAndNegativeInput) {
  BmpInfoDataRec image;
  std::vector<uint8_t> bytes = MakeBmp({}, Pattern);
  ImageDataRec negative{bytes.data(), -1};
  ImageDataRec null{nullptr, 100};
  EXPECT_EQ(LoadBmpImage(nullptr, &image), RASTRUM_ERR_PARAM);
  EXPECT_EQ(LoadBmpImage(&null, &image), RASTRUM_ERR_PARAM);
  EXPECT_EQ(LoadBmpImage(&negative, &image), RASTRUM_ERR_PARAM);
  ImageDataRec in{bytes.data(), int32_t(bytes.size())};
  EXPECT_EQ(LoadBmpImage(&in, nullptr), RASTRUM_ERR_PARAM);
}

// Some cases get a different code here than from memory. A file one byte short is ERR_FILE here,
// while row 19 of the memory test gives ERR_PARAM.
TEST(BmpLoader, FileModeCodes) {
  const std::vector<uint8_t> good = MakeBmp({}, Pattern);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;  // empty with create false: no file at all
    bool create;
    int32_t code;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> taller = good;
  Put32(taller, 22, 1000);  // claims 1000 rows: the file is far too short
  std::vector<uint8_t> badSignature = good;
  // Turns the signature into "BN".
  badSignature[1] = 'N';
  const Row rows[] = {
      /*0*/ {"missing file", {}, false, RASTRUM_ERR_FILE},
      /*1*/ {"20-byte file", std::vector<uint8_t>(good.begin(), good.begin() + 20), true, RASTRUM_ERR_PARAM},
      /*2*/ {"truncated pixels", truncated, true, RASTRUM_ERR_FILE},
      /*3*/ {"claims more rows than it holds", taller, true, RASTRUM_ERR_FILE},
      /*4*/ {"bad signature", badSignature, true, RASTRUM_ERR_FORMAT},
      /*5*/ {"good file", good, true, RASTRUM_OK},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The file is removed first, so the missing-file row really finds no file, whatever an earlier
    // run left.
    const auto path = TempPath("file" + std::to_string(i));
    std::filesystem::remove(path);
    if (rows[i].create) WriteFile(path, rows[i].bytes);
    BmpInfoDataRec image;
    EXPECT_EQ(LoadPath(path, &image), rows[i].code) << "row " << i << ": " << rows[i].what;
    ReleaseBmpImage(&image);
    std::filesystem::remove(path);
  }
  BmpInfoDataRec image;
  // An existing folder given as the image path is a file error.
  EXPECT_EQ(LoadPath(std::filesystem::temp_directory_path(), &image), RASTRUM_ERR_FILE) << "a folder";
  // A FIFO (no writer ever comes) and a device: refused at once.
  const auto fifo = TempPath("fifo");
  std::filesystem::remove(fifo);
  // No process ever opens this FIFO for writing. A load that waited for a writer would never
  // return, so the load is bounded below.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& p : {fifo, std::filesystem::path("/dev/zero")}) {
    // The result slot is shared and captured by value together with p. The closure then holds its
    // own copies rather than referring to this loop's locals.
    auto code = std::make_shared<int32_t>(RASTRUM_OK);
    const bool returned = kovtest::FinishesWithin(std::chrono::seconds(10), [p, code] {
      BmpInfoDataRec loaded;
      *code = LoadPath(p, &loaded);
      ReleaseBmpImage(&loaded);
    });
    // FinishesWithin returns false when the load has not ended within 10 seconds.
    ASSERT_TRUE(returned) << p << ": the load waits for a writer";
    EXPECT_EQ(*code, RASTRUM_ERR_FILE) << p;
  }
  std::filesystem::remove(fifo);
}

// Width 33 forces row padding. At 24 bits: 33 * 24 = 792 bits, (792 + 31) / 32 = 25 words, a
// stride of 100 with one pad byte. At 8 bits: stride 36 with three pad bytes. The two pels values
// differ, so swapped fields would show.
TEST(BmpLoader, ReadsBothRowOrdersInVisualOrderFromMemoryAndFile) {
  for (int32_t height : {40, -40}) {
    for (uint16_t bits : {uint16_t(24), uint16_t(8)}) {
      TestBmpShape shape;
      shape.width = 33;
      shape.height = height;
      shape.bitCount = bits;
      shape.xPelsPerMeter = 11811;
      shape.yPelsPerMeter = 23622;
      std::vector<uint8_t> bytes = MakeBmp(shape, bits == 24 ? PixelFn(Pattern) : PixelFn(IndexPattern));
      // One file name is reused for every shape. It is rewritten before each pair of loads and
      // removed after them.
      const auto path = TempPath("order");
      WriteFile(path, bytes);
      for (bool fromFile : {false, true}) {
        const std::string what = "height " + std::to_string(height) + " bits " + std::to_string(bits) +
                                 (fromFile ? " file" : " memory");
        BmpInfoDataRec image;
        ASSERT_EQ(fromFile ? LoadPath(path, &image) : LoadMemory(bytes, &image), RASTRUM_OK) << what;
        EXPECT_EQ(image.width, 33) << what;
        EXPECT_EQ(image.height, height) << what;
        EXPECT_EQ(image.bottomUp, height > 0 ? 1u : 0u) << what;
        EXPECT_EQ(image.stride, bits == 24 ? 100 : 36) << what;
        EXPECT_EQ(image.xPelsPerMeter, 11811) << what;
        EXPECT_EQ(image.yPelsPerMeter, 23622) << what;
        EXPECT_EQ(image.ownsFileData, fromFile ? 1u : 0u) << what;
        // Header and palette before the pixels: 54 for 24-bit, 54 + 256 * 4 = 1078 for 8-bit. For
        // example, 24-bit fileSize is 54 + 100 * 40 = 4054.
        const int32_t header = bits == 24 ? 54 : 1078;
        EXPECT_EQ(image.pixelData, image.fileData + header) << what;
        EXPECT_EQ(image.fileSize, header + image.stride * 40) << what;
        if (!fromFile) {
          EXPECT_EQ(image.fileData, bytes.data()) << what;
        }
        ExpectPattern(image, what);
        ReleaseBmpImage(&image);
      }
      std::filesystem::remove(path);
    }
  }
}

// The palette is made deliberately non-gray, so grayTable must weigh the channels.
TEST(BmpLoader, EightBitPaletteBecomesGrayValuesAndPixelsStayIndexes) {
  TestBmpShape shape;
  shape.bitCount = 8;
  auto palette = [](int i) { return Pixel{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)}; };
  std::vector<uint8_t> bytes = MakeBmp(shape, IndexPattern, palette);
  BmpInfoDataRec image;
  ASSERT_EQ(LoadMemory(bytes, &image), RASTRUM_OK);
  for (int i = 0; i < 256; ++i) {
    const Pixel p = palette(i);
    // Weights of 299 for red, 587 for green and 114 for blue out of 1000, with +500 rounding to
    // nearest. For entry 10 (b 10, g 245, r 30): 143815 + 8970 + 1140 + 500 = 154425, which gives
    // 154.
    EXPECT_EQ(image.grayTable[i], (587 * p.g + 299 * p.r + 114 * p.b + 500) / 1000) << "entry " << i;
  }
  // Pixels are compared with the raw indexes x + y, not with gray values, so loading must not
  // replace indexes.
  ExpectPattern(image, "indexes");
}

// Files with a larger info header (108 or 124 bytes, as image tools write by
// default), a short palette or a gap before the pixels are read where they say;
// a pixel offset inside the headers falls back to the standard layout.
TEST(BmpLoader, ReadsNonStandardLayoutsWhereTheFileSays) {
  // offBitsOverride only switches the override on. The value written is always 0.
  struct Row {
    const char* what;
    TestBmpShape shape;
    uint32_t offBitsOverride;  // 0 = as built
  };
  TestBmpShape v5;
  v5.infoSize = 124;
  TestBmpShape v5gray = v5;
  v5gray.bitCount = 8;
  TestBmpShape gap;
  gap.gapBytes = 10;
  TestBmpShape shortPalette;
  shortPalette.bitCount = 8;
  shortPalette.paletteEntries = 64;
  // Default 24-bit shape. Its pixel offset field is zeroed below, so the load must fall back to
  // the standard 54-byte layout.
  TestBmpShape zeroOffset;
  const Row rows[] = {
      /*0*/ {"124-byte header, 24-bit", v5, 0},
      /*1*/ {"124-byte header, 8-bit", v5gray, 0},
      /*2*/ {"gap before pixels", gap, 0},
      /*3*/ {"64-entry palette", shortPalette, 0},
      /*4*/ {"pixel offset 0", zeroOffset, 1},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TestBmpShape& s = rows[i].shape;
    // Palette entry e is pure green e, so its gray depends on green alone. 24-bit shapes write no
    // palette, so this function is unused for them.
    std::vector<uint8_t> bytes = MakeBmp(s, s.bitCount == 24 ? PixelFn(Pattern) : PixelFn(IndexPattern),
                                         [](int e) { return Pixel{0, uint8_t(e), 0}; });
    if (rows[i].offBitsOverride) Put32(bytes, 10, 0);
    const auto path = TempPath("layout");
    WriteFile(path, bytes);
    for (bool fromFile : {false, true}) {
      const std::string what = "row " + std::to_string(i) + " " + rows[i].what + (fromFile ? " file" : " memory");
      BmpInfoDataRec image;
      ASSERT_EQ(fromFile ? LoadPath(path, &image) : LoadMemory(bytes, &image), RASTRUM_OK) << what;
      ExpectPattern(image, what);
      if (s.bitCount == 8) {
        // Gray of green e is (587 e + 500) / 1000; entries the file lacks are black.
        EXPECT_EQ(image.grayTable[63], (587 * 63 + 500) / 1000) << what;
        // The 64-entry palette lacks entry 200, which must read black (0). With 256 entries it is
        // (587 * 200 + 500) / 1000 = 117. Entry 63 exists in both: 37481 / 1000 = 37.
        EXPECT_EQ(image.grayTable[200], s.paletteEntries > 200 ? (587 * 200 + 500) / 1000 : 0) << what;
      }
      ReleaseBmpImage(&image);
    }
    std::filesystem::remove(path);
  }
}

// The expected strides and headers are worked out by hand. For 1-bit width 33: (33 + 31) / 32 = 2
// words, so stride 8, and the header is 54 + two palette entries (8 bytes) = 62. Width 32 at 1 bit
// fills its 4 bytes exactly.
TEST(BmpWriter, CreatedImagesHaveExactHeadersPaletteAndZeroPadding) {
  struct Row {
    int32_t width, height, bitCount;
    int32_t stride, header;
  };
  const Row rows[] = {
      /*0*/ {33, 40, 1, 8, 62},
      /*1*/ {33, -40, 8, 36, 1078},
      /*2*/ {33, 35, 24, 100, 54},
      /*3*/ {32, 32, 1, 4, 62},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    BmpInfoDataRec image;
    image.width = r.width;
    image.height = r.height;
    image.bitCount = r.bitCount;
    // 8000 is 0x1F40 and 12000 is 0x2EE0, the bytes expected at header offsets 38 and 42.
    image.xPelsPerMeter = 8000;
    image.yPelsPerMeter = 12000;
    ASSERT_EQ(CreateBmpImage(&image), RASTRUM_OK) << "row " << i;
    const int32_t rowsAbs = r.height < 0 ? -r.height : r.height;
    const int32_t size = r.header + r.stride * rowsAbs;
    EXPECT_EQ(image.stride, r.stride) << "row " << i;
    EXPECT_EQ(image.fileSize, size) << "row " << i;
    EXPECT_EQ(image.pixelData, image.fileData + r.header) << "row " << i;
    EXPECT_EQ(image.bottomUp, r.height > 0 ? 1u : 0u) << "row " << i;

    // Fill every pixel with 0xFF, then store: padding must stay zero.
    for (int32_t y = 0; y < rowsAbs; ++y) std::memset(VisualRow(image, y), 0xFF, size_t(r.width * r.bitCount / 8));
    if (r.bitCount == 1) {
      for (int32_t y = 0; y < rowsAbs; ++y) {
        uint8_t* row = VisualRow(image, y);
        std::memset(row, 0xFF, size_t(r.width / 8));
        // For width 33: 0xFF00 >> 1 = 0x7F80, truncated to 0x80, so only the top bit (pixel 32) is
        // set. It is checked after the store at row[usedBytes - 1].
        if (r.width % 8) row[r.width / 8] = uint8_t(0xFF00 >> (r.width % 8));
      }
    }
    // Mode 1 with no data asks for the image in memory. The buffer returned in out belongs to the
    // caller, and ImageDataDestroy frees it.
    ImageDataRec out{nullptr, 0};
    ASSERT_EQ(StoreBmpImage(&image, 1, &out), RASTRUM_OK) << "row " << i;
    ASSERT_EQ(out.size, size) << "row " << i;
    const uint8_t* b = static_cast<const uint8_t*>(out.data);
    // Sizes stay under 2^24 (largest: 1078 + 36 * 40 = 2518), so the top size byte is 0. The
    // height is written as signed 32-bit, so -40 appears in two's complement. The image size field
    // is size minus header.
    const uint8_t expectHeader[54] = {
        'B', 'M', uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), 0, 0, 0, 0, 0,
        uint8_t(r.header), uint8_t(r.header >> 8), 0, 0,
        40, 0, 0, 0, uint8_t(r.width), 0, 0, 0,
        uint8_t(r.height), uint8_t(r.height >> 8), uint8_t(r.height >> 16), uint8_t(r.height >> 24),
        1, 0, uint8_t(r.bitCount), 0, 0, 0, 0, 0,
        uint8_t(size - r.header), uint8_t((size - r.header) >> 8), uint8_t((size - r.header) >> 16), 0,
        0x40, 0x1F, 0, 0, 0xE0, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b, b + 54), std::vector<uint8_t>(expectHeader, expectHeader + 54)) << "row " << i;
    if (r.bitCount == 1) {
      // A 1-bit palette is black, then white.
      const uint8_t palette[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
      EXPECT_EQ(std::memcmp(b + 54, palette, 8), 0) << "row " << i;
    } else if (r.bitCount == 8) {
      for (int e = 0; e < 256; ++e) {
        const uint8_t entry[4] = {uint8_t(e), uint8_t(e), uint8_t(e), 0};
        ASSERT_EQ(std::memcmp(b + 54 + 4 * e, entry, 4), 0) << "row " << i << " entry " << e;
      }
      // The 8-bit palette is the gray ramp, so gray equals the index.
      EXPECT_EQ(image.grayTable[77], 77) << "row " << i;
    }
    const int32_t usedBytes = (r.width * r.bitCount + 7) / 8;
    for (int32_t y = 0; y < rowsAbs; ++y) {
      // Rows are read in stored order. Padding is checked the same way whichever order the rows
      // are in.
      const uint8_t* row = b + r.header + y * r.stride;
      for (int32_t k = usedBytes; k < r.stride; ++k) ASSERT_EQ(row[k], 0) << "row " << i << " padding y=" << y;
      if (r.bitCount == 1 && r.width % 8) {
        ASSERT_EQ(row[usedBytes - 1], 0x80) << "row " << i << " padding bits";
      }
    }
    EXPECT_EQ(image.ownsFileData, 0u) << "row " << i << ": the buffer is the caller's now";
    ImageDataDestroy(&out.data);
    ReleaseBmpImage(&image);
  }
}

// A new 1-bit image is expected to be zero-filled, which is black through its black-then-white
// palette.
TEST(BmpWriter, NewOneBitImageIsBlack) {
  BmpInfoDataRec image;
  image.width = 40;
  image.height = 32;
  image.bitCount = 1;
  ASSERT_EQ(CreateBmpImage(&image), RASTRUM_OK);
  for (int32_t y = 0; y < 32; ++y) EXPECT_EQ(VisualRow(image, y)[0], 0) << "y=" << y;
  EXPECT_EQ(image.grayTable[0], 0);
  EXPECT_EQ(image.grayTable[1], 255);
  ReleaseBmpImage(&image);
}

// Depths 4 and 32 are format errors. For 50000 x 50000 at 24 bits, the 150000-byte stride times
// 50000 rows is 7.5e9, past 2^31. The height INT32_MIN has no positive counterpart in int32_t.
TEST(BmpWriter, RejectsBadDepthAndSizes) {
  struct Row {
    int32_t width, height, bitCount, code;
  };
  const Row rows[] = {
      /*0*/ {32, 32, 4, RASTRUM_ERR_FORMAT},
      /*1*/ {32, 32, 32, RASTRUM_ERR_FORMAT},
      /*2*/ {0, 32, 8, RASTRUM_ERR_PARAM},
      /*3*/ {32, 0, 8, RASTRUM_ERR_PARAM},
      /*4*/ {50000, 50000, 24, RASTRUM_ERR_PARAM},
      /*5*/ {32, std::numeric_limits<int32_t>::min(), 8, RASTRUM_ERR_PARAM},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    BmpInfoDataRec image;
    image.width = rows[i].width;
    image.height = rows[i].height;
    image.bitCount = rows[i].bitCount;
    EXPECT_EQ(CreateBmpImage(&image), rows[i].code) << "row " << i;
    EXPECT_EQ(image.fileData, nullptr) << "row " << i;
  }
}

TEST(BmpWriter, PathModeWritesTheSameBytesAsMemoryMode) {
  // 35 wide at 8 bits gives a stride of 36. A height of -33 makes the image top-down.
  std::vector<uint8_t> bytes = MakeBmp({.width = 35, .height = -33, .bitCount = 8}, IndexPattern);
  BmpInfoDataRec loaded;
  ASSERT_EQ(LoadMemory(bytes, &loaded), RASTRUM_OK);
  // A loaded caller buffer can be written to a file, never handed over.
  ImageDataRec refused{nullptr, 0};
  // Mode 1 would hand over the buffer, but a memory load's buffer is the caller's, so it is
  // refused and out stays empty.
  EXPECT_EQ(StoreBmpImage(&loaded, 1, &refused), RASTRUM_ERR_PARAM);
  EXPECT_EQ(refused.data, nullptr);

  const auto path = TempPath("store.bmp");
  std::string name = path.string();
  ImageDataRec out{name.data(), 0};
  // Mode 0 writes to the path in out.data, which stays as given. The file must then equal the
  // loaded bytes, byte for byte.
  ASSERT_EQ(StoreBmpImage(&loaded, 0, &out), RASTRUM_OK);
  EXPECT_EQ(out.data, name.data());
  EXPECT_EQ(ReadFile(path), bytes);
  std::filesystem::remove(path);
}

TEST(BmpWriter, UnwritablePathOrFullDiskIsAFileError) {
  BmpInfoDataRec image;
  image.width = 600;
  image.height = 600;
  image.bitCount = 24;
  ASSERT_EQ(CreateBmpImage(&image), RASTRUM_OK);
  // no_such_folder is never created, so opening fails.
  std::string missingFolder = (TempPath("no_such_folder") / "out.bmp").string();
  ImageDataRec out{missingFolder.data(), 0};
  EXPECT_EQ(StoreBmpImage(&image, 0, &out), RASTRUM_ERR_FILE);
  // On systems that have /dev/full, writes to it fail for lack of space.
  if (std::filesystem::exists("/dev/full")) {
    std::string full = "/dev/full";
    ImageDataRec toFull{full.data(), 0};
    EXPECT_EQ(StoreBmpImage(&image, 0, &toFull), RASTRUM_ERR_FILE);
  }
  // A folder where the file should be.
  std::string folder = PrivateTempFolder().string();
  ImageDataRec toFolder{folder.data(), 0};
  EXPECT_EQ(StoreBmpImage(&image, 0, &toFolder), RASTRUM_ERR_FILE);
  ImageDataRec noPath{nullptr, 0};
  EXPECT_EQ(StoreBmpImage(&image, 0, &noPath), RASTRUM_ERR_PARAM);
  // An unsupported depth set after creation is a format error. It is set back to 24 before
  // release, so release sees the depth the image was created with.
  image.bitCount = 4;
  EXPECT_EQ(StoreBmpImage(&image, 0, &out), RASTRUM_ERR_FORMAT);
  image.bitCount = 24;
  ReleaseBmpImage(&image);
}

// A picture stored under the machine root is written whole, by rename, and
// never through a link: a link planted at the name (the plug-in's log pictures
// Print_1.bmp / Source_1.bmp) or at a folder on the way stays as it was, and
// nothing outside the root is written.
TEST(BmpWriter, StoresUnderTheRootNeverThroughALink) {
  namespace fs = std::filesystem;
  // Layout: root/C/logs for the pictures, a sibling outside folder, and root/C/linked as a folder
  // link into outside.
  const fs::path base = TempPath("link_rows");
  fs::remove_all(base);
  const fs::path root = base / "root";
  const fs::path outside = base / "outside";
  const fs::path logs = root / "C" / "logs";
  fs::create_directories(logs);
  fs::create_directories(outside);
  const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
  WriteFile(outside / "target.bmp", kept);
  fs::create_directory_symlink(outside, root / "C" / "linked");

  // KOV_ROOT is saved here, pointed at root for the stores, and put back to its old state (or
  // unset) at the end.
  const char* saved = std::getenv("KOV_ROOT");
  const std::string keep = saved ? saved : "";
  setenv("KOV_ROOT", root.c_str(), 1);

  BmpInfoDataRec image;
  image.width = 16;
  image.height = 4;
  image.bitCount = 8;
  ASSERT_EQ(CreateBmpImage(&image), RASTRUM_OK);

  struct Row {
    const char* what;
    fs::path at;       // the name the picture is stored at
    fs::path link;     // the link planted (empty: none at the name)
    fs::path target;   // where that link points
  };
  const Row rows[] = {
      {"link to a file outside", logs / "Print_1.bmp", logs / "Print_1.bmp", outside / "target.bmp"},
      {"dangling link outside", logs / "Source_1.bmp", logs / "Source_1.bmp", outside / "made.bmp"},
      {"link to /dev/zero", logs / "Print_2.bmp", logs / "Print_2.bmp", "/dev/zero"},
      {"folder link on the way", root / "C" / "linked" / "Print_1.bmp", {}, {}},
  };
  for (const Row& row : rows) {
    // Each row plants its link first. The store must then fail and leave the link as a link with
    // the same target.
    if (!row.link.empty()) fs::create_symlink(row.target, row.link);
    std::string name = row.at.string();
    ImageDataRec out{name.data(), 0};
    EXPECT_EQ(StoreBmpImage(&image, 0, &out), RASTRUM_ERR_FILE) << row.what;
    if (!row.link.empty()) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(row.link))) << row.what;
      EXPECT_EQ(fs::read_symlink(row.link), row.target) << row.what;
    }
  }
  // Outside the root: only the file planted there, unchanged.
  std::vector<std::string> found;
  // Only target.bmp may be here. The dangling link's made.bmp must never have been created.
  for (const auto& entry : fs::directory_iterator(outside)) found.push_back(entry.path().filename());
  EXPECT_EQ(found, std::vector<std::string>{"target.bmp"});
  EXPECT_EQ(ReadFile(outside / "target.bmp"), kept);

  // A plain name in the root is written, whole, with no temporary left.
  std::string plain = (logs / "Print_3.bmp").string();
  ImageDataRec out{plain.data(), 0};
  EXPECT_EQ(StoreBmpImage(&image, 0, &out), RASTRUM_OK);
  // 16 wide at 8 bits is a stride of 16, so 1078 + 16 * 4 = 1142 bytes.
  EXPECT_EQ(fs::file_size(logs / "Print_3.bmp"), uint64_t(image.fileSize));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(logs)) {
    (void)entry;
    ++entries;
  }
  // Print_1, Source_1 and Print_2 (the links) plus Print_3. Any extra entry, such as a leftover
  // temporary, would change the count.
  EXPECT_EQ(entries, 4u);  // three links and the picture

  ReleaseBmpImage(&image);
  if (saved) setenv("KOV_ROOT", keep.c_str(), 1);
  else unsetenv("KOV_ROOT");
  fs::remove_all(base);
}
