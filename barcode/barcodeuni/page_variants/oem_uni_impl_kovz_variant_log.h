// Log lines that the KOVZ page-image variants share.
#pragma once

#include <cstdint>

#include "barcode/barcodeuni/page/page_image.h"

// The dithering settings that a 1-bit band of the paper-saving and
// bitmap-card pages logs (they serve nothing else).
void LogMonoDithering(const CPageImageCall& call);
// The sizes of a quarter-turned page: rows of the turned page in bytes.
void LogTurnedSizes(const CPageImageCall& call);
// The graphic's width and height in dots and its padded sizes.
void LogGraphicSizes(const CPageImageCall& call, int64_t widthDot, int64_t heightDot);
