// GDI over Cairo, bitmaps: bitmap objects and DIB sections (whose own bits
// are synced with the drawing copy around every use), DIB rows of 1 to 32
// bits read and written, packed DIBs from resources and files, GetDIBits and
// DIBs drawn to a DC.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/gdi/gdi_internal.h"
#include "platform/resources/resources.h"

using kov::gdi::Graphics;

namespace kov::gdi::detail {

// Destroys the Cairo surface only when one was created. The object owns its surface, so nothing
// else may destroy it.
BitmapObject::~BitmapObject() {
  if (surface) Graphics().cairo_surface_destroy(surface);
}

// Rounds each row up to whole 32-bit words, as DIB rows require. For example, width 10 at 24 bpp
// is 240 bits, and (240+31)/32 gives 8 words, so 32 bytes. Width 3 at 1 bpp is 3 bits, which
// rounds up to one word of 4 bytes.
std::size_t DibStride(int width, int bpp) { return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4; }

namespace {

// An index past the end of the palette falls back to black for index 0 and white for any other
// index. A 1-bit DIB with no colour table therefore still reads as black and white.
COLORREF PaletteColor(const std::vector<RGBQUAD>& palette, std::size_t i) {
  if (i >= palette.size()) return i ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return RGB(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
}

// DIB rows (any of 1, 4, 8, 24, 32 bits, either row order) into the surface.
void DibToSurface(const BYTE* bits, std::size_t bitsSize, int width, int height, int bpp,
                  bool topDown, const std::vector<RGBQUAD>& palette, cairo_surface_t* surface,
                  int firstRow = 0, int rows = -1) {
  // Flushes before touching the pixel bytes directly and marks the surface dirty at the end, so
  // Cairo's state stays consistent with the raw writes.
  Graphics().cairo_surface_flush(surface);
  unsigned char* data = Graphics().cairo_image_surface_get_data(surface);
  int stride = Graphics().cairo_image_surface_get_stride(surface);
  std::size_t src = DibStride(width, bpp);
  // A negative row count means the whole image.
  if (rows < 0) rows = height;
  for (int r = 0; r < rows; ++r) {
    int stored = firstRow + r;  // index in the DIB's own order
    // Rows outside the image are skipped. The source offset still advances with r, so the bits
    // buffer is read as beginning at row firstRow.
    if (stored < 0 || stored >= height) continue;
    // Bottom-up DIBs store the last visible row first. With height 4, stored row 0 lands on y = 3.
    int y = topDown ? stored : height - 1 - stored;
    std::size_t at = static_cast<std::size_t>(r) * src;
    // Stops at the first row that would run past bitsSize. The remaining surface rows keep their
    // previous contents.
    if (at + src > bitsSize) break;
    const BYTE* row = bits + at;
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      COLORREF c;
      switch (bpp) {
        // At 1 bpp the leftmost pixel is the high bit: x = 9 reads byte 1 with shift 7 - 1 = 6. At
        // 4 bpp an even x takes the high nibble and an odd x the low nibble.
        case 1: c = PaletteColor(palette, (row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: c = PaletteColor(palette, (row[x / 2] >> (x % 2 ? 0 : 4)) & 15); break;
        case 8: c = PaletteColor(palette, row[x]); break;
        // DIB pixels are stored as blue, green, red. The fourth byte of a 32-bit pixel is ignored.
        case 24: c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: c = RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
      }
      // Writes Cairo's RGB24 layout: one native 32-bit word per pixel, with red in bits 16-23,
      // green in 8-15 and blue in 0-7. The top byte is set to 0xFF.
      out[x] = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  }
  Graphics().cairo_surface_mark_dirty(surface);
}

// Picks the entry with the smallest squared RGB distance. Ties keep the lower index, because only
// a strictly smaller distance replaces the best. An empty palette is searched as its two fallback
// colours, black at index 0 and white at index 1.
std::size_t NearestPaletteIndex(const std::vector<RGBQUAD>& palette, std::uint32_t rgb) {
  std::size_t best = 0;
  long bestDistance = -1;
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  std::size_t n = palette.empty() ? 2 : palette.size();
  for (std::size_t i = 0; i < n; ++i) {
    COLORREF c = PaletteColor(palette, i);
    long d = (GetRValue(c) - r) * (GetRValue(c) - r) + (GetGValue(c) - g) * (GetGValue(c) - g) +
             (GetBValue(c) - b) * (GetBValue(c) - b);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Copies the surface back into a section's own bits, the reverse of DibToSurface. At 1 and 8 bpp
// each pixel becomes its nearest palette index. At 24 and 32 bpp the bytes are written as blue,
// green, red.
void SurfaceToDib(cairo_surface_t* surface, BitmapObject& b) {
  Graphics().cairo_surface_flush(surface);
  const unsigned char* data = Graphics().cairo_image_surface_get_data(surface);
  int stride = Graphics().cairo_image_surface_get_stride(surface);
  std::size_t dst = DibStride(b.width, b.bpp);
  for (int stored = 0; stored < b.height; ++stored) {
    int y = b.topDown ? stored : b.height - 1 - stored;
    BYTE* row = b.dibBits + static_cast<std::size_t>(stored) * dst;
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < b.width; ++x) {
      // Keeps only the RGB part of the surface word, dropping its top byte.
      std::uint32_t p = in[x] & 0xFFFFFF;
      switch (b.bpp) {
        case 1: {
          BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
          // Any nonzero nearest index sets the bit and index 0 clears it. Every bit is written on
          // each pass, so bits left from an earlier sync are overwritten.
          if (NearestPaletteIndex(b.palette, p)) row[x / 8] |= bit; else row[x / 8] &= static_cast<BYTE>(~bit);
          break;
        }
        case 8: row[x] = static_cast<BYTE>(NearestPaletteIndex(b.palette, p)); break;
        case 24: row[3 * x] = p & 0xFF; row[3 * x + 1] = (p >> 8) & 0xFF; row[3 * x + 2] = (p >> 16) & 0xFF; break;
        // The fourth byte of each 32-bit pixel is written as zero.
        case 32: row[4 * x] = p & 0xFF; row[4 * x + 1] = (p >> 8) & 0xFF; row[4 * x + 2] = (p >> 16) & 0xFF; row[4 * x + 3] = 0; break;
      }
    }
  }
}

}  // namespace

// Copies a DIB section's own bits into its surface before the surface is read or drawn on; bitmaps
// without dibBits are left alone. The byte count is exactly stride times height, so every row is
// converted.
void SyncIn(BitmapObject& b) {
  if (b.dibBits) DibToSurface(b.dibBits, DibStride(b.width, b.bpp) * b.height, b.width, b.height, b.bpp, b.topDown, b.palette, b.surface);
}
// Copies the surface back into the section's bits after drawing. A caller holding the pointer from
// CreateDIBSection then sees the drawn pixels.
void SyncOut(BitmapObject& b) {
  if (b.dibBits) SurfaceToDib(b.surface, b);
}

// Sizes below 1 are raised to 1, so the surface has at least one pixel. The surface is RGB24
// whatever bpp is, and is painted black. bpp is recorded for the DIB layout and for what
// GetObjectW reports. The object goes into the shared table, and its address is the handle.
HBITMAP NewBitmap(int width, int height, int bpp) {
  auto b = std::make_unique<BitmapObject>();
  b->width = std::max(1, width);
  b->height = std::max(1, height);
  b->bpp = bpp;
  b->surface = Graphics().cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
  cairo_t* cr = Graphics().cairo_create(b->surface);
  Graphics().cairo_set_source_rgb(cr, 0, 0, 0);
  Graphics().cairo_paint(cr);
  Graphics().cairo_destroy(cr);
  return static_cast<HBITMAP>(Register(std::move(b)));
}

}  // namespace kov::gdi::detail

using namespace kov::gdi::detail;

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy) {
  // Rejects empty sizes and anything over 2^28 pixels. The product is computed in 64 bits so cx *
  // cy cannot overflow int.
  if (cx <= 0 || cy <= 0 || static_cast<long long>(cx) * cy > (1LL << 28)) return nullptr;
  return NewBitmap(cx, cy, 32);
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitCount, const void* bits) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 28)) return nullptr;
  HBITMAP h = NewBitmap(width, height, static_cast<int>(bitCount));
  // Only monochrome initial bits are copied; for any other bit count the new bitmap stays black.
  if (bits && bitCount == 1) {
    // Device-dependent monochrome rows are WORD-aligned, top-down; 1 is white.
    auto* b = static_cast<BitmapObject*>(Lookup(h));
    // The source rows are word-aligned. Width 20 gives (20+15)/16 = 2 words, 4 bytes, and the DIB
    // row is also 4 bytes. Width 40 gives a 6-byte source row against an 8-byte DIB row.
    std::size_t stride = ((static_cast<std::size_t>(width) + 15) / 16) * 2;
    std::vector<BYTE> dib(DibStride(width, 1) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(dib.data() + DibStride(width, 1) * y, static_cast<const BYTE*>(bits) + stride * y, (width + 7) / 8);
    std::vector<RGBQUAD> mono = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    DibToSurface(dib.data(), dib.size(), width, height, 1, true, mono, b->surface);
  }
  return h;
}

namespace {

// Reads a BITMAPINFO: header fields and palette, checked against what the
// caller says it holds.
bool ReadInfo(const BITMAPINFO* info, int* width, int* height, int* bpp, bool* topDown,
              std::vector<RGBQUAD>* palette) {
  // The header must be at least a BITMAPINFOHEADER. A larger biSize is accepted, and the palette
  // is then read after the whole header.
  if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed, single-plane bitmaps are accepted.
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return false;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)
    return false;
  // A negative height marks a top-down DIB. INT32_MIN is rejected because its magnitude is not
  // representable as a positive int.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  long long w = h.biWidth, hh = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  // The same 2^28 pixel cap the creation functions use.
  if (w * hh > (1LL << 28)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(hh);
  *bpp = h.biBitCount;
  *topDown = h.biHeight < 0;
  palette->clear();
  if (h.biBitCount <= 8) {
    // A biClrUsed of 0 means the full table, and larger values are clamped to it. An 8-bit DIB
    // with biClrUsed 300 gets 256 entries, and a 4-bit DIB with 0 gets 16. The entries are read
    // straight after biSize bytes, so the caller's buffer must hold them.
    std::size_t n = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    palette->assign(colors, colors + n);
  }
  return true;
}

}  // namespace

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT) {
  // When info is null, the header pointer is read as a BITMAPINFO, so any palette must follow the
  // header in memory.
  const BITMAPINFO* use = info ? info : reinterpret_cast<const BITMAPINFO*>(header);
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(use, &width, &height, &bpp, &topDown, &palette)) return nullptr;
  // The result is 32 bpp. The source bits are converted into the surface once and not kept.
  HBITMAP h = NewBitmap(width, height, 32);
  // Without CBM_INIT or without bits, the bitmap stays black.
  if ((init & CBM_INIT) && bits) {
    auto* b = static_cast<BitmapObject*>(Lookup(h));
    DibToSurface(static_cast<const BYTE*>(bits), DibStride(width, bpp) * height, width, height, bpp, topDown, palette, b->surface);
  }
  return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bitsOut, HANDLE, DWORD) {
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(info, &width, &height, &bpp, &topDown, &palette)) {
    if (bitsOut) *bitsOut = nullptr;
    return nullptr;
  }
  // Unlike CreateDIBitmap, the section keeps the DIB's bpp, row order and palette. It owns a
  // zero-filled buffer of stride times height bytes, whose address is handed back to the caller.
  // SyncIn and SyncOut keep that buffer matched with the surface.
  HBITMAP h = NewBitmap(width, height, bpp);
  auto* b = static_cast<BitmapObject*>(Lookup(h));
  b->ownedBits.assign(DibStride(width, bpp) * height, 0);
  b->dibBits = b->ownedBits.data();
  b->topDown = topDown;
  b->palette = palette;
  // Pushes the zeroed bits into the surface, so a paletted section starts in palette colour 0
  // rather than the black paint.
  SyncIn(*b);
  if (bitsOut) *bitsOut = b->dibBits;
  return h;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  const unsigned char* data = nullptr;
  DWORD size = 0;
  // Resource bytes hold a packed DIB with no file header. Offset 0 therefore places the pixels
  // right after the header and colour table.
  if (!kov::FindResourceBytes(instance, name, RT_BITMAP, &data, &size)) return nullptr;
  return kov::gdi::BitmapFromPackedDib(data, size, 0);
}

