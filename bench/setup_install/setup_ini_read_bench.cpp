// Reading the package's setup.ini key by key, as the installer does: every
// key of every section once per iteration, through a buffer of 2048 units a
// call (how the installer read a value), through value-sized reads, and
// through value-sized reads in one read series (the file mapped and its stamp
// checked once). The last row is a model's driver and file records built by
// the install engine from the same file.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/setup_install/package_machine.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"

namespace {

const char16_t kSetupIni[] = u"D:\\DRVCONFIG\\setup.ini";

std::vector<std::u16string> List(const char16_t* section) {
  std::u16string buf(65536, u'\0');
  const DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buf.data(), 65536, kSetupIni);
  std::vector<std::u16string> out;
  for (std::size_t at = 0; at < n;) {
    const std::size_t end = buf.find(u'\0', at);
    out.push_back(buf.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Every (section, key) of the file.
const std::vector<std::pair<std::u16string, std::u16string>>& Keys() {
  static const auto keys = [] {
    MountBuiltPackage();
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const std::u16string& section : List(nullptr))
      for (const std::u16string& key : List(section.c_str())) out.emplace_back(section, key);
    return out;
  }();
  return keys;
}

// 0: a 2048-unit buffer a call; 1: value-sized; 2: value-sized in one series.
void BM_ReadEverySetupIniKey(benchmark::State& state) {
  const auto& keys = Keys();
  const int row = static_cast<int>(state.range(0));
  std::size_t units = 0;
  for (auto _ : state) {
    if (row == 0) {
      for (const auto& [section, key] : keys) {
        std::u16string buf(2048, u'\0');
        units += GetPrivateProfileStringW(section.c_str(), key.c_str(), u"0", buf.data(), 2048, kSetupIni);
      }
    } else {
      std::optional<kov::ProfileReadScope> series;
      if (row == 2) series.emplace();
      for (const auto& [section, key] : keys)
        units += kov::GetProfileString(section, key, u"0", 2048, kSetupIni).size();
    }
  }
  benchmark::DoNotOptimize(units);
  state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_ReadEverySetupIniKey)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The records of one model on a TCP/IP port: printer, driver with its
// dependent files, the driver's file list.
void BM_ModelRecordsFromSetupIni(benchmark::State& state) {
  MountBuiltPackage();
  const std::u16string model = u"TLX-R102(KOVZ)";
  for (auto _ : state) ReadModelRecords(model);
}
BENCHMARK(BM_ModelRecordsFromSetupIni)->Unit(benchmark::kMicrosecond);

}  // namespace
