// ImageProcess: a 24-bit colour or 8-bit gray BMP in, a 1-bit BMP of the same
// size and orientation out. Stages in order: argument checks, load, optional
// blank-row trimming, colour to gray, brightness/contrast, sharpening,
// halftone, store.
//
// Two routes for a colour page. The direct route (halftone methods 0 to 5 and
// 8 with colour-to-gray 0 to 2 and no sharpening: the renderer's usual page)
// reads the colour rows inside the halftone stage and makes no gray image. The
// gray route (Otsu, local binarisation, gray compression or any sharpening)
// converts the page into an 8-bit image first, because those stages need the
// whole gray page.
#include "imaging/image_process.h"

#include <new>

#include "imaging/stages/gray.h"
#include "imaging/stages/halftone.h"
#include "imaging/stages/sharpen.h"
#include "imaging/stages/trim_resize.h"

namespace rastrum {

namespace {

// Releases a descriptor's image on every return; harmless for images whose
// buffer was handed to the caller or belongs to the caller.
struct ImageHolder {
  // The descriptor this holder owns; the destructor hands it to ReleaseBmpImage, so whatever
  // buffer a stage puts here is freed when the holder goes out of scope.
  BmpInfoDataRec image;
  ImageHolder() = default;
  // Copying is deleted so that two holders can never release the same buffer.
  ImageHolder(const ImageHolder&) = delete;
  ImageHolder& operator=(const ImageHolder&) = delete;
  // Runs on every exit, including each early error return below, so no stage has to free its
  // intermediate images itself.
  ~ImageHolder() { ReleaseBmpImage(&image); }
};

// Both bounds are inclusive, so 0.3f and 0.8f pass for RGBMinValueRatio.
bool InRange(float value, float low, float high) {
  // Written so that a NaN fails.
  return value >= low && value <= high;
}

// Both bounds are inclusive: a BlockSize of 351 passes and 352 fails.
bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// An 8-bit image of the source's size, orientation and resolutions.
int32_t MakeGrayLike(const BmpInfoDataRec& source, BmpInfoDataRec* gray) {
  *gray = BmpInfoDataRec{};
  // Only size, depth and resolutions are copied onto the zeroed record; the pixels are left to
  // whichever stage fills this image.
  gray->width = source.width;
  gray->height = source.height;
  // The depth is always 8, even for a 24-bit source, which is how the gray route gets a gray
  // target for a colour page.
  gray->bitCount = 8;
  gray->xPelsPerMeter = source.xPelsPerMeter;
  gray->yPelsPerMeter = source.yPelsPerMeter;
  // A nonzero result is an error code that every caller returns unchanged.
  return CreateBmpImage(gray);
}

}  // namespace

// Returns the first failing check; nothing is loaded or allocated here.
int32_t ValidateProcessArgs(const ImageDataRec* in, uint32_t halftoneMethod,
                            int32_t colorToGrayMethod, const GrayParamRec* grayParam,
                            uint32_t sharpening, const WaveletParamRec* waveletParam,
                            const BrightContrastRec* brightContrast, uint32_t GlobalThreshold,
                            const LocalBinarizeParamRec* localBinarizeParam,
                            const BackgroundParamRec* backgroundParam,
                            const TrimParamRec* trimParam, const ImageDataRec* out) {
  // data is needed in both modes: it holds either the BMP bytes or the input path.
  if (in == nullptr || in->data == nullptr) return RASTRUM_ERR_PARAM;
  if (in->size < 0) return RASTRUM_ERR_PARAM;
  if (out == nullptr) return RASTRUM_ERR_PARAM;
  // A size of 0 puts the whole call in path mode, so the caller must already have put the output
  // path in out->data; in memory mode out->data may be null because the library fills it.
  if (in->size == 0 && out->data == nullptr) return RASTRUM_ERR_PARAM;  // no output path
  if (halftoneMethod > 8) return RASTRUM_ERR_PARAM;
  // The cast turns a negative method into a large unsigned value, so -1 fails just as 4 does.
  if (static_cast<uint32_t>(colorToGrayMethod) > 3) return RASTRUM_ERR_PARAM;
  // Every record is checked whatever the methods chosen, so a null one is
  // refused rather than read.
  if (grayParam == nullptr || !InRange(grayParam->RGBMinValueRatio, 0.3f, 0.8f))
    return RASTRUM_ERR_PARAM;
  // grayParam->method is not range-checked here; only the colour-to-gray 3 branch of
  // ProcessColorImage refuses a value other than 0 or 1.
  if (!InRange(grayParam->MaxGray, 50, 150)) return RASTRUM_ERR_PARAM;
  // 4 selects the wavelet stage; 1 to 3 are passed through to SharpenImage as its mode.
  if (sharpening > 4) return RASTRUM_ERR_PARAM;
  if (waveletParam == nullptr || !InRange(waveletParam->BorderEnhance, 0.5f, 5.0f) ||
      !InRange(waveletParam->BrightEnhance, 0.5f, 3.0f) || !InRange(waveletParam->levels, 1, 2))
    return RASTRUM_ERR_PARAM;
  if (brightContrast == nullptr || !InRange(brightContrast->brightness, -100, 100) ||
      !InRange(brightContrast->contrast, -100, 100))
    return RASTRUM_ERR_PARAM;
  // Only halftone method 5 reads GlobalThreshold.
  if (GlobalThreshold > 255) return RASTRUM_ERR_PARAM;
  if (localBinarizeParam == nullptr || !InRange(localBinarizeParam->BlockSize, 21, 351) ||
      !InRange(localBinarizeParam->AdjustValue, 5, 50) ||
      !InRange(localBinarizeParam->LowThreshold, 10, 128) ||
      !InRange(localBinarizeParam->HighThreshold, 128, 255))
    return RASTRUM_ERR_PARAM;
  // As with colorToGrayMethod, the unsigned casts make negative values fail along with values
  // above 255.
  if (backgroundParam == nullptr ||
      static_cast<uint32_t>(backgroundParam->BackgroundGray) > 255 ||
      static_cast<uint32_t>(backgroundParam->threshold) > 255)
    return RASTRUM_ERR_PARAM;
  // Each flag is 0 or 1; RunImageProcess trims when either one is 1.
  if (trimParam == nullptr || trimParam->trimTop > 1 || trimParam->trimBottom > 1)
    return RASTRUM_ERR_PARAM;
  return RASTRUM_OK;
}

int32_t ProcessGrayImage(const BmpInfoDataRec* source, uint32_t halftoneMethod,
                         uint32_t sharpening, const WaveletParamRec& waveletParam,
                         const BrightContrastRec& brightContrast, uint32_t GlobalThreshold,
                         const LocalBinarizeParamRec& localBinarizeParam,
                         const BackgroundParamRec& backgroundParam, BmpInfoDataRec* output) {
  // A null or inconsistent descriptor is refused before any stage reads it.
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK) return RASTRUM_ERR_PARAM;
  // current always points at the newest image, so each stage reads the previous stage's result and
  // the source itself is never written.
  const BmpInfoDataRec* current = source;
  ImageHolder adjusted, sharpened;
  // When both values are 0 the stage and its buffer are skipped entirely.
  if (brightContrast.brightness != 0 || brightContrast.contrast != 0) {
    if (const int32_t rc = MakeGrayLike(*current, &adjusted.image)) return rc;
    if (const int32_t rc = ApplyBrightContrast(current, brightContrast, &adjusted.image))
      return rc;
    current = &adjusted.image;
  }
  if (sharpening > 0) {
    if (const int32_t rc = MakeGrayLike(*current, &sharpened.image)) return rc;
    // Sharpening 4 takes the wavelet record; 1 to 3 go to SharpenImage, which ignores
    // waveletParam.
    const int32_t rc = sharpening == 4
                           ? WaveletSharpen(current, waveletParam, &sharpened.image)
                           : SharpenImage(current, static_cast<int32_t>(sharpening),
                                          &sharpened.image);
    if (rc != RASTRUM_OK) return rc;
    current = &sharpened.image;
  }
  // Method 0 is error diffusion, 1 to 4 ordered dithering with the method number passed on, 5 a
  // fixed threshold, 7 local binarisation and 8 background diffusion.
  switch (halftoneMethod) {
    case 0: return DitherErrorDiffusion8(current, output);
    case 1: case 2: case 3: case 4:
      return DitherOrdered8(current, static_cast<int32_t>(halftoneMethod), output);
    case 5: return ThresholdFixed8(current, static_cast<int32_t>(GlobalThreshold), output);
    // -1 is passed in place of a threshold, so GlobalThreshold is ignored for method 6.
    case 6: return ThresholdFixed8(current, -1, output);
    case 7: return BinarizeLocal(current, &localBinarizeParam, output);
    case 8: return DiffuseBackground8(current, backgroundParam, output);
    // Reached only when a caller skips ValidateProcessArgs, since validation limits the method to
    // 0..8.
    default: return RASTRUM_ERR_PARAM;
  }
}

