// The halftone windows' shared routines: sizes for the window's DPI, resource
// pictures to BMP file images, and BMP file images to bitmaps with their
// pixels bounded by the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "barcode/barcodeui/halftone/dither_image.h"
#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "platform/kernel/loader.h"
#include "platform/user/user.h"

namespace {

using kov::halftone::BmpFileToBitmap;
using kov::halftone::DibResourceToBmpFile;
using kov::halftone::ScaleSizeForDpi;

UINT Dpi144(HWND) { return 144; }

class DitherImage : public ::testing::Test {
 protected:
  void TearDown() override {
    kov::ResetSystemModules();
    kov::gdi::SetScreenDpi(96);
  }
};

TEST_F(DitherImage, SizesFollowTheWindowsDpi) {
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  // The system's own answer is put back at the end: the later tests of this
  // program draw at the screen's DPI.
  HMODULE user32 = LoadLibraryW(u"user32.dll");
  const FARPROC system = GetProcAddress(user32, "GetDpiForWindow");
  ASSERT_NE(system, nullptr);
  kov::RegisterSystemExport("user32.dll", "GetDpiForWindow", reinterpret_cast<FARPROC>(&Dpi144));
  auto s = ScaleSizeForDpi(window, 240, 156);
  EXPECT_EQ(s.width, 360);
  EXPECT_EQ(s.height, 234);
  // Without GetDpiForWindow: the screen's logical pixels.
  kov::SetSystemExportPresent("user32.dll", "GetDpiForWindow", false);
  kov::gdi::SetScreenDpi(144);
  s = ScaleSizeForDpi(window, 240, 156);
  EXPECT_EQ(s.width, 360);
  EXPECT_EQ(s.height, 234);
  kov::gdi::SetScreenDpi(96);
  s = ScaleSizeForDpi(window, 240, 156);
  EXPECT_EQ(s.width, 240);
  DestroyWindow(window);
  kov::RegisterSystemExport("user32.dll", "GetDpiForWindow", system);
  FreeLibrary(user32);
}

// Each preset kind's pictures, in the language shown (0 Chinese, 1 English),
// are of their own sizes: the thumbnail and the preview.
TEST_F(DitherImage, EachKindsSamplePicturesHaveTheirSizes) {
  const struct {
    int kind, language;
    int32_t thumbnail[2], preview[2];
  } rows[] = {
      {0, 1, {240, 240}, {720, 720}},  {1, 1, {240, 156}, {1024, 667}}, {2, 0, {240, 345}, {720, 1036}},
      {2, 1, {240, 343}, {720, 1028}}, {3, 1, {240, 339}, {720, 352}},  {4, 0, {240, 260}, {720, 352}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind) + " language " + std::to_string(row.language));
    for (const auto& [resource, size] :
         {std::pair{kov::halftone::ThumbnailResource(row.kind, row.language), row.thumbnail},
          std::pair{kov::halftone::PreviewResource(row.kind, row.language), row.preview}}) {
      const std::vector<uint8_t> image = kov::halftone::ResourcePicture(TextModule(), resource);
      ASSERT_FALSE(image.empty()) << resource;
      const auto got = kov::halftone::PictureSize(image);
      EXPECT_EQ(got.width, size[0]) << resource;
      EXPECT_EQ(got.height, size[1]) << resource;
    }
  }
}

// A 24-bit bottom-up picture as a resource holds it: header and pixels.
std::vector<uint8_t> Resource(int32_t width, int32_t height) {
  const int stride = (width * 24 + 31) / 32 * 4;
  std::vector<uint8_t> r(40 + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0x80);
  const int32_t fields[] = {40, width, height};
  std::memcpy(r.data(), fields, sizeof(fields));
  const uint16_t planes = 1, bpp = 24;
  std::memcpy(&r[12], &planes, 2);
  std::memcpy(&r[14], &bpp, 2);
  std::memset(&r[16], 0, 24);
  return r;
}

