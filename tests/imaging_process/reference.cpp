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

}  // namespace rastrum::test
