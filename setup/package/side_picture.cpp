// The plain side picture: a vertical blue-to-teal gradient with a label
// roll unwinding a strip of blank labels, all drawn from a few shapes.
#include "setup/package/side_picture.h"

#include <cmath>
#include <cstdint>

#include "imaging/bmp.h"

namespace kovpkg {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// Colour of pixel (x, y), top row 0.
Rgb PixelAt(int x, int y) {
  constexpr Rgb kTop{24, 54, 96}, kBottom{38, 124, 140}, kLabel{250, 250, 246}, kEdge{200, 206, 210},
      kRoll{226, 230, 232}, kCore{120, 132, 140};
  const double t = static_cast<double>(y) / (kSidePictureHeight - 1);
  Rgb colour = Mix(kTop, kBottom, t);
  // The roll: a disc with a darker core, the strip leaving it downwards.
  const double cx = 75, cy = 88, dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
  // The strip of labels runs down from the roll's right-hand side.
  const int stripLeft = 63, stripRight = 111;
  if (x >= stripLeft && x < stripRight && y >= static_cast<int>(cy) && y < 296) {
    colour = kEdge;  // the backing paper
    const int inStrip = (y - static_cast<int>(cy)) % 40;
    if (x >= stripLeft + 4 && x < stripRight - 4 && inStrip >= 4 && inStrip < 36) colour = kLabel;
  }
  if (d <= 36) colour = d <= 11 ? kCore : (d <= 13 ? kEdge : kRoll);
  return colour;
}

}  // namespace

bool WriteSidePicture(const std::filesystem::path& file) {
  rastrum::BmpInfoDataRec image{};
  image.width = kSidePictureWidth;
  image.height = kSidePictureHeight;  // stored bottom-up
  image.bitCount = 24;
  image.xPelsPerMeter = image.yPelsPerMeter = 3780;  // 96 per inch
  if (rastrum::CreateBmpImage(&image) != 0) return false;
  for (int y = 0; y < kSidePictureHeight; ++y) {
    std::uint8_t* row = rastrum::VisualRow(image, y);
    for (int x = 0; x < kSidePictureWidth; ++x) {
      const Rgb c = PixelAt(x, y);
      row[3 * x] = static_cast<std::uint8_t>(c.b);
      row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
      row[3 * x + 2] = static_cast<std::uint8_t>(c.r);
    }
  }
  const std::string path = file.string();
  ImageDataRec out{const_cast<char*>(path.c_str()), 0};
  const bool ok = rastrum::StoreBmpImage(&image, 0, &out) == 0;
  rastrum::ReleaseBmpImage(&image);
  return ok;
}

}  // namespace kovpkg