namespace kov::gdi {

HBITMAP BitmapFromPackedDib(const unsigned char* data, std::size_t size, std::size_t bitsOffset) {
  // Every length comes from outside bytes: each one is checked against the
  // buffer before anything past it is read. The header and palette are
  // copied out first, so an odd start (a file's DIB begins at byte 14)
  // never makes an unaligned read.
  if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  // A biSize larger than the buffer is rejected here, before it is used to find the colour table.
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size) return nullptr;
  if (header.biBitCount == 0 || header.biBitCount > 32) return nullptr;
  // Colour-table entries: all 2^n for n <= 8 unless biClrUsed says fewer;
  // deeper pixels may carry biClrUsed entries that nothing uses.
  std::size_t entries = header.biClrUsed;
  if (header.biBitCount <= 8) {
    const std::size_t full = std::size_t{1} << header.biBitCount;
    entries = entries == 0 ? full : std::min<std::size_t>(entries, full);
  }
  // Computed in 64 bits so a huge biClrUsed on a deep bitmap cannot wrap around; the result is
  // then bounded by size.
  const std::uint64_t infoBytes = std::uint64_t{header.biSize} + std::uint64_t{entries} * sizeof(RGBQUAD);
  if (infoBytes > size) return nullptr;
  // Copies the header and table into a 4-byte-aligned buffer, rounded up to whole words. ReadInfo
  // counts the palette entries the same way, so its reads stay within infoBytes.
  std::vector<std::uint32_t> info((infoBytes + 3) / 4);
  std::memcpy(info.data(), data, infoBytes);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!ReadInfo(bmi, &width, &height, &bpp, &topDown, &palette)) return nullptr;
  // A bitsOffset of 0 means the pixels follow the colour table. A nonzero offset must lie between
  // the end of the table and the end of the buffer.
  const std::uint64_t offset = bitsOffset != 0 ? bitsOffset : infoBytes;
  const std::uint64_t need = std::uint64_t{DibStride(width, bpp)} * static_cast<std::uint64_t>(height);
  // size - offset is evaluated only after offset <= size is known, so it cannot underflow. need
  // covers the full stride times height.
  if (offset < infoBytes || offset > size || size - offset < need) return nullptr;
  HBITMAP h = detail::NewBitmap(width, height, 32);
  DibToSurface(data + offset, static_cast<std::size_t>(need), width, height, bpp, topDown, palette,
               static_cast<detail::BitmapObject*>(detail::Lookup(h))->surface);
  return h;
}

}  // namespace kov::gdi

