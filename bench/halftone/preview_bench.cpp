// The dithering preview's cost per slider step: ImageProcess on the receipt
// sample (1024 x 667) scaled for 144 dpi (1536 x 1001), then the 1-bit result
// made into the bitmap the dialog shows.
#include <benchmark/benchmark.h>

#include <vector>

#include "barcode/barcodeui/halftone/dither_image.h"
#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "imaging/rastrum.h"
#include "platform/resources/resources.h"

namespace {

const std::vector<uint8_t>& Sample() {
  // Built once, on the first call, and shared by every run: the first preview picture resource
  // turned into a BMP file, then resized to 1536 x 1001. It is empty when the resize fails or
  // hands back no data.
  static const std::vector<uint8_t> sample = [] {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    const int id = kov::halftone::PreviewResource(1, 1);
    kov::FindResourceBytes(TextModule(), MAKEINTRESOURCEW(static_cast<std::uintptr_t>(id)),
                           RT_BITMAP, &data, &size);
    std::vector<uint8_t> file = kov::halftone::DibResourceToBmpFile(data, size);
    ImageDataRec in{file.data(), static_cast<int32_t>(file.size())};
    ImageDataRec out{nullptr, 0};
    std::vector<uint8_t> scaled;
    // Only a zero result with non-null data is copied out before the buffer is destroyed.
    if (ImageResize(&in, 1536, 1001, &out) == 0 && out.data != nullptr) {
      const auto* bytes = static_cast<const uint8_t*>(out.data);
      scaled.assign(bytes, bytes + out.size);
    }
    ImageDataDestroy(&out.data);
    return scaled;
  }();
  return sample;
}

void BM_PreviewStep(benchmark::State& state) {
  // Each run works on its own copy, so the input record can take a non-const pointer without
  // touching the cached sample.
  std::vector<uint8_t> source = Sample();
  if (source.empty()) {
    state.SkipWithError("no sample picture");
    return;
  }
  // range(0) picks the halftone method and range(1) the sharpening level, and both go straight to
  // ImageProcess.
  const uint32_t halftone = static_cast<uint32_t>(state.range(0));
  const uint32_t sharpening = static_cast<uint32_t>(state.range(1));
  // Every other stage gets fixed settings, so only halftone and sharpening change between runs.
  GrayParamRec gray{0.6f, 0, 120};
  WaveletParamRec wavelet{1.0f, 1.0f, 1};
  BrightContrastRec contrast{0, 0};
  LocalBinarizeParamRec local{81, 20, 60, 253};
  BackgroundParamRec background{230, 128};
  TrimParamRec trim{0, 0};
  for (auto _ : state) {
    ImageDataRec in{source.data(), static_cast<int32_t>(source.size())};
    ImageDataRec out{nullptr, 0};
    const int32_t r = ImageProcess(&in, halftone, 0, &gray, sharpening, &wavelet, &contrast, 128,
                                   &local, &background, &trim, &out);
    // A failed step is reported, but the iteration still converts and destroys out.
    if (r != 0) state.SkipWithError("ImageProcess failed");
    HBITMAP bitmap = kov::halftone::BmpFileToBitmap(static_cast<const uint8_t*>(out.data),
                                                    static_cast<std::size_t>(out.size));
    benchmark::DoNotOptimize(bitmap);
    DeleteObject(bitmap);
    ImageDataDestroy(&out.data);
  }
}
// Nine halftone values with no sharpening, then four sharpening levels with halftone 0, give
// thirteen runs in all.
BENCHMARK(BM_PreviewStep)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0}})
    ->ArgsProduct({{0}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
