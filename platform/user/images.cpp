// LoadImageW for bitmaps: from a BMP file on the machine (LR_LOADFROMFILE)
// or from a module's RT_BITMAP resources. The pixels go through GDI's DIB
// reader, which checks every header length against the bytes it was given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/files.h"
#include "platform/resources/resources.h"
#include "platform/user/user.h"

namespace {

// A BMP file: the 14-byte file header ("BM", file size, two reserved words,
// offset of the pixel rows, all little-endian), then a packed DIB.
constexpr std::size_t kFileHeaderBytes = 14;
// Larger files are refused unread: no side picture or icon strip is near it.
constexpr std::uint64_t kMaxBitmapFileBytes = 64u << 20;

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

bool ReadWholeFile(LPCWSTR path, std::vector<unsigned char>* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;  // the last error says why
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<std::uint64_t>(size.QuadPart) <= kMaxBitmapFileBytes;
  if (ok) {
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes->empty() ||
         (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size());
  }
  CloseHandle(file);
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

HBITMAP BitmapFromFile(LPCWSTR path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) return nullptr;
  if (bytes.size() < kFileHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The rows' offset counts from the file's start; the DIB starts after the
  // file header. An offset of 0 is written by some tools: rows follow the
  // colour table then.
  const std::uint32_t rows = Le32(bytes.data() + 10);
  if (rows != 0 && (rows < kFileHeaderBytes || rows > bytes.size())) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP bitmap = kov::gdi::BitmapFromPackedDib(bytes.data() + kFileHeaderBytes, bytes.size() - kFileHeaderBytes,
                                                 rows == 0 ? 0 : rows - kFileHeaderBytes);
  if (bitmap == nullptr) SetLastError(ERROR_INVALID_DATA);
  return bitmap;
}

// A copy of the bitmap stretched to cx by cy.
HBITMAP Resized(HBITMAP bitmap, int cx, int cy) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) == 0) return bitmap;
  if ((cx == 0 || cx == info.bmWidth) && (cy == 0 || cy == info.bmHeight)) return bitmap;
  const int width = cx ? cx : info.bmWidth, height = cy ? cy : info.bmHeight;
  HBITMAP sized = CreateCompatibleBitmap(nullptr, width, height);
  if (sized == nullptr) return bitmap;
  HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = SelectObject(from, bitmap), oldTo = SelectObject(to, sized);
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  DeleteObject(bitmap);
  return sized;
}

}  // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT load) {
  if (type != IMAGE_BITMAP || name == nullptr || cx < 0 || cy < 0) {
    SetLastError(type != IMAGE_BITMAP ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  if (load & LR_LOADFROMFILE) {
    bitmap = BitmapFromFile(name);
  } else {
    HRSRC found = FindResourceW(instance, name, RT_BITMAP);  // sets the last error when missing
    if (found == nullptr) return nullptr;
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(instance, found)));
    bitmap = kov::gdi::BitmapFromPackedDib(data, SizeofResource(instance, found), 0);
    if (bitmap == nullptr) SetLastError(ERROR_INVALID_DATA);
  }
  return bitmap ? Resized(bitmap, cx, cy) : nullptr;
}