TEST_F(DitherImage, ResourcePicturesGetAFileHeader) {
  const std::vector<uint8_t> res = Resource(3, 2);
  const std::vector<uint8_t> file = DibResourceToBmpFile(res.data(), res.size());
  ASSERT_EQ(file.size(), res.size() + 14);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  uint32_t fileSize = 0, offset = 0;
  std::memcpy(&fileSize, &file[2], 4);
  std::memcpy(&offset, &file[10], 4);
  EXPECT_EQ(fileSize, file.size());
  EXPECT_EQ(offset, 54u);
  EXPECT_EQ(std::memcmp(file.data() + 14, res.data(), res.size()), 0);
  // Too short, or a header size outside 40..size.
  EXPECT_TRUE(DibResourceToBmpFile(res.data(), 39).empty());
  std::vector<uint8_t> bad = res;
  const uint32_t big = static_cast<uint32_t>(bad.size() + 1);
  std::memcpy(bad.data(), &big, 4);
  EXPECT_TRUE(DibResourceToBmpFile(bad.data(), bad.size()).empty());
}

TEST_F(DitherImage, PalettedResourcesPointPastTheColourTable) {
  // A 2x2 8-bit picture with a two-entry table: black and white.
  std::vector<uint8_t> res(40 + 2 * 4 + 2 * 4, 0);
  const int32_t fields[] = {40, 2, 2};
  std::memcpy(res.data(), fields, sizeof(fields));
  const uint16_t planes = 1, bpp = 8;
  std::memcpy(&res[12], &planes, 2);
  std::memcpy(&res[14], &bpp, 2);
  const uint32_t used = 2;
  std::memcpy(&res[32], &used, 4);
  std::memset(&res[44], 0xFF, 3);  // entry 1: white
  res[48] = 1;                      // bottom row: white, black
  res[53] = 1;                      // top row: black, white
  const std::vector<uint8_t> file = DibResourceToBmpFile(res.data(), res.size());
  ASSERT_EQ(file.size(), res.size() + 14);
  uint32_t offset = 0;
  std::memcpy(&offset, &file[10], 4);
  EXPECT_EQ(offset, 14u + 40u + 8u);
  HBITMAP bitmap = BmpFileToBitmap(file.data(), file.size());
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(dc, 1, 0) & 0xFFFFFF, 0xFFFFFFu);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  // A table that runs past the resource.
  const uint32_t many = 200;
  std::memcpy(&res[32], &many, 4);
  EXPECT_TRUE(DibResourceToBmpFile(res.data(), res.size()).empty());
}

TEST_F(DitherImage, BitmapsOnlyFromPixelsInsideTheImage) {
  const std::vector<uint8_t> res = Resource(3, 2);
  const std::vector<uint8_t> good = DibResourceToBmpFile(res.data(), res.size());
  HBITMAP bitmap = BmpFileToBitmap(good.data(), good.size());
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);

  auto with = [&](std::size_t at, uint32_t value) {
    std::vector<uint8_t> f = good;
    std::memcpy(&f[at], &value, 4);
    return f;
  };
  const std::vector<std::vector<uint8_t>> refused = {
      with(10, 0xFFFFFFF0u),                // pixel offset past the end
      with(10, 20),                         // pixel offset inside the headers
      with(14 + 8, 1000),                   // more rows than the image holds
      with(14 + 4, 0x40000000),             // a row wider than the image
      with(2, static_cast<uint32_t>(good.size() + 1)),  // shorter than it says
  };
  for (const auto& f : refused) EXPECT_EQ(BmpFileToBitmap(f.data(), f.size()), nullptr);
  EXPECT_EQ(BmpFileToBitmap(good.data(), 13), nullptr);
  std::vector<uint8_t> notBm = good;
  notBm[0] = 'X';
  EXPECT_EQ(BmpFileToBitmap(notBm.data(), notBm.size()), nullptr);
}

}  // namespace
