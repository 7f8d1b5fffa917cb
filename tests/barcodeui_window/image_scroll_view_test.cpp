// The image scroll view: its layout for the worked 200 x 150 window with a
// 400 x 150 picture, arrows, wheel, thumb drag, pan, the painted pixels, and
// windows too small for their thumbs.
#include <gtest/gtest.h>

#include <vector>

#include "barcode/barcodeui/window/image_scroll_view.h"
#include "platform/gdi/gdi.h"

namespace {

LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// A picture whose pixel (x, y) is RGB(x % 256, y % 256, 77).
HBITMAP Picture(int width, int height) {
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bits[static_cast<std::size_t>(y) * width + x] = (static_cast<std::uint32_t>(x % 256) << 16) |
                                                      (static_cast<std::uint32_t>(y % 256) << 8) | 77;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

class ScrollView : public ::testing::Test {
 protected:
  void Make(int clientWidth, int clientHeight, int pictureWidth, int pictureHeight) {
    window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, clientWidth, clientHeight, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(view.Attach(window));
    view.SetBitmap(Picture(pictureWidth, pictureHeight));
  }
  void TearDown() override {
    view.Detach();
    if (window) DestroyWindow(window);
    kov::ui::ResetEngine();
  }
  void Send(UINT msg, WPARAM w, LPARAM l) { SendMessageW(window, msg, w, l); }
  // The painted pixel of the client, 0xRRGGBB.
  std::uint32_t Pixel(int x, int y) {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(kov::gdi::RenderWindowPixels(window, &w, &h, &pixels));
    return pixels.at(static_cast<std::size_t>(y) * w + x) & 0xFFFFFF;
  }
  static std::uint32_t Face() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  static std::uint32_t PicturePixel(int x, int y) {
    return (static_cast<std::uint32_t>(x % 256) << 16) | (static_cast<std::uint32_t>(y % 256) << 8) | 77;
  }

  HWND window = nullptr;
  CImageScrollView view;
};

TEST_F(ScrollView, TheWorkedWindowHasBothBarsAndItsNumbers) {
  Make(200, 150, 400, 150);
  const RECT h = view.HorizontalTrack(), v = view.VerticalTrack();
  EXPECT_EQ((std::vector<LONG>{h.left, h.top, h.right, h.bottom}), (std::vector<LONG>{15, 135, 170, 150}));
  EXPECT_EQ((std::vector<LONG>{v.left, v.top, v.right, v.bottom}), (std::vector<LONG>{185, 15, 200, 120}));
  EXPECT_EQ(view.MaxOffset().x, 215);
  EXPECT_EQ(view.MaxOffset().y, 15);
  EXPECT_EQ(view.HorizontalThumbLength(), 71);
  EXPECT_EQ(view.VerticalThumbLength(), 94);
  EXPECT_EQ(view.HorizontalThumb(), 15);
  Send(WM_LBUTTONDOWN, 0, At(177, 140));  // right arrow
  EXPECT_EQ(view.ScrollOffset().x, 97);
  EXPECT_EQ(view.HorizontalThumb(), 52);
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-119)), 0);
  EXPECT_EQ(view.ScrollOffset().y, 0);  // less than a notch
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(view.ScrollOffset().y, 15);
  EXPECT_EQ(Pixel(0, 0), PicturePixel(97, 15));
  EXPECT_EQ(Pixel(190, 140), Face());  // the corner between the bars
  Send(WM_LBUTTONDOWN, 0, At(5, 140));  // left arrow
  EXPECT_EQ(view.ScrollOffset().x, 0);
}

// The up and down arrows step by the vertical track, thumb and maximum:
// 105-pixel track, 47-pixel thumb, 165 rows to scroll: 26 / 58 x 165 = 73.
TEST_F(ScrollView, TheVerticalArrowsStepByTheVerticalTrack) {
  Make(200, 150, 400, 300);
  ASSERT_EQ(view.VerticalTrack().bottom - view.VerticalTrack().top, 105);
  ASSERT_EQ(view.VerticalThumbLength(), 47);
  ASSERT_EQ(view.MaxOffset().y, 165);
  Send(WM_LBUTTONDOWN, 0, At(190, 125));  // down arrow
  EXPECT_EQ(view.ScrollOffset().y, 73);
  EXPECT_EQ(view.ScrollOffset().x, 0);
  Send(WM_LBUTTONDOWN, 0, At(190, 125));
  Send(WM_LBUTTONDOWN, 0, At(190, 125));
  EXPECT_EQ(view.ScrollOffset().y, 165);  // stops at the last row
  Send(WM_LBUTTONDOWN, 0, At(190, 5));    // up arrow
  EXPECT_EQ(view.ScrollOffset().y, 92);
}

