#include "barcode/barcodeuni/page/page_bitmap.h"

#include <cstdlib>
#include <cstring>

#include "barcode/barcodeuni/drv_log.h"
#include "platform/base/errors.h"
#include "platform/kernel/files.h"

namespace {

// Keeps the first k dots of a byte (k = 1..7); index 0 is unused.
constexpr BYTE kLeadingDots[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

inline size_t AlignedRowBytes(int64_t dots) { return static_cast<size_t>((dots + 31) / 32 * 4); }

HRESULT LastErrorResult() {
  DWORD error = GetLastError();
  if (error == 0) return E_FAIL;  // a short write leaves no error behind
  return static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

void PutU16(BYTE* at, uint32_t v) {
  at[0] = static_cast<BYTE>(v);
  at[1] = static_cast<BYTE>(v >> 8);
}
void PutU32(BYTE* at, uint32_t v) {
  PutU16(at, v & 0xFFFF);
  PutU16(at + 2, v >> 16);
}

bool WriteAll(HANDLE file, const BYTE* bytes, DWORD count) {
  DWORD written = 0;
  return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// The quarter turns: one pass over the source, setting a destination bit for
// each black dot. Label pages are mostly white, so zero bytes are skipped.
template <bool kLeft>
bool Rotate(const BYTE* src, int32_t width, int32_t height, BYTE* dst) {
  if (src == nullptr || dst == nullptr || (width < 1 && height < 1)) return false;
  // A page without rows or without columns turns into nothing.
  if (width < 1 || height < 1) return true;
  const size_t dstRow = AlignedRowBytes(height);
  const size_t srcRow = (static_cast<size_t>(width) + 7) / 8;
  std::memset(dst, 0, static_cast<size_t>(width) * dstRow);
  for (int32_t r = 0; r < height; ++r) {
    const BYTE* row = src + static_cast<size_t>(r) * srcRow;
    // Source row r becomes output column r (left turn) or height - 1 - r.
    const int32_t column = kLeft ? r : height - 1 - r;
    const BYTE bit = static_cast<BYTE>(0x80 >> (column & 7));
    BYTE* columnBase = dst + column / 8;
    for (size_t b = 0; b < srcRow; ++b) {
      BYTE v = row[b];
      if (v == 0) continue;
      for (int k = 0; k < 8 && v; ++k, v = static_cast<BYTE>(v << 1)) {
        if ((v & 0x80) == 0) continue;
        const int32_t c = static_cast<int32_t>(b * 8) + k;
        if (c >= width) break;
        const int32_t o = kLeft ? width - 1 - c : c;
        columnBase[static_cast<size_t>(o) * dstRow] |= bit;
      }
    }
  }
  return true;
}

}  // namespace

bool PadAndInvert(const BYTE* src, const BITMAPINFOHEADER* header, int32_t widthBits,
                  int32_t heightBits, BYTE* dst, BYTE fill) {
  if (src == nullptr || dst == nullptr || header == nullptr) return false;
  if (widthBits % 8 != 0 || heightBits % 8 != 0 || widthBits < 0) return false;
  const int64_t width = header->biWidth;
  const int64_t height = header->biHeight;
  const size_t rowBytes = static_cast<size_t>(widthBits / 8);
  const size_t imageBytes = static_cast<size_t>((width + 7) / 8);
  // An image wider than the rows would be written past each row.
  if (width < 0 || height < 0 || imageBytes > rowBytes) return false;
  const int rest = static_cast<int>(width % 8);
  for (int64_t r = 0; r < height; ++r) {
    const BYTE* in = src + static_cast<size_t>(r) * rowBytes;
    BYTE* out = dst + static_cast<size_t>(r) * rowBytes;
    for (size_t i = 0; i < imageBytes; ++i) out[i] = static_cast<BYTE>(~in[i]);
    if (imageBytes < rowBytes) std::memset(out + imageBytes, 0, rowBytes - imageBytes);
    if (rest != 0) out[imageBytes - 1] &= kLeadingDots[rest];
  }
  const int64_t partial = height % 8;
  if (partial != 0) {
    std::memset(dst + static_cast<size_t>(height) * rowBytes, fill != 0 ? 0xFF : 0x00,
                static_cast<size_t>(8 - partial) * rowBytes);
  }
  return true;
}

bool RotateLeft(const BYTE* src, int32_t width, int32_t height, BYTE* dst) {
  return Rotate<true>(src, width, height, dst);
}

bool RotateRight(const BYTE* src, int32_t width, int32_t height, BYTE* dst) {
  return Rotate<false>(src, width, height, dst);
}

int32_t Rotate180(const BYTE* src, BYTE* dst, int32_t width, int32_t height) {
  if (src == nullptr || dst == nullptr || (width < 1 && height < 1)) return 1;
  const size_t row = AlignedRowBytes(width < 0 ? 0 : width);
  if (height < 1) return 0;
  std::memset(dst, 0, static_cast<size_t>(height) * row);
  if (width < 1) return 0;
  for (int32_t i = 0; i < height; ++i) {
    const BYTE* in = src + static_cast<size_t>(height - 1 - i) * row;
    BYTE* out = dst + static_cast<size_t>(i) * row;
    for (int32_t j = 0; j < width; ++j) {
      const int32_t from = width - 1 - j;
      if (in[from / 8] & (0x80 >> (from & 7))) out[j / 8] |= static_cast<BYTE>(0x80 >> (j & 7));
    }
  }
  return 0;
}

void WriteMonoBmpDump(const BYTE* data, uint32_t byteCount, uint32_t width, uint32_t height,
                      const WCHAR* path) {
  if (path == nullptr) return;
  const uint64_t imageBytes64 = AlignedRowBytes(width) * uint64_t{height};
  // The header's size fields are 32 bits; a larger dump is not written.
  if (imageBytes64 + 62 > UINT32_MAX) return;
  const auto imageBytes = static_cast<uint32_t>(imageBytes64);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BYTE header[62] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, imageBytes + 62);
  // The two reserved words carry the low 16 bits of width and height.
  PutU16(header + 6, width & 0xFFFF);
  PutU16(header + 8, height & 0xFFFF);
  PutU32(header + 10, 62);
  PutU32(header + 14, 40);
  PutU32(header + 18, width);
  PutU32(header + 22, height);
  PutU16(header + 26, 1);
  PutU16(header + 28, 1);
  PutU32(header + 34, imageBytes);
  PutU32(header + 58, 0x00FFFFFF);  // entry 0 black (zeros), entry 1 white
  bool whole = WriteAll(file, header, sizeof(header));
  const uint32_t present = data ? (byteCount < imageBytes ? byteCount : imageBytes) : 0;
  if (whole && present > 0) whole = WriteAll(file, data, present);
  static const BYTE kZeros[4096] = {};
  for (uint32_t left = imageBytes - present; whole && left > 0;) {
    const DWORD n = left < sizeof(kZeros) ? left : static_cast<DWORD>(sizeof(kZeros));
    whole = WriteAll(file, kZeros, n);
    left -= n;
  }
  CloseDump(file, whole, path);
}

HRESULT WriteColorBmpDump(const BYTE* data, uint32_t byteCount, uint32_t width, uint32_t height,
                          const WCHAR* path, uint16_t bitCount) {
  if (data == nullptr || path == nullptr || width == 0 || height == 0) return E_INVALIDARG;
  const uint64_t rowBytes = (uint64_t{bitCount} * width + 31) / 32 * 4;
  const uint64_t imageBytes = rowBytes * height;
  if (rowBytes == 0 || imageBytes + 54 > UINT32_MAX) return E_INVALIDARG;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrorResult();
  // The whole file is laid out first and written at once.
  BYTE* bytes = static_cast<BYTE*>(std::calloc(1, 54 + imageBytes));
  if (bytes == nullptr) {
    CloseDump(file, false, path);
    return E_OUTOFMEMORY;
  }
  BYTE* header = bytes;
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, static_cast<uint32_t>(imageBytes + 54));
  PutU32(header + 10, 54);
  PutU32(header + 14, 40);
  PutU32(header + 18, width);
  PutU32(header + 22, height);
  PutU16(header + 26, 1);
  PutU16(header + 28, bitCount);
  PutU32(header + 34, static_cast<uint32_t>(imageBytes));
  const size_t step = bitCount / 8;
  for (uint32_t f = 0; f < height; ++f) {
    const uint64_t start = uint64_t{height - 1 - f} * rowBytes;
    // Bytes of this band row the call may read: the row itself, cut where
    // the band ends. An 8-bit or 1-bit pixel's "three bytes" reach past
    // its own, so every read is bounded.
    const uint64_t readable =
        start >= byteCount ? 0 : (byteCount - start < rowBytes ? byteCount - start : rowBytes);
    const BYTE* in = readable ? data + start : nullptr;
    BYTE* row = bytes + 54 + uint64_t{f} * rowBytes;
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t at = step * x;
      for (int k = 0; k < 3; ++k) {
        const uint64_t from = at + static_cast<uint64_t>(k);
        const uint64_t to = at + static_cast<uint64_t>(2 - k);
        if (to < rowBytes) row[to] = from < readable ? in[from] : 0;
      }
    }
  }
  const HRESULT result =
      WriteAll(file, bytes, static_cast<DWORD>(54 + imageBytes)) ? S_OK : LastErrorResult();
  std::free(bytes);
  CloseDump(file, result == S_OK, path);
  return result;
}
