#include "imaging/bmp.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/host_io.h"

namespace rastrum {
namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM" read as a little-endian word
constexpr int32_t kStandardHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;  // 54
constexpr int64_t kMaxFileBytes = std::numeric_limits<int32_t>::max();

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t ReadI32(const uint8_t* p) { return static_cast<int32_t>(ReadU32(p)); }
void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header fields the reader looks at. Offsets are those of the file image:
// BITMAPFILEHEADER at 0, BITMAPINFOHEADER at 14.
struct BmpHeaders {
  uint16_t type;
  uint32_t offBits;
  uint32_t infoSize;
  int32_t width;
  int32_t height;
  uint16_t bitCount;
  uint32_t compression;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
};

BmpHeaders ParseHeaders(const uint8_t* h) {
  BmpHeaders r;
  r.type = ReadU16(h + 0);
  r.offBits = ReadU32(h + 10);
  r.infoSize = ReadU32(h + 14);
  r.width = ReadI32(h + 18);
  r.height = ReadI32(h + 22);
  r.bitCount = ReadU16(h + 28);
  r.compression = ReadU32(h + 30);
  r.xPelsPerMeter = ReadI32(h + 38);
  r.yPelsPerMeter = ReadI32(h + 42);
  return r;
}

// Where the palette and the pixels of a file image lie, and how big it is.
struct BmpLayout {
  int64_t paletteOffset;
  int32_t paletteEntries;  // entries read into grayTable; indexes past them are black
  int64_t pixelOffset;
  int64_t stride;
  int64_t pixelBytes;
};

// The minimum sizes the loader insists on before it looks at the signature, so
// a short buffer is reported as such whatever it holds.
int64_t MinimumBytesForDepth(uint16_t bitCount) {
  if (bitCount == 1) return kStandardHeaderBytes + 2 * 4 + 1;  // 63
  if (bitCount == 8) return kStandardHeaderBytes + 256 * 4 + 1;  // 1079
  return kStandardHeaderBytes + 1;
}

// Checks signature, depth, compression and size, and works out the layout.
// A standard file (40-byte info header, pixels right after the palette) is
// read at the standard offsets. A file that says its info header is larger
// (108 or 124 bytes, as many tools write by default) or that puts its pixels
// elsewhere is read where it says; only a pixel offset that points into the
// headers or the palette is ignored in favour of the standard one.
int32_t CheckHeaders(const BmpHeaders& h, BmpLayout* layout) {
  if (h.type != kBmpSignature) return RASTRUM_ERR_FORMAT;
  if ((h.bitCount != 8 && h.bitCount != 24) || h.compression != 0) return RASTRUM_ERR_FORMAT;
  // Smaller info headers (the 12-byte core header) keep width and height in
  // 16-bit fields; reading them as the 40-byte layout would misread the image.
  if (h.infoSize < static_cast<uint32_t>(kInfoHeaderBytes)) return RASTRUM_ERR_FORMAT;
  const int64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  if (h.width < kMinImageSide || rows < kMinImageSide) return RASTRUM_ERR_PARAM;

  layout->paletteOffset = kFileHeaderBytes + static_cast<int64_t>(h.infoSize);
  const int64_t fullPaletteBytes = h.bitCount == 8 ? 256 * 4 : 0;
  const int64_t minimumPaletteBytes = h.bitCount == 8 ? 4 : 0;
  if (h.offBits >= layout->paletteOffset + minimumPaletteBytes) {
    layout->pixelOffset = h.offBits;
  } else {
    layout->pixelOffset = layout->paletteOffset + fullPaletteBytes;
  }
  const int64_t paletteRoom = (layout->pixelOffset - layout->paletteOffset) / 4;
  layout->paletteEntries =
      h.bitCount == 8 ? static_cast<int32_t>(paletteRoom < 256 ? paletteRoom : 256) : 0;
  layout->stride = StrideOf(h.width, h.bitCount);
  // The descriptor keeps sizes in 32 bits: the stride, the pixel bytes, the
  // standard header bytes of a copy, and the whole file image must all fit.
  // With stride and rows both below 2^31 their product cannot overflow 64 bits.
  if (rows > std::numeric_limits<int32_t>::max() || layout->stride > kMaxFileBytes) {
    return RASTRUM_ERR_PARAM;
  }
  layout->pixelBytes = layout->stride * rows;
  if (layout->pixelBytes + HeaderBytes(h.bitCount) > kMaxFileBytes ||
      layout->pixelOffset + layout->pixelBytes > kMaxFileBytes) {
    return RASTRUM_ERR_PARAM;
  }
  return RASTRUM_OK;
}

void FillDescriptor(const BmpHeaders& h, const BmpLayout& layout, BmpInfoDataRec* image) {
  image->width = h.width;
  image->height = h.height;
  image->bitCount = h.bitCount;
  image->stride = static_cast<int32_t>(layout.stride);
  image->xPelsPerMeter = h.xPelsPerMeter;
  image->yPelsPerMeter = h.yPelsPerMeter;
  image->bottomUp = h.height > 0 ? 1u : 0u;
}

// Gray of each palette entry: (587 G + 299 R + 114 B + 500) / 1000; entries
// the file does not hold stay black.
void FillGrayTable(const uint8_t* palette, int32_t entries, BmpInfoDataRec* image) {
  std::memset(image->grayTable, 0, sizeof image->grayTable);
  for (int32_t i = 0; i < entries; ++i) {
    const uint8_t* e = palette + 4 * i;  // blue, green, red, reserved
    image->grayTable[i] = static_cast<uint8_t>((587 * e[1] + 299 * e[2] + 114 * e[0] + 500) / 1000);
  }
}

int32_t LoadFromMemory(const ImageDataRec* in, BmpInfoDataRec* image) {
  const int64_t size = in->size;
  const uint8_t* bytes = static_cast<const uint8_t*>(in->data);
  if (size < kStandardHeaderBytes + 1) return RASTRUM_ERR_PARAM;
  const BmpHeaders h = ParseHeaders(bytes);
  if (size < MinimumBytesForDepth(h.bitCount)) return RASTRUM_ERR_PARAM;
  BmpLayout layout;
  if (int32_t rc = CheckHeaders(h, &layout); rc != RASTRUM_OK) return rc;
  // The buffer must really hold the palette and every pixel row it claims.
  if (layout.pixelOffset + layout.pixelBytes > size) return RASTRUM_ERR_PARAM;

  FillDescriptor(h, layout, image);
  if (h.bitCount == 8) FillGrayTable(bytes + layout.paletteOffset, layout.paletteEntries, image);
  image->fileData = static_cast<uint8_t*>(in->data);
  image->pixelData = image->fileData + layout.pixelOffset;
  image->fileSize = static_cast<int32_t>(layout.pixelOffset + layout.pixelBytes);
  image->ownsFileData = 0;
  return RASTRUM_OK;
}

// Bytes of the file read, from offset on; false where the file holds fewer.
bool ReadAt(const kov::detail::FileBytes& file, int64_t offset, void* into, size_t bytes) {
  if (offset < 0 || static_cast<uint64_t>(offset) > file.size() ||
      bytes > file.size() - static_cast<size_t>(offset)) {
    return false;
  }
  std::memcpy(into, file.data() + offset, bytes);
  return true;
}

int32_t LoadFromFile(const ImageDataRec* in, BmpInfoDataRec* image) {
  // Read whole through the platform's reader: opened without blocking and
  // checked on the open file, so a FIFO (which would wait for its writer), a
  // device or a folder, even one swapped in for the file, is refused at once.
  kov::detail::FileBytes file;
  const std::string failure = kov::detail::ReadRegularFile(static_cast<const char*>(in->data),
                                                           kMaxFileBytes, 0, &file);
  if (!failure.empty()) return errno == ENOMEM ? RASTRUM_ERR_MEMORY : RASTRUM_ERR_FILE;
  const int64_t length = static_cast<int64_t>(file.size());
  if (length < kStandardHeaderBytes + 1) return RASTRUM_ERR_PARAM;

  uint8_t headerBytes[kStandardHeaderBytes];
  if (!ReadAt(file, 0, headerBytes, sizeof headerBytes)) return RASTRUM_ERR_FILE;
  const BmpHeaders h = ParseHeaders(headerBytes);
  if (length < MinimumBytesForDepth(h.bitCount)) return RASTRUM_ERR_PARAM;
  BmpLayout layout;
  if (int32_t rc = CheckHeaders(h, &layout); rc != RASTRUM_OK) return rc;
  // Compare the claimed size with the file before allocating anything: a
  // short file is one that cannot be read in full.
  if (layout.pixelOffset + layout.pixelBytes > length) return RASTRUM_ERR_FILE;

  uint8_t palette[256 * 4];
  if (layout.paletteEntries > 0 &&
      !ReadAt(file, layout.paletteOffset, palette, 4 * static_cast<size_t>(layout.paletteEntries))) {
    return RASTRUM_ERR_FILE;
  }
  // The copy gets the standard layout, so StoreBmpImage can write fresh
  // headers in front of the pixels.
  const int64_t header = HeaderBytes(h.bitCount);
  uint8_t* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(header + layout.pixelBytes)));
  if (block == nullptr) return RASTRUM_ERR_MEMORY;
  std::memset(block, 0, static_cast<size_t>(header));
  if (!ReadAt(file, layout.pixelOffset, block + header, static_cast<size_t>(layout.pixelBytes))) {
    std::free(block);
    return RASTRUM_ERR_FILE;
  }
  FillDescriptor(h, layout, image);
  if (h.bitCount == 8) FillGrayTable(palette, layout.paletteEntries, image);
  image->fileData = block;
  image->pixelData = block + header;
  image->fileSize = static_cast<int32_t>(header + layout.pixelBytes);
  image->ownsFileData = 1;
  return RASTRUM_OK;
}

