// Haar wavelet sharpening in single precision. Every sum is evaluated left to
// right as written; with integer gray input every intermediate value is exact,
// so gains of 1.0 give the image back unchanged.
//
// The first level reads the gray bytes directly and the last inverse step
// writes gray bytes directly, and the band gains are applied as the inverse
// reads each band value: the same single-precision operations as converting
// the page to floats first, scaling the bands in place and converting back at
// the end, without three more page-sized float images (on a 600-dpi page each
// is 35 MB, and first touches of fresh memory are a large part of the cost).
#include <cstdlib>

#include "imaging/stages/sharpen.h"
#include "imaging/workers.h"

namespace rastrum {

FloatStore::~FloatStore() {
  for (float* p : buffers_) std::free(p);
}

int32_t FloatStore::Make(int32_t width, int32_t height, FloatImageRec* image) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  float* p = static_cast<float*>(std::malloc((count == 0 ? 1 : count) * sizeof(float)));
  if (p == nullptr) return RASTRUM_ERR_MEMORY;
  try {
    buffers_.push_back(p);
  } catch (...) {
    std::free(p);
    return RASTRUM_ERR_MEMORY;
  }
  image->data = p;
  image->width = width;
  image->height = height;
  return RASTRUM_OK;
}

namespace {

// Row y of the level-1 input: the source's gray values as floats.
struct GraySource {
  const BmpInfoDataRec& image;
  int32_t width() const { return image.width; }
  int32_t height() const { return RowCount(image); }
  struct Row {
    const uint8_t* bytes;
    const uint8_t* table;
    float operator[](int32_t x) const { return static_cast<float>(table[bytes[x]]); }
  };
  Row row(int32_t y) const { return Row{VisualRow(image, y), image.grayTable}; }
};

// Row y of a deeper level's input: the ll band of the level above.
struct FloatSource {
  const FloatImageRec& image;
  int32_t width() const { return image.width; }
  int32_t height() const { return image.height; }
  const float* row(int32_t y) const { return image.data + static_cast<size_t>(y) * image.width; }
};

template <class Source>
int32_t Forward(const Source& in, FloatStore& store, WaveletCoeffsRec* level) {
  const int32_t W = in.width(), H = in.height();
  const int32_t w = (W + 1) / 2, h = (H + 1) / 2;
  for (FloatImageRec* band : {&level->ll, &level->h, &level->v, &level->d})
    if (const int32_t rc = store.Make(w, h, band)) return rc;
  level->height = H;
  level->width = W;
  const WaveletCoeffsRec& out = *level;
  return RunRowBands(BandRule::kCeilNonEmpty, h, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const auto top = in.row(2 * y);
      // An odd last row pairs with itself: BL = TL, BR = TR.
      const auto bottom = in.row(2 * y + 1 < H ? 2 * y + 1 : 2 * y);
      const size_t o = static_cast<size_t>(y) * w;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t x0 = 2 * x;
        // An odd last column pairs with itself: TR = TL, BR = BL.
        const int32_t x1 = x0 + 1 < W ? x0 + 1 : x0;
        const float tl = top[x0], tr = top[x1], bl = bottom[x0], br = bottom[x1];
        out.ll.data[o + x] = (tr + tl + bl + br) * 0.25f;
        out.h.data[o + x] = (tl - tr + bl - br) * 0.25f;
        out.v.data[o + x] = (tr + tl - bl - br) * 0.25f;
        out.d.data[o + x] = (tl - tr - bl + br) * 0.25f;
      }
    }
  });
}

// Writes one rebuilt value: into a float image, or as a gray byte
// (truncate(min(max(x + 0.5, 0), 255)) in double) into the destination.
struct FloatSink {
  const FloatImageRec& image;
  float* row(int32_t y) const { return image.data + static_cast<size_t>(y) * image.width; }
  static void Put(float* row, int32_t x, float v) { row[x] = v; }
};

struct ByteSink {
  const BmpInfoDataRec& image;
  uint8_t* row(int32_t y) const { return VisualRow(image, y); }
  static void Put(uint8_t* row, int32_t x, float v) {
    double d = static_cast<double>(v) + 0.5;
    if (d < 0.0) d = 0.0;
    if (d > 255.0) d = 255.0;
    row[x] = static_cast<uint8_t>(static_cast<int32_t>(d));
  }
};

