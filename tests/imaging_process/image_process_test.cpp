// The ImageProcess export: argument checks, routes, trimming, storing, and
// byte-identical results for any worker count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "imaging/stages/gray.h"
#include "imaging/stages/halftone.h"
#include "imaging/image_process.h"
#include "imaging/workers.h"
#include "tests/imaging_process/test_images.h"
#include "tests/support/temp_folder.h"

namespace rastrum {
namespace {

using test::TestImage;

// Holds every ImageProcess argument with the defaults the tests start from. Run and Validate pass
// the same values to ImageProcess and ValidateProcessArgs, so one table row can check both; each
// case changes a field before calling.
struct Args {
  uint32_t halftone = 0;
  int32_t colorToGray = 0;
  GrayParamRec gray{0.5f, 0, 100};
  uint32_t sharpening = 0;
  WaveletParamRec wavelet{1.0f, 1.0f, 1};
  BrightContrastRec bc{0, 0};
  uint32_t threshold = 128;
  LocalBinarizeParamRec local{21, 5, 10, 255};
  BackgroundParamRec background{255, 128};
  TrimParamRec trim{0, 0};

  // The record fields are passed by address; in and out carry the page and the result.
  int32_t Run(ImageDataRec* in, ImageDataRec* out) {
    return ImageProcess(in, halftone, colorToGray, &gray, sharpening, &wavelet, &bc, threshold,
                        &local, &background, &trim, out);
  }
  int32_t Validate(const ImageDataRec* in, const ImageDataRec* out) const {
    return ValidateProcessArgs(in, halftone, colorToGray, &gray, sharpening, &wavelet, &bc,
                               threshold, &local, &background, &trim, out);
  }
};

// The 1-bit BMP an in-memory call returns, released on destruction.
struct Output {
  // data nullptr with size 0 marks the record as an in-memory output for ImageProcess to fill.
  ImageDataRec rec{nullptr, 0};
  ~Output() { ImageDataDestroy(&rec.data); }
  const uint8_t* bytes() const { return static_cast<const uint8_t*>(rec.data); }
  std::vector<uint8_t> all() const { return std::vector<uint8_t>(bytes(), bytes() + rec.size); }
  // memcpy reads the field at header offsets such as 18 or 22, which are not multiples of 4,
  // without an unaligned load.
  int32_t I32(size_t at) const {
    int32_t v;
    std::memcpy(&v, bytes() + at, 4);
    return v;
  }
};

TEST(ImageProcessArgs, EveryBoundIsAcceptedAndOneStepOutsideRejected) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // nextafter yields the float just beside a bound, so a bound is accepted exactly while the next
  // representable value is rejected.
  auto below = [](float v) { return std::nextafter(v, -1.0f); };
  auto above = [](float v) { return std::nextafter(v, 10.0f); };
  struct Case {
    const char* what;
    std::function<void(Args&)> change;
    bool ok;
  } const cases[] = {
      /* 0*/ {"halftone 8", [](Args& a) { a.halftone = 8; }, true},
      /* 1*/ {"halftone 9", [](Args& a) { a.halftone = 9; }, false},
      /* 2*/ {"halftone -1", [](Args& a) { a.halftone = 0xFFFFFFFFu; }, false},
      /* 3*/ {"gray 3", [](Args& a) { a.colorToGray = 3; }, true},
      /* 4*/ {"gray 4", [](Args& a) { a.colorToGray = 4; }, false},
      /* 5*/ {"gray -1", [](Args& a) { a.colorToGray = -1; }, false},
      /* 6*/ {"ratio 0.3", [](Args& a) { a.gray.RGBMinValueRatio = 0.3f; }, true},
      /* 7*/ {"ratio 0.8", [](Args& a) { a.gray.RGBMinValueRatio = 0.8f; }, true},
      /* 8*/ {"ratio below 0.3", [&](Args& a) { a.gray.RGBMinValueRatio = below(0.3f); }, false},
      /* 9*/ {"ratio above 0.8", [&](Args& a) { a.gray.RGBMinValueRatio = above(0.8f); }, false},
      /*10*/ {"ratio NaN", [&](Args& a) { a.gray.RGBMinValueRatio = nan; }, false},
      /*11*/ {"MaxGray 50", [](Args& a) { a.gray.MaxGray = 50; }, true},
      /*12*/ {"MaxGray 150", [](Args& a) { a.gray.MaxGray = 150; }, true},
      /*13*/ {"MaxGray 49", [](Args& a) { a.gray.MaxGray = 49; }, false},
      /*14*/ {"MaxGray 151", [](Args& a) { a.gray.MaxGray = 151; }, false},
      /*15*/ {"gray method 7 unchecked", [](Args& a) { a.gray.method = 7; }, true},
      /*16*/ {"sharpening 4", [](Args& a) { a.sharpening = 4; }, true},
      /*17*/ {"sharpening 5", [](Args& a) { a.sharpening = 5; }, false},
      /*18*/ {"border 0.5", [](Args& a) { a.wavelet.BorderEnhance = 0.5f; }, true},
      /*19*/ {"border 5.0", [](Args& a) { a.wavelet.BorderEnhance = 5.0f; }, true},
      /*20*/ {"border below", [&](Args& a) { a.wavelet.BorderEnhance = below(0.5f); }, false},
      /*21*/ {"border above", [&](Args& a) { a.wavelet.BorderEnhance = above(5.0f); }, false},
      /*22*/ {"border NaN", [&](Args& a) { a.wavelet.BorderEnhance = nan; }, false},
      /*23*/ {"bright 0.5", [](Args& a) { a.wavelet.BrightEnhance = 0.5f; }, true},
      /*24*/ {"bright 3.0", [](Args& a) { a.wavelet.BrightEnhance = 3.0f; }, true},
      /*25*/ {"bright below", [&](Args& a) { a.wavelet.BrightEnhance = below(0.5f); }, false},
      /*26*/ {"bright above", [&](Args& a) { a.wavelet.BrightEnhance = above(3.0f); }, false},
      /*27*/ {"bright NaN", [&](Args& a) { a.wavelet.BrightEnhance = nan; }, false},
      /*28*/ {"levels 2", [](Args& a) { a.wavelet.levels = 2; }, true},
      /*29*/ {"levels 0", [](Args& a) { a.wavelet.levels = 0; }, false},
      /*30*/ {"levels 3", [](Args& a) { a.wavelet.levels = 3; }, false},
      /*31*/ {"brightness -100", [](Args& a) { a.bc.brightness = -100; }, true},
      /*32*/ {"brightness 100", [](Args& a) { a.bc.brightness = 100; }, true},
      /*33*/ {"brightness -101", [](Args& a) { a.bc.brightness = -101; }, false},
      /*34*/ {"brightness 101", [](Args& a) { a.bc.brightness = 101; }, false},
      /*35*/ {"contrast -100", [](Args& a) { a.bc.contrast = -100; }, true},
      /*36*/ {"contrast 100", [](Args& a) { a.bc.contrast = 100; }, true},
      /*37*/ {"contrast -101", [](Args& a) { a.bc.contrast = -101; }, false},
      /*38*/ {"contrast 101", [](Args& a) { a.bc.contrast = 101; }, false},
      /*39*/ {"threshold 0", [](Args& a) { a.threshold = 0; }, true},
      /*40*/ {"threshold 255", [](Args& a) { a.threshold = 255; }, true},
      /*41*/ {"threshold 256", [](Args& a) { a.threshold = 256; }, false},
      /*42*/ {"block 21", [](Args& a) { a.local.BlockSize = 21; }, true},
      /*43*/ {"block 351 (unused by method 0)", [](Args& a) { a.local.BlockSize = 351; }, true},
      /*44*/ {"block 20", [](Args& a) { a.local.BlockSize = 20; }, false},
      /*45*/ {"block 352", [](Args& a) { a.local.BlockSize = 352; }, false},
      /*46*/ {"block 0 with method 0", [](Args& a) { a.local.BlockSize = 0; }, false},
      /*47*/ {"adjust 5", [](Args& a) { a.local.AdjustValue = 5; }, true},
      /*48*/ {"adjust 50", [](Args& a) { a.local.AdjustValue = 50; }, true},
      /*49*/ {"adjust 4", [](Args& a) { a.local.AdjustValue = 4; }, false},
      /*50*/ {"adjust 51", [](Args& a) { a.local.AdjustValue = 51; }, false},
      /*51*/ {"low 10", [](Args& a) { a.local.LowThreshold = 10; }, true},
      /*52*/ {"low 128", [](Args& a) { a.local.LowThreshold = 128; }, true},
      /*53*/ {"low 9", [](Args& a) { a.local.LowThreshold = 9; }, false},
      /*54*/ {"low 129", [](Args& a) { a.local.LowThreshold = 129; }, false},
      /*55*/ {"high 128", [](Args& a) { a.local.HighThreshold = 128; }, true},
      /*56*/ {"high 255", [](Args& a) { a.local.HighThreshold = 255; }, true},
      /*57*/ {"high 127", [](Args& a) { a.local.HighThreshold = 127; }, false},
      /*58*/ {"high 256", [](Args& a) { a.local.HighThreshold = 256; }, false},
      /*59*/ {"background 0", [](Args& a) { a.background.BackgroundGray = 0; }, true},
      /*60*/ {"background 255", [](Args& a) { a.background.BackgroundGray = 255; }, true},
      /*61*/ {"background -1", [](Args& a) { a.background.BackgroundGray = -1; }, false},
      /*62*/ {"background 256", [](Args& a) { a.background.BackgroundGray = 256; }, false},
      /*63*/ {"bg threshold 0", [](Args& a) { a.background.threshold = 0; }, true},
      /*64*/ {"bg threshold 255", [](Args& a) { a.background.threshold = 255; }, true},
      /*65*/ {"bg threshold -1", [](Args& a) { a.background.threshold = -1; }, false},
      /*66*/ {"bg threshold 256", [](Args& a) { a.background.threshold = 256; }, false},
      /*67*/ {"trimTop 1", [](Args& a) { a.trim.trimTop = 1; }, true},
      /*68*/ {"trimTop 2", [](Args& a) { a.trim.trimTop = 2; }, false},
      /*69*/ {"trimBottom 1", [](Args& a) { a.trim.trimBottom = 1; }, true},
      /*70*/ {"trimBottom 2", [](Args& a) { a.trim.trimBottom = 2; }, false},
      /*71*/ {"every method 0", [](Args&) {}, true},
  };
  // One colour page serves every row; each row gets a new input record and output.
  TestImage src(40, 40, 24);
  test::FillLabel(&src, 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Args args;
    c.change(args);
    ImageDataRec in = src.AsMemoryInput();
    Output out;
    // Validation and the full call must give the same verdict for each row.
    EXPECT_EQ(args.Validate(&in, &out.rec), c.ok ? RASTRUM_OK : RASTRUM_ERR_PARAM)
        << "row " << i << " " << c.what;
    EXPECT_EQ(args.Run(&in, &out.rec), c.ok ? RASTRUM_OK : RASTRUM_ERR_PARAM)
        << "row " << i << " " << c.what;
    if (!c.ok) {
      // A rejected call leaves no output to release.
      EXPECT_EQ(out.rec.data, nullptr) << "row " << i;
    }
  }
}

TEST(ImageProcessArgs, BoundaryRecordsAndPointers) {
  TestImage src(40, 40, 24);
  Args args;
  ImageDataRec in = src.AsMemoryInput();
  Output out;
  // Rejected, in order: a null input record, null data with size 10, a negative size, and a null
  // output record.
  EXPECT_EQ(args.Run(nullptr, &out.rec), RASTRUM_ERR_PARAM);
  ImageDataRec noData{nullptr, 10};
  EXPECT_EQ(args.Run(&noData, &out.rec), RASTRUM_ERR_PARAM);
  ImageDataRec negative{in.data, -1};
  EXPECT_EQ(args.Run(&negative, &out.rec), RASTRUM_ERR_PARAM);
  EXPECT_EQ(args.Run(&in, nullptr), RASTRUM_ERR_PARAM);
  char path[] = "/nonexistent/in.bmp";
  // Size 0 with a path as data makes a path input, which needs a path output; the in-memory output
  // record is therefore rejected.
  ImageDataRec pathIn{path, 0};
  EXPECT_EQ(args.Run(&pathIn, &out.rec), RASTRUM_ERR_PARAM);  // no output path
  // A null gray record is rejected even on a route that never reads it.
  EXPECT_EQ(ImageProcess(&in, 0, 0, nullptr, 0, &args.wavelet, &args.bc, 0, &args.local,
                         &args.background, &args.trim, &out.rec),
            RASTRUM_ERR_PARAM);
  // The gray-compression scope is checked only on that route.
  args.gray.method = 2;
  EXPECT_EQ(args.Run(&in, &out.rec), RASTRUM_OK);
  // The first result is released before out.rec is filled again.
  ImageDataDestroy(&out.rec.data);
  args.colorToGray = 3;
  EXPECT_EQ(args.Run(&in, &out.rec), RASTRUM_ERR_PARAM);
}

// The output is a 1-bit BMP: 62 header bytes, then rows padded to 4-byte multiples. Width 33 needs
// 5 bytes, rounded up to 8, giving 8 x 37 bytes. Width, signed height and both resolutions are
// copied from the source.
TEST(ImageProcess, MemoryModeReturnsAOneBitBmpOfTheSourceGeometry) {
  for (int32_t height : {37, -37}) {
    TestImage src(33, height, 24);
    // These values must reappear unchanged at offsets 38 and 42.
    src.SetResolution(11811, 23622);
    test::FillLabel(&src, 2);
    Args args;
    ImageDataRec in = src.AsMemoryInput();
    Output out;
    ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK);
    EXPECT_EQ(out.rec.size, 62 + 8 * 37);  // width 33 -> stride 8
    EXPECT_EQ(out.bytes()[0], 'B');
    EXPECT_EQ(out.bytes()[1], 'M');
    EXPECT_EQ(out.I32(18), 33);
    // The height keeps its sign, so the output keeps the source's row order.
    EXPECT_EQ(out.I32(22), height);
    EXPECT_EQ(out.bytes()[28], 1);        // bits per pixel
    EXPECT_EQ(out.I32(38), 11811);
    EXPECT_EQ(out.I32(42), 23622);
    EXPECT_EQ(out.I32(54), 0);            // palette 0 black
    // Palette entry 0 is black and entry 1 white, so a bit of 1 is a white pixel.
    EXPECT_EQ(out.I32(58), 0x00FFFFFF);   // palette 1 white
  }
}

