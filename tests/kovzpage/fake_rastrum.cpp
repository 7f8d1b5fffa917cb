// A stand-in for Rastrum.dll that records what ImageProcess was given and
// answers what the test asks for, so the page image's checks of the library's
// output can be driven. The test sets g_fakeMode through dlsym.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/rastrum.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_DATA __attribute__((visibility("default")))

// 0: a white 1-bit page of the input's size; 1: result code 4; 2: no output
// buffer; 3: a pixel offset past the output; 4: a pixel offset inside the
// headers; 5: only the first half of the pixel rows, all black; 6: a whole
// page, all black.
extern "C" {
FAKE_DATA int32_t g_fakeMode = 0;
FAKE_DATA uint32_t g_fakeArgs[16] = {};
FAKE_DATA float g_fakeFloats[4] = {};
}

namespace {
int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24));
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

FAKE_EXPORT int32_t ImageProcess(ImageDataRec* in, uint32_t halftoneMethod,
                                 int32_t colorToGrayMethod, GrayParamRec* gray,
                                 uint32_t sharpening, WaveletParamRec* wavelet,
                                 BrightContrastRec* bc, uint32_t globalThreshold,
                                 LocalBinarizeParamRec* local, BackgroundParamRec* background,
                                 TrimParamRec* trim, ImageDataRec* out) {
  const uint32_t args[16] = {halftoneMethod, static_cast<uint32_t>(colorToGrayMethod),
                             sharpening, static_cast<uint32_t>(bc->brightness),
                             static_cast<uint32_t>(bc->contrast), static_cast<uint32_t>(gray->method),
                             static_cast<uint32_t>(gray->MaxGray), static_cast<uint32_t>(wavelet->levels),
                             globalThreshold, static_cast<uint32_t>(local->BlockSize),
                             static_cast<uint32_t>(local->AdjustValue),
                             static_cast<uint32_t>(local->LowThreshold),
                             static_cast<uint32_t>(local->HighThreshold),
                             static_cast<uint32_t>(background->BackgroundGray),
                             static_cast<uint32_t>(background->threshold),
                             trim->trimTop + 2 * trim->trimBottom};
  std::memcpy(g_fakeArgs, args, sizeof(args));
  g_fakeFloats[0] = gray->RGBMinValueRatio;
  g_fakeFloats[1] = wavelet->BorderEnhance;
  g_fakeFloats[2] = wavelet->BrightEnhance;
  if (g_fakeMode == 1) return 4;
  if (g_fakeMode == 2) return 0;
  const auto* file = static_cast<const uint8_t*>(in->data);
  const int32_t w = Read32(file + 18);
  const int32_t h = -Read32(file + 22);
  const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  uint32_t rows = static_cast<uint32_t>(h);
  if (g_fakeMode == 5) rows /= 2;
  const uint32_t size = 62 + stride * rows;
  auto* bmp = static_cast<uint8_t*>(std::malloc(size));
  std::memset(bmp, g_fakeMode == 5 || g_fakeMode == 6 ? 0x00 : 0xFF, size);
  std::memset(bmp, 0, 62);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp + 2, size);
  Put32(bmp + 10, g_fakeMode == 3 ? size + 100 : g_fakeMode == 4 ? 20 : 62);
  Put32(bmp + 14, 40);
  Put32(bmp + 18, static_cast<uint32_t>(w));
  Put32(bmp + 22, static_cast<uint32_t>(-h));
  bmp[26] = 1;
  bmp[28] = 1;
  out->data = bmp;
  out->size = static_cast<int32_t>(size);
  return 0;
}

FAKE_EXPORT int32_t ImageDataDestroy(void** buffer) {
  std::free(*buffer);
  *buffer = nullptr;
  return 0;
}

FAKE_EXPORT int32_t ImageResize(ImageDataRec*, int32_t, int32_t, ImageDataRec*) { return 1; }
