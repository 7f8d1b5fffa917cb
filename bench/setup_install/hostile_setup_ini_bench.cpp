// The installer's reading of a hostile setup.ini, in memory: the package's
// file with counts outside their range, the largest count taken (4095 models
// named by missing keys), a 2 MiB line, 100,000 sections, 25,000 "(U)n" keys
// or 100 KB values. An iteration parses the file and indexes it, lists the
// package's models as kovsetup does, builds one model's printer, driver and
// file records, and reads the model's USB hardware ids; each row should cost
// a small multiple of the sound file's time, growing with the file's size
// only. The machine and the package drive are made once, outside the timing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/strings.h"
#include "bench/setup_install/package_machine.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"

namespace {

const char16_t kSetupIni[] = u"D:\\DRVCONFIG\\setup.ini";
const char16_t kModel[] = u"TLX-R102(KOVZ)";

void Replace(std::string* text, const std::string& from, const std::string& to) {
  const std::size_t at = text->find(from);
  if (at == std::string::npos) std::abort();
  text->replace(at, from.size(), to);
}

// The package's setup.ini made hostile as the row says.
std::string HostileSetupIni(int row) {
  std::ifstream in(std::string(KOV_PACKAGE_DIR) + "/DRVCONFIG/setup.ini", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) std::abort();
  switch (row) {
    case 1: Replace(&text, "DEVICENUMBER=", "DEVICENUMBER=2147483647\r\n;"); break;
    case 2: Replace(&text, "DEVICENUMBER=", "DEVICENUMBER=12345678901234567890\r\n;"); break;
    case 3: Replace(&text, "DEVICENUMBER=", "DEVICENUMBER=4095\r\n;"); break;
    case 4: text += "\r\n;" + std::string(2 << 20, 'x') + "\r\n"; break;
    case 5:
      for (int i = 0; i < 100000; ++i) text += "[S" + std::to_string(i) + "]\r\nk=v\r\n";
      break;
    case 6:
      text += "[TLX-R102(KOVZ)(U)]\r\n";
      for (int i = 1; i <= 25000; ++i) text += "TLX-R102(KOVZ)(U)" + std::to_string(i) + "=x\r\n";
      break;
    case 7:
      Replace(&text, "DEVICENAME1=", "DEVICENAME1=" + std::string(100 << 10, 'v') + "\r\n;");
      text += "[TLX-R102(KOVZ)]\r\n";
      for (int i = 0; i < 20; ++i) text += "Big" + std::to_string(i) + "=" + std::string(100 << 10, 'v') + "\r\n";
      break;
    default: break;
  }
  return text;
}

// 0 sound, 1-2 DEVICENUMBER 2^31-1 / 20 digits (refused), 3 DEVICENUMBER
// 4095 (the largest taken), 4 a 2 MiB line, 5 100,000 sections, 6 25,000
// "(U)n" keys, 7 100 KB values.
void BM_ReadHostileSetupIni(benchmark::State& state) {
  MountBuiltPackage();
  const std::string bytes = HostileSetupIni(static_cast<int>(state.range(0)));
  std::size_t models = 0;
  for (auto _ : state) {
    const kov::ProfileReadScope held(kSetupIni, bytes);
    const int count = setup::ReadSetupCount(u"DEVICENAME", u"DEVICENUMBER");
    for (int i = 1; i <= count; ++i) {
      const std::u16string key = u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(i));
      models += setup::ReadSetupString(u"DEVICENAME", key.c_str(), u"").empty() ? 0 : 1;
    }
    ReadModelRecords(kModel);
    for (const char16_t* key : {u"TLX-R102(KOVZ)(U)1", u"TLX-R102(KOVZ)(U)4", u"TLX-R102(KOVZ)(U)"})
      models += setup::ReadSetupString(kModel, key, u"ERR", 256).size();
  }
  benchmark::DoNotOptimize(models);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ReadHostileSetupIni)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