// Both routes of a colour page take its grays by the chosen rule: for luma
// and minimum, a page halftoned from colour must equal the same page
// converted to an 8-bit BMP first, on the direct route (every method it
// serves) and on the gray route (the two binarizers, and any method with
// sharpening).
TEST(ImageProcess, ColourPagesMatchTheirGrayPagesOnBothRoutes) {
  // Each route runs on the colour page and on its gray conversion with the same arguments. For the
  // 8-bit page colorToGray is ignored, so the two match only if both routes convert by the chosen
  // rule before the table and the halftone.
  TestImage color(70, -45, 24);
  test::FillLabel(&color, 4);
  const struct {
    uint32_t method, sharpening;
  } routes[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {8, 0},  // direct
                {6, 0}, {7, 0}, {0, 1}, {5, 2}};                         // gray
  for (int32_t rule = 0; rule <= 1; ++rule) {
    TestImage gray(70, -45, 8);
    ASSERT_EQ(rule == 0 ? ConvertToGrayLuma(color.get(), gray.get())
                        : ConvertToGrayMinimum(color.get(), gray.get()),
              RASTRUM_OK);
    for (const auto& route : routes) {
      Args args;
      args.halftone = route.method;
      args.sharpening = route.sharpening;
      args.colorToGray = rule;
      // A brightness/contrast change and a background of 255 with threshold 100 mean the table and
      // background handling both apply to each route.
      args.bc = BrightContrastRec{-20, 35};
      args.background = BackgroundParamRec{255, 100};
      ImageDataRec colorIn = color.AsMemoryInput(), grayIn = gray.AsMemoryInput();
      Output a, b;
      ASSERT_EQ(args.Run(&colorIn, &a.rec), RASTRUM_OK);
      ASSERT_EQ(args.Run(&grayIn, &b.rec), RASTRUM_OK);
      EXPECT_EQ(a.all(), b.all()) << "rule " << rule << " method " << route.method << " sharpening "
                                  << route.sharpening;
    }
  }
}