// With bits null, fills the header to describe the bitmap as 32 bpp BI_RGB and returns its height
// without copying. Otherwise it copies up to lines rows starting at row start, in the caller's row
// order, and returns how many rows it wrote.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  auto* b = static_cast<BitmapObject*>(Lookup(hbm));
  if (!b || b->type != OBJ_BITMAP || info == nullptr) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr) {
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->width, 32) * b->height);
    return b->height;
  }
  // Only 24 and 32 bpp output at the bitmap's exact width is produced; anything else returns 0 and
  // writes nothing.
  if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
  if (h.biWidth != b->width) return 0;
  bool topDown = h.biHeight < 0;
  std::size_t stride = DibStride(b->width, h.biBitCount);
  Graphics().cairo_surface_flush(b->surface);
  const unsigned char* data = Graphics().cairo_image_surface_get_data(b->surface);
  int sstride = Graphics().cairo_image_surface_get_stride(b->surface);
  UINT done = 0;
  for (UINT r = 0; r < lines; ++r) {
    int stored = static_cast<int>(start + r);
    if (stored >= b->height) break;
    // For a bottom-up request, start counts from the bottom: with height 10, start 0 reads surface
    // row 9.
    int y = topDown ? stored : b->height - 1 - stored;
    auto* in = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * sstride);
    // Output rows are packed from the beginning of bits, whatever start is, each at the DIB
    // stride. The padding bytes are not written.
    BYTE* out = static_cast<BYTE*>(bits) + stride * r;
    for (int x = 0; x < b->width; ++x) {
      std::uint32_t p = in[x];
      // k is 3 or 4 bytes per pixel. The surface word's low three bytes go out as blue, green,
      // red.
      int k = h.biBitCount / 8;
      out[k * x] = p & 0xFF;
      out[k * x + 1] = (p >> 8) & 0xFF;
      out[k * x + 2] = (p >> 16) & 0xFF;
      if (k == 4) out[k * x + 3] = 0;
    }
    ++done;
  }
  return static_cast<int>(done);
}

