// Feeds arbitrary bytes to the BMP loader as a memory image and, through a
// file, in its load-from-path mode; then walks every pixel row it accepted
// and runs trimming and a small resize over it, so any read outside the
// caller's buffer or the file's bytes shows up under AddressSanitizer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "imaging/bmp.h"
#include "imaging/stages/trim_resize.h"
#include "platform/kernel/machine.h"

namespace {

void Exercise(ImageDataRec in) {
  rastrum::BmpInfoDataRec image;
  if (rastrum::LoadBmpImage(&in, &image) != RASTRUM_OK) return;

  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bitCount / 8);
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < rastrum::RowCount(image); ++y) {
    const uint8_t* row = rastrum::VisualRow(image, y);
    uint32_t s = 0;
    for (size_t k = 0; k < rowBytes; ++k) s += row[k];
    sum = sum + s;
  }

  rastrum::BmpInfoDataRec trimmed, resized;
  if (image.bitCount == 24) {
    rastrum::TrimBlankRows24(&image, 1, 1, &trimmed);
    rastrum::ResizeColor(&image, 17, 13, &resized);
  } else {
    rastrum::TrimBlankRows8(&image, 1, 1, &trimmed);
    rastrum::ResizeGray(&image, 17, 13, &resized);
  }
  rastrum::ReleaseBmpImage(&trimmed);
  rastrum::ReleaseBmpImage(&resized);
  rastrum::ReleaseBmpImage(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  Exercise(ImageDataRec{const_cast<uint8_t*>(data), static_cast<int32_t>(size)});
  // The same bytes as a file named by its path (size 0 selects the path).
  // In a folder of this process alone (a name it could guess may be a
  // planted link), gone as the process ends.
  static kov::TemporaryFolderRemoval removal;
  static std::string path = [] {
    removal.folder = kov::MakeTemporaryFolder("fuzz_rastrum_load");
    return removal.folder.empty() ? std::string() : removal.folder + "/input.bmp";
  }();
  if (path.empty()) return 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Exercise(ImageDataRec{path.data(), 0});
  return 0;
}