// The dynamic rule's result differs by route: the direct route works per pixel and gets 12, while
// the route taken for sharpening gets 13. With threshold 13 the first is black and the second
// white.
TEST(ImageProcess, RoutesShowInTheDynamicCoefficientShapes) {
  // (14, 11, 26) is gray 12 per pixel but 13 as a whole image.
  TestImage color(40, 40, 24);
  color.FillRgb([](int32_t, int32_t) { return 0x0E0B1Au; });
  Args args;
  args.halftone = 5;
  args.colorToGray = 2;
  args.gray.RGBMinValueRatio = 0.6f;
  args.threshold = 13;
  ImageDataRec in = color.AsMemoryInput();
  Output direct, viaSharpening;
  ASSERT_EQ(args.Run(&in, &direct.rec), RASTRUM_OK);
  args.sharpening = 1;  // a flat page: sharpening changes nothing but the route
  ASSERT_EQ(args.Run(&in, &viaSharpening.rec), RASTRUM_OK);
  // Byte 62 is the first pixel byte, holding eight pixels of the flat page, so it is all 0 or all
  // 1 bits.
  EXPECT_EQ(direct.bytes()[62], 0x00);         // 12 < 13: black
  EXPECT_EQ(viaSharpening.bytes()[62], 0xFF);  // 13 >= 13: white
}

