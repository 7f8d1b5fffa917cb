// The built Rastrum.dll as the plug-ins see it: loaded by path, exports
// resolved by name, images passed in memory and by path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "imaging/rastrum.h"
#include "tests/imaging/bmp_fixture.h"

using namespace rastrum_test;

namespace {

// Every test here opens this one library file, so the fixture and the symbol-table test always
// check the same build.
const std::string kLibraryPath = std::string(KOV_RUNTIME_DIR) + "/Rastrum.dll";

// Each test gets a fresh handle and the three exports it shares with the other tests; ImageProcess
// is looked up only in the test that uses it.
class RastrumExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes unresolved symbols fail at load time rather than at the first call, and
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so only dlsym on this handle
    // can reach them.
    handle_ = dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp skips the test body, so no test runs with a null handle or null
    // function pointers.
    ASSERT_NE(handle_, nullptr) << dlerror();
    resize_ = reinterpret_cast<ImageResizeFn>(dlsym(handle_, "ImageResize"));
    destroy_ = reinterpret_cast<ImageDataDestroyFn>(dlsym(handle_, "ImageDataDestroy"));
    saveFile_ = reinterpret_cast<ImageSaveFileFn>(dlsym(handle_, "ImageSaveFile"));
    ASSERT_NE(resize_, nullptr);
    ASSERT_NE(destroy_, nullptr);
    ASSERT_NE(saveFile_, nullptr);
  }
  void TearDown() override {
    // A failed dlopen leaves the handle null, and it must not be passed to dlclose.
    if (handle_) dlclose(handle_);
  }
  void* handle_ = nullptr;
  ImageResizeFn resize_ = nullptr;
  ImageDataDestroyFn destroy_ = nullptr;
  ImageSaveFileFn saveFile_ = nullptr;
};

// The whole file comes back as raw bytes; a file that cannot be opened gives an empty vector,
// which the caller's size check then catches.
std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(RastrumExports, DynamicTableHoldsExactlyTheFourExports) {
  // nm lists only the defined dynamic symbols, so any helper that leaks into the export table
  // makes the set below larger than four and fails the test.
  const std::string command = "nm -D --defined-only '" + kLibraryPath + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char type = 0;
    char name[400] = {};
    // The first field (the address) is skipped; the type letter and name are read, and %399s keeps
    // the name inside its 400-byte buffer.
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) names.insert(name);
  }
  // pclose is non-zero when nm is missing or fails; its stderr is thrown away, so the command
  // string is printed instead.
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(names, (std::set<std::string>{"ImageDataDestroy", "ImageProcess", "ImageResize", "ImageSaveFile"}));
}

// ImageProcess as the renderer calls it: a 24-bit top-down page in memory,
// fixed threshold, no trimming; a 1-bit image of the same size comes back.
TEST_F(RastrumExportsTest, ProcessResolvedByNameReturnsAOneBitImage) {
  EXPECT_EQ(dlsym(handle_, "LoadBmpImage"), nullptr) << "internal names stay hidden";
  auto process = reinterpret_cast<ImageProcessFn>(dlsym(handle_, "ImageProcess"));
  ASSERT_NE(process, nullptr);
  std::vector<uint8_t> bytes = MakeBmp({.width = 33, .height = -32, .bitCount = 24}, Pattern);
  ImageDataRec in{bytes.data(), int32_t(bytes.size())};
  ImageDataRec out{nullptr, 0};
  GrayParamRec gray{0.5f, 0, 100};
  WaveletParamRec wavelet{1.0f, 1.0f, 1};
  BrightContrastRec brightContrast{0, 0};
  LocalBinarizeParamRec local{21, 5, 10, 128};
  BackgroundParamRec background{255, 128};
  TrimParamRec trim{0, 0};
  ASSERT_EQ(process(&in, 5, 0, &gray, 0, &wavelet, &brightContrast, 128, &local, &background, &trim, &out),
            RASTRUM_OK);
  ASSERT_NE(out.data, nullptr);
  // 62 is the 54-byte header plus a two-entry palette of 4 bytes each; a 33-pixel row at 1 bit
  // needs 5 bytes, padded to 8, times 32 rows.
  EXPECT_EQ(out.size, 62 + 8 * 32);
  const uint8_t* b = static_cast<const uint8_t*>(out.data);
  // Offset 28 is the bits-per-pixel field and offset 22 the signed height in the standard BMP
  // header.
  EXPECT_EQ(b[28], 1) << "1-bit";
  EXPECT_EQ(int32_t(Get32(b + 22)), -32) << "keeps the top-down order";
  // The destroyer takes the address of the pointer, so it can null the caller's copy.
  EXPECT_EQ(destroy_(&out.data), 0);
  EXPECT_EQ(out.data, nullptr);
}

