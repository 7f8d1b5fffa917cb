// LoadImageW: bitmaps from BMP files on the machine and from the module's
// resources, read back pixel by pixel; broken files refused unread past
// their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"
#include "user_test_ids.h"

namespace {

void Put16(std::vector<unsigned char>* b, std::size_t at, std::uint32_t v) {
  (*b)[at] = v & 0xFF;
  (*b)[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<unsigned char>* b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = (v >> (8 * i)) & 0xFF;
}

// A BMP file written byte by byte: 3 x 2 pixels, 8 bits with a 3-entry
// palette (biClrUsed 3), rows bottom-up, a 2-byte gap before the rows so
// the file header's row offset matters. Visual rows: top 0 1 2, bottom 2 1 0.
std::vector<unsigned char> PaletteBmp() {
  const std::size_t info = 40, palette = 3 * 4, gap = 2, rows = 2 * 4;
  std::vector<unsigned char> b(14 + info + palette + gap + rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(&b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(&b, 10, static_cast<std::uint32_t>(14 + info + palette + gap));
  Put32(&b, 14, 40);
  Put32(&b, 18, 3);
  Put32(&b, 22, 2);
  Put16(&b, 26, 1);
  Put16(&b, 28, 8);
  Put32(&b, 46, 3);  // biClrUsed
  const unsigned char colours[3][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};  // red, green, blue
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) b[14 + info + 4 * i + k] = colours[i][k];
  const std::size_t first = 14 + info + palette + gap;
  const unsigned char stored[2][3] = {{2, 1, 0}, {0, 1, 2}};  // bottom row first
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) b[first + 4 * r + x] = stored[r][x];
  return b;
}

void WriteHost(const std::string& host, const std::vector<unsigned char>& bytes) {
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

COLORREF Pixel(HANDLE bitmap, int x, int y) {
  COLORREF c = CLR_INVALID;
  kov::gdi::BitmapPixel(static_cast<HBITMAP>(bitmap), x, y, &c);
  return c;
}

TEST(LoadImage, ReadsABmpFileThroughItsHeadersAndPalette) {
  kov::TestMachineRoot machine;
  WriteHost(machine.Host("C:\\side.bmp"), PaletteBmp());
  HANDLE image = LoadImageW(nullptr, u"C:\\side.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(image, nullptr);
  BITMAP size{};
  ASSERT_NE(GetObjectW(image, sizeof size, &size), 0);
  EXPECT_EQ(size.bmWidth, 3);
  EXPECT_EQ(size.bmHeight, 2);
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  const struct {
    int x, y;
    COLORREF colour;
  } rows[] = {{0, 0, red}, {1, 0, green}, {2, 0, blue}, {0, 1, blue}, {1, 1, green}, {2, 1, red}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(Pixel(image, rows[i].x, rows[i].y), rows[i].colour) << "row " << i;
  DeleteObject(image);

  // Asked for another size, the picture is stretched to it.
  HANDLE wide = LoadImageW(nullptr, u"C:\\side.bmp", IMAGE_BITMAP, 6, 4, LR_LOADFROMFILE);
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(GetObjectW(wide, sizeof size, &size), 0);
  EXPECT_EQ(size.bmWidth, 6);
  EXPECT_EQ(size.bmHeight, 4);
  EXPECT_EQ(Pixel(wide, 5, 0), blue);
  EXPECT_EQ(Pixel(wide, 0, 3), blue);
  DeleteObject(wide);
}

TEST(LoadImage, RefusesBrokenFilesWithoutReadingPastThem) {
  kov::TestMachineRoot machine;
  const std::vector<unsigned char> good = PaletteBmp();
  struct Row {
    const char* what;
    std::size_t cut;  // bytes kept (0: all)
    std::size_t at;   // a 32-bit field changed (0: none)
    std::uint32_t value;
  };
  const Row rows[] = {
      /*0*/ {"only the file header", 14, 0, 0},
      /*1*/ {"rows cut short", good.size() - 1, 0, 0},
      /*2*/ {"not BM", 0, 0, 0},
      /*3*/ {"row offset past the end", 0, 10, 10000},
      /*4*/ {"row offset inside the file header", 0, 10, 8},
      /*5*/ {"info header longer than the file", 0, 14, 4000},
      /*6*/ {"palette entries past the end", 0, 46, 0},  // 256 entries, only 3 stored
      /*7*/ {"run-length compressed", 0, 30, 1},
      /*8*/ {"width too large for the rows", 0, 18, 0x7FFFFFFF},
      /*9*/ {"zero height", 0, 22, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::vector<unsigned char> bytes = good;
    if (rows[i].at) Put32(&bytes, rows[i].at, rows[i].value);
    if (i == 2) bytes[0] = 'X';
    if (i == 6) {  // biClrUsed 0 means the full 256-entry table: far past the file
      bytes.resize(14 + 40 + 12);
      Put32(&bytes, 10, 0);
    }
    if (rows[i].cut) bytes.resize(rows[i].cut);
    WriteHost(machine.Host("C:\\bad.bmp"), bytes);
    SetLastError(0);
    EXPECT_EQ(LoadImageW(nullptr, u"C:\\bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr)
        << "row " << i << ": " << rows[i].what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << "row " << i << ": " << rows[i].what;
  }
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, u"C:\\side.bmp", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(LoadImage, ReadsAModuleBitmapResource) {
  HANDLE image = LoadImageW(nullptr, MAKEINTRESOURCEW(IDB_TINY), IMAGE_BITMAP, 0, 0, 0);
  ASSERT_NE(image, nullptr);
  // The file's bottom row is red, green; its top row blue, white.
  EXPECT_EQ(Pixel(image, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(Pixel(image, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(image, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(image, 1, 1), RGB(0, 255, 0));
  DeleteObject(image);
  SetLastError(0);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(IDB_TINY + 1), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