// An 8-bit page ignores colorToGray and its gray record: gray compression with method 1 must give
// the same bytes as the defaults.
TEST(ImageProcess, GraySourceIgnoresColourToGraySettings) {
  TestImage gray(48, 40, 8);
  test::Lcg rng(8);
  gray.FillGray([&](int32_t, int32_t) { return static_cast<uint8_t>(rng.Next()); });
  Args plain, compressed;
  plain.halftone = compressed.halftone = 3;
  compressed.colorToGray = 3;
  compressed.gray.method = 1;
  ImageDataRec in = gray.AsMemoryInput();
  Output a, b;
  ASSERT_EQ(plain.Run(&in, &a.rec), RASTRUM_OK);
  ASSERT_EQ(compressed.Run(&in, &b.rec), RASTRUM_OK);
  EXPECT_EQ(a.all(), b.all());
}

// Every stage but the border copy of the 3 x 3 filters reads an 8-bit page
// through its palette: a page with a scrambled palette must halftone exactly
// like the same page stored with the gray ramp.
TEST(ImageProcess, PalettePagesAreReadByTheirGrayValues) {
  TestImage ramp(64, 48, 8), scrambled(64, 48, 8);
  test::Lcg rng(21);
  ramp.FillGray([&](int32_t x, int32_t y) {
    return static_cast<uint8_t>((x * 4 + y * 2 + (rng.Next() & 31)) & 255);
  });
  // Palette entry i holds gray 255 - i; pixel bytes are stored inverted.
  uint8_t* palette = scrambled.get()->fileData + 54;
  for (int32_t i = 0; i < 256; ++i) {
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  // Each pixel stores the palette index whose entry holds the ramp's gray, so both pages mean the
  // same grays.
  scrambled.FillGray(
      [&](int32_t x, int32_t y) { return static_cast<uint8_t>(255 - ramp.Gray(x, y)); });
  for (uint32_t method = 0; method <= 8; ++method) {
    for (uint32_t sharpening : {0u, 4u}) {
      Args args;
      args.halftone = method;
      args.sharpening = sharpening;
      args.wavelet = WaveletParamRec{1.5f, 1.1f, 2};
      // Odd methods add brightness 15, so the table also runs on palette pages.
      args.bc = BrightContrastRec{method % 2 ? 15 : 0, 0};
      // The background is the ramp's gray at (0,0), the same value on both pages.
      args.background = BackgroundParamRec{static_cast<int32_t>(ramp.Gray(0, 0)), 120};
      ImageDataRec a = ramp.AsMemoryInput(), b = scrambled.AsMemoryInput();
      Output outA, outB;
      ASSERT_EQ(args.Run(&a, &outA.rec), RASTRUM_OK);
      ASSERT_EQ(args.Run(&b, &outB.rec), RASTRUM_OK);
      EXPECT_EQ(outA.all(), outB.all()) << "method " << method << " sharpening " << sharpening;
    }
  }
}

// A white page through gray compression, for scopes 0 and 1, must stay white under threshold 200.
// Width 64 gives 8-byte rows with no padding, so every byte after the 62-byte header must be 0xFF.
TEST(ImageProcess, BlankPageThroughGrayCompressionStaysWhite) {
  TestImage white(64, 64, 24);
  white.FillRgb([](int32_t, int32_t) { return 0xFFFFFFu; });
  for (int32_t scope = 0; scope <= 1; ++scope) {
    Args args;
    args.colorToGray = 3;
    args.gray.method = scope;
    args.halftone = 5;
    args.threshold = 200;
    ImageDataRec in = white.AsMemoryInput();
    Output out;
    ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK);
    for (int32_t i = 62; i < out.rec.size; ++i)
      ASSERT_EQ(out.bytes()[i], 0xFF) << scope << " " << i;
  }
}

