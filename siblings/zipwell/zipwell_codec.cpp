#include "siblings/zipwell/zipwell_codec.h"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace zipwell {
namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";

// Writes base64 of `length` bytes at dst; returns the characters written.
size_t Base64(const uint8_t* src, size_t length, uint8_t* dst) {
  uint8_t* out = dst;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{src[i]} << 16) | (uint32_t{src[i + 1]} << 8) | src[i + 2];
    out[0] = kBase64[v >> 18];
    out[1] = kBase64[(v >> 12) & 63];
    out[2] = kBase64[(v >> 6) & 63];
    out[3] = kBase64[v & 63];
    out += 4;
  }
  if (i < length) {
    const bool two = i + 1 < length;
    const uint32_t v = (uint32_t{src[i]} << 16) | (two ? uint32_t{src[i + 1]} << 8 : 0);
    out[0] = kBase64[v >> 18];
    out[1] = kBase64[(v >> 12) & 63];
    out[2] = two ? kBase64[(v >> 6) & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  return static_cast<size_t>(out - dst);
}

// Output with a hard end; a write past it sets the overflow flag and is dropped.
class Sink {
 public:
  Sink(uint8_t* dst, uint64_t capacity) : m_dst(dst), m_capacity(capacity) {}
  void Put(uint8_t c) {
    if (m_length < m_capacity) m_dst[m_length++] = c;
    else m_overflow = true;
  }
  uint64_t Length() const { return m_length; }
  bool Overflow() const { return m_overflow; }

 private:
  uint8_t* m_dst;
  uint64_t m_capacity;
  uint64_t m_length = 0;
  bool m_overflow = false;
};

// One run of `count` equal hex digits. Counts above 400 are split into runs
// of at most 400, each with its own digit: a count letter never repeats.
void PutRun(Sink& out, uint8_t digit, uint32_t count) {
  while (count > 0) {
    const uint32_t k = count < 400 ? count : 400;
    count -= k;
    if (k <= 2) {  // "FF" is as short as "HF"
      for (uint32_t i = 0; i < k; ++i) out.Put(digit);
      continue;
    }
    if (k / 20 != 0) out.Put(static_cast<uint8_t>('g' + k / 20 - 1));
    if (k % 20 != 0) out.Put(static_cast<uint8_t>('G' + k % 20 - 1));
    out.Put(digit);
  }
}

inline uint8_t Nibble(const uint8_t* row, uint32_t j) {
  const uint8_t b = row[j >> 1];
  return (j & 1) ? (b & 0x0F) : (b >> 4);
}

// Nibbles [0, end) of one row as runs.
void PutRowRuns(Sink& out, const uint8_t* row, uint32_t end) {
  uint32_t j = 0;
  while (j < end) {
    const uint8_t v = Nibble(row, j);
    uint32_t k = j + 1;
    if (k < end && (k & 1) && Nibble(row, k) == v) ++k;
    // Whole bytes of the same two digits: compare bytes, not nibbles.
    const uint8_t pair = static_cast<uint8_t>(v * 0x11);
    while (k + 1 < end && !(k & 1) && row[k >> 1] == pair) k += 2;
    while (k < end && Nibble(row, k) == v) ++k;
    PutRun(out, static_cast<uint8_t>(kHex[v]), k - j);
    j = k;
  }
}

}  // namespace

uint16_t Crc16Xmodem(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

int32_t EncodeZ64(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint64_t capacity,
                  uint32_t* written, int level) {
  if (written == nullptr || (src == nullptr && srcLength != 0) || dst == nullptr) {
    return kBadArgument;
  }
  *written = 0;
  if (capacity > 0xFFFFFFFFull) capacity = 0xFFFFFFFFull;  // the length is reported in 32 bits
  // Room for base64 groups after the ':' and four CRC digits: the largest
  // deflate stream that still fits, in whole 3-byte groups.
  if (capacity < 5 + 4) return kNoRoom;
  uint64_t maxDeflate = (capacity - 5) / 4 * 3;

  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (compressor == nullptr) return kNoMemory;
  // No stream is longer than libdeflate's bound: a smaller block suffices.
  const uint64_t bound = libdeflate_zlib_compress_bound(compressor, srcLength);
  if (bound < maxDeflate) maxDeflate = bound;
  auto* deflated = static_cast<uint8_t*>(std::malloc(maxDeflate));
  if (deflated == nullptr) {
    libdeflate_free_compressor(compressor);
    return kNoMemory;
  }
  // 0 means the stream did not fit in maxDeflate bytes.
  const size_t zlen = libdeflate_zlib_compress(compressor, src, srcLength, deflated, maxDeflate);
  libdeflate_free_compressor(compressor);
  if (zlen == 0) {
    std::free(deflated);
    return kNoRoom;
  }
  const size_t textLength = Base64(deflated, zlen, dst);
  std::free(deflated);
  const uint16_t crc = Crc16Xmodem(dst, textLength);
  uint8_t* tail = dst + textLength;
  tail[0] = ':';
  for (int i = 0; i < 4; ++i) tail[1 + i] = kHex[(crc >> (12 - 4 * i)) & 0x0F];
  *written = static_cast<uint32_t>(textLength + 5);
  return kOk;
}

int32_t EncodeGrfHex(const uint8_t* src, uint32_t srcLength, uint32_t bytesPerRow, uint8_t* dst,
                     uint64_t capacity, uint32_t* written) {
  if (written == nullptr) return kBadArgument;
  *written = 0;
  if (srcLength == 0) return kOk;  // an empty graphic has an empty body
  if (src == nullptr || dst == nullptr || bytesPerRow == 0) return kBadArgument;
  if (capacity > 0xFFFFFFFFull) capacity = 0xFFFFFFFFull;

  Sink out(dst, capacity);
  const uint8_t* previous = nullptr;
  for (uint64_t offset = 0; offset < srcLength; offset += bytesPerRow) {
    const uint8_t* row = src + offset;
    const uint64_t left = srcLength - offset;
    const bool fullRow = left >= bytesPerRow;
    const uint32_t rowLength = fullRow ? bytesPerRow : static_cast<uint32_t>(left);
    if (fullRow && previous != nullptr && std::memcmp(row, previous, bytesPerRow) == 0) {
      out.Put(':');
    } else {
      // Trailing zero digits of a full row become ','. A short last row is
      // written out whole: ',' would fill past the graphic's end.
      uint32_t end = 2 * rowLength;
      if (fullRow) {
        uint32_t last = rowLength;
        while (last > 0 && row[last - 1] == 0) --last;
        end = 2 * last;
        if (last > 0 && (row[last - 1] & 0x0F) == 0) --end;
      }
      PutRowRuns(out, row, end);
      if (end < 2 * rowLength) out.Put(',');
    }
    if (out.Overflow()) return kNoRoom;
    if (fullRow) previous = row;
  }
  *written = static_cast<uint32_t>(out.Length());
  return kOk;
}

}  // namespace zipwell
