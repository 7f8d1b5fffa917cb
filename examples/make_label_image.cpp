// Draws the page image of the sample shipping label: a 4 x 6 inch page at
// 203 dpi (812 x 1218 dots), 24 bits, with the frame and rules of the label,
// a photo-like logo (shaded sphere on a gradient, so the halftone has gray
// to work on) and a solid "fragile" band. The text and the barcodes of the
// label are not in the image: the job draws them in the printer's own fonts.
//
//   make_label_image OUT.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 812;   // 4 in x 203 dpi
constexpr int kHeight = 1218; // 6 in x 203 dpi

struct Canvas {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t{kWidth} * kHeight * 3, 0xFF);
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  void Box(int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, v, v, v);
  }
};

void Logo(Canvas& c, int x0, int y0, int size) {
  // Background: a diagonal gradient from light to mid gray.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto v = static_cast<uint8_t>(235 - (x + y) * 90 / (2 * size));
      c.Set(x0 + x, y0 + y, v, v, static_cast<uint8_t>(v > 20 ? v - 20 : 0));
    }
  }
  // A sphere lit from the upper left.
  const double r = size * 0.38, cx = size * 0.5, cy = size * 0.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x - cx) / r, dy = (y - cy) / r;
      const double d2 = dx * dx + dy * dy;
      if (d2 > 1.0) continue;
      const double dz = std::sqrt(1.0 - d2);
      double light = (-0.5 * dx - 0.6 * dy + 0.62 * dz);
      light = light < 0 ? 0 : light;
      const auto v = static_cast<uint8_t>(30 + 200 * light);
      c.Set(x0 + x, y0 + y, v, static_cast<uint8_t>(v * 0.8), static_cast<uint8_t>(v * 0.5));
    }
  }
}

bool WriteBmp(const Canvas& c, const char* path) {
  const uint32_t stride = (kWidth * 3 + 3) / 4 * 4;
  const uint32_t imageBytes = stride * kHeight;
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + imageBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);  // bottom row first
  header[26] = 1;
  header[28] = 24;
  put32(34, imageBytes);
  put32(38, 7992);  // 203 dpi in dots per metre
  put32(42, 7992);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  std::vector<uint8_t> row(stride, 0);
  for (int y = kHeight - 1; ok && y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &c.rgb[(size_t{static_cast<size_t>(y)} * kWidth + x) * 3];
      row[x * 3] = p[2];  // blue, green, red
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[0];
    }
    ok = std::fwrite(row.data(), 1, stride, f) == stride;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_label_image OUT.bmp\n");
    return 1;
  }
  Canvas c;
  // Outer frame, 4 dots thick, 16 dots in from the edge.
  c.Box(16, 16, kWidth - 16, 20, 0);
  c.Box(16, kHeight - 20, kWidth - 16, kHeight - 16, 0);
  c.Box(16, 16, 20, kHeight - 16, 0);
  c.Box(kWidth - 20, 16, kWidth - 16, kHeight - 16, 0);
  // Rules between the sender, recipient, barcode and QR areas.
  for (int y : {236, 560, 860}) c.Box(16, y, kWidth - 16, y + 3, 0);
  c.Box(540, 860, 543, kHeight - 16, 0);
  // The logo (top left) and a solid band with room for white text.
  Logo(c, 28, 28, 200);
  c.Box(248, 180, kWidth - 28, 226, 0);
  return WriteBmp(c, argv[1]) ? 0 : 2;
}
