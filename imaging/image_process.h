// The ImageProcess pipeline's internal entry points, for the tests.
#pragma once

#include <cstdint>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"

namespace rastrum {

// RASTRUM_OK or RASTRUM_ERR_PARAM; the checks run in a fixed order and every
// range is tested whatever the methods chosen. A NaN fails every float range.
int32_t ValidateProcessArgs(const ImageDataRec* in, uint32_t halftoneMethod,
                            int32_t colorToGrayMethod, const GrayParamRec* grayParam,
                            uint32_t sharpening, const WaveletParamRec* waveletParam,
                            const BrightContrastRec* brightContrast, uint32_t GlobalThreshold,
                            const LocalBinarizeParamRec* localBinarizeParam,
                            const BackgroundParamRec* backgroundParam,
                            const TrimParamRec* trimParam, const ImageDataRec* out);

// 24-bit source to the 1-bit output, by the direct or the gray route.
int32_t ProcessColorImage(const BmpInfoDataRec* source, uint32_t halftoneMethod,
                          int32_t colorToGrayMethod, const GrayParamRec& grayParam,
                          uint32_t sharpening, const WaveletParamRec& waveletParam,
                          const BrightContrastRec& brightContrast, uint32_t GlobalThreshold,
                          const LocalBinarizeParamRec& localBinarizeParam,
                          const BackgroundParamRec& backgroundParam, BmpInfoDataRec* output);

// 8-bit source to the 1-bit output: brightness/contrast, sharpening, halftone.
int32_t ProcessGrayImage(const BmpInfoDataRec* source, uint32_t halftoneMethod,
                         uint32_t sharpening, const WaveletParamRec& waveletParam,
                         const BrightContrastRec& brightContrast, uint32_t GlobalThreshold,
                         const LocalBinarizeParamRec& localBinarizeParam,
                         const BackgroundParamRec& backgroundParam, BmpInfoDataRec* output);

}  // namespace rastrum
