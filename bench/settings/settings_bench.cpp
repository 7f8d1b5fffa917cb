// A full settings file: export from and import into a KOVZ printer with every
// page present, all twelve barcode and command fonts, all eight presets and
// twenty papers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/settings/settings_file.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

// Answers true for every page, so an export covers them all. Form, paper and orientation calls do
// nothing.
struct Site : kov::settings::SettingsSite {
  CPrinter* printer = nullptr;
  CPrinter* Printer() override { return printer; }
  bool HasPage(int) override { return true; }
  void BuildPaperList(PaperList& list) override {
    list.clear();
    // Builds 20 papers named "Label A" to "Label T", with widths 600–619, heights 400–419 and ids
    // 300–319.
    for (int i = 0; i < 20; ++i) {
      PaperRecord r{};
      SetPaperName(r, u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
      r.width = 600 + i;
      r.height = 400 + i;
      r.paperId = static_cast<WORD>(300 + i);
      list.push_back(r);
    }
  }
  void AddForm(const kov::settings::FormRecord&) override {}
  void SelectPaper(WORD) override {}
  int GetOrientation() override { return 0; }
  void SwitchOrientation(int) override {}
  void ApplyLanguage(int) override {}
};

struct World {
  World() {
    kov::AddTestPrinter(u"P", u"TLX-R102(KOVZ)", u"USB001", {});
    site.printer = GetPrinterHandle(u"P", u"TLX-R102(KOVZ)");
    record.assign(static_cast<std::size_t>(site.printer->GetDevModeSize()), 0);
    publicDM.dmSize = sizeof(DEVMODEW);
    site.printer->InitDataPublicDM(&publicDM);
    site.printer->InitDataPrivateDM(record.data());
    site.printer->SetDefaultDevMode(record.data());
    // Adds barcode fonts until the call returns a negative value, which fills every slot it
    // allows; the next loop does the same for command fonts.
    while (site.printer->AddBarCodeFont() >= 0) {
    }
    while (site.printer->AddCMDFont() >= 0) {
    }
    // Sets image type 1 on property indexes 5, 6 and 7.
    for (int i = 5; i < 8; ++i) {
      int32_t kind = 1;
      site.printer->SetPropertyData(PIDX_iImageType, &kind, i);
    }
    // The folder must exist before the benchmarks export into it.
    kov::EnsureWindowsDirectory("C:\\settings");
  }
  kov::TestMachineRoot root;
  Site site;
  DEVMODEW publicDM{};
  std::vector<BYTE> record;
};

World& TheWorld() {
  // The world is never deleted, so the printer and machine root last for the whole run and no
  // destructor runs at exit.
  static World* world = new World();
  return *world;
}

void BM_ExportFullSettings(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    kov::settings::SettingsFile file(w.site);
    benchmark::DoNotOptimize(file.Export(u"C:\\settings\\bench.drvs"));
  }
}
BENCHMARK(BM_ExportFullSettings)->Unit(benchmark::kMillisecond);

void BM_ImportFullSettings(benchmark::State& state) {
  World& w = TheWorld();
  kov::settings::SettingsFile out(w.site);
  // The input file is written once, before timing starts, so each iteration times only the import.
  out.Export(u"C:\\settings\\bench_in.drvs");
  for (auto _ : state) {
    kov::settings::SettingsFile file(w.site);
    file.Import(u"C:\\settings\\bench_in.drvs");
    benchmark::DoNotOptimize(file.Entries().size());
  }
}
BENCHMARK(BM_ImportFullSettings)->Unit(benchmark::kMillisecond);

}  // namespace
