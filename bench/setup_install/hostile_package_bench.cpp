// kovsetup --install on a package whose setup.ini, language file or machine
// hive was made hostile: counts outside their range, a 2 MiB line, 100,000
// sections, 25,000 "(U)n" keys, 100 KB values, 3 MB appended to HKLM.reg.
// Each run should cost about what a sound package costs (the "sound" row),
// whether the command installs or refuses. Package and machine set-up are not
// timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void Append(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// What each row does to the package copy (or to the machine, for the hive).
void Spoil(int row, const fs::path& package, const fs::path& machine) {
  const fs::path setupIni = package / "DRVCONFIG" / "setup.ini";
  const fs::path language = package / "language" / "setup_EN.ini";
  std::string text;
  switch (row) {
    case 1: Replace(setupIni, "DEVICENUMBER=", "DEVICENUMBER=-5\r\n;"); break;
    case 2: Replace(setupIni, "DEVICENUMBER=", "DEVICENUMBER=2147483647\r\n;"); break;
    case 3: Replace(setupIni, "DEVICENUMBER=", "DEVICENUMBER=12345678901234567890\r\n;"); break;
    case 4: Append(setupIni, "\r\n;" + std::string(2 << 20, 'x') + "\r\n"); break;
    case 5:
      for (int i = 0; i < 100000; ++i) text += "[S" + std::to_string(i) + "]\r\nk=v\r\n";
      Append(setupIni, text);
      break;
    case 6:
      text = "[TLX-R102(KOVZ)(U)]\r\n";
      for (int i = 1; i <= 25000; ++i) text += "TLX-R102(KOVZ)(U)" + std::to_string(i) + "=x\r\n";
      Append(setupIni, text);
      break;
    case 7:
      text = "[Setup]\r\n";
      for (int i = 0; i < 20; ++i) text += "Big" + std::to_string(i) + "=" + std::string(100 << 10, 'v') + "\r\n";
      Append(language, text);
      break;
    case 8: {
      std::string noise(3 << 20, '\0');
      for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
      Append(machine / "registry" / "HKLM.reg", noise);
      break;
    }
    default: break;
  }
}

void BM_InstallOnHostilePackage(benchmark::State& state) {
  char tmpl[] = "/tmp/kovsetup-hostile.XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string setup = (fs::path(KOV_PACKAGE_DIR) / "kovsetup").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir / "m");
    fs::remove_all(dir / "p");
    fs::copy(KOV_PACKAGE_DIR, dir / "p", fs::copy_options::recursive);
    std::system((std::string(KOVMACHINE) + " --root " + (dir / "m").string() + " init > /dev/null").c_str());
    Spoil(static_cast<int>(state.range(0)), dir / "p", dir / "m");
    state.ResumeTiming();
    // Installs or refuses: either way it ends, and soon.
    std::system((setup + " --root " + (dir / "m").string() + " --package " + (dir / "p").string() +
                 " --install 'TLX-R102(KOVZ)' --port TUIP_lab --ip 192.0.2.15 -o /dev/null > /dev/null 2>&1")
                    .c_str());
  }
  fs::remove_all(dir);
}
// 0 sound, 1-3 DEVICENUMBER -5 / 2^31-1 / 20 digits, 4 a 2 MiB line,
// 5 100,000 sections, 6 25,000 "(U)n" keys, 7 100 KB values, 8 HKLM.reg + 3 MB.
BENCHMARK(BM_InstallOnHostilePackage)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
