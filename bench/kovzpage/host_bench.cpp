// The host's part of one page in kovprint, in process: reading the page's
// 1-bit BMP (the label page of compare_cups.sh, bench/zipwell's synthetic
// 4 x 6 inch label) and building the band Unidrv hands to the plug-in, at 203,
// 300 and 600 dpi, with the heap kept warm as kovprint keeps it. The process
// around it is timed by compare_cups.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "host/print/job.h"
#include "platform/kernel/machine.h"

namespace {

// The label as a top-down 1-bit BMP (palette black, white; a set bit white),
// as kovzpage_bench_files writes it.
std::string WriteLabelBmp(uint32_t dpi) {
  const kov_bench::LabelPage page = kov_bench::MakeLabelPage(dpi);
  const std::vector<uint8_t> bmp = kov_bench::MonoBmp(page, 4 * dpi, 6 * dpi);
  // In a folder of this run alone (removed with the file), never at a name a
  // link could be planted at.
  const std::string folder = kov::MakeTemporaryFolder("kovzpage_host_bench");
  if (folder.empty()) std::abort();
  std::string path = folder + "/label-" + std::to_string(dpi) + ".bmp";
  kov_bench::Save(path, bmp.data(), bmp.size());
  return path;
}

void BM_HostLoadImage(benchmark::State& state) {
  kovhost::KeepHeapWarm();
  const std::string path = WriteLabelBmp(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    kovhost::SourceImage image = kovhost::LoadBmp(path, "bench");
    benchmark::DoNotOptimize(image.pixels.data());
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_HostLoadImage)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

void BM_HostBand(benchmark::State& state) {
  kovhost::KeepHeapWarm();
  const auto dpi = static_cast<int32_t>(state.range(0));
  const std::string path = WriteLabelBmp(static_cast<uint32_t>(dpi));
  kovhost::PageContents page;
  page.hasImage = true;
  page.image = kovhost::LoadBmp(path, "bench");
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  for (auto _ : state) {
    kovhost::BandImage band = kovhost::MakeBand(page, 4 * dpi, 6 * dpi, page.image.bitCount == 1 ? 1 : 24);
    benchmark::DoNotOptimize(band.bits.data());
  }
}
BENCHMARK(BM_HostBand)->Arg(203)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond);

}  // namespace
