// ImageProcess speed on 4 x 6 inch label pages at 203, 300 and 600 dpi
// (812 x 1218, 1200 x 1800, 2400 x 3600), memory mode, reported as ns per
// pixel ("ns_per_px"). The page is label-like: text, a barcode and a colour
// photo area on white.
//
//   imaging_process_bench --benchmark_filter=Method
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <map>
#include <memory>
#include <utility>

#include "imaging/stages/halftone.h"
#include "imaging/rastrum.h"
#include "imaging/workers.h"
#include "tests/imaging_process/test_images.h"

namespace rastrum {
namespace {

using test::TestImage;

// Pages are made once per size and depth and kept for the whole run.
TestImage& Page(int32_t width, int32_t height, int32_t bitCount) {
  static std::map<std::pair<int64_t, int32_t>, std::unique_ptr<TestImage>> pages;
  auto& slot = pages[{static_cast<int64_t>(width) << 32 | height, bitCount}];
  if (!slot) {
    slot = std::make_unique<TestImage>(width, height, bitCount);
    if (bitCount == 24) {
      test::FillLabel(slot.get(), 1);
    } else {
      TestImage color(width, height, 24);
      test::FillLabel(&color, 1);
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = VisualRow(*color, y);
        uint8_t* g = VisualRow(*slot->get(), y);
        for (int32_t x = 0; x < width; ++x)
          g[x] = static_cast<uint8_t>((306 * p[3 * x + 2] + 601 * p[3 * x + 1] +
                                       117 * p[3 * x] + 512) >> 10);
      }
    }
  }
  return *slot;
}

// The page of the size in the benchmark's first two arguments.
TestImage& PageFor(const benchmark::State& state, int32_t bitCount) {
  return Page(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), bitCount);
}

struct Settings {
  uint32_t halftone = 0;
  int32_t colorToGray = 0;
  uint32_t sharpening = 0;
  int32_t levels = 1;
  int32_t blockSize = 21;
};