int32_t ProcessColorImage(const BmpInfoDataRec* source, uint32_t halftoneMethod,
                          int32_t colorToGrayMethod, const GrayParamRec& grayParam,
                          uint32_t sharpening, const WaveletParamRec& waveletParam,
                          const BrightContrastRec& brightContrast, uint32_t GlobalThreshold,
                          const LocalBinarizeParamRec& localBinarizeParam,
                          const BackgroundParamRec& backgroundParam, BmpInfoDataRec* output) {
  if (source == nullptr || CheckBmpDescriptor(source) != RASTRUM_OK) return RASTRUM_ERR_PARAM;
  // For example, halftone 0 with colour-to-gray 1 and no sharpening takes the direct route, while
  // halftone 8 with sharpening 2 takes the gray route.
  const bool grayRoute =
      halftoneMethod == 6 || halftoneMethod == 7 || colorToGrayMethod == 3 || sharpening > 0;
  if (grayRoute) {
    // Declared inside the branch, so the gray page is released as soon as ProcessGrayImage has
    // written the output.
    ImageHolder gray;
    if (const int32_t rc = MakeGrayLike(*source, &gray.image)) return rc;
    int32_t rc;
    switch (colorToGrayMethod) {
      case 0: rc = ConvertToGrayLuma(source, &gray.image); break;
      case 1: rc = ConvertToGrayMinimum(source, &gray.image); break;
      case 2: rc = ConvertToGrayDynamic(source, grayParam.RGBMinValueRatio, &gray.image); break;
      case 3:
        // The only place grayParam.method is checked.
        if (grayParam.method == 0)
          rc = CompressGrayColorOnly(source, grayParam.MaxGray, &gray.image);
        else if (grayParam.method == 1)
          rc = CompressGrayAll(source, grayParam.MaxGray, &gray.image);
        else
          rc = RASTRUM_ERR_PARAM;
        break;
      default: rc = RASTRUM_ERR_PARAM; break;
    }
    if (rc != RASTRUM_OK) return rc;
    // On this route brightness/contrast is applied to the gray page inside ProcessGrayImage; on
    // the direct route the 24-bit halftone functions receive it instead.
    return ProcessGrayImage(&gray.image, halftoneMethod, sharpening, waveletParam, brightContrast,
                            GlobalThreshold, localBinarizeParam, backgroundParam, output);
  }
  // Methods 6 and 7 always take the gray route, so they never arrive here; other values fall to
  // the default.
  switch (halftoneMethod) {
    case 0:
      return DitherErrorDiffusion24(source, colorToGrayMethod, grayParam, brightContrast, output);
    case 1: case 2: case 3: case 4:
      return DitherOrdered24(source, static_cast<int32_t>(halftoneMethod), colorToGrayMethod,
                             grayParam, brightContrast, output);
    case 5:
      return ThresholdFixed24(source, static_cast<int32_t>(GlobalThreshold), colorToGrayMethod,
                              grayParam, brightContrast, output);
    case 8:
      return DiffuseBackground24(source, colorToGrayMethod, grayParam, brightContrast,
                                 backgroundParam, output);
    default: return RASTRUM_ERR_PARAM;
  }
}

