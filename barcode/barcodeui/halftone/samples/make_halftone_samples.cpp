// make_halftone_samples OUTDIR: draws the sample pictures of the halftone
// presets (one per preset kind, a thumbnail and a preview size each, the
// waybill in a Chinese and an English variant) as 24-bit bottom-up BMP files
// without a colour table, and writes halftone_samples.rc naming them as
// bitmap resources. Every picture is drawn in coordinates relative to its
// size, so the two sizes of a kind show the same label.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One pixel's colour as red, green and blue bytes; Save writes the three bytes in reverse order.
struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{24, 24, 28};
constexpr Rgb kGray{150, 150, 155};
constexpr Rgb kLight{228, 230, 234};
constexpr Rgb kRed{206, 48, 44};
constexpr Rgb kBlue{38, 92, 178};
constexpr Rgb kGreen{46, 150, 84};
constexpr Rgb kOrange{236, 148, 36};

// A white picture that the drawing calls paint in place. Every shape takes coordinates as
// fractions of the width (x) or the height (y), so the same call draws the same layout on a
// 240-pixel thumbnail and a 720-pixel preview.
class Canvas {
 public:
  // Pixels are stored row by row from the top, at index y * w + x, and start white.
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, kWhite) {}
  int W() const { return w_; }
  int H() const { return h_; }
  // Relative coordinates (0..1 of the width or height) to pixels.
  int X(double f) const { return static_cast<int>(std::lround(f * w_)); }
  // Rounds to the nearest pixel, e.g. Y(0.62) on a 156-pixel height is lround(96.72) = 97.
  int Y(double f) const { return static_cast<int>(std::lround(f * h_)); }

  // Out-of-range points are dropped, so every shape may run past the edges without a bounds check
  // of its own.
  void Set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
  }
  // Covers columns X(x0) up to but excluding X(x1), at least one pixel in each direction. For
  // example, Rect(0.1, ..., 0.102, ...) at width 240 gives X = 24 and 24, widened to the single
  // column 24.
  void Rect(double x0, double y0, double x1, double y1, Rgb c) {
    for (int y = Y(y0); y < std::max(Y(y1), Y(y0) + 1); ++y)
      for (int x = X(x0); x < std::max(X(x1), X(x0) + 1); ++x) Set(x, y, c);
  }
  // A frame whose lines are t of the width thick (at least one pixel).
  void Frame(double x0, double y0, double x1, double y1, double t, Rgb c) {
    // t is a fraction of the width, so the top and bottom bars need the same thickness as a
    // fraction of the height. At 240 x 156 with t = 0.012, both are 2.88 pixels thick.
    const double ty = t * w_ / h_;
    Rect(x0, y0, x1, y0 + ty, c);
    Rect(x0, y1 - ty, x1, y1, c);
    Rect(x0, y0, x0 + t, y1, c);
    Rect(x1 - t, y0, x1, y1, c);
  }
  // Stamps filled discs along the segment. Ends are scaled by width and height separately, while
  // the radius is half of t times the width, at least 0.6 pixel, so even very thin lines leave
  // marks.
  void Line(double x0, double y0, double x1, double y1, double t, Rgb c) {
    const double ax = x0 * w_, ay = y0 * h_, bx = x1 * w_, by = y1 * h_;
    const double r = std::max(0.6, t * w_ / 2);
    // About two stamps per pixel of length, plus one, so neighbouring discs overlap and the stroke
    // has no gaps.
    const int steps = static_cast<int>(std::hypot(bx - ax, by - ay) * 2) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double cx = ax + (bx - ax) * i / steps, cy = ay + (by - ay) * i / steps;
      for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
        for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Set(x, y, c);
    }
  }
  // A disc shaded from its colour at the top left to darker at the bottom right.
  void Ball(double cx, double cy, double radius, Rgb c) {
    // Both offsets are divided by the radius in pixels taken from the width, so the disc stays
    // round on a picture that is not square.
    const double rx = radius * w_;
    // Visits every pixel of the picture and keeps those within the unit circle.
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const double dx = (x - cx * w_) / rx, dy = (y - cy * h_) / rx;
        const double d = dx * dx + dy * dy;
        if (d > 1) continue;
        // Brightness falls with the distance from a highlight at (-0.4, -0.4) in disc units. At
        // the centre it is 1.15 - 0.55 * 0.566, about 0.84, and it never drops below 0.2.
        const double light = std::clamp(1.15 - 0.55 * std::hypot(dx + 0.4, dy + 0.4), 0.2, 1.2);
        // The factor may exceed 1, so each channel is clamped to 255 before the cast.
        auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * light, 0.0, 255.0)); };
        Set(x, y, {ch(c.r), ch(c.g), ch(c.b)});
      }
  }
  // A vertical gradient between two colours.
  void Gradient(double x0, double y0, double x1, double y1, Rgb top, Rgb bottom) {
    // Even a zero-height band paints one row.
    const int ya = Y(y0), yb = std::max(Y(y1), ya + 1);
    for (int y = ya; y < yb; ++y) {
      // f runs from 0 on the first row to 1 on the last. The max keeps a one-row band from
      // dividing by zero.
      const double f = static_cast<double>(y - ya) / std::max(1, yb - ya - 1);
      const Rgb c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * f),
                  static_cast<uint8_t>(top.g + (bottom.g - top.g) * f),
                  static_cast<uint8_t>(top.b + (bottom.b - top.b) * f)};
      // Each row is one solid colour across the band.
      for (int x = X(x0); x < std::max(X(x1), X(x0) + 1); ++x) Set(x, y, c);
    }
  }
  // A 5 x 7 text; h is the cell height relative to the picture height.
  void Text(double x, double y, double h, const char* text, Rgb c);
  // A barcode of bars whose widths come from the seed.
  void Barcode(double x0, double y0, double x1, double y1, unsigned seed) {
    // Bars and spaces alternate from the left, starting with a bar.
    double x = x0;
    // The width is split into 95 modules, and each element is 1 to 3 modules wide, chosen from
    // bits 16 and up of a linear congruential step. The seed is a copy, so the same seed always
    // gives the same pattern at any size.
    const double module = (x1 - x0) / 95;
    bool bar = true;
    while (x < x1) {
      seed = seed * 1103515245u + 12345u;
      const double width = module * (1 + (seed >> 16) % 3);
      // The last bar is clipped at x1. The loop ends once x reaches x1, so the total can fall
      // short of 95 modules.
      if (bar) Rect(x, y0, std::min(x + width, x1), y1, kInk);
      x += width;
      bar = !bar;
    }
  }
  // A square matrix code of n x n modules.
  void Matrix(double x0, double y0, double size, int n, unsigned seed) {
    // m is a module's width as a fraction of the width, and my is its height as a fraction of the
    // height, which keeps the modules square in pixels.
    const double m = size / n, my = m * w_ / h_;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // The seed advances for every cell, finder cells included, so the random cells depend only
        // on the seed and n.
        seed = seed * 1103515245u + 12345u;
        // Three 7 x 7 corner squares (top left, top right, bottom left); with n = 21 they take
        // rows and columns 0..6 and 14..20.
        const bool finder = (r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7);
        bool on = ((seed >> 16) & 1) != 0;
        if (finder) {
          const int rr = r < 7 ? r : r - (n - 7), cc = c < 7 ? c : c - (n - 7);
          // Chebyshev distance from the square's centre cell. Only ring 2 stays light, which
          // leaves a dark border (ring 3) around a dark 3 x 3 core.
          const int ring = std::max(std::abs(rr - 3), std::abs(cc - 3));
          on = ring != 2;
        }
        if (on) Rect(x0 + c * m, y0 + r * my, x0 + (c + 1) * m, y0 + (r + 1) * my, kInk);
      }
  }
  // Rows of square glyphs, as Chinese text reads from afar.
  void Glyphs(double x, double y, double h, int count, unsigned seed, Rgb c) {
    // The glyph height h as a fraction of the width, so each glyph box is square in pixels. Glyphs
    // sit 1.15 cells apart.
    const double cell = h * h_ / w_;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      const double gx = x + i * cell * 1.15;
      Frame(gx, y, gx + cell, y + h, cell * 0.12, c);
      // Bits 17 and 18 of each step decide whether a glyph gets a horizontal and a vertical stroke
      // across its frame.
      if ((seed >> 17) & 1) Rect(gx, y + h * 0.45, gx + cell, y + h * 0.58, c);
      if ((seed >> 18) & 1) Rect(gx + cell * 0.44, y, gx + cell * 0.56, y + h, c);
    }
  }

  bool Save(const std::string& path) const {
    // Each BMP row is padded to a multiple of 4 bytes; for example, a width of 5 gives (15 + 3) /
    // 4 * 4 = 16 bytes.
    const int stride = (w_ * 3 + 3) / 4 * 4;
    const uint32_t pixels = static_cast<uint32_t>(stride) * h_;
    // 14 bytes of file header plus a 40-byte info header come before the pixels. The zero fill
    // leaves the compression field at offset 30 at 0, meaning uncompressed.
    std::vector<uint8_t> out(54 + pixels, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + pixels);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w_));
    put32(22, static_cast<uint32_t>(h_));  // positive: bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    put32(38, 3780);  // 96 dpi in pixels per metre
    put32(42, 3780);
    for (int y = 0; y < h_; ++y) {
      // The first stored row is the picture's bottom row, so picture row y goes to file row h - 1
      // - y.
      uint8_t* row = &out[54 + static_cast<size_t>(h_ - 1 - y) * stride];
      for (int x = 0; x < w_; ++x) {
        const Rgb& c = px_[static_cast<size_t>(y) * w_ + x];
        row[x * 3] = c.b;
        row[x * 3 + 1] = c.g;
        row[x * 3 + 2] = c.r;
      }
    }
    // Writes the whole file at once. The result is false if the file could not be opened or the
    // write failed.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
  }

 private:
  int w_, h_;
  std::vector<Rgb> px_;
};

