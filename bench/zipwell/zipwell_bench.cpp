// The page-graphic compression step alone: a 4 x 6 inch label-like 1-bit page
// at 203, 300 and 600 dpi through Zipwell.dll's two exports (loaded by path,
// as the renderer loads it), plus the Z64 encoder at other deflate levels to
// show what the chosen level trades.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"
#include "siblings/zipwell/zipwell_codec.h"

namespace {

using QTU64CompressFn = int32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
using GRFZipwellFn = int32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t*);

// Builds each dpi's page once and keeps it in a map, so a page is made outside the timed loops and
// references stay valid as more entries are added.
const kov_bench::LabelPage& Page(uint32_t dpi) {
  static std::map<uint32_t, kov_bench::LabelPage> pages;
  auto it = pages.find(dpi);
  if (it == pages.end()) it = pages.emplace(dpi, kov_bench::MakeLabelPage(dpi)).first;
  return it->second;
}

void* Zipwell() {
  // Opened once per process; the handle is null when the library cannot be opened.
  static void* handle = dlopen(KOV_RUNTIME_DIR "/Zipwell.dll", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Throughput is counted in raw page bytes: for 10 iterations of a 100,000-byte page, 1,000,000
// bytes processed; out_bytes is the last call's output length.
void Report(benchmark::State& state, const kov_bench::LabelPage& page, uint32_t outLength) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.bits.size()));
  state.counters["in_bytes"] = double(page.bits.size());
  state.counters["out_bytes"] = outLength;
}

void BM_QTU64Compress(benchmark::State& state) {
  const auto& page = Page(uint32_t(state.range(0)));
  auto fn = reinterpret_cast<QTU64CompressFn>(dlsym(Zipwell(), "QTU64Compress"));
  if (fn == nullptr) return state.SkipWithError("Zipwell.dll not built");
  // The output buffer is twice the input's size, for pages that do not shrink.
  std::vector<uint8_t> dst(2 * page.bits.size());
  uint32_t length = 0;
  for (auto _ : state) {
    // The input size is put into length again before each call, which writes the output length
    // back into it.
    length = uint32_t(page.bits.size());
    if (fn(page.bits.data(), uint32_t(page.bits.size()), dst.data(), &length) != 0)
      return state.SkipWithError("QTU64Compress failed");
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, page, length);
}

void BM_GRFZipwell(benchmark::State& state) {
  const auto& page = Page(uint32_t(state.range(0)));
  auto fn = reinterpret_cast<GRFZipwellFn>(dlsym(Zipwell(), "GRFZipwell"));
  if (fn == nullptr) return state.SkipWithError("Zipwell.dll not built");
  std::vector<uint8_t> dst(2 * page.bits.size());
  uint32_t length = 0;
  for (auto _ : state) {
    length = 0;
    const uint32_t size = uint32_t(page.bits.size());
    // GRFZipwell also gets the bytes per row, so it is given the page's row layout.
    if (fn(page.bits.data(), size, page.bytesPerRow, dst.data(), &length) != 0)
      return state.SkipWithError("GRFZipwell failed");
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, page, length);
}

// Z64 at deflate level range(1) (the export uses zipwell::kDefaultLevel).
void BM_Z64Level(benchmark::State& state) {
  // Calls the codec directly, not through the library, with the deflate level from range(1).
  const auto& page = Page(uint32_t(state.range(0)));
  std::vector<uint8_t> dst(2 * page.bits.size());
  uint32_t length = 0;
  for (auto _ : state) {
    if (zipwell::EncodeZ64(page.bits.data(), uint32_t(page.bits.size()), dst.data(), dst.size(),
                           &length, int(state.range(1))) != 0)
      return state.SkipWithError("EncodeZ64 failed");
    benchmark::DoNotOptimize(dst.data());
  }
  Report(state, page, length);
}

BENCHMARK(BM_QTU64Compress)->Arg(203)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GRFZipwell)->Arg(203)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);
// Every pair of dpi and level: 2 pages times 4 levels make 8 rows.
BENCHMARK(BM_Z64Level)->ArgsProduct({{203, 600}, {1, 6, 9, 12}})->Unit(benchmark::kMicrosecond);

}  // namespace