// The visual top row is white and the rest are 0x808080. Trimming removes that row only when the
// page has more than 32 rows and more than 32 columns.
TEST(ImageProcess, TrimmingOnlyAboveThirtyTwoPixels) {
  struct Case {
    int32_t width, height;
    uint32_t top, bottom;
    int32_t wantHeight;
  } const cases[] = {
      /* 0*/ {100, 32, 1, 0, 32},  // 32 rows: never trimmed
      /* 1*/ {100, 33, 1, 0, 32},  // 33 rows: the white top row goes
      /* 2*/ {32, 40, 1, 1, 40},   // 32 columns: never trimmed
      /* 3*/ {100, -40, 1, 0, -39},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TestImage src(c.width, c.height, 24);
    src.FillRgb([](int32_t, int32_t y) { return y == 0 ? 0xFFFFFFu : 0x808080u; });
    Args args;
    args.trim = TrimParamRec{c.top, c.bottom};
    ImageDataRec in = src.AsMemoryInput();
    Output out;
    ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK) << "row " << i;
    // Offset 22 is the output height.
    EXPECT_EQ(out.I32(22), c.wantHeight) << "row " << i;
  }
  TestImage blank(64, 64, 24);
  blank.FillRgb([](int32_t, int32_t) { return 0xFFFFFFu; });
  Args args;
  args.trim.trimBottom = 1;
  ImageDataRec in = blank.AsMemoryInput();
  Output out;
  // An all-white page with bottom trimming is reported as blank and returns no output.
  EXPECT_EQ(args.Run(&in, &out.rec), RASTRUM_ERR_BLANK);
  EXPECT_EQ(out.rec.data, nullptr);
}