// One inverse step. ll is the approximation to rebuild from, multiplied by
// llGain as it is read (the brightness gain for the deepest level's own band,
// 1 for an image rebuilt from deeper levels, which already carries it); the
// detail bands are multiplied by detailGain as they are read.
template <class Sink>
int32_t Inverse(const FloatImageRec& ll, float llGain, const WaveletCoeffsRec& level,
                float detailGain, const Sink& out) {
  const int32_t W = level.width, H = level.height;
  const int32_t w = ll.width;
  const bool scaleLl = llGain != 1.0f;
  return RunRowBands(BandRule::kCeilNonEmpty, ll.height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      auto top = out.row(2 * y);
      // An odd last band row writes its bottom values into the last row too;
      // they equal the top ones there, since the forward step made V and D 0.
      auto bottom = out.row(2 * y + 1 < H ? 2 * y + 1 : 2 * y);
      const size_t b = static_cast<size_t>(y) * w;
      for (int32_t x = 0; x < w; ++x) {
        const float LL = scaleLl ? ll.data[b + x] * llGain : ll.data[b + x];
        const float Hd = level.h.data[b + x] * detailGain;
        const float V = level.v.data[b + x] * detailGain;
        const float D = level.d.data[b + x] * detailGain;
        const int32_t x0 = 2 * x;
        const bool pair = x0 + 1 < W;  // an odd last column writes TL and BL only
        Sink::Put(top, x0, Hd + LL + V + D);
        if (pair) Sink::Put(top, x0 + 1, LL - Hd + V - D);
        Sink::Put(bottom, x0, Hd + LL - V - D);
        if (pair) Sink::Put(bottom, x0 + 1, LL - Hd - V + D);
      }
    }
  });
}

}  // namespace

int32_t HaarDecompose(const BmpInfoDataRec& source, int32_t levels, FloatStore& store,
                      std::vector<WaveletCoeffsRec>* coeffs) {
  for (int32_t i = 0; i < levels; ++i) {
    WaveletCoeffsRec level;
    const int32_t rc = i == 0 ? Forward(GraySource{source}, store, &level)
                              : Forward(FloatSource{coeffs->back().ll}, store, &level);
    if (rc != RASTRUM_OK) return rc;
    coeffs->push_back(level);
  }
  return RASTRUM_OK;
}

int32_t HaarReconstruct(const std::vector<WaveletCoeffsRec>& coeffs, float borderEnhance,
                        float brightEnhance, BmpInfoDataRec* dest) {
  // Only the deepest level's ll enters the result; the ll bands of the
  // levels above are not read, so each intermediate image is rebuilt into the
  // ll band of the level above, which has its size.
  FloatImageRec current = coeffs.back().ll;
  float llGain = brightEnhance;
  for (size_t i = coeffs.size(); i-- > 1;) {
    const FloatImageRec& next = coeffs[i - 1].ll;
    if (const int32_t rc = Inverse(current, llGain, coeffs[i], borderEnhance, FloatSink{next}))
      return rc;
    current = next;
    llGain = 1.0f;
  }
  return Inverse(current, llGain, coeffs[0], borderEnhance, ByteSink{*dest});
}

int32_t WaveletSharpen(const BmpInfoDataRec* source, WaveletParamRec param, BmpInfoDataRec* dest) {
  // Written so that a NaN fails every range.
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK || source->bitCount != 8 ||
      !(param.BorderEnhance >= 0.5f && param.BorderEnhance <= 5.0f) ||
      !(param.BrightEnhance >= 0.5f && param.BrightEnhance <= 3.0f) || param.levels < 1 ||
      param.levels > 2 || dest == nullptr || dest->pixelData == nullptr || dest->bitCount != 8 ||
      dest->width != source->width || RowCount(*dest) != RowCount(*source))
    return RASTRUM_ERR_PARAM;
  FloatStore store;  // releases every band on every return
  std::vector<WaveletCoeffsRec> coeffs;
  try {
    coeffs.reserve(static_cast<size_t>(param.levels));
  } catch (...) {
    return RASTRUM_ERR_MEMORY;
  }
  if (const int32_t rc = HaarDecompose(*source, param.levels, store, &coeffs)) return rc;
  return HaarReconstruct(coeffs, param.BorderEnhance, param.BrightEnhance, dest);
}

}  // namespace rastrum
