// The host's part of one page in kovprint, in process: reading the page's
// 1-bit BMP (the label page of compare_cups.sh, bench/zipwell's synthetic
// 4 x 6 inch label) and building the band Unidrv hands to the plug-in, at 203,
// 300 and 600 dpi, with the heap kept warm as kovprint keeps it. The process
// around it is timed by compare_cups.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/zipwell/label_page.h"
#include "host/print/job.h"

namespace {

void Put32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
}

// The label as a top-down 1-bit BMP (palette black, white; a set bit white),
// as kovzpage_bench_files writes it.
std::string WriteLabelBmp(uint32_t dpi) {
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(dpi);
  const uint32_t w = 4 * dpi, h = 6 * dpi, stride = (w + 31) / 32 * 4;
  std::string f(62 + static_cast<size_t>(stride) * h, '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, 62);
  Put32(f, 14, 40);
  Put32(f, 18, w);
  Put32(f, 22, static_cast<uint32_t>(-static_cast<int32_t>(h)));
  f[26] = 1;
  f[28] = 1;
  Put32(f, 58, 0x00FFFFFF);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < stride; ++i)
      f[62 + static_cast<size_t>(y) * stride + i] =
          static_cast<char>(~page.bits[static_cast<size_t>(y) * page.bytesPerRow + i]);
  std::string path = (std::filesystem::temp_directory_path() /
                      ("kovzpage_host_bench_" + std::to_string(::getpid()) + "_" +
                       std::to_string(dpi) + ".bmp"))
                         .string();
  std::ofstream(path, std::ios::binary) << f;
  return path;
}

void BM_HostLoadImage(benchmark::State& state) {
  kovhost::KeepHeapWarm();
  const std::string path = WriteLabelBmp(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    kovhost::SourceImage image = kovhost::LoadBmp(path, "bench");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_HostLoadImage)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

void BM_HostBand(benchmark::State& state) {
  kovhost::KeepHeapWarm();
  const auto dpi = static_cast<int32_t>(state.range(0));
  const std::string path = WriteLabelBmp(static_cast<uint32_t>(dpi));
  kovhost::PageContents page;
  page.hasImage = true;
  page.image = kovhost::LoadBmp(path, "bench");
  std::filesystem::remove(path);
  for (auto _ : state) {
    kovhost::BandImage band = kovhost::MakeBand(page, 4 * dpi, 6 * dpi, page.image.bitCount == 1 ? 1 : 24);
    benchmark::DoNotOptimize(band.bits.data());
  }
}
BENCHMARK(BM_HostBand)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

}  // namespace
