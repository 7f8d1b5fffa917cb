// Halftoning: gray (0 black .. 255 white) to 1-bit printer dots.
//
// Output rows are MSB-first: pixel x is bit 0x80 >> (x % 8) of byte x / 8, and
// a set bit is a white dot (the 1-bit palette maps 1 to white). The output
// image starts all black; every stage writes whole bytes of every row, with
// the bits past the last pixel left 0.
//
// 8-bit forms read gray = source grayTable[pixel byte]. 24-bit forms (methods
// 0 to 5 and 8) read the colour page directly, one row at a time: gray =
// BC[gray(red, green, blue)] with the per-pixel colour-to-gray rule 0, 1 or 2
// and the brightness/contrast table, so no gray page image is made.
#pragma once

#include <cstdint>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"

namespace rastrum {

// The four ordered-dither matrices, [row mod N][column mod N]; a pixel is
// white when its gray is at least the cell's value.
extern const uint8_t kDitherSupercell16[16][16];  // method 1
extern const uint8_t kDither2[2][2];              // method 2
extern const uint8_t kDither8[8][8];              // method 3
extern const uint8_t kDither16[16][16];           // method 4

// ---- Row kernels (no allocation, no per-pixel calls) ----

// out bit x = gray[x] >= thresholds[x].
void PackAtLeast(const uint8_t* gray, const uint8_t* thresholds, int32_t width, uint8_t* out);
// The same with the threshold of pixel x taken from pattern[x % 16]: one
// vector of thresholds for the whole row (an ordered-dither matrix row of 2,
// 8 or 16 cells repeated, or one fixed threshold), nothing loaded but the
// gray row.
void PackAtLeastRepeating(const uint8_t* gray, const uint8_t pattern[16], int32_t width,
                          uint8_t* out);

// ---- Stages (descriptor in, 1-bit descriptor out) ----
// 24-bit forms also reject a colorToGrayMethod outside 0..2.

int32_t DitherErrorDiffusion8(const BmpInfoDataRec* source, BmpInfoDataRec* output);
int32_t DitherErrorDiffusion24(const BmpInfoDataRec* source, int32_t colorToGrayMethod,
                               const GrayParamRec& grayParam, const BrightContrastRec& bc,
                               BmpInfoDataRec* output);

int32_t DiffuseBackground8(const BmpInfoDataRec* source, const BackgroundParamRec& background,
                           BmpInfoDataRec* output);
int32_t DiffuseBackground24(const BmpInfoDataRec* source, int32_t colorToGrayMethod,
                            const GrayParamRec& grayParam, const BrightContrastRec& bc,
                            const BackgroundParamRec& background, BmpInfoDataRec* output);

// method 1..4
int32_t DitherOrdered8(const BmpInfoDataRec* source, int32_t method, BmpInfoDataRec* output);
int32_t DitherOrdered24(const BmpInfoDataRec* source, int32_t method, int32_t colorToGrayMethod,
                        const GrayParamRec& grayParam, const BrightContrastRec& bc,
                        BmpInfoDataRec* output);

// threshold 0..255; the 8-bit form also takes -1: Otsu chooses it.
int32_t ThresholdFixed8(const BmpInfoDataRec* source, int32_t threshold, BmpInfoDataRec* output);
int32_t ThresholdFixed24(const BmpInfoDataRec* source, int32_t threshold,
                         int32_t colorToGrayMethod, const GrayParamRec& grayParam,
                         const BrightContrastRec& bc, BmpInfoDataRec* output);

// Otsu's threshold of an 8-bit image, in single precision, plus one (below
// 254): the first gray counted white. Images taller or wider than 10000
// pixels are sampled every (size / 10000 + 2)-th stored row / column.
int32_t OtsuThreshold(const BmpInfoDataRec* source, int32_t* threshold);

// Local adaptive binarisation on row-band workers: white when the pixel is
// lighter than its window mean minus AdjustValue; always black below
// LowThreshold, always white from HighThreshold up.
int32_t BinarizeLocal(const BmpInfoDataRec* source, const LocalBinarizeParamRec* param,
                      BmpInfoDataRec* output);

}  // namespace rastrum