// Converts the DIB into a temporary 32 bpp bitmap and selects it into a temporary memory DC.
// Scaling and the raster op are left to StretchBlt. The bitmap is deselected before DeleteObject,
// which refuses a bitmap still selected into a DC.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT, DWORD rop) {
  int width, height, bpp;
  bool topDown;
  std::vector<RGBQUAD> palette;
  if (!bits || !ReadInfo(info, &width, &height, &bpp, &topDown, &palette)) return 0;
  HBITMAP tmp = NewBitmap(width, height, 32);
  DibToSurface(static_cast<const BYTE*>(bits), DibStride(width, bpp) * height, width, height, bpp, topDown, palette,
               static_cast<BitmapObject*>(Lookup(tmp))->surface);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  BOOL ok = StretchBlt(hdc, xDest, yDest, destWidth, destHeight, mem, xSrc, ySrc, srcWidth, srcHeight, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  // Success reports the DIB's full height, not the number of rows drawn.
  return ok ? height : 0;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT, UINT,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  // Draws at 1:1 with SRCCOPY by passing the same size as source and destination. The start-scan
  // and line-count arguments are ignored, so the whole DIB is converted.
  return StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc,
                       static_cast<int>(w), static_cast<int>(h), bits, info, usage, SRCCOPY);
}

namespace kov::gdi {

// Syncs a DIB section's own bits in first, so writes made through the section pointer are seen.
// Coordinates outside the bitmap return false and leave color untouched.
bool BitmapPixel(HBITMAP bitmap, int x, int y, COLORREF* color) {
  auto* b = static_cast<BitmapObject*>(Lookup(bitmap));
  if (!b || b->type != OBJ_BITMAP || x < 0 || y < 0 || x >= b->width || y >= b->height) return false;
  SyncIn(*b);
  Graphics().cairo_surface_flush(b->surface);
  const unsigned char* d = Graphics().cairo_image_surface_get_data(b->surface);
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(d + static_cast<std::size_t>(y) * Graphics().cairo_image_surface_get_stride(b->surface))[x];
  *color = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  return true;
}

}  // namespace kov::gdi
