// Plain, literal versions of the halftone rules, written for clarity rather
// than speed: two error rows, a whole-page integral image, one pixel at a
// time. The library's kernels must match them bit for bit.
#pragma once

#include <cstdint>
#include <vector>

namespace rastrum::test {

// gray: width x height values in visual order; result: one 0/1 per pixel.
std::vector<uint8_t> RefErrorDiffusion(const std::vector<uint8_t>& gray, int32_t width,
                                       int32_t height);
std::vector<uint8_t> RefDiffuseBackground(const std::vector<uint8_t>& gray, int32_t width,
                                          int32_t height, int32_t background, int32_t threshold);
std::vector<uint8_t> RefOrdered(const std::vector<uint8_t>& gray, int32_t width, int32_t height,
                                int32_t method);

// Local binarisation from an integral image: in single precision (the rule
// as first written, exact only while sums stay below 2^24) or exact.
std::vector<uint8_t> RefBinarizeLocal(const std::vector<uint8_t>& gray, int32_t width,
                                      int32_t height, int32_t blockSize, int32_t adjust,
                                      int32_t low, int32_t high, bool floatIntegral);

// The wavelet filter step by step: a float page, forward levels, gains on
// every band in place, inverse levels into new float images, back to bytes.
std::vector<uint8_t> RefWaveletSharpen(const std::vector<uint8_t>& gray, int32_t width,
                                       int32_t height, float borderEnhance, float brightEnhance,
                                       int32_t levels);

}  // namespace rastrum::test
