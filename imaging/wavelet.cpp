// Haar wavelet sharpening in single precision. Every sum is evaluated left to
// right as written; with integer gray input every intermediate value is exact,
// so gains of 1.0 give the image back unchanged.
#include <cstdlib>

#include "imaging/sharpen.h"
#include "imaging/workers.h"

namespace rastrum {

// Frees every buffer Make handed out, so no image made from this store may be used after the store
// is gone.
FloatStore::~FloatStore() {
  for (float* p : buffers_) std::free(p);
}

int32_t FloatStore::Make(int32_t width, int32_t height, FloatImageRec* image) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // A zero-pixel image still gets one element, so a null result means only a failed allocation;
  // calloc also zeroes the buffer.
  float* p = static_cast<float*>(std::calloc(count == 0 ? 1 : count, sizeof(float)));
  if (p == nullptr) return RASTRUM_ERR_MEMORY;
  // If the pointer cannot be recorded it is freed here, since the destructor would never see it.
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

// Each pixel becomes the grayTable value that its 8-bit index selects; row y of the float image is
// visual row y of the source.
int32_t ToFloatImage(const BmpInfoDataRec& source, FloatStore& store, FloatImageRec* image) {
  const int32_t width = source.width, rows = RowCount(source);
  if (const int32_t rc = store.Make(width, rows, image)) return rc;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = VisualRow(source, y);
    float* d = image->data + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) d[x] = static_cast<float>(source.grayTable[s[x]]);
  }
  return RASTRUM_OK;
}

int32_t HaarForward(const FloatImageRec& in, FloatStore& store, WaveletCoeffsRec* level) {
  const int32_t W = in.width, H = in.height;
  // Band sides round up: a 5 x 3 image gives 3 x 2 bands, and its last column and last row pair
  // with themselves.
  const int32_t w = (W + 1) / 2, h = (H + 1) / 2;
  for (FloatImageRec* band : {&level->ll, &level->h, &level->v, &level->d})
    if (const int32_t rc = store.Make(w, h, band)) return rc;
  // The full size is kept so that HaarInverse knows where each pixel goes and which blocks lack a
  // second column or row.
  level->height = H;
  level->width = W;
  const WaveletCoeffsRec& out = *level;
  // Band row y reads only input rows 2y and 2y+1 and writes only its own row of each band, so no
  // two threads write the same data.
  return RunRowBands(BandRule::kCeilNonEmpty, h, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const float* top = in.data + static_cast<size_t>(2 * y) * W;
      // An odd last row pairs with itself: BL = TL, BR = TR.
      const float* bottom = 2 * y + 1 < H ? top + W : top;
      const size_t o = static_cast<size_t>(y) * w;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t x0 = 2 * x;
        // An odd last column pairs with itself: TR = TL, BR = BL.
        const int32_t x1 = x0 + 1 < W ? x0 + 1 : x0;
        const float tl = top[x0], tr = top[x1], bl = bottom[x0], br = bottom[x1];
        // For tl=10, tr=6, bl=4, br=0 this gives LL=5, H=2, V=3, D=0, and HaarInverse turns these
        // back into 10, 6, 4, 0.
        out.ll.data[o + x] = (tr + tl + bl + br) * 0.25f;
        out.h.data[o + x] = (tl - tr + bl - br) * 0.25f;
        out.v.data[o + x] = (tr + tl - bl - br) * 0.25f;
        out.d.data[o + x] = (tl - tr - bl + br) * 0.25f;
      }
    }
  });
}

int32_t HaarDecompose(const FloatImageRec& image, int32_t levels, FloatStore& store,
                      std::vector<WaveletCoeffsRec>* coeffs) {
  // Each level decomposes the LL band of the level before it, so its sides are those of that band
  // halved and rounded up.
  FloatImageRec current = image;
  for (int32_t i = 0; i < levels; ++i) {
    WaveletCoeffsRec level;
    if (const int32_t rc = HaarForward(current, store, &level)) return rc;
    coeffs->push_back(level);
    current = level.ll;
  }
  return RASTRUM_OK;
}

namespace {

int32_t ScaleBand(const FloatImageRec& band, float gain) {
  const int32_t width = band.width;
  return RunRowBands(BandRule::kCeilNonEmpty, band.height, [&](int32_t first, int32_t end) {
    float* p = band.data + static_cast<size_t>(first) * width;
    float* stop = band.data + static_cast<size_t>(end) * width;
    for (; p < stop; ++p) *p = *p * gain;
  });
}

}  // namespace

int32_t ApplyBandGains(std::vector<WaveletCoeffsRec>& coeffs, float borderEnhance,
                       float brightEnhance) {
  // LL bands take brightEnhance and the three detail bands take borderEnhance; the first band that
  // fails stops the work and its code is returned.
  for (WaveletCoeffsRec& level : coeffs) {
    if (const int32_t rc = ScaleBand(level.ll, brightEnhance)) return rc;
    for (const FloatImageRec* band : {&level.h, &level.v, &level.d})
      if (const int32_t rc = ScaleBand(*band, borderEnhance)) return rc;
  }
  return RASTRUM_OK;
}