TEST_F(RastrumExportsTest, ResizeInMemoryHandsOutABufferTheCallerDestroys) {
  // Width 33 at 24 bits: 99 pixel bytes, one padding byte that the caller's
  // buffer fills with garbage and the output must zero.
  std::vector<uint8_t> bytes = MakeBmp({.width = 33, .height = -40, .bitCount = 24, .padding = 0xAB}, Pattern);
  ImageDataRec in{bytes.data(), int32_t(bytes.size())};
  ImageDataRec out{nullptr, 0};
  // Same width and height, so only the row order and the padding change: 33 pixels times 3 bytes
  // is 99, padded to a 100-byte stride.
  ASSERT_EQ(resize_(&in, 33, 40, &out), RASTRUM_OK);
  ASSERT_NE(out.data, nullptr);
  ASSERT_EQ(out.size, 54 + 100 * 40);
  const uint8_t* b = static_cast<const uint8_t*>(out.data);
  EXPECT_EQ(int32_t(Get32(b + 22)), 40) << "bottom-up output";
  for (int32_t y = 0; y < 40; ++y) {
    // Visual row y sits at stored row 39 - y in the bottom-up output but at stored row y in the
    // top-down input.
    const uint8_t* outRow = b + 54 + (39 - y) * 100;     // bottom-up
    const uint8_t* inRow = bytes.data() + 54 + y * 100;  // top-down
    ASSERT_EQ(std::memcmp(outRow, inRow, 99), 0) << "y=" << y;
    ASSERT_EQ(outRow[99], 0) << "padding y=" << y;
  }
  EXPECT_EQ(destroy_(&out.data), 0);
  EXPECT_EQ(out.data, nullptr);
  // Calling it again on an already-nulled pointer is accepted and still returns 0.
  EXPECT_EQ(destroy_(&out.data), 0) << "already null";
}

TEST_F(RastrumExportsTest, ResizeByPathWritesTheOutputFile) {
  TestBmpShape shape{.width = 64, .height = 48, .bitCount = 8};
  std::vector<uint8_t> bytes = MakeBmp(shape, [](int32_t x, int32_t y) { return Pixel{uint8_t(x * 4), uint8_t(y), 0}; });
  const auto inPath = TempPath("in.bmp");
  const auto outPath = TempPath("out.bmp");
  std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string inName = inPath.string(), outName = outPath.string();
  // In path mode, data points to a file name and size 0 marks it as a path rather than a buffer.
  ImageDataRec in{inName.data(), 0};
  ImageDataRec out{outName.data(), 0};
  ASSERT_EQ(resize_(&in, 32, 32, &out), RASTRUM_OK);
  // Nothing is allocated in path mode: out keeps the caller's path pointer and size 0, so there is
  // nothing to destroy.
  EXPECT_EQ(out.data, outName.data());
  EXPECT_EQ(out.size, 0);
  const std::vector<uint8_t> written = ReadFile(outPath);
  // 1078 is the 54-byte header plus a 256-entry, 4-byte palette; 32-byte rows need no padding.
  ASSERT_EQ(written.size(), 1078u + 32 * 32);
  EXPECT_EQ(Get32(written.data() + 18), 32u);
  EXPECT_EQ(Get32(written.data() + 10), 1078u);
  // Halving: output (x, y) interpolates source columns 2x, 2x+1 equally
  // (u = 2x + 0.5), and rows likewise; rows are gray x*4 in every row.
  for (int32_t x = 0; x < 31; ++x) {
    // Stored row 31 is the top visual row. For x = 3, source columns 6 and 7 hold 24 and 28, so
    // (24·512 + 28·512)·1024 >> 20 = 26; the row weights sum to 1024 because every row is
    // identical.
    EXPECT_EQ(written[1078 + 31 * 32 + x], ((8 * x * 512 + (8 * x + 4) * 512) * 1024) >> 20) << "x=" << x;
  }
  std::filesystem::remove(inPath);
  std::filesystem::remove(outPath);
}

TEST_F(RastrumExportsTest, ResizeFailuresHandNothingOut) {
  std::vector<uint8_t> good = MakeBmp({}, Pattern);
  std::vector<uint8_t> notBmp = good;
  notBmp[0] = 'X';
  std::string missing = TempPath("missing.bmp").string();
  // The folder is never created, so opening the output for writing fails.
  std::string badOut = (TempPath("no_folder") / "out.bmp").string();
  const auto inPath = TempPath("good.bmp");
  std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
  std::string inName = inPath.string();
  struct Row {
    const char* what;
    ImageDataRec in;
    void* outData;
    int32_t width, height;
    int32_t code;
  };
  // Row 5 asks for 30000 × 3 bytes × 30000 rows, about 2.7e9 bytes, which is past the signed
  // 32-bit size. Row 1 pairs a missing input with a bad output path and expects the input error.
  const Row rows[] = {
      /*0*/ {"not a BMP", {notBmp.data(), int32_t(notBmp.size())}, nullptr, 10, 10, RASTRUM_ERR_FORMAT},
      /*1*/ {"missing input file", {missing.data(), 0}, badOut.data(), 10, 10, RASTRUM_ERR_FILE},
      /*2*/ {"unwritable output", {inName.data(), 0}, badOut.data(), 10, 10, RASTRUM_ERR_FILE},
      /*3*/ {"no output path", {inName.data(), 0}, nullptr, 10, 10, RASTRUM_ERR_PARAM},
      /*4*/ {"zero width", {good.data(), int32_t(good.size())}, nullptr, 0, 10, RASTRUM_ERR_PARAM},
      /*5*/ {"output past 2 GiB", {good.data(), int32_t(good.size())}, nullptr, 30000, 30000, RASTRUM_ERR_PARAM},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    ImageDataRec in = rows[i].in;
    ImageDataRec out{rows[i].outData, 0};
    EXPECT_EQ(resize_(&in, rows[i].width, rows[i].height, &out), rows[i].code) << "row " << i << ": " << rows[i].what;
    // On every failure out is left as given: data untouched and size reset to 0, so the caller
    // never frees anything.
    EXPECT_EQ(out.data, rows[i].outData) << "row " << i;
    EXPECT_EQ(out.size, 0) << "row " << i;
  }
  ImageDataRec in{good.data(), int32_t(good.size())};
  // A null output record is refused before any work is done.
  EXPECT_EQ(resize_(&in, 10, 10, nullptr), RASTRUM_ERR_PARAM);
  std::filesystem::remove(inPath);
}

