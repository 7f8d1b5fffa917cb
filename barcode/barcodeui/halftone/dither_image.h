// What both halftone windows (the dithering page and its preview dialog)
// share: the window's DPI scale, sizes scaled for it, and the turning of a
// resource picture into a BMP file image and of a BMP file image into a
// bitmap to show.
#pragma once

#include <cstdint>
#include <vector>

#include "barcode/common/global_dll_rastrum.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace kov::halftone {

// The window's DPI / 96: GetDpiForWindow (looked up in user32 by name at
// each call) when it exists and a window is given, else the window's (the
// screen's) LOGPIXELSX; 1.0 without a device context.
float GetDpiScale(HWND window);

struct ScaledSize {
  int width;
  int height;
};
// Each side times the scale, plus 0.5, truncated.
ScaledSize ScaleSizeForDpi(HWND window, int width, int height);

// A resource picture (an info header and pixels, no file header) as a BMP
// file image: the 14-byte file header put in front. Empty when the picture
// is shorter than its header or the header is shorter than 40 bytes.
std::vector<uint8_t> DibResourceToBmpFile(const uint8_t* data, std::size_t size);

// A device-dependent bitmap of a whole BMP file image; null when the image
// is no BMP, is shorter than it says, or its pixels (offset and rows) do not
// lie inside it.
HBITMAP BmpFileToBitmap(const uint8_t* image, std::size_t size);

// The image library when it loaded whole; null otherwise.
CGlobalDLL_Rastrum* LoadedLibrary();

// The bitmap resource of module as a BMP file image; empty when the module
// has none of that id or it is too short to give its size.
std::vector<uint8_t> ResourcePicture(HMODULE module, int resource);

// The width and height a BMP file image's header gives (the image holds at
// least 26 bytes).
ScaledSize PictureSize(const std::vector<uint8_t>& image);

// The BMP file image resized by the library; empty when the library fails.
std::vector<uint8_t> ResizePicture(CGlobalDLL_Rastrum& lib, const std::vector<uint8_t>& image, int width,
                                   int height);

// The bytes the pixels of a BMP file image need from its pixel offset; 0
// when the header is no bitmap this code draws. Exposed for tests.
std::size_t BmpPixelBytes(const uint8_t* image, std::size_t size);

}  // namespace kov::halftone
