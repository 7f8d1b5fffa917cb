// The two page-graphic encoders behind Zipwell.dll, kept apart from the C
// exports so that they can be benchmarked alone.
//
// Z64 (the inline graphic, after ":Z64:"): the zlib-wrapped deflate stream of
// the bitmap as base64 text (standard alphabet, '=' padding, no line breaks),
// then ':' and the CRC-16/XMODEM of that base64 text as four upper-case hex
// digits. The printer checks the CRC before it inflates.
//
// GRF compressed hex (the stored graphic, after "~DG000.GRF,total,row,"): each
// row as upper-case hex digits, two per byte, high nibble first, where
//   G..Y      before a digit repeat it 1..19 times,
//   g..z      before a digit (or before G..Y) add 20..400 repeats,
//   ','       fills the rest of the row with '0',
//   ':'       repeats the previous row.
// '!' (fill the rest with 'F') is never written: printers and tools do not agree
// on what it fills.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipwell {

enum Result : int32_t {
  kOk = 0,
  kBadArgument = 1,  // null pointer with a non-zero length, bytes per row 0, sizes beyond 32 bits
  kNoRoom = 2,       // the encoding does not fit the output (only tiny Z64 inputs)
  kNoMemory = 3,
};

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* data, size_t length);

// Encodes `srcLength` bytes as Z64 into `dst`, which holds `capacity` bytes.
// Writes the byte count to *written. `level` is libdeflate's (0 to 12).
int32_t EncodeZ64(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint64_t capacity,
                  uint32_t* written, int level);

// Encodes `srcLength` bytes of rows `bytesPerRow` long as GRF compressed hex.
// The result is never longer than plain hex (2 x srcLength): a repeat count is
// used only where it is shorter than the digits it stands for.
int32_t EncodeGrfHex(const uint8_t* src, uint32_t srcLength, uint32_t bytesPerRow, uint8_t* dst,
                     uint64_t capacity, uint32_t* written);

// The deflate effort the export uses. On label pages level 6 is as fast as
// level 1 and makes a smaller body; levels 9 and 12 shrink it by another tenth
// or fifth at three to a hundred times the time (bench/zipwell).
constexpr int kDefaultLevel = 6;

}  // namespace zipwell