void RunProcess(benchmark::State& state, TestImage& page, const Settings& s) {
  SetProcessorCountForTesting(static_cast<int32_t>(state.range(2)));
  GrayParamRec gray{0.6f, 0, 100};
  WaveletParamRec wavelet{2.0f, 1.0f, s.levels};
  BrightContrastRec bc{0, 0};
  LocalBinarizeParamRec local{s.blockSize, 10, 10, 255};
  BackgroundParamRec background{255, 128};
  TrimParamRec trim{0, 0};
  ImageDataRec in = page.AsMemoryInput();
  for (auto _ : state) {
    ImageDataRec out{nullptr, 0};
    const int32_t rc = ImageProcess(&in, s.halftone, s.colorToGray, &gray, s.sharpening, &wavelet,
                                    &bc, 128, &local, &background, &trim, &out);
    if (rc != RASTRUM_OK) {
      state.SkipWithError("ImageProcess failed");
      break;
    }
    benchmark::DoNotOptimize(out.data);
    ImageDataDestroy(&out.data);
  }
  SetProcessorCountForTesting(0);
  const double pixels = static_cast<double>(page.width()) * page.rows();
  state.counters["ns_per_px"] = benchmark::Counter(
      pixels * static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["Mpx"] = pixels * 1e-6;
}

const int64_t kSizes[][2] = {{812, 1218}, {1200, 1800}, {2400, 3600}};

void SizeArgs(benchmark::internal::Benchmark* b, bool withWorkers) {
  for (const auto& s : kSizes)
    for (int64_t workers : {1, 2, 4}) {
      b->Args({s[0], s[1], workers});
      if (!withWorkers) break;
    }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Every halftone method on the colour page: 0 to 5 and 8 take the direct
// route, 6 and 7 the gray route. Every method but the two error diffusions
// (0 and 8, one chain through the page) runs with 1, 2 and 4 workers.
void BM_Method(benchmark::State& state, uint32_t method) {
  TestImage& page = PageFor(state, 24);
  Settings s;
  s.halftone = method;
  RunProcess(state, page, s);
}

// The gray route with each sharpening level (wavelet at one and two levels),
// then error diffusion.
void BM_Sharpening(benchmark::State& state, uint32_t level, int32_t waveletLevels) {
  TestImage& page = PageFor(state, 24);
  Settings s;
  s.sharpening = level;
  s.levels = waveletLevels;
  RunProcess(state, page, s);
}

// Local binarisation of an 8-bit page: the window size must not matter.
void BM_LocalBlock(benchmark::State& state, int32_t blockSize) {
  TestImage& page = PageFor(state, 8);
  Settings s;
  s.halftone = 7;
  s.blockSize = blockSize;
  RunProcess(state, page, s);
}

// The 24-bit Floyd-Steinberg stage alone on the 600-dpi page, one core.
void BM_DirectErrorDiffusionStage(benchmark::State& state) {
  TestImage& page = Page(2400, 3600, 24);
  TestImage out(2400, 3600, 1);
  for (auto _ : state) {
    const int32_t rc = DitherErrorDiffusion24(page.get(), 0, GrayParamRec{0.6f, 0, 100},
                                              BrightContrastRec{0, 0}, out.get());
    benchmark::DoNotOptimize(rc);
  }
  state.counters["ns_per_px"] = benchmark::Counter(
      2400.0 * 3600.0 * static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor for any method that reads the colour page once: one AVX2 pass
// that only reads the page's pixel bytes (an OR of every 32-byte block).
__attribute__((target("avx2"))) uint64_t ReadPass(const uint8_t* p, size_t bytes) {
  __m256i acc = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    acc = _mm256_or_si256(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
  return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

void PerPixel(benchmark::State& state, double pixels) {
  state.counters["ns_per_px"] = benchmark::Counter(
      pixels * static_cast<double>(state.iterations()) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadPass24(benchmark::State& state) {
  TestImage& page = PageFor(state, 24);
  const size_t bytes = static_cast<size_t>(page->stride) * static_cast<size_t>(page.rows());
  for (auto _ : state) benchmark::DoNotOptimize(ReadPass(page->pixelData, bytes));
  PerPixel(state, static_cast<double>(page.width()) * page.rows());
}

// The direct threshold stage alone (colour rows in, bits out, one worker):
// what ImageProcess adds around it is the rest of BM_Method/m5.
void BM_ThresholdStage(benchmark::State& state) {
  TestImage& page = PageFor(state, 24);
  TestImage out(page.width(), page.rows(), 1);
  SetProcessorCountForTesting(1);
  for (auto _ : state) {
    const int32_t rc = ThresholdFixed24(page.get(), 128, 0, GrayParamRec{0.6f, 0, 100},
                                        BrightContrastRec{0, 0}, out.get());
    benchmark::DoNotOptimize(rc);
  }
  SetProcessorCountForTesting(0);
  PerPixel(state, static_cast<double>(page.width()) * page.rows());
}

BENCHMARK(BM_ReadPass24)->Apply([](auto* b) { SizeArgs(b, false); });
BENCHMARK(BM_ThresholdStage)->Apply([](auto* b) { SizeArgs(b, false); });

#define METHOD(n) \
  BENCHMARK_CAPTURE(BM_Method, m##n, n)->Apply([](auto* b) { SizeArgs(b, n != 0 && n != 8); })
METHOD(0);
METHOD(1);
METHOD(2);
METHOD(3);
METHOD(4);
METHOD(5);
METHOD(6);
METHOD(7);
METHOD(8);
#undef METHOD

BENCHMARK_CAPTURE(BM_Sharpening, level1, 1, 1)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_Sharpening, level2, 2, 1)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_Sharpening, level3, 3, 1)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_Sharpening, wavelet1, 4, 1)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_Sharpening, wavelet2, 4, 2)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_LocalBlock, block21, 21)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK_CAPTURE(BM_LocalBlock, block351, 351)->Apply([](auto* b) { SizeArgs(b, true); });
BENCHMARK(BM_DirectErrorDiffusionStage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rastrum