// Upper-case letters, digits and a few signs, 5 x 7, one byte a row (bit 4
// is the left column).
const uint8_t* GlyphOf(char ch) {
  static const struct {
    char c;
    uint8_t rows[7];
  } kFont[] = {
      {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
      {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
      {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
      {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
      {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
      {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
      {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
      {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
      {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
      {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
      {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
      {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
      {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
      {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
      {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
      {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
      {'.', {0, 0, 0, 0, 0, 12, 12}},      {':', {0, 12, 12, 0, 12, 12, 0}},
      {'-', {0, 0, 0, 31, 0, 0, 0}},       {'$', {4, 15, 20, 14, 5, 30, 4}},
      {'#', {10, 10, 31, 10, 31, 10, 10}}, {'/', {1, 1, 2, 4, 8, 16, 16}},
  };
  // Linear search. Characters not in the table, such as space or lower-case letters, give nullptr.
  for (const auto& g : kFont)
    if (g.c == ch) return g.rows;
  return nullptr;
}

void Canvas::Text(double x, double y, double h, const char* text, Rgb c) {
  // dot is a fraction of the picture height, and dotX is the same number of pixels as a fraction
  // of the width, so each dot is square.
  const double dot = h / 7;                 // relative to the height
  const double dotX = dot * h_ / w_;        // the same dot across
  for (int i = 0; text[i] != '\0'; ++i) {
    const uint8_t* rows = GlyphOf(text[i]);
    // Each character takes 6 dots across, 5 for the glyph and 1 of gap. The position is computed
    // before the glyph check, so an unknown character such as a space still advances.
    const double gx = x + i * 6 * dotX;
    if (rows == nullptr) continue;
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if ((rows[r] >> (4 - col)) & 1)
          Rect(gx + col * dotX, y + r * dot, gx + (col + 1) * dotX, y + (r + 1) * dot, c);
  }
}

// Kind 0: a general picture, a photograph-like scene on a label.
void DrawGeneral(Canvas& c) {
  // Sky in the top 62% and ground below, then shaded balls, a border and a white caption strip
  // with its text.
  c.Gradient(0, 0, 1, 0.62, {120, 170, 230}, {236, 242, 250});
  c.Gradient(0, 0.62, 1, 1, {118, 170, 90}, {60, 110, 50});
  c.Ball(0.76, 0.2, 0.1, {250, 210, 80});
  c.Ball(0.32, 0.52, 0.2, kRed);
  c.Ball(0.58, 0.66, 0.13, kBlue);
  c.Ball(0.16, 0.8, 0.09, kOrange);
  c.Frame(0.02, 0.02, 0.98, 0.98, 0.012, kInk);
  c.Rect(0.06, 0.88, 0.62, 0.95, kWhite);
  c.Text(0.08, 0.895, 0.04, "SAMPLE 01", kInk);
}

// Kind 1: a receipt, text lines, a logo, a total and a barcode.
void DrawReceipt(Canvas& c) {
  c.Ball(0.12, 0.14, 0.07, kRed);
  c.Text(0.22, 0.07, 0.1, "MARKET", kInk);
  c.Rect(0.04, 0.25, 0.96, 0.26, kGray);
  // The spaces inside the lines are unknown characters, which keeps the prices in one column.
  const char* lines[] = {"MILK 1L        2.40", "BREAD          1.95", "APPLES 1KG     3.10",
                         "COFFEE         6.80"};
  for (int i = 0; i < 4; ++i) c.Text(0.05, 0.3 + i * 0.085, 0.06, lines[i], kInk);
  c.Rect(0.04, 0.65, 0.96, 0.66, kGray);
  c.Text(0.05, 0.69, 0.08, "TOTAL  $14.25", kInk);
  c.Barcode(0.55, 0.82, 0.95, 0.96, 7);
  // A grey gradient fills the space left of the barcode.
  c.Gradient(0.05, 0.82, 0.45, 0.96, {200, 200, 205}, {90, 90, 96});
}

// Kind 2: a waybill, boxes with addresses, a barcode and a matrix code; the
// Chinese variant writes its addresses in glyph rows.
void DrawWaybill(Canvas& c, bool chinese) {
  c.Frame(0.03, 0.02, 0.97, 0.98, 0.012, kInk);
  c.Rect(0.03, 0.02, 0.97, 0.1, kInk);
  c.Text(0.07, 0.04, 0.04, "EXPRESS", kWhite);
  c.Rect(0.03, 0.3, 0.97, 0.305, kInk);
  // Both variants use the same barcode and matrix seeds, so they differ only in their address
  // lines.
  c.Barcode(0.08, 0.12, 0.92, 0.25, 11);
  c.Text(0.25, 0.255, 0.03, "1234 5678 9012", kInk);
  for (int box = 0; box < 2; ++box) {
    const double y = 0.33 + box * 0.17;
    c.Text(0.06, y, 0.025, box == 0 ? "TO:" : "FROM:", kInk);
    for (int line = 0; line < 3; ++line) {
      const double ly = y + 0.04 + line * 0.04;
      if (chinese)
        c.Glyphs(0.2, ly, 0.025, 8 - line * 2, 17u + box * 7 + line, kInk);
      else
        c.Text(0.2, ly, 0.025, line == 0 ? "J. SMITH" : line == 1 ? "12 HARBOUR ST" : "PORT 4021",
               kInk);
    }
    c.Rect(0.03, y + 0.165, 0.97, y + 0.17, kInk);
  }
  c.Matrix(0.62, 0.7, 0.3, 21, 5);
  c.Gradient(0.06, 0.7, 0.55, 0.9, {250, 250, 250}, {170, 170, 175});
  c.Text(0.08, 0.72, 0.035, "WEIGHT 2.5", kInk);
  c.Text(0.08, 0.78, 0.035, "PIECES 1/1", kInk);
}

// Kind 3: a curve chart, axes, a grid and three curves.
void DrawCurves(Canvas& c) {
  // The axes first, then four light grid lines at heights 0.70, 0.52, 0.34 and 0.16.
  c.Rect(0.1, 0.08, 0.102, 0.88, kInk);
  c.Rect(0.1, 0.88, 0.95, 0.885, kInk);
  for (int i = 1; i <= 4; ++i) c.Rect(0.1, 0.88 - i * 0.18, 0.95, 0.88 - i * 0.18 + 0.002, kLight);
  const Rgb colours[] = {kBlue, kRed, kGreen};
  for (int k = 0; k < 3; ++k) {
    // py's starting value is never drawn, because the first point (i = 0) only sets the start of
    // the next segment.
    double px = 0.1, py = 0.0;
    for (int i = 0; i <= 80; ++i) {
      const double t = i / 80.0;
      const double x = 0.1 + t * 0.85;
      // A sine wave damped by exp(-t * k * 0.6): curve 0 is undamped and curve 2 decays fastest.
      // The values stay between 0.23 and 0.77 of the height.
      const double y = 0.8 - 0.6 * (0.5 + 0.45 * std::sin(t * 6.0 + k * 1.7) * std::exp(-t * k * 0.6));
      // 80 segments per curve.
      if (i > 0) c.Line(px, py, x, y, 0.008, colours[k]);
      px = x;
      py = y;
    }
  }
  c.Text(0.12, 0.92, 0.05, "Q1  Q2  Q3  Q4", kInk);
}

// Kind 4: a diagram, shaded boxes joined by arrows.
void DrawDiagram(Canvas& c) {
  struct Box {
    double x0, y0, x1, y1;
    Rgb top, bottom;
    const char* label;
  } boxes[] = {
      {0.05, 0.1, 0.32, 0.36, {120, 170, 240}, kBlue, "IN"},
      {0.4, 0.1, 0.65, 0.36, {250, 190, 110}, kOrange, "SORT"},
      {0.72, 0.1, 0.95, 0.36, {130, 210, 150}, kGreen, "OUT"},
      {0.4, 0.6, 0.65, 0.88, {240, 130, 130}, kRed, "HOLD"},
  };
  // Each box is a vertical gradient from its light top to its base colour, framed, with its label
  // in white roughly at mid height.
  for (const Box& b : boxes) {
    c.Gradient(b.x0, b.y0, b.x1, b.y1, b.top, b.bottom);
    c.Frame(b.x0, b.y0, b.x1, b.y1, 0.006, kInk);
    c.Text(b.x0 + 0.03, (b.y0 + b.y1) / 2 - 0.04, 0.08, b.label, kWhite);
  }
  // Connectors at y 0.23, the middle of the top row of boxes. The vertical one runs from the
  // centre of the middle box to the top of the bottom box.
  c.Line(0.32, 0.23, 0.4, 0.23, 0.01, kInk);
  c.Line(0.65, 0.23, 0.72, 0.23, 0.01, kInk);
  c.Line(0.525, 0.36, 0.525, 0.6, 0.01, kInk);
  // Short strokes that meet the horizontal connectors at their right ends, as arrow heads.
  c.Line(0.39, 0.2, 0.4, 0.23, 0.01, kInk);
  c.Line(0.71, 0.2, 0.72, 0.23, 0.01, kInk);
}

// id names both the file and the bitmap resource. kind picks the drawing, and chinese only matters
// for kind 2.
struct Sample {
  int id;
  int w, h;
  int kind;
  bool chinese;
};

// Thumbnails and previews: resource id, size, kind.
constexpr Sample kSamples[] = {
    {1515, 240, 240, 0, false},  {1509, 720, 720, 0, false},   {1511, 240, 156, 1, false},
    {1456, 1024, 667, 1, false}, {1510, 240, 345, 2, true},    {1500, 720, 1036, 2, true},
    {1536, 240, 343, 2, false},  {1535, 720, 1028, 2, false},  {1513, 240, 339, 3, false},
    {1458, 720, 352, 3, false},  {1514, 240, 260, 4, false},   {1502, 720, 352, 4, false},
};

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output directory, is accepted.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_halftone_samples OUTDIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  // The resource script is built in memory and written only after every bitmap has been saved.
  std::string rc =
      "// Sample pictures of the halftone presets, made by make_halftone_samples.\n";
  for (const Sample& s : kSamples) {
    Canvas c(s.w, s.h);
    switch (s.kind) {
      case 0: DrawGeneral(c); break;
      case 1: DrawReceipt(c); break;
      case 2: DrawWaybill(c, s.chinese); break;
      case 3: DrawCurves(c); break;
      // Any kind other than 0 to 3 draws the diagram.
      default: DrawDiagram(c); break;
    }
    const std::string name = "sample_" + std::to_string(s.id) + ".bmp";
    // The first file that fails stops the run with 1. Bitmaps already written stay, and no .rc
    // file is written.
    if (!c.Save(dir + "/" + name)) {
      std::fprintf(stderr, "make_halftone_samples: cannot write %s\n", name.c_str());
      return 1;
    }
    // One line per sample in the form: id BITMAP "sample_id.bmp".
    rc += std::to_string(s.id) + " BITMAP \"" + name + "\"\n";
  }
  std::ofstream(dir + "/halftone_samples.rc") << rc;
  return 0;
}