TEST(ImageProcess, PathModeWritesTheSameImage) {
  TestImage src(50, 45, 24);
  test::FillLabel(&src, 6);
  const std::filesystem::path dir = test_support::NewTempFolder("rastrum_process");
  const std::string inPath = (dir / "in.bmp").string();
  const std::string outPath = (dir / "out.bmp").string();
  {
    std::ofstream f(inPath, std::ios::binary);
    // The page's whole BMP file is written out for the path route to read back.
    f.write(reinterpret_cast<const char*>(src->fileData), src->fileSize);
  }
  Args args;
  args.halftone = 7;
  ImageDataRec memIn = src.AsMemoryInput();
  Output mem;
  ASSERT_EQ(args.Run(&memIn, &mem.rec), RASTRUM_OK);
  // Both records give a path with size 0, so input and output go through files.
  ImageDataRec pathIn{const_cast<char*>(inPath.c_str()), 0};
  ImageDataRec pathOut{const_cast<char*>(outPath.c_str()), 0};
  ASSERT_EQ(args.Run(&pathIn, &pathOut), RASTRUM_OK);
  // The output record still points at the caller's path string afterwards.
  EXPECT_EQ(pathOut.data, outPath.c_str());  // the record is left as it was
  std::ifstream f(outPath, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), {});
  // The file must equal, byte for byte, what the in-memory call returned for method 7.
  EXPECT_EQ(file, mem.all());
  std::filesystem::remove_all(dir);
}

