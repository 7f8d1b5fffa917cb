// Whole-image operations that change an image's size: blank-row trimming
// before halftoning, and the bilinear scaler behind ImageResize.
#pragma once

#include <cstdint>

#include "imaging/bmp.h"

namespace rastrum {

// Removes white rows above (trimTop) and/or below (trimBottom) the content; an
// output shorter than 32 rows is made up to 32 as the callers expect. The
// output is created here, with the source's width, depth, resolutions and
// height sign. The 24-bit form takes only 24-bit sources, the 8-bit form only
// 8-bit ones (RASTRUM_ERR_PARAM otherwise). No content at all: RASTRUM_ERR_BLANK.
int32_t TrimBlankRows24(const BmpInfoDataRec* source, uint32_t trimTop, uint32_t trimBottom,
                        BmpInfoDataRec* output);
int32_t TrimBlankRows8(const BmpInfoDataRec* source, uint32_t trimTop, uint32_t trimBottom,
                       BmpInfoDataRec* output);

// Bilinear scaling with 10-bit fixed-point weights into a new bottom-up image
// of newWidth x newHeight: 8-bit (pixel bytes scaled as numbers) and 24-bit.
int32_t ResizeGray(const BmpInfoDataRec* source, int32_t newWidth, int32_t newHeight,
                   BmpInfoDataRec* output);
int32_t ResizeColor(const BmpInfoDataRec* source, int32_t newWidth, int32_t newHeight,
                    BmpInfoDataRec* output);

}  // namespace rastrum