// ll is the coarser level's rebuilt image (level.ll itself only at the deepest level) and is sized
// like level's bands; out must already be W x H.
int32_t HaarInverse(const FloatImageRec& ll, const WaveletCoeffsRec& level, FloatImageRec* out) {
  const int32_t W = level.width, H = level.height;
  const int32_t w = ll.width;
  float* const o = out->data;
  // Band row y writes only output rows 2y and 2y+1, so bands that run in parallel write disjoint
  // rows.
  return RunRowBands(BandRule::kCeilNonEmpty, ll.height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      float* top = o + static_cast<size_t>(2 * y) * W;
      // An odd last band row writes its bottom values into the last row too;
      // they equal the top ones there, since the forward step made V and D 0.
      float* bottom = 2 * y + 1 < H ? top + W : top;
      const size_t b = static_cast<size_t>(y) * w;
      for (int32_t x = 0; x < w; ++x) {
        const float LL = ll.data[b + x], Hd = level.h.data[b + x], V = level.v.data[b + x],
                    D = level.d.data[b + x];
        const int32_t x0 = 2 * x;
        const bool pair = x0 + 1 < W;  // an odd last column writes TL and BL only
        // Each sum undoes the forward step: H + LL + V + D adds four quarters of tl and cancels
        // tr, bl and br. With detail gain g, TL becomes LL + g(H + V + D), so in the example g=2
        // turns 10 into 5 + 2*5 = 15.
        top[x0] = Hd + LL + V + D;
        if (pair) top[x0 + 1] = LL - Hd + V - D;
        bottom[x0] = Hd + LL - V - D;
        if (pair) bottom[x0 + 1] = LL - Hd - V + D;
      }
    }
  });
}

int32_t HaarReconstruct(const std::vector<WaveletCoeffsRec>& coeffs, FloatStore& store,
                        FloatImageRec* result) {
  // coeffs must not be empty. Rebuilding starts from the deepest gain-scaled LL and runs from the
  // last level to the first.
  FloatImageRec current = coeffs.back().ll;
  for (size_t i = coeffs.size(); i-- > 0;) {
    FloatImageRec next;
    if (const int32_t rc = store.Make(coeffs[i].width, coeffs[i].height, &next)) return rc;
    if (const int32_t rc = HaarInverse(current, coeffs[i], &next)) return rc;
    current = next;
  }
  *result = current;
  return RASTRUM_OK;
}

int32_t FromFloatImage(const FloatImageRec& image, BmpInfoDataRec* dest) {
  for (int32_t y = 0; y < image.height; ++y) {
    const float* s = image.data + static_cast<size_t>(y) * image.width;
    uint8_t* d = VisualRow(*dest, y);
    for (int32_t x = 0; x < image.width; ++x) {
      // Adding 0.5 and truncating after the clamp rounds half up: 254.6 becomes 255, -0.7 becomes
      // 0, and 300 saturates at 255.
      double v = static_cast<double>(s[x]) + 0.5;
      if (v < 0.0) v = 0.0;
      if (v > 255.0) v = 255.0;
      d[x] = static_cast<uint8_t>(static_cast<int32_t>(v));
    }
  }
  return RASTRUM_OK;
}

// dest must be an 8-bit image with pixel data and the same width and row count as source, because
// FromFloatImage writes source-sized rows into it.
int32_t WaveletSharpen(const BmpInfoDataRec* source, WaveletParamRec param, BmpInfoDataRec* dest) {
  // Written so that a NaN fails every range.
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK || source->bitCount != 8 ||
      !(param.BorderEnhance >= 0.5f && param.BorderEnhance <= 5.0f) ||
      !(param.BrightEnhance >= 0.5f && param.BrightEnhance <= 3.0f) || param.levels < 1 ||
      param.levels > 2 || dest == nullptr || dest->pixelData == nullptr || dest->bitCount != 8 ||
      dest->width != source->width || RowCount(*dest) != RowCount(*source))
    return RASTRUM_ERR_PARAM;
  FloatStore store;  // releases every buffer on every return
  std::vector<WaveletCoeffsRec> coeffs;
  try {
    // Reserving levels entries up front keeps the push_backs in HaarDecompose within capacity.
    coeffs.reserve(static_cast<size_t>(param.levels));
  } catch (...) {
    return RASTRUM_ERR_MEMORY;
  }
  FloatImageRec image, rebuilt;
  // Each step's error code is returned at once, and dest is written only by the final
  // FromFloatImage.
  if (const int32_t rc = ToFloatImage(*source, store, &image)) return rc;
  if (const int32_t rc = HaarDecompose(image, param.levels, store, &coeffs)) return rc;
  if (const int32_t rc = ApplyBandGains(coeffs, param.BorderEnhance, param.BrightEnhance))
    return rc;
  if (const int32_t rc = HaarReconstruct(coeffs, store, &rebuilt)) return rc;
  return FromFloatImage(rebuilt, dest);
}

}  // namespace rastrum
