// Drives ImageProcess with arbitrary parameters: every method, route,
// sharpening level, trim flag and worker count, on small images whose size
// and pixels come from the input. The first bytes pick the parameters (in
// range most of the time, raw values otherwise, NaNs included); a flag picks
// either a well-formed BMP built from the rest, so the stages are reached, or
// the rest passed to the loader as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/rastrum.h"
#include "imaging/workers.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  // Mostly a value in [low, high]; one time in eight a raw 32-bit value.
  int32_t Ranged(int32_t low, int32_t high) {
    const uint8_t pick = Byte();
    if ((pick & 7) == 0) return static_cast<int32_t>(U32());
    return low + static_cast<int32_t>(U32() % static_cast<uint32_t>(high - low + 1));
  }
  float RangedFloat(float low, float high) {
    const uint8_t pick = Byte();
    const uint32_t raw = U32();
    if ((pick & 7) == 0) {
      float f;
      std::memcpy(&f, &raw, 4);
      return f;  // anything, NaN and infinities included
    }
    return low + (high - low) * static_cast<float>(raw % 1001) / 1000.0f;
  }
  const uint8_t* Rest(size_t* size) {
    *size = size_ - pos_;
    return data_ + pos_;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A standard-layout 8- or 24-bit BMP with the given size, pixels cycled from
// the input.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, int32_t bits, const uint8_t* fill,
                             size_t fillSize) {
  const int32_t rows = height < 0 ? -height : height;
  const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t header = bits == 8 ? 1078 : 54;
  std::vector<uint8_t> b(header + static_cast<size_t>(stride) * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, header);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  Put32(b, 38, 3780);
  Put32(b, 42, 3780);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      // A palette drawn from the input too, so gray tables are not always the
      // identity.
      const uint8_t v = fillSize ? fill[i % fillSize] : static_cast<uint8_t>(i);
      b[54 + 4 * i] = static_cast<uint8_t>(i);
      b[54 + 4 * i + 1] = (i & 1) ? v : static_cast<uint8_t>(i);
      b[54 + 4 * i + 2] = static_cast<uint8_t>(i);
    }
  }
  for (size_t i = header; i < b.size(); ++i)
    b[i] = fillSize ? fill[(i - header) % fillSize] : static_cast<uint8_t>(i * 131);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint32_t halftone = static_cast<uint32_t>(in.Ranged(0, 9));
  const int32_t colorToGray = in.Ranged(-1, 4);
  GrayParamRec gray{in.RangedFloat(0.25f, 0.85f), in.Ranged(-1, 2), in.Ranged(45, 155)};
  const uint32_t sharpening = static_cast<uint32_t>(in.Ranged(0, 5));
  WaveletParamRec wavelet{in.RangedFloat(0.4f, 5.1f), in.RangedFloat(0.4f, 3.1f),
                          in.Ranged(0, 3)};
  BrightContrastRec bc{in.Ranged(-101, 101), in.Ranged(-101, 101)};
  const uint32_t threshold = static_cast<uint32_t>(in.Ranged(0, 256));
  LocalBinarizeParamRec local{in.Ranged(20, 352), in.Ranged(4, 51), in.Ranged(9, 129),
                              in.Ranged(127, 256)};
  BackgroundParamRec background{in.Ranged(-1, 256), in.Ranged(-1, 256)};
  TrimParamRec trim{static_cast<uint32_t>(in.Ranged(0, 2)), static_cast<uint32_t>(in.Ranged(0, 2))};
  rastrum::SetProcessorCountForTesting(1 + in.Byte() % 4);

  const uint8_t shape = in.Byte();
  std::vector<uint8_t> bmp;
  size_t restSize = 0;
  const uint8_t* rest;
  if ((shape & 15) == 0) {
    rest = in.Rest(&restSize);
    bmp.assign(rest, rest + restSize);  // the loader sees the raw bytes
  } else {
    // 32 .. 400 pixels a side, at most 160000 pixels, either orientation.
    int32_t width = 32 + in.Byte() * 368 / 255;
    int32_t rows = 32 + in.Byte() * 368 / 255;
    while (static_cast<int64_t>(width) * rows > 160000) rows /= 2;
    if (rows < 32) rows = 32;
    const int32_t height = (shape & 16) ? -rows : rows;
    rest = in.Rest(&restSize);
    bmp = MakeBmp(width, height, (shape & 32) ? 8 : 24, rest, restSize);
  }
  if (bmp.empty()) bmp.push_back(0);
  ImageDataRec input{bmp.data(), static_cast<int32_t>(bmp.size())};
  ImageDataRec output{nullptr, 0};
  const int32_t rc = ImageProcess(&input, halftone, colorToGray, &gray, sharpening, &wavelet, &bc,
                                  threshold, &local, &background, &trim, &output);
  if (rc == RASTRUM_OK) {
    // The result must be a whole 1-bit BMP of the promised size.
    if (output.data == nullptr || output.size < 62 + 4 * 32) __builtin_trap();
    const uint8_t* out = static_cast<const uint8_t*>(output.data);
    if (out[0] != 'B' || out[1] != 'M' || out[28] != 1) __builtin_trap();
    volatile uint8_t last = out[output.size - 1];
    (void)last;
  } else if (output.data != nullptr) {
    __builtin_trap();  // nothing is handed out on failure
  }
  ImageDataDestroy(&output.data);
  rastrum::SetProcessorCountForTesting(0);
  return 0;
}
