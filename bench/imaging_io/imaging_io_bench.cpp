// Loading, blank-row trimming and resizing a 4 x 6 inch label page image
// (24-bit) at 203, 300 and 600 dpi, in memory and path modes. The plain copy
// of the same pixel bytes is the yardstick for the memory-bound stages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/bmp.h"
#include "imaging/rastrum.h"
#include "imaging/stages/trim_resize.h"

namespace {

struct LabelSize {
  int32_t width, height;
};
// 4 x 6 inches at 203, 300 and 600 dpi.
constexpr LabelSize kLabels[] = {{812, 1218}, {1200, 1800}, {2400, 3600}};

// A top-down 24-bit page as the renderer builds it: white margins of a tenth
// of the height above and below, printed content between.
std::vector<uint8_t> MakeLabel(LabelSize s) {
  const int64_t stride = ((int64_t(s.width) * 24 + 31) / 32) * 4;
  std::vector<uint8_t> v(54 + size_t(stride) * s.height, 0xFF);
  auto put32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
  };
  std::memset(v.data(), 0, 54);
  v[0] = 'B';
  v[1] = 'M';
  put32(2, uint32_t(v.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(s.width));
  put32(22, uint32_t(-s.height));
  v[26] = 1;
  v[28] = 24;
  for (int32_t y = s.height / 10; y < s.height - s.height / 10; ++y) {
    uint8_t* row = v.data() + 54 + y * stride;
    for (int32_t x = 0; x < s.width * 3; ++x) row[x] = uint8_t((x * 13 + y * 7) & 0xFF);
  }
  return v;
}

struct Fixture {
  std::vector<uint8_t> bytes;
  std::string path;
  explicit Fixture(int index) : bytes(MakeLabel(kLabels[index])) {
    // In a folder of this run alone, never at a name a link could be planted at.
    char folder[] = "/tmp/rastrum_bench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    path = std::string(folder) + "/label-" + std::to_string(index) + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~Fixture() { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); }
};

void SetLabel(benchmark::State& state, const Fixture& f) {
  const LabelSize s = kLabels[state.range(0)];
  state.SetLabel(std::to_string(s.width) + "x" + std::to_string(s.height));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void BM_CopyPixels(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  std::vector<uint8_t> to(f.bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), f.bytes.data(), f.bytes.size());
    benchmark::DoNotOptimize(to.data());
  }
  SetLabel(state, f);
}

void BM_LoadMemory(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  ImageDataRec in{f.bytes.data(), int32_t(f.bytes.size())};
  for (auto _ : state) {
    rastrum::BmpInfoDataRec image;
    if (rastrum::LoadBmpImage(&in, &image) != RASTRUM_OK) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.pixelData);
  }
  SetLabel(state, f);
}

void BM_LoadPath(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  ImageDataRec in{f.path.data(), 0};
  for (auto _ : state) {
    rastrum::BmpInfoDataRec image;
    if (rastrum::LoadBmpImage(&in, &image) != RASTRUM_OK) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.pixelData);
    rastrum::ReleaseBmpImage(&image);
  }
  SetLabel(state, f);
}

void BM_TrimBothEnds(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  ImageDataRec in{f.bytes.data(), int32_t(f.bytes.size())};
  rastrum::BmpInfoDataRec image;
  rastrum::LoadBmpImage(&in, &image);
  for (auto _ : state) {
    rastrum::BmpInfoDataRec trimmed;
    if (rastrum::TrimBlankRows24(&image, 1, 1, &trimmed) != RASTRUM_OK) state.SkipWithError("trim failed");
    benchmark::DoNotOptimize(trimmed.pixelData);
    rastrum::ReleaseBmpImage(&trimmed);
  }
  SetLabel(state, f);
}

// ImageResize as the preview calls it: the whole page scaled by 0.7 in memory
// mode (load, scale, hand out, destroy), and the same by path.
void BM_ResizeMemory(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  const LabelSize s = kLabels[state.range(0)];
  ImageDataRec in{f.bytes.data(), int32_t(f.bytes.size())};
  for (auto _ : state) {
    ImageDataRec out{nullptr, 0};
    if (ImageResize(&in, s.width * 7 / 10, s.height * 7 / 10, &out) != RASTRUM_OK) state.SkipWithError("resize failed");
    ImageDataDestroy(&out.data);
  }
  SetLabel(state, f);
}

void BM_ResizePath(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  const LabelSize s = kLabels[state.range(0)];
  std::string outPath = f.path + ".out.bmp";
  ImageDataRec in{f.path.data(), 0};
  for (auto _ : state) {
    ImageDataRec out{outPath.data(), 0};
    if (ImageResize(&in, s.width * 7 / 10, s.height * 7 / 10, &out) != RASTRUM_OK) state.SkipWithError("resize failed");
  }
  std::filesystem::remove(outPath);
  SetLabel(state, f);
}

// Enlarging a 203-dpi page to 600 dpi exercises the interpolation on the
// largest output.
void BM_ResizeUp203To600(benchmark::State& state) {
  Fixture f(0);
  ImageDataRec in{f.bytes.data(), int32_t(f.bytes.size())};
  for (auto _ : state) {
    ImageDataRec out{nullptr, 0};
    if (ImageResize(&in, 2400, 3600, &out) != RASTRUM_OK) state.SkipWithError("resize failed");
    ImageDataDestroy(&out.data);
  }
  state.SetLabel("812x1218 -> 2400x3600");
}

}  // namespace

BENCHMARK(BM_CopyPixels)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrimBothEnds)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeMemory)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizePath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResizeUp203To600)->Unit(benchmark::kMicrosecond);
