// Feeds arbitrary bytes to LoadImageW as a BMP file on the machine (the
// wizard's side picture is read this way) and reads every pixel of what it
// returns.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/machine.h"
#include "platform/user/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kov::TestMachineRoot machine;
  std::ofstream(machine.Host("C:\\fuzz.bmp"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  HANDLE image = LoadImageW(nullptr, u"C:\\fuzz.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (image == nullptr) return 0;
  BITMAP info{};
  if (GetObjectW(image, sizeof info, &info) != 0 && static_cast<long long>(info.bmWidth) * info.bmHeight <= 1 << 16) {
    COLORREF c = 0;
    for (int y = 0; y < info.bmHeight; ++y)
      for (int x = 0; x < info.bmWidth; ++x) kov::gdi::BitmapPixel(static_cast<HBITMAP>(image), x, y, &c);
  }
  DeleteObject(image);
  return 0;
}