// Every method with every sharpening level must give the same bytes for one to four workers; the
// one-worker result is the reference.
TEST(ImageProcess, SameBytesForOneToFourWorkersForEveryMethodAndSharpening) {
  TestImage src(131, -97, 24);
  test::FillLabel(&src, 12);
  for (uint32_t method = 0; method <= 8; ++method) {
    for (uint32_t sharpening = 0; sharpening <= 4; ++sharpening) {
      Args args;
      args.halftone = method;
      args.sharpening = sharpening;
      // The settings vary with method and sharpening: colorToGray cycles through 0 to 3, gray
      // method alternates 0 and 1, wavelet levels alternate 1 and 2, and brightness runs from -20
      // to 20 in steps of 5.
      args.colorToGray = static_cast<int32_t>((method + sharpening) % 4);
      args.gray.method = static_cast<int32_t>(method % 2);
      args.wavelet = WaveletParamRec{2.0f, 1.2f, static_cast<int32_t>(1 + method % 2)};
      args.bc = BrightContrastRec{static_cast<int32_t>(method) * 5 - 20, 10};
      args.local.BlockSize = 31;
      std::vector<uint8_t> first;
      for (int32_t workers = 1; workers <= 4; ++workers) {
        SetProcessorCountForTesting(workers);
        ImageDataRec in = src.AsMemoryInput();
        Output out;
        ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK) << method << "/" << sharpening;
        if (workers == 1)
          first = out.all();
        else
          EXPECT_EQ(out.all(), first)
              << "method " << method << " sharpening " << sharpening << " workers " << workers;
      }
    }
  }
  // Each worker test ends by setting the processor count to 0.
  SetProcessorCountForTesting(0);
}

// A page large enough to share its rows among the helpers: the same bytes
// for one to four workers, every method, local binarisation with a small
// and a large window (a share taken over starts its own window).
TEST(ImageProcess, SharedPageSameBytesForOneToFourWorkersForEveryMethod) {
  TestImage src(700, -401, 24);
  test::FillLabel(&src, 33);
  // 700 x 401 pixels reach kChunkedMinPixels.
  ASSERT_GE(int64_t(700) * 401, kChunkedMinPixels);
  int row = 0;
  for (uint32_t method = 0; method <= 8; ++method) {
    for (int32_t block : {21, 351}) {
      // The large block of 351 is tried only with method 7; every other method runs with block 21
      // alone.
      if (method != 7 && block != 21) continue;
      Args args;
      args.halftone = method;
      // colorToGray cycles through 0 to 2 with the method.
      args.colorToGray = static_cast<int32_t>(method % 3);
      args.local.BlockSize = block;
      std::vector<uint8_t> first;
      for (int32_t workers = 1; workers <= 4; ++workers) {
        SetProcessorCountForTesting(workers);
        ImageDataRec in = src.AsMemoryInput();
        Output out;
        ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK) << "row " << row;
        if (workers == 1)
          first = out.all();
        else
          EXPECT_EQ(out.all(), first) << "row " << row << " method " << method << " block "
                                      << block << " workers " << workers;
      }
      ++row;
    }
  }
  SetProcessorCountForTesting(0);
}

