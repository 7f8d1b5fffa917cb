// kovprint on large and hostile jobs: the peak resident memory of a job whose
// pages all use one large image, by page count (each run a child process,
// its peak read from the kernel), and the time to refuse a 100,000-section
// job file.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/print/job.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit label-like image of w x h dots: white, with a black frame, bars
// and a gray photo area in its upper third.
void WriteImage(const fs::path& path, int w, int h) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) / 4 * 4;
  std::string head(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>(v >> (8 * i));
  };
  head[0] = 'B';
  head[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + uint64_t{stride} * h));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  head[26] = 1;
  head[28] = 24;
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string row(stride, '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t v = 255;
      if (x < 40 || x >= w - 40 || y < 40 || y >= h - 40) v = 0;                 // frame
      else if (y > h / 2 && y < h / 2 + 800 && (x / 60) % 3 == 0) v = 0;         // bars
      else if (y > h / 8 && y < h / 3 && x > w / 8 && x < w / 2)
        v = static_cast<uint8_t>((x + y) & 0xFF);                                 // photo area
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<char>(v);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

// The benchmark's folder, removed when the program ends.
struct BenchFolder {
  BenchFolder() {
    // A folder of this run alone, never one a link could be planted at.
    dir = kov::MakeTemporaryFolder("kov_host_limits");
    if (dir.empty()) std::abort();
    // 5600 x 7000 dots at 24 bits: 117.6 MB, a 28 x 35 inch page at 203 dpi.
    WriteImage(dir / "large.bmp", 5600, 7000);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const fs::path& Folder() {
  static const BenchFolder folder;
  return folder.dir;
}

// Peak resident set of one kovprint run, in MiB.
double PeakRssOfJob(int pages) {
  const fs::path job = Folder() / ("job" + std::to_string(pages) + ".ini");
  {
    std::ofstream out(job);
    out << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=711\nPaperLengthMm=889\n";
    for (int p = 1; p <= pages; ++p) out << "[Page" << p << "]\nImage=large.bmp\n";
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    const std::string out = (Folder() / "out.kovz").string();
    ::execl(KOVPRINT_PATH, KOVPRINT_PATH, job.c_str(), "-o", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_PeakRssByPages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  double peak = 0;
  for (auto _ : state) peak = PeakRssOfJob(pages);
  state.counters["peak_rss_mib"] = peak;
}
BENCHMARK(BM_PeakRssByPages)->Arg(1)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RefuseHundredThousandSections(benchmark::State& state) {
  std::string text = "[Printer]\nDriver=TLX-R102(KOVZ)\n";
  for (int i = 1; i <= 100000; ++i) text += "[Page" + std::to_string(i) + "]\n";
  for (auto _ : state) {
    try {
      kovhost::ParseJobText(text, "job.ini", "");
    } catch (const kovhost::JobError&) {
    }
  }
}
BENCHMARK(BM_RefuseHundredThousandSections)->Unit(benchmark::kMillisecond);

void BM_ParseNineThousandKeys(benchmark::State& state) {
  std::string text = "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\n";
  for (int i = 0; i < 9000; ++i) text += "Unknown" + std::to_string(i) + "=1\n";
  for (auto _ : state) {
    try {
      kovhost::ParseJobText(text, "job.ini", "");
    } catch (const kovhost::JobError&) {
    }
  }
}
BENCHMARK(BM_ParseNineThousandKeys)->Unit(benchmark::kMillisecond);

}  // namespace
