// Rastrum: the driver's image library. Public C interface shared by the
// library and the two plug-ins that load it by path and resolve its exports by
// name ("ImageProcess", "ImageResize", "ImageSaveFile", "ImageDataDestroy").
//
// Images cross the boundary as whole BMP file images, either in memory
// (ImageDataRec::size > 0) or in a file named by a NUL-terminated narrow path
// (size == 0). Every record below crosses the boundary, so its layout is fixed
// and checked at compile time for both the 64-bit and the 32-bit build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(_WIN32) && !defined(_WIN64)
#define RASTRUM_CALL __stdcall
#else
#define RASTRUM_CALL
#endif

#if defined(_WIN32)
#define RASTRUM_EXPORT __declspec(dllexport)
#else
#define RASTRUM_EXPORT __attribute__((visibility("default")))
#endif

// Result codes of the exports and of every internal stage. 6 is never returned.
enum : int32_t {
  RASTRUM_OK = 0,
  RASTRUM_ERR_PARAM = 1,   // null pointer, value out of range, image too small or truncated
  RASTRUM_ERR_FORMAT = 2,  // not "BM", depth other than 8/24, compressed, bad output depth
  RASTRUM_ERR_FILE = 3,    // a file cannot be opened, read or written in full
  RASTRUM_ERR_MEMORY = 4,  // a buffer cannot be allocated
  RASTRUM_ERR_THREAD = 5,  // a worker thread cannot be started
  RASTRUM_ERR_BLANK = 7,   // blank-row trimming found no row with a non-white pixel
};

// Input: data is the BMP file image (size > 0 bytes) or a path (size == 0).
// Output of ImageProcess/ImageResize: in memory mode the library sets data to a
// new buffer (free it with ImageDataDestroy(&rec.data)) and size to its length;
// in path mode the caller puts the output path in data before the call.
struct ImageDataRec {
  void* data;
  int32_t size;
};

struct GrayParamRec {
  float RGBMinValueRatio;  // 0.3 .. 0.8
  int32_t method;          // 0 = compress colour pixels only, 1 = all pixels
  int32_t MaxGray;         // 50 .. 150
};

struct WaveletParamRec {
  float BorderEnhance;  // 0.5 .. 5.0
  float BrightEnhance;  // 0.5 .. 3.0
  int32_t levels;       // 1 .. 2
};

struct BrightContrastRec {
  int32_t brightness;  // -100 .. 100
  int32_t contrast;    // -100 .. 100
};

struct LocalBinarizeParamRec {
  int32_t BlockSize;      // 21 .. 351
  int32_t AdjustValue;    // 5 .. 50
  int32_t LowThreshold;   // 10 .. 128
  int32_t HighThreshold;  // 128 .. 255
};

struct BackgroundParamRec {
  int32_t BackgroundGray;  // 0 .. 255
  int32_t threshold;       // 0 .. 255
};

struct TrimParamRec {
  uint32_t trimTop;     // 0 .. 1
  uint32_t trimBottom;  // 0 .. 1
};

static_assert(offsetof(ImageDataRec, data) == 0);
static_assert(offsetof(ImageDataRec, size) == sizeof(void*));
static_assert(sizeof(ImageDataRec) == (sizeof(void*) == 8 ? 16 : 8));
static_assert(sizeof(GrayParamRec) == 12 && offsetof(GrayParamRec, method) == 4 &&
              offsetof(GrayParamRec, MaxGray) == 8);
static_assert(sizeof(WaveletParamRec) == 12 && offsetof(WaveletParamRec, BrightEnhance) == 4 &&
              offsetof(WaveletParamRec, levels) == 8);
static_assert(sizeof(BrightContrastRec) == 8 && offsetof(BrightContrastRec, contrast) == 4);
static_assert(sizeof(LocalBinarizeParamRec) == 16 &&
              offsetof(LocalBinarizeParamRec, AdjustValue) == 4 &&
              offsetof(LocalBinarizeParamRec, LowThreshold) == 8 &&
              offsetof(LocalBinarizeParamRec, HighThreshold) == 12);
static_assert(sizeof(BackgroundParamRec) == 8 && offsetof(BackgroundParamRec, threshold) == 4);
static_assert(sizeof(TrimParamRec) == 8 && offsetof(TrimParamRec, trimBottom) == 4);
static_assert(sizeof(float) == 4);

extern "C" {

// A 24-bit or 8-bit BMP in, a 1-bit BMP of the same size and orientation out.
RASTRUM_EXPORT int32_t RASTRUM_CALL ImageProcess(
    ImageDataRec* in, uint32_t halftoneMethod, int32_t colorToGrayMethod,
    GrayParamRec* grayParam, uint32_t sharpening, WaveletParamRec* waveletParam,
    BrightContrastRec* brightContrast, uint32_t GlobalThreshold,
    LocalBinarizeParamRec* localBinarizeParam, BackgroundParamRec* backgroundParam,
    TrimParamRec* trimParam, ImageDataRec* out);

// An 8-bit or 24-bit BMP scaled to newWidth x newHeight (bilinear), same depth,
// always stored bottom-up.
RASTRUM_EXPORT int32_t RASTRUM_CALL ImageResize(ImageDataRec* in, int32_t newWidth,
                                                int32_t newHeight, ImageDataRec* out);

// Releases a buffer handed out by ImageProcess or ImageResize and nulls the
// pointer; pass &out.data. Always returns 0.
RASTRUM_EXPORT int32_t RASTRUM_CALL ImageDataDestroy(void** buffer);

// Keeps copies of two path strings in module-wide buffers; nothing reads them.
// Always returns 0.
RASTRUM_EXPORT int32_t RASTRUM_CALL ImageSaveFile(const char* first, const char* second);

}  // extern "C"

// Pointer types for callers that resolve the exports by name.
using ImageProcessFn = int32_t(RASTRUM_CALL*)(ImageDataRec*, uint32_t, int32_t, GrayParamRec*,
                                              uint32_t, WaveletParamRec*, BrightContrastRec*,
                                              uint32_t, LocalBinarizeParamRec*,
                                              BackgroundParamRec*, TrimParamRec*, ImageDataRec*);
using ImageResizeFn = int32_t(RASTRUM_CALL*)(ImageDataRec*, int32_t, int32_t, ImageDataRec*);
using ImageDataDestroyFn = int32_t(RASTRUM_CALL*)(void**);
using ImageSaveFileFn = int32_t(RASTRUM_CALL*)(const char*, const char*);
// Each is exactly the type of its export: a call through another is undefined.
static_assert(std::is_same_v<ImageProcessFn, decltype(&ImageProcess)>);
static_assert(std::is_same_v<ImageResizeFn, decltype(&ImageResize)>);
static_assert(std::is_same_v<ImageDataDestroyFn, decltype(&ImageDataDestroy)>);
static_assert(std::is_same_v<ImageSaveFileFn, decltype(&ImageSaveFile)>);
