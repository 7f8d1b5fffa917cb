// Zipwell.dll: the page-graphic compressor the renderer loads at run time.
// Both exports write into the caller's buffer of twice the input size.
#include <cstdint>

#include "siblings/zipwell/zipwell_codec.h"

#define ZIPWELL_EXPORT extern "C" __attribute__((visibility("default")))

// The inline graphic's body after ":Z64:". *dstLength comes in holding the
// source length (the buffer itself holds twice that) and goes out holding the
// bytes written. 0 on success; 2 when the result cannot fit, which only
// happens for inputs of a few dozen bytes (deflate's fixed framing), never for
// a graphic padded to 32 x 32 dots.
ZIPWELL_EXPORT int32_t QTU64Compress(const uint8_t* src, uint32_t srcLength, uint8_t* dst,
                                     uint32_t* dstLength) {
  if (dstLength == nullptr) return zipwell::kBadArgument;
  uint32_t written = 0;
  const int32_t rc = zipwell::EncodeZ64(src, srcLength, dst, 2ull * srcLength, &written,
                                        zipwell::kDefaultLevel);
  *dstLength = written;
  return rc;
}

// The stored graphic's body after "~DG000.GRF,total,row,". *dstLength comes in
// as 0 and goes out holding the bytes written. Never longer than plain hex, so
// it always fits twice the input.
ZIPWELL_EXPORT int32_t GRFZipwell(const uint8_t* src, uint32_t srcLength, uint32_t bytesPerRow,
                                  uint8_t* dst, uint32_t* dstLength) {
  if (dstLength == nullptr) return zipwell::kBadArgument;
  uint32_t written = 0;
  const int32_t rc =
      zipwell::EncodeGrfHex(src, srcLength, bytesPerRow, dst, 2ull * srcLength, &written);
  *dstLength = written;
  return rc;
}