namespace {

int32_t RunImageProcess(ImageDataRec* in, uint32_t halftoneMethod, int32_t colorToGrayMethod,
                        GrayParamRec* grayParam, uint32_t sharpening,
                        WaveletParamRec* waveletParam, BrightContrastRec* brightContrast,
                        uint32_t GlobalThreshold, LocalBinarizeParamRec* localBinarizeParam,
                        BackgroundParamRec* backgroundParam, TrimParamRec* trimParam,
                        ImageDataRec* out) {
  // The holders are declared before validation so that every later return releases whatever has
  // been loaded or allocated.
  ImageHolder source, trimmed, output;
  if (const int32_t rc = ValidateProcessArgs(in, halftoneMethod, colorToGrayMethod, grayParam,
                                             sharpening, waveletParam, brightContrast,
                                             GlobalThreshold, localBinarizeParam,
                                             backgroundParam, trimParam, out))
    return rc;
  // The input is read from memory or from the path, depending on in->size.
  if (const int32_t rc = LoadBmpImage(in, &source.image)) return rc;

  const BmpInfoDataRec* image = &source.image;
  // Images of 32 rows or columns are never trimmed: nothing smaller is valid.
  if (image->width > 32 && RowCount(*image) > 32 &&
      (trimParam->trimTop == 1 || trimParam->trimBottom == 1)) {
    // The depth picks the trimming routine; if no row holds a non-white pixel the result is
    // RASTRUM_ERR_BLANK and the call ends there.
    const int32_t rc =
        image->bitCount == 24
            ? TrimBlankRows24(image, trimParam->trimTop, trimParam->trimBottom, &trimmed.image)
            : TrimBlankRows8(image, trimParam->trimTop, trimParam->trimBottom, &trimmed.image);
    if (rc != RASTRUM_OK) return rc;
    // Every later stage reads the trimmed page, so the output takes its smaller height.
    image = &trimmed.image;
  }

  // The output takes the size and resolutions of the page after trimming; height is copied as is,
  // keeping the row order.
  output.image.width = image->width;
  output.image.height = image->height;
  output.image.bitCount = 1;
  output.image.xPelsPerMeter = image->xPelsPerMeter;
  output.image.yPelsPerMeter = image->yPelsPerMeter;
  // The 1-bit buffer is allocated before any processing, and the stages only fill it.
  if (const int32_t rc = CreateBmpImage(&output.image)) return rc;

  // A loaded image is 24-bit or 8-bit, so any depth other than 24 goes down the gray path.
  const int32_t rc =
      image->bitCount == 24
          ? ProcessColorImage(image, halftoneMethod, colorToGrayMethod, *grayParam, sharpening,
                              *waveletParam, *brightContrast, GlobalThreshold,
                              *localBinarizeParam, *backgroundParam, &output.image)
          : ProcessGrayImage(image, halftoneMethod, sharpening, *waveletParam, *brightContrast,
                             GlobalThreshold, *localBinarizeParam, *backgroundParam,
                             &output.image);
  // On failure the output holder frees the half-written buffer and out is left unchanged.
  if (rc != RASTRUM_OK) return rc;
  // In memory mode the buffer now belongs to the caller; the holders release
  // everything else.
  return StoreBmpImage(&output.image, in->size, out);
}

}  // namespace

}  // namespace rastrum

extern "C" RASTRUM_EXPORT int32_t RASTRUM_CALL ImageProcess(
    ImageDataRec* in, uint32_t halftoneMethod, int32_t colorToGrayMethod, GrayParamRec* grayParam,
    uint32_t sharpening, WaveletParamRec* waveletParam, BrightContrastRec* brightContrast,
    uint32_t GlobalThreshold, LocalBinarizeParamRec* localBinarizeParam,
    BackgroundParamRec* backgroundParam, TrimParamRec* trimParam, ImageDataRec* out) {
  try {
    // Each error is reported by a return code; the export itself never throws.
    return rastrum::RunImageProcess(in, halftoneMethod, colorToGrayMethod, grayParam, sharpening,
                                    waveletParam, brightContrast, GlobalThreshold,
                                    localBinarizeParam, backgroundParam, trimParam, out);
  } catch (...) {
    // Only allocations can throw here; nothing may cross the C boundary.
    return RASTRUM_ERR_MEMORY;
  }
}
