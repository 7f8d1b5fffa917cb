// The halftone windows' DPI and picture routines.
#include "barcode/barcodeui/halftone/dither_image.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/loader.h"
#include "platform/resources/resources.h"

namespace kov::halftone {
namespace {

// The BMP file header, which a resource picture lacks.
constexpr std::size_t kFileHeaderBytes = 14;
// The smallest info header accepted (the BITMAPINFOHEADER size).
constexpr std::size_t kInfoHeaderBytes = 40;

// memcpy reads the field in native byte order from any offset, aligned or not, inside the byte
// buffers.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Writes a 32-bit field the same way, at any offset.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Finds GetDpiForWindow by name, so the call still works where user32 lacks that function. Only
// the number is kept before the library is freed. A window at 144 DPI gives 1.5.
float GetDpiScale(HWND window) {
  using DpiProc = UINT (*)(HWND);
  HMODULE user32 = LoadLibraryW(u"user32.dll");
  bool asked = false;
  UINT windowDpi = 0;
  if (user32 != nullptr) {
    auto dpiForWindow = reinterpret_cast<DpiProc>(GetProcAddress(user32, "GetDpiForWindow"));
    if (dpiForWindow != nullptr && window != nullptr) {
      windowDpi = dpiForWindow(window);
      asked = true;
    }
    FreeLibrary(user32);
  }
  if (asked) return static_cast<float>(windowDpi) / 96.0f;
  // Fallback path: with a null window, GetDC answers the screen's device context.
  HDC dc = GetDC(window);
  if (dc == nullptr) return 1.0f;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(window, dc);
  return static_cast<float>(dpi) / 96.0f;
}

// At a scale of 1.5, a 100 by 50 picture becomes 150.5 and 75.5 after adding 0.5, which truncates
// to 150 by 75.
ScaledSize ScaleSizeForDpi(HWND window, int width, int height) {
  const float scale = GetDpiScale(window);
  return {static_cast<int>(static_cast<float>(width) * scale + 0.5f),
          static_cast<int>(static_cast<float>(height) * scale + 0.5f)};
}

std::vector<uint8_t> DibResourceToBmpFile(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kInfoHeaderBytes) return {};
  // biSize, at offset 0, must be at least 40 and must fit inside the data.
  const uint32_t headerSize = U32(data);
  if (headerSize < kInfoHeaderBytes || headerSize > size) return {};
  // The pixel rows follow the colour table, which a picture of 8 bits or
  // fewer always carries: all 2^n entries unless biClrUsed says fewer.
  const uint16_t bpp = U16(data + 14);
  uint64_t colours = U32(data + 32);
  // For 8 bits per pixel, a biClrUsed of 0 gives 256 entries and a biClrUsed of 300 is clamped to
  // 256. Above 8 bits, biClrUsed is used as it stands.
  if (bpp <= 8) colours = colours == 0 ? (1u << bpp) : std::min<uint64_t>(colours, 1u << bpp);
  // Where the pixel rows start within the data. An 8-bit picture with a 40-byte header and 256
  // entries starts at 40 + 1024 = 1064.
  const uint64_t rows = headerSize + colours * 4;
  if (rows > size) return {};
  // The vector is zero-filled, so the reserved file-header bytes 6 to 9 stay zero.
  std::vector<uint8_t> file(size + kFileHeaderBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  // bfSize is the whole file: the data plus the 14-byte header.
  Put32(&file[2], static_cast<uint32_t>(size + kFileHeaderBytes));
  // bfOffBits is the row start moved past the file header, for example 1064 + 14 = 1078.
  Put32(&file[10], static_cast<uint32_t>(rows + kFileHeaderBytes));
  std::memcpy(file.data() + kFileHeaderBytes, data, size);
  return file;
}

// Width and height are widened to 64 bits so their product cannot overflow. Rows are padded to 4
// bytes: 10 pixels at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes, so 5 rows need 160 bytes.
std::size_t BmpPixelBytes(const uint8_t* image, std::size_t size) {
  if (size < kFileHeaderBytes + kInfoHeaderBytes) return 0;
  const uint8_t* info = image + kFileHeaderBytes;
  const uint32_t headerSize = U32(info);
  if (headerSize < kInfoHeaderBytes || headerSize > size - kFileHeaderBytes) return 0;
  const int64_t width = I32(info + 4);
  int64_t height = I32(info + 8);
  const uint16_t bpp = U16(info + 14);
  if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  // A negative height means the rows are stored top-down, and only the magnitude counts. INT32_MIN
  // was already rejected above.
  if (height < 0) height = -height;
  const int64_t stride = (width * bpp + 31) / 32 * 4;
  const int64_t bytes = stride * height;
  // This only bounds the rows by the whole image. BmpFileToBitmap also checks them against the
  // pixel offset.
  if (bytes <= 0 || bytes > static_cast<int64_t>(size)) return 0;
  return static_cast<std::size_t>(bytes);
}

HBITMAP BmpFileToBitmap(const uint8_t* image, std::size_t size) {
  // The buffer must hold at least the bfSize that the header claims.
  if (image == nullptr || size < kFileHeaderBytes || image[0] != 'B' || image[1] != 'M') return nullptr;
  if (size < U32(image + 2)) return nullptr;
  // The pixels must lie after the headers (and a colour table) and end
  // inside the image, whatever the header says.
  const std::size_t pixelBytes = BmpPixelBytes(image, size);
  if (pixelBytes == 0) return nullptr;
  const uint32_t headerSize = U32(image + kFileHeaderBytes);
  const uint16_t bpp = U16(image + kFileHeaderBytes + 14);
  uint32_t colours = U32(image + kFileHeaderBytes + 32);
  // The colour table is counted as in DibResourceToBmpFile, but an out-of-range count is replaced
  // by the full 2^n instead of being clamped.
  if (bpp <= 8 && (colours == 0 || colours > (1u << bpp))) colours = 1u << bpp;
  if (bpp > 8) colours = 0;
  // For an 8-bit image with a 40-byte header, the table ends at 14 + 40 + 1024 = 1078.
  const uint64_t tableEnd = kFileHeaderBytes + static_cast<uint64_t>(headerSize) + colours * 4ull;
  const uint64_t offset = U32(image + 10);
  // bfOffBits must lie between the table's end and the image's end, with all the pixel bytes
  // fitting after it.
  if (offset < tableEnd || offset > size || size - offset < pixelBytes) return nullptr;
  // The info header and colour table sit at byte 14, not aligned for the
  // header's fields: they are copied out first.
  const std::size_t infoBytes = static_cast<std::size_t>(tableEnd) - kFileHeaderBytes;
  // Sized in whole uint32 units so the copy is 4-byte aligned and can be read as a
  // BITMAPINFOHEADER.
  std::vector<uint32_t> info((infoBytes + 3) / 4, 0);
  std::memcpy(info.data(), image + kFileHeaderBytes, infoBytes);
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  HDC screen = GetDC(nullptr);
  // Builds a bitmap compatible with the screen's device context. The caller owns the HBITMAP and
  // must pass it to DeleteObject.
  HBITMAP bitmap = CreateDIBitmap(screen, header, CBM_INIT, image + offset,
                                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return bitmap;
}

// The shared library instance, passed on only when IsValid says it loaded whole.
CGlobalDLL_Rastrum* LoadedLibrary() {
  CGlobalDLL_Rastrum* lib = CGlobalDLL_Rastrum::GetInstance();
  return lib != nullptr && lib->IsValid() ? lib : nullptr;
}

std::vector<uint8_t> ResourcePicture(HMODULE module, int resource) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  if (!kov::FindResourceBytes(module, MAKEINTRESOURCEW(static_cast<std::uintptr_t>(resource)), RT_BITMAP, &data,
                              &size) ||
      size == 0)
    return {};
  std::vector<uint8_t> image(data, data + size);
  // A picture that does not start with "BM" is taken as a bare DIB and given a file header. A
  // failed conversion gives an empty vector.
  if (image.size() < 2 || image[0] != 'B' || image[1] != 'M') image = DibResourceToBmpFile(image.data(), image.size());
  // 26 bytes cover the width and height at offsets 18 and 22 that PictureSize reads. This check
  // also rejects an empty conversion.
  if (image.size() < 26) return {};
  return image;
}

// Reads biWidth and biHeight as they stand, so a top-down picture gives a negative height. The
// image must hold at least 26 bytes.
ScaledSize PictureSize(const std::vector<uint8_t>& image) {
  int32_t w = 0, h = 0;
  std::memcpy(&w, &image[18], 4);
  std::memcpy(&h, &image[22], 4);
  return {w, h};
}

std::vector<uint8_t> ResizePicture(CGlobalDLL_Rastrum& lib, const std::vector<uint8_t>& image, int width,
                                   int height) {
  ImageDataRec in{const_cast<uint8_t*>(image.data()), static_cast<int32_t>(image.size())};
  ImageDataRec out{nullptr, 0};
  std::vector<uint8_t> resized;
  // A zero result with non-empty output counts as success, and the output is copied into a vector
  // this code owns.
  if (lib.m_pfnImageResize(&in, width, height, &out) == 0 && out.data != nullptr && out.size > 0) {
    const auto* bytes = static_cast<const uint8_t*>(out.data);
    resized.assign(bytes, bytes + out.size);
  }
  // The library's buffer is freed through its own destroy function whenever it was set, even when
  // the call failed.
  if (out.data != nullptr) lib.m_pfnImageDataDestroy(&out.data);
  return resized;
}

}  // namespace kov::halftone
