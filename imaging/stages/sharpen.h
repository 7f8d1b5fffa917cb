// Sharpening of an 8-bit gray image into a new 8-bit image of the same size:
// three fixed 3 x 3 kernels (levels 1 to 3) and a Haar wavelet filter whose
// detail bands are amplified by BorderEnhance and whose approximation by
// BrightEnhance. Sources are read through their grayTable; results are gray
// bytes for an identity-table destination.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"

namespace rastrum {

// Level 1: (0 -1 0 / -1 8 -1 / 0 -1 0) / 4, rounded;
// level 2: (-1 -1 -1 / -1 12 -1 / -1 -1 -1) / 4, rounded;
// level 3: (-1 -1 -1 / -1 9 -1 / -1 -1 -1).
// White (255) is never changed. The border (top and bottom rows whole, the
// first and last pixel of every other row) keeps the source's stored bytes,
// without the gray table. Interior rows run on row-band workers.
int32_t SharpenImage(const BmpInfoDataRec* source, int32_t level, BmpInfoDataRec* dest);

// One single-precision image, rows top first, no padding.
struct FloatImageRec {
  float* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// One decomposition level: the four bands, each ceil(W / 2) x ceil(H / 2),
// and the size H x W of the image the level was made from.
struct WaveletCoeffsRec {
  FloatImageRec ll, h, v, d;
  int32_t height = 0;
  int32_t width = 0;
};

// Owns the float buffers of one filter call and releases them all at once.
class FloatStore {
 public:
  FloatStore() = default;
  FloatStore(const FloatStore&) = delete;
  FloatStore& operator=(const FloatStore&) = delete;
  ~FloatStore();
  // A zero-filled image; RASTRUM_ERR_MEMORY when it cannot be had.
  int32_t Make(int32_t width, int32_t height, FloatImageRec* image);

 private:
  std::vector<float*> buffers_;
};

// Decomposes the source's gray values into levels (1 or 2) of Haar bands,
// the first level first; each level splits the ll band of the one above.
int32_t HaarDecompose(const BmpInfoDataRec& source, int32_t levels, FloatStore& store,
                      std::vector<WaveletCoeffsRec>* coeffs);

// Rebuilds the image from the deepest level's ll band (times brightEnhance)
// and every level's detail bands (times borderEnhance), into gray bytes of
// dest: truncate(min(max(x + 0.5, 0), 255)). The ll bands of the levels
// above the deepest are overwritten with intermediate images.
int32_t HaarReconstruct(const std::vector<WaveletCoeffsRec>& coeffs, float borderEnhance,
                        float brightEnhance, BmpInfoDataRec* dest);

// The whole wavelet filter: checks, decompose, gains, rebuild, back to bytes.
// With both gains 1.0 the image comes back unchanged.
int32_t WaveletSharpen(const BmpInfoDataRec* source, WaveletParamRec param, BmpInfoDataRec* dest);

}  // namespace rastrum