TEST_F(ScrollView, ThumbDragAndPanMoveThePictureWithinItsLimits) {
  Make(200, 150, 400, 150);
  Send(WM_LBUTTONDOWN, 0, At(20, 140));  // on the thumb (15..86)
  EXPECT_EQ(GetCapture(), window);
  Send(WM_MOUSEMOVE, 0, At(62, 140));    // 42 of 84 free pixels
  EXPECT_EQ(view.HorizontalThumb(), 57);
  EXPECT_EQ(view.ScrollOffset().x, 107);
  Send(WM_MOUSEMOVE, 0, At(500, 140));   // beyond the track's end
  EXPECT_EQ(view.ScrollOffset().x, 215);
  Send(WM_LBUTTONUP, 0, At(500, 140));
  EXPECT_EQ(GetCapture(), nullptr);
  Send(WM_LBUTTONDOWN, 0, At(100, 100));  // the picture
  Send(WM_MOUSEMOVE, 0, At(150, 90));     // 50 right, 10 up
  EXPECT_EQ(view.ScrollOffset().x, 165);
  EXPECT_EQ(view.ScrollOffset().y, 10);
  Send(WM_MOUSEMOVE, 0, At(-400, 200));
  EXPECT_EQ(view.ScrollOffset().x, 215);
  EXPECT_EQ(view.ScrollOffset().y, 0);
  Send(WM_LBUTTONUP, 0, 0);
  Send(WM_LBUTTONDOWN, 0, At(50, 140));  // the track beside the thumb (99..170): nothing
  EXPECT_EQ(view.ScrollOffset().x, 215);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollView, ASmallPictureSitsTopLeftWithoutBars) {
  Make(200, 150, 50, 40);
  EXPECT_TRUE(view.HorizontalTrack().right <= view.HorizontalTrack().left);
  EXPECT_TRUE(view.VerticalTrack().bottom <= view.VerticalTrack().top);
  EXPECT_EQ(view.MaxOffset().x, 0);
  EXPECT_EQ(Pixel(0, 0), PicturePixel(0, 0));
  EXPECT_EQ(Pixel(49, 39), PicturePixel(49, 39));
  EXPECT_EQ(Pixel(60, 60), Face());
}

TEST_F(ScrollView, ASmallerPictureClampsTheOffsets) {
  Make(200, 150, 400, 300);
  Send(WM_LBUTTONDOWN, 0, At(100, 100));
  Send(WM_MOUSEMOVE, 0, At(-300, -300));
  Send(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(view.ScrollOffset().x, 215);
  view.SetBitmap(Picture(250, 150));
  EXPECT_EQ(view.ScrollOffset().x, view.MaxOffset().x);
  EXPECT_EQ(view.MaxOffset().x, 65);
}

TEST_F(ScrollView, TracksWithoutRoomForTheirThumbsStillScroll) {
  // 55 pixels wide with both bars: a 10-pixel track and a 10-pixel thumb.
  Make(55, 60, 400, 300);
  EXPECT_EQ(view.HorizontalTrack().right - view.HorizontalTrack().left, 10);
  EXPECT_EQ(view.HorizontalThumbLength(), 10);
  Send(WM_LBUTTONDOWN, 0, At(27, 50));  // right arrow
  EXPECT_GT(view.ScrollOffset().x, 0);
  Send(WM_LBUTTONDOWN, 0, At(17, 50));  // the thumb
  Send(WM_MOUSEMOVE, 0, At(40, 50));
  Send(WM_LBUTTONUP, 0, 0);
  EXPECT_LE(view.ScrollOffset().x, view.MaxOffset().x);
  DestroyWindow(window);
  view.Detach();
  window = nullptr;
  // 50 wide: a 5-pixel track still gets a 10-pixel thumb.
  Make(50, 60, 400, 300);
  EXPECT_EQ(view.HorizontalTrack().right - view.HorizontalTrack().left, 5);
  EXPECT_EQ(view.HorizontalThumbLength(), 10);
  Send(WM_LBUTTONDOWN, 0, At(22, 50));
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
  EXPECT_EQ(view.ScrollOffset().y, 60);
}

}  // namespace