// Pages large enough for the direct route to hand its rows out in chunks:
// every pixel against the matrix or threshold, for one to four workers.
TEST(ImageProcess, ChunkedDirectRouteMatchesEveryPixelForOneToFourWorkers) {
  // The colour page is top-down and the gray page bottom-up, so both orientations are read.
  TestImage color(700, -401, 24);  // 280,700 pixels; 700 = 87 bytes and 4 bits
  test::FillLabel(&color, 21);
  TestImage gray(700, 401, 8);
  gray.FillGray([](int32_t x, int32_t y) { return uint8_t((x * 7 + y * 13) & 255); });
  ASSERT_GE(int64_t(700) * 401, kChunkedMinPixels);
  // Methods 1 to 4 each pair a matrix with its side length in sizes; method 5 uses the fixed
  // threshold of 97, so slot 0 of both arrays is never read.
  const uint8_t* matrices[] = {nullptr, &kDitherSupercell16[0][0], &kDither2[0][0],
                               &kDither8[0][0], &kDither16[0][0]};
  const int32_t sizes[] = {0, 16, 2, 8, 16};
  int row = 0;
  for (uint32_t method = 1; method <= 5; ++method) {
    for (int32_t rule = 0; rule <= 3; ++rule) {  // 3: the 8-bit page
      for (const BrightContrastRec bc : {BrightContrastRec{0, 0}, BrightContrastRec{12, -30}}) {
        // The 8-bit page with a nonzero table takes the gray route, which does not hand out rows
        // in chunks, so that pairing is skipped.
        if (rule == 3 && bc.brightness != 0) continue;  // the gray route: not chunked
        TestImage& src = rule == 3 ? gray : color;
        Args args;
        args.halftone = method;
        args.colorToGray = rule == 3 ? 0 : rule;
        args.gray.RGBMinValueRatio = 0.6f;
        args.bc = bc;
        args.threshold = 97;
        uint8_t table[256];
        BrightContrastBytes(bc, table);
        std::vector<uint8_t> want(size_t(src.width()) * src.rows());
        for (int32_t y = 0; y < src.rows(); ++y) {
          const uint8_t* p = VisualRow(*src, y);
          for (int32_t x = 0; x < src.width(); ++x) {
            // The expected gray is built in visual row order: the rule for the page, or the raw
            // byte for rule 3, then the table. The ratio of 0.6 matches args.gray.
            int32_t g;
            if (rule == 3) g = p[x];
            else if (rule == 0) g = PixelGrayLuma(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
            else if (rule == 1) g = PixelGrayMinimum(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
            else g = PixelGrayDynamic(p[3 * x + 2], p[3 * x + 1], p[3 * x], 0.6f);
            g = table[g];
            const int32_t n = sizes[method == 5 ? 0 : method];
            // The pixel's matrix cell is (y % n, x % n); a pixel is white when its gray is at
            // least the cell's threshold or 97.
            const int32_t t = method == 5 ? 97 : matrices[method][(y % n) * n + x % n];
            want[size_t(y) * src.width() + x] = g >= t;
          }
        }
        for (int32_t workers = 1; workers <= 4; ++workers) {
          SetProcessorCountForTesting(workers);
          ImageDataRec in = src.AsMemoryInput();
          Output out;
          ASSERT_EQ(args.Run(&in, &out.rec), RASTRUM_OK) << "row " << row;
          // 700 bits need 88 bytes once rounded up to a multiple of 4.
          const int32_t stride = 88;  // (700 + 31) / 32 x 4
          ASSERT_EQ(out.rec.size, 62 + stride * 401) << "row " << row;
          size_t wrong = 0, padding = 0;
          for (int32_t y = 0; y < 401; ++y) {
            // The output keeps the source's orientation.
            const int32_t stored = src->height < 0 ? y : 400 - y;
            const uint8_t* bits = out.bytes() + 62 + size_t(stored) * stride;
            for (int32_t x = 0; x < 700; ++x)
              wrong += ((bits[x >> 3] >> (7 - (x & 7))) & 1) != want[size_t(y) * 700 + x];
            // Byte 87 holds pixels 696 to 699 in its top four bits; its low four bits are padding
            // and must be 0.
            padding += (bits[87] & 0x0F) != 0;
          }
          EXPECT_EQ(wrong, 0u) << "row " << row << " method " << method << " rule " << rule
                               << " workers " << workers;
          EXPECT_EQ(padding, 0u) << "row " << row << " workers " << workers;
        }
        ++row;
      }
    }
  }
  SetProcessorCountForTesting(0);
}

// Four workers with one forced thread-start failure must return RASTRUM_ERR_THREAD and no output.
// The routes are method 7 without sharpening, and method 0 with sharpening 1 and 4.
TEST(ImageProcess, ThreadThatCannotStartGivesCodeFiveAndNoOutput) {
  TestImage src(64, 64, 24);
  test::FillLabel(&src, 13);
  SetProcessorCountForTesting(4);
  SetThreadStartFailureForTesting(1);
  for (uint32_t sharpening : {0u, 1u, 4u}) {
    Args args;
    args.halftone = sharpening == 0 ? 7 : 0;
    args.sharpening = sharpening;
    ImageDataRec in = src.AsMemoryInput();
    Output out;
    EXPECT_EQ(args.Run(&in, &out.rec), RASTRUM_ERR_THREAD) << sharpening;
    EXPECT_EQ(out.rec.data, nullptr);
  }
  // Passing -1 and 0 puts both test settings back for the tests that follow.
  SetThreadStartFailureForTesting(-1);
  SetProcessorCountForTesting(0);
}

}  // namespace
}  // namespace rastrum