// Writes the 54 header bytes and the palette of image into dst, which holds
// HeaderBytes(image.bitCount) bytes.
void WriteHeaders(const BmpInfoDataRec& image, uint8_t* dst) {
  const int32_t header = HeaderBytes(image.bitCount);
  std::memset(dst, 0, static_cast<size_t>(header));
  WriteU16(dst + 0, kBmpSignature);
  WriteU32(dst + 2, static_cast<uint32_t>(image.fileSize));
  WriteU32(dst + 10, static_cast<uint32_t>(header));
  WriteU32(dst + 14, kInfoHeaderBytes);
  WriteU32(dst + 18, static_cast<uint32_t>(image.width));
  WriteU32(dst + 22, static_cast<uint32_t>(image.height));
  WriteU16(dst + 26, 1);  // planes
  WriteU16(dst + 28, static_cast<uint16_t>(image.bitCount));
  WriteU32(dst + 34, static_cast<uint32_t>(image.fileSize - header));  // biSizeImage
  WriteU32(dst + 38, static_cast<uint32_t>(image.xPelsPerMeter));
  WriteU32(dst + 42, static_cast<uint32_t>(image.yPelsPerMeter));
  uint8_t* palette = dst + kStandardHeaderBytes;
  if (image.bitCount == 1) {
    // Entry 0 black, entry 1 white: a set bit is a white dot.
    palette[4] = palette[5] = palette[6] = 0xFF;
  } else if (image.bitCount == 8) {
    for (int i = 0; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    }
  }
}

