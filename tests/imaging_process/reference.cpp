/*
 * Plain, one-pixel-at-a-time versions of the halftone and filter rules that the tests compare the
 * library against. They cover error diffusion (on every pixel or only on background pixels),
 * ordered dither against the fixed threshold matrices, local-mean binarisation over an integral
 * image, and a Haar wavelet sharpen. Each function takes a row-major 8-bit gray page of width
 * values per row and returns a new vector of the same length: 0 or 1 per pixel for the binary
 * rules, bytes for the wavelet. Nothing is shared between calls except the constant matrices,
 * which only RefOrdered reads.
 */
#include "tests/imaging_process/reference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>


namespace rastrum::test {

namespace {

// The ordered-dither matrices typed again from the printer presets' tables,
// [row mod N][column mod N], so that a wrong table in the library shows.
// Method 1: the 16 x 16 supercell.
constexpr int32_t kSupercell16[16][16] = {
    {254,  78, 187,  55, 227,  72, 175,  50, 251,  76, 184,  54, 222,  70, 170,  49},
    { 37, 142,  23, 106,  33, 132,  20,  98,  36, 139,  22, 104,  32, 130,  19,  97},
    {163,  45, 213,  66, 152,  41, 200,  60, 160,  44, 210,  64, 150,  40, 195,  59},
    { 17,  91,  29, 123,  14,  84,  26, 114,  16,  89,  29, 121,  10,  83,  25, 112},
    {218,  69, 167,  48, 247,  75, 180,  53, 215,  67, 164,  47, 242,  73, 177,  51},
    { 31, 126,  18,  95,  35, 137,  21, 102,  30, 124,  18,  92,  34, 135,  20, 100},
    {146,  39, 191,  58, 158,  43, 206,  63, 143,  38, 188,  56, 155,  42, 203,  62},
    {  5,  81,  24, 110,  16,  88,  28, 119,   2,  79,  24, 107,  15,  86,  27, 116},
    {249,  75, 182,  53, 220,  69, 169,  48, 252,  77, 185,  54, 224,  71, 173,  50},
    { 36, 138,  22, 103,  32, 129,  19,  96,  37, 141,  22, 105,  33, 131,  19,  97},
    {159,  44, 208,  64, 147,  40, 193,  58, 162,  45, 211,  65, 151,  41, 196,  60},
    { 16,  88,  28, 120,   7,  82,  25, 111,  17,  90,  29, 122,  14,  83,  26, 113},
    {215,  66, 164,  46, 239,  72, 176,  51, 217,  68, 166,  47, 245,  74, 179,  52},
    { 30, 124,  17,  92,  34, 133,  20,  99,  31, 125,  18,  94,  35, 136,  21, 101},
    {143,  38, 188,  56, 153,  42, 201,  61, 144,  39, 190,  57, 156,  43, 205,  62},
    {  2,  78,  23, 107,  15,  85,  26, 115,   3,  80,  24, 108,  15,  87,  27, 118},
};

// Method 2: 2 x 2.
constexpr int32_t kOrdered2[2][2] = {
    { 92,   3},
    { 48, 155},
};

// Method 3: 8 x 8.
constexpr int32_t kOrdered8[8][8] = {
    { 37,  86, 112, 189, 151,  98,  80,  69},
    { 33,  41, 242, 222, 179, 143,  64,   4},
    { 29,  45, 211, 200, 169, 134,  59,  26},
    { 49,  74, 119, 160, 127, 105,  92,  54},
    {155, 102,  83,  72,  39,  89, 115, 194},
    {184, 147,  66,  18,  35,  43, 250, 228},
    {174, 138,  61,  27,  31,  47, 216, 205},
    {130, 108,  95,  56,  52,  77, 123, 165},
};

// Method 4: 16 x 16.
constexpr int32_t kOrdered16[16][16] = {
    { 65,  80,  91, 102, 107, 113, 127, 164, 162, 160, 125, 111, 105,  99,  87,  64},
    { 45,  54,  73,  93, 115, 129, 166, 184, 211, 182, 158, 123,  97,  76,  60,  51},
    { 33,  40,  56,  81, 131, 169, 187, 214, 234, 209, 180, 156,  85,  59,  42,  38},
    { 14,  34,  46,  68, 132, 189, 217, 253, 250, 230, 206, 154,  70,  50,  36,  30},
    {  6,  35,  49,  67, 134, 191, 219, 247, 243, 227, 204, 152,  69,  44,  32,  22},
    { 34,  41,  58,  84, 136, 171, 194, 222, 225, 201, 177, 150,  78,  53,  39,  31},
    { 47,  57,  74,  96, 116, 138, 173, 196, 199, 175, 148, 122,  90,  72,  52,  43},
    { 63,  83,  94, 103, 108, 118, 140, 142, 144, 146, 120, 110, 100,  88,  77,  62},
    {163, 161, 126, 112, 106,  99,  87,  65,  66,  80,  92, 103, 107, 114, 128, 165},
    {213, 183, 159, 124,  98,  76,  61,  51,  46,  55,  74,  93, 116, 130, 167, 185},
    {240, 210, 181, 157,  86,  60,  42,  38,  33,  40,  56,  82, 131, 170, 188, 215},
    {252, 232, 208, 155,  71,  50,  37,  30,  18,  34,  47,  68, 133, 190, 218, 254},
    {245, 229, 205, 153,  70,  45,  32,  29,  10,  36,  49,  67, 135, 193, 221, 249},
    {226, 202, 179, 151,  79,  54,  39,  31,  35,  41,  58,  85, 137, 172, 195, 223},
    {200, 176, 149, 122,  90,  72,  53,  44,  48,  57,  75,  96, 117, 139, 174, 198},
    {145, 147, 121, 111, 101,  89,  78,  62,  63,  83,  95, 104, 109, 119, 141, 143},
};

// Fixed-point error diffusion with weights in 1024ths: 448 to the right (7/16), and 192, 320 and
// 64 to the row below at left, centre and right (3/16, 5/16, 1/16). The four weights sum to 1024,
// so each error is spread whole. When limited is set, only pixels equal to background are
// diffused; all others are thresholded directly.
std::vector<uint8_t> Diffuse(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                             bool limited, int32_t background, int32_t threshold) {
  // Starts all zero, so only pixels judged black need writing.
  std::vector<uint8_t> out(gray.size());
  // current holds the error pushed down into this row, next collects the error for the row below,
  // and carry holds the error moving right along the row.
  std::vector<int32_t> current(width), next(width, 0);
  for (int32_t y = 0; y < height; ++y) {
    // Copying before clearing matters: next still holds the previous row's contributions at this
    // point.
    current = next;
    if (y < height - 1) std::fill(next.begin(), next.end(), 0);
    int32_t carry = 0;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t g = gray[static_cast<size_t>(y) * width + x];
      // A non-background pixel neither takes nor gives error, and the continue leaves carry
      // untouched, so it passes over this pixel to the next diffused one in the row.
      if (limited && g != background) {
        out[static_cast<size_t>(y) * width + x] = g >= threshold;
        continue;
      }
      // v is the pixel plus its received error, scaled by 1024. Example: g = 100 with no incoming
      // error gives v = 102400, which is below 131072 (128 x 1024), so the output stays 0 and e =
      // 100. The right neighbour then receives carry = 44800; if it is also 100, v = 147200, it
      // turns 1, and e = 143 - 255 = -112.
      const int32_t v = g * 1024 + current[x] + carry;
      int32_t e;
      if (v >= 131072) {
        out[static_cast<size_t>(y) * width + x] = 1;
        e = (v >> 10) - 255;
      } else {
        e = v >> 10;
      }
      // The last row spreads nothing downward, and the first and last columns drop the weights
      // that would fall outside the page.
      if (y < height - 1) {
        if (x < width - 1) next[x + 1] += 64 * e;
        next[x] += 320 * e;
        if (x >= 1) next[x - 1] += 192 * e;
      }
      if (x < width - 1) carry = 448 * e;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> RefErrorDiffusion(const std::vector<uint8_t>& gray, int32_t width,
                                       int32_t height) {
  // Every pixel is diffused; the background and threshold arguments are unused in this mode.
  return Diffuse(gray, width, height, false, 0, 0);
}

std::vector<uint8_t> RefDiffuseBackground(const std::vector<uint8_t>& gray, int32_t width,
                                          int32_t height, int32_t background, int32_t threshold) {
  return Diffuse(gray, width, height, true, background, threshold);
}

// method selects the matrix: 1 the 16 x 16 supercell, 2, 3 and 4 the 2, 8 and 16 square tables.
// Any other value leaves m at 0, so every pixel comes out 1.
std::vector<uint8_t> RefOrdered(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                                int32_t method) {
  std::vector<uint8_t> out(gray.size());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t m = 0;
      switch (method) {
        case 1: m = kSupercell16[y % 16][x % 16]; break;
        case 2: m = kOrdered2[y % 2][x % 2]; break;
        case 3: m = kOrdered8[y % 8][x % 8]; break;
        case 4: m = kOrdered16[y % 16][x % 16]; break;
      }
      // A pixel is 1 when its gray is at or above the matrix entry for its position.
      out[static_cast<size_t>(y) * width + x] = gray[static_cast<size_t>(y) * width + x] >= m;
    }
  return out;
}

// Each pixel in [low, high) is compared with the rounded mean of a square window around it,
// clipped to the page. A pixel is 1 when its gray exceeds that mean minus adjust.
std::vector<uint8_t> RefBinarizeLocal(const std::vector<uint8_t>& gray, int32_t width,
                                      int32_t height, int32_t blockSize, int32_t adjust,
                                      int32_t low, int32_t high, bool floatIntegral) {
  std::vector<float> sf;
  std::vector<int64_t> si;
  const size_t n = static_cast<size_t>(width) * height;
  // Only the integral image for the chosen precision is allocated, and only that one is read
  // below.
  if (floatIntegral) sf.resize(n); else si.resize(n);
  for (int32_t y = 0; y < height; ++y) {
    float rowF = 0.0f;
    int64_t rowI = 0;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (floatIntegral) {
        rowF += static_cast<float>(gray[i]);
        // Summed-area table: each entry is the row prefix up to x plus the entry directly above,
        // so it holds the sum of the rectangle from (0, 0) to (x, y).
        sf[i] = y > 0 ? rowF + sf[i - width] : rowF;
      } else {
        rowI += gray[i];
        si[i] = y > 0 ? rowI + si[i - width] : rowI;
      }
    }
  }
  auto at = [&](int32_t y, int32_t x) -> float {
    const size_t i = static_cast<size_t>(y) * width + x;
    return floatIntegral ? sf[i] : 0.0f;
  };
  auto atI = [&](int32_t y, int32_t x) { return si[static_cast<size_t>(y) * width + x]; };
  // Even block sizes are rounded up to the next odd size: 15 gives half 7 (a 15-wide window), and
  // 16 gives half 8 (17 wide).
  const int32_t half = (blockSize % 2 == 0 ? blockSize + 1 : blockSize) / 2;
  std::vector<uint8_t> out(n);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t g = gray[static_cast<size_t>(y) * width + x];
      uint8_t white;
      if (g < low) {
        white = 0;
      } else if (g >= high) {
        white = 1;
      } else {
        // The window is clipped at the edges. With half = 7 at (0, 0) it spans rows and columns
        // 0..7, so area is 64, not 225.
        const int32_t top = y - half > 0 ? y - half : 0;
        const int32_t bottom = y + half < height - 1 ? y + half : height - 1;
        const int32_t left = x - half > 0 ? x - half : 0;
        const int32_t right = x + half < width - 1 ? x + half : width - 1;
        // Inclusion-exclusion on the table: subtract the strip left of the window and the strip
        // above it, then add back their overlap, which was removed twice.
        float sum;
        if (floatIntegral) {
          sum = at(bottom, right);
          if (left > 0) sum -= at(bottom, left - 1);
          if (top > 0) sum -= at(top - 1, right);
          if (left > 0 && top > 0) sum += at(top - 1, left - 1);
        } else {
          int64_t s = atI(bottom, right);
          if (left > 0) s -= atI(bottom, left - 1);
          if (top > 0) s -= atI(top - 1, right);
          if (left > 0 && top > 0) s += atI(top - 1, left - 1);
          sum = static_cast<float>(s);
        }
        const int32_t area = (right - left + 1) * (bottom - top + 1);
        const float q = sum / static_cast<float>(area);
        // Adding 0.5 and truncating rounds halves up, which is valid because the mean is never
        // negative.
        const int32_t mean = static_cast<int32_t>(static_cast<double>(q) + 0.5);
        // Example: mean 120 and adjust 10. A gray of 111 gives 110 < 111, so the pixel is 1; a
        // gray of 110 gives 0.
        white = mean - adjust < g;
      }
      out[static_cast<size_t>(y) * width + x] = white;
    }
  return out;
}

namespace {

// A float image of w x h stored row by row; at takes column first, then row.
struct Plane {
  int32_t w = 0, h = 0;
  std::vector<float> v;
  float& at(int32_t x, int32_t y) { return v[static_cast<size_t>(y) * w + x]; }
};

// One decomposition level: the four half-size bands, plus W x H, the size of the image that level
// split. The inverse step needs W x H to know whether an odd last row or column exists.
struct Level {
  Plane ll, hd, vd, dd;
  int32_t W = 0, H = 0;
};

}  // namespace

std::vector<uint8_t> RefWaveletSharpen(const std::vector<uint8_t>& gray, int32_t width,
                                       int32_t height, float borderEnhance, float brightEnhance,
                                       int32_t levels) {
  Plane current{width, height, std::vector<float>(gray.begin(), gray.end())};
  std::vector<Level> pyramid;
  for (int32_t l = 0; l < levels; ++l) {
    Level level;
    level.W = current.w;
    level.H = current.h;
    // Band sizes round up: 33 gives 17, then 9.
    const int32_t w = (current.w + 1) / 2, h = (current.h + 1) / 2;
    for (Plane* p : {&level.ll, &level.hd, &level.vd, &level.dd}) {
      p->w = w;
      p->h = h;
      p->v.assign(static_cast<size_t>(w) * h, 0.0f);
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float tl = current.at(2 * x, 2 * y);
        // At an odd right or bottom edge the missing samples are copied from the nearest present
        // ones. This makes the horizontal detail there zero, or the vertical detail, or both.
        const float tr = 2 * x + 1 < current.w ? current.at(2 * x + 1, 2 * y) : tl;
        const float bl = 2 * y + 1 < current.h ? current.at(2 * x, 2 * y + 1) : tl;
        float br;
        if (2 * x + 1 >= current.w)
          br = bl;
        else if (2 * y + 1 >= current.h)
          br = tr;
        else
          br = current.at(2 * x + 1, 2 * y + 1);
        // Unnormalised Haar: ll is the block mean, hd is left minus right, vd is top minus bottom,
        // and dd is the diagonal difference, each divided by 4.
        level.ll.at(x, y) = (tr + tl + bl + br) * 0.25f;
        level.hd.at(x, y) = (tl - tr + bl - br) * 0.25f;
        level.vd.at(x, y) = (tr + tl - bl - br) * 0.25f;
        level.dd.at(x, y) = (tl - tr - bl + br) * 0.25f;
      }
    pyramid.push_back(level);
    // Each further level splits the previous level's ll band.
    current = pyramid.back().ll;
  }
  for (Level& level : pyramid) {
    // The gains scale every band in place. Only the deepest level's ll is read again, though,
    // because each shallower ll is replaced by the image rebuilt from the level below.
    for (float& f : level.ll.v) f = f * brightEnhance;
    for (Plane* p : {&level.hd, &level.vd, &level.dd})
      for (float& f : p->v) f = f * borderEnhance;
  }
  current = pyramid.back().ll;
  // Walks from the deepest level to the first; each pass doubles current back to that level's W x
  // H.
  for (size_t i = pyramid.size(); i-- > 0;) {
    Level& level = pyramid[i];
    Plane out{level.W, level.H, std::vector<float>(static_cast<size_t>(level.W) * level.H)};
    for (int32_t y = 0; y < current.h; ++y)
      for (int32_t x = 0; x < current.w; ++x) {
        const float LL = current.at(x, y), H = level.hd.at(x, y), V = level.vd.at(x, y),
                    D = level.dd.at(x, y);
        // These four sums invert the forward step exactly: LL+H+V+D recovers the top-left sample,
        // and the other sign patterns recover top-right, bottom-left and bottom-right.
        out.at(2 * x, 2 * y) = H + LL + V + D;
        if (2 * x + 1 < level.W) out.at(2 * x + 1, 2 * y) = LL - H + V - D;
        // On an odd last row, by falls back to 2y and the bottom formula overwrites the top one. V
        // is zero there because of the forward edge copy, and the gain keeps it zero, so both give
        // the same value.
        const int32_t by = 2 * y + 1 < level.H ? 2 * y + 1 : 2 * y;
        out.at(2 * x, by) = H + LL - V - D;
        if (2 * x + 1 < level.W) out.at(2 * x + 1, by) = LL - H - V + D;
      }
    current = out;
  }
  std::vector<uint8_t> result(gray.size());
  for (size_t i = 0; i < result.size(); ++i) {
    // Rounds half up, then clamps to 0..255 before truncating, so negative or overshooting values
    // land on the limits.
    double d = static_cast<double>(current.v[i]) + 0.5;
    if (d < 0.0) d = 0.0;
    if (d > 255.0) d = 255.0;
    result[i] = static_cast<uint8_t>(static_cast<int32_t>(d));
  }
  return result;
}

}  // namespace rastrum::test
