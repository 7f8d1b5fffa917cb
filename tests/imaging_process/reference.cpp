#include "tests/imaging_process/reference.h"

#include "imaging/halftone.h"

namespace rastrum::test {

namespace {

std::vector<uint8_t> Diffuse(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                             bool limited, int32_t background, int32_t threshold) {
  std::vector<uint8_t> out(gray.size());
  std::vector<int32_t> current(width), next(width, 0);
  for (int32_t y = 0; y < height; ++y) {
    current = next;
    if (y < height - 1) std::fill(next.begin(), next.end(), 0);
    int32_t carry = 0;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t g = gray[static_cast<size_t>(y) * width + x];
      if (limited && g != background) {
        out[static_cast<size_t>(y) * width + x] = g >= threshold;
        continue;
      }
      const int32_t v = g * 1024 + current[x] + carry;
      int32_t e;
      if (v >= 131072) {
        out[static_cast<size_t>(y) * width + x] = 1;
        e = (v >> 10) - 255;
      } else {
        e = v >> 10;
      }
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
  return Diffuse(gray, width, height, false, 0, 0);
}

std::vector<uint8_t> RefDiffuseBackground(const std::vector<uint8_t>& gray, int32_t width,
                                          int32_t height, int32_t background, int32_t threshold) {
  return Diffuse(gray, width, height, true, background, threshold);
}

std::vector<uint8_t> RefOrdered(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                                int32_t method) {
  std::vector<uint8_t> out(gray.size());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      int32_t m = 0;
      switch (method) {
        case 1: m = kDitherSupercell16[y % 16][x % 16]; break;
        case 2: m = kDither2[y % 2][x % 2]; break;
        case 3: m = kDither8[y % 8][x % 8]; break;
        case 4: m = kDither16[y % 16][x % 16]; break;
      }
      out[static_cast<size_t>(y) * width + x] = gray[static_cast<size_t>(y) * width + x] >= m;
    }
  return out;
}

std::vector<uint8_t> RefBinarizeLocal(const std::vector<uint8_t>& gray, int32_t width,
                                      int32_t height, int32_t blockSize, int32_t adjust,
                                      int32_t low, int32_t high, bool floatIntegral) {
  std::vector<float> sf;
  std::vector<int64_t> si;
  const size_t n = static_cast<size_t>(width) * height;
  if (floatIntegral) sf.resize(n); else si.resize(n);
  for (int32_t y = 0; y < height; ++y) {
    float rowF = 0.0f;
    int64_t rowI = 0;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (floatIntegral) {
        rowF += static_cast<float>(gray[i]);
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
        const int32_t top = y - half > 0 ? y - half : 0;
        const int32_t bottom = y + half < height - 1 ? y + half : height - 1;
        const int32_t left = x - half > 0 ? x - half : 0;
        const int32_t right = x + half < width - 1 ? x + half : width - 1;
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
        const int32_t mean = static_cast<int32_t>(static_cast<double>(q) + 0.5);
        white = mean - adjust < g;
      }
      out[static_cast<size_t>(y) * width + x] = white;
    }
  return out;
}

namespace {

struct Plane {
  int32_t w = 0, h = 0;
  std::vector<float> v;
  float& at(int32_t x, int32_t y) { return v[static_cast<size_t>(y) * w + x]; }
};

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
    const int32_t w = (current.w + 1) / 2, h = (current.h + 1) / 2;
    for (Plane* p : {&level.ll, &level.hd, &level.vd, &level.dd}) {
      p->w = w;
      p->h = h;
      p->v.assign(static_cast<size_t>(w) * h, 0.0f);
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float tl = current.at(2 * x, 2 * y);
        const float tr = 2 * x + 1 < current.w ? current.at(2 * x + 1, 2 * y) : tl;
        const float bl = 2 * y + 1 < current.h ? current.at(2 * x, 2 * y + 1) : tl;
        float br;
        if (2 * x + 1 >= current.w)
          br = bl;
        else if (2 * y + 1 >= current.h)
          br = tr;
        else
          br = current.at(2 * x + 1, 2 * y + 1);
        level.ll.at(x, y) = (tr + tl + bl + br) * 0.25f;
        level.hd.at(x, y) = (tl - tr + bl - br) * 0.25f;
        level.vd.at(x, y) = (tr + tl - bl - br) * 0.25f;
        level.dd.at(x, y) = (tl - tr - bl + br) * 0.25f;
      }
    pyramid.push_back(level);
    current = pyramid.back().ll;
  }
  for (Level& level : pyramid) {
    for (float& f : level.ll.v) f = f * brightEnhance;
    for (Plane* p : {&level.hd, &level.vd, &level.dd})
      for (float& f : p->v) f = f * borderEnhance;
  }
  current = pyramid.back().ll;
  for (size_t i = pyramid.size(); i-- > 0;) {
    Level& level = pyramid[i];
    Plane out{level.W, level.H, std::vector<float>(static_cast<size_t>(level.W) * level.H)};
    for (int32_t y = 0; y < current.h; ++y)
      for (int32_t x = 0; x < current.w; ++x) {
        const float LL = current.at(x, y), H = level.hd.at(x, y), V = level.vd.at(x, y),
                    D = level.dd.at(x, y);
        out.at(2 * x, 2 * y) = H + LL + V + D;
        if (2 * x + 1 < level.W) out.at(2 * x + 1, 2 * y) = LL - H + V - D;
        const int32_t by = 2 * y + 1 < level.H ? 2 * y + 1 : 2 * y;
        out.at(2 * x, by) = H + LL - V - D;
        if (2 * x + 1 < level.W) out.at(2 * x + 1, by) = LL - H - V + D;
      }
    current = out;
  }
  std::vector<uint8_t> result(gray.size());
  for (size_t i = 0; i < result.size(); ++i) {
    double d = static_cast<double>(current.v[i]) + 0.5;
    if (d < 0.0) d = 0.0;
    if (d > 255.0) d = 255.0;
    result[i] = static_cast<uint8_t>(static_cast<int32_t>(d));
  }
  return result;
}

}  // namespace rastrum::test