bool IsStoredDepth(int32_t bitCount) { return bitCount == 1 || bitCount == 8 || bitCount == 24; }

}  // namespace

int32_t HeaderBytes(int32_t bitCount) {
  if (bitCount == 1 || bitCount == 8) return kStandardHeaderBytes + 4 * (1 << bitCount);
  return kStandardHeaderBytes;
}

int64_t StrideOf(int64_t width, int32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

int32_t LoadBmpImage(const ImageDataRec* in, BmpInfoDataRec* image) {
  if (in == nullptr || in->data == nullptr || in->size < 0 || image == nullptr) {
    return RASTRUM_ERR_PARAM;
  }
  *image = BmpInfoDataRec{};
  BmpInfoDataRec loaded;
  const int32_t rc = in->size > 0 ? LoadFromMemory(in, &loaded) : LoadFromFile(in, &loaded);
  if (rc == RASTRUM_OK) *image = loaded;
  return rc;
}

int32_t CreateBmpImage(BmpInfoDataRec* image) {
  if (image == nullptr) return RASTRUM_ERR_PARAM;
  if (!IsStoredDepth(image->bitCount)) return RASTRUM_ERR_FORMAT;
  const int64_t rows = image->height < 0 ? -static_cast<int64_t>(image->height) : image->height;
  if (image->width < 1 || rows < 1 || rows > std::numeric_limits<int32_t>::max()) {
    return RASTRUM_ERR_PARAM;
  }
  const int64_t stride = StrideOf(image->width, image->bitCount);
  const int64_t header = HeaderBytes(image->bitCount);
  if (stride > kMaxFileBytes || header + stride * rows > kMaxFileBytes) return RASTRUM_ERR_PARAM;
  const int64_t total = header + stride * rows;
  uint8_t* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (block == nullptr) return RASTRUM_ERR_MEMORY;

  image->stride = static_cast<int32_t>(stride);
  image->fileSize = static_cast<int32_t>(total);
  image->fileData = block;
  image->pixelData = block + header;
  image->bottomUp = image->height > 0 ? 1u : 0u;
  image->ownsFileData = 1;
  WriteHeaders(*image, block);
  if (image->bitCount == 1) {
    image->grayTable[0] = 0;
    image->grayTable[1] = 255;
  } else if (image->bitCount == 8) {
    for (int i = 0; i < 256; ++i) image->grayTable[i] = static_cast<uint8_t>(i);
  }
  return RASTRUM_OK;
}

namespace {

// Writes count bytes to fd, going on after short writes and interruptions.
bool WriteAllBytes(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int32_t StoreBmpImage(BmpInfoDataRec* image, int32_t inputSize, ImageDataRec* out) {
  if (image == nullptr || out == nullptr) return RASTRUM_ERR_PARAM;
  if (!IsStoredDepth(image->bitCount)) return RASTRUM_ERR_FORMAT;
  if (image->height == std::numeric_limits<int32_t>::min()) return RASTRUM_ERR_PARAM;
  const int64_t header = HeaderBytes(image->bitCount);
  const int64_t pixelBytes = static_cast<int64_t>(image->stride) * RowCount(*image);
  if (image->fileData == nullptr || image->pixelData == nullptr || image->width < 1 ||
      image->stride < StrideOf(image->width, image->bitCount) || pixelBytes < 1 ||
      header + pixelBytes > kMaxFileBytes) {
    return RASTRUM_ERR_PARAM;
  }
  image->fileSize = static_cast<int32_t>(header + pixelBytes);

  if (inputSize != 0) {
    // Only a block the library allocated in the standard layout can be handed
    // over; a view into the caller's own buffer cannot.
    if (!image->ownsFileData || image->pixelData != image->fileData + header) {
      return RASTRUM_ERR_PARAM;
    }
    WriteHeaders(*image, image->fileData);
    out->data = image->fileData;
    out->size = image->fileSize;
    image->ownsFileData = 0;
    return RASTRUM_OK;
  }

  if (out->data == nullptr) return RASTRUM_ERR_PARAM;
  uint8_t headerBytes[kStandardHeaderBytes + 256 * 4];
  WriteHeaders(*image, headerBytes);
  // Written whole through the platform's file layer: a temporary in the same
  // folder renamed over the name, so a reader never sees half a picture, and
  // the path is walked from the machine root without following a link, so a
  // link planted at the name (or on the way) is left standing and nothing
  // outside the root is written.
  const bool ok = kov::detail::WriteFileAtomicWith(
      static_cast<const char*>(out->data), [&](int fd) {
        return WriteAllBytes(fd, headerBytes, static_cast<size_t>(header)) &&
               WriteAllBytes(fd, image->pixelData, static_cast<size_t>(pixelBytes));
      });
  return ok ? RASTRUM_OK : RASTRUM_ERR_FILE;
}

void ReleaseBmpImage(BmpInfoDataRec* image) {
  if (image == nullptr) return;
  if (image->ownsFileData) std::free(image->fileData);
  *image = BmpInfoDataRec{};
}

int32_t CheckBmpDescriptor(const BmpInfoDataRec* image) {
  if (image == nullptr || image->width <= 0 || image->height == 0 ||
      image->height == std::numeric_limits<int32_t>::min() ||
      (image->bitCount != 8 && image->bitCount != 24) || image->stride < 1 ||
      image->bottomUp > 1 || image->xPelsPerMeter < 0 || image->yPelsPerMeter < 0 ||
      image->fileData == nullptr || image->pixelData == nullptr) {
    return RASTRUM_ERR_PARAM;
  }
  return RASTRUM_OK;
}

}  // namespace rastrum
