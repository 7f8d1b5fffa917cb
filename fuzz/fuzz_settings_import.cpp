// Imports arbitrary bytes as a settings file into a KOVZ printer with every
// page present, and checks that each value the import applied passes its
// rule and that the font counts stay within their tables. The printer is made
// once and given its default record back before each input; the file is read
// from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/settings/settings_file.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/spooler.h"

namespace {

using kov::settings::SettingsEntry;

struct Site : kov::settings::SettingsSite {
  CPrinter* printer = nullptr;
  CPrinter* Printer() override { return printer; }
  bool HasPage(int) override { return true; }
  void BuildPaperList(PaperList& list) override {
    list.clear();
    PaperRecord r{};
    SetPaperName(r, u"4 x 6");
    r.width = 1016;
    r.height = 1524;
    r.paperId = 300;
    list.push_back(r);
  }
  void AddForm(const kov::settings::FormRecord&) override {}
  void SelectPaper(WORD) override {}
  int GetOrientation() override { return 0; }
  void SwitchOrientation(int o) override {
    if (o != 0 && o != 1) std::abort();
  }
  void ApplyLanguage(int l) override {
    if (l != 0 && l != 1) std::abort();
  }
};

struct World {
  World() {
    kov::AddTestPrinter(u"P", u"TLX-R102(KOVZ)", u"USB001", {});
    site.printer = GetPrinterHandle(u"P", u"TLX-R102(KOVZ)");
    record.assign(static_cast<std::size_t>(site.printer->GetDevModeSize()), 0);
    publicDM.dmSize = sizeof(DEVMODEW);
    publicDM.dmDriverExtra = static_cast<WORD>(record.size());
    site.printer->InitDataPublicDM(&publicDM);
    site.printer->InitDataPrivateDM(record.data());
    // An empty file under the name the import reads, so mapping the name
    // finds it at once; its content comes from memory.
    std::ofstream(root.Host("C:\\fuzz.drvs"));
  }
  kov::TestMachineRoot root;
  Site site;
  DEVMODEW publicDM{};
  std::vector<BYTE> record;
};

const char16_t kFile[] = u"C:\\fuzz.drvs";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World* world = new World();
  const kov::ProfileReadScope held(kFile, std::string_view(reinterpret_cast<const char*>(data), size));
  world->site.printer->SetDefaultDevMode(world->record.data());
  kov::settings::SettingsFile file(world->site);
  file.Import(kFile);

  CPrinter* printer = world->site.printer;
  for (const SettingsEntry& e : file.Entries()) {
    if (!e.valid) continue;
    SettingsEntry now = e;
    now.intValue = 0;
    switch (kov::settings::ClassOf(e.propertyId)) {
      case kov::settings::ValueClass::kInteger:
        printer->GetPropertyData(e.propertyId, &now.intValue, e.index);
        if (!file.CheckRule(now)) std::abort();
        break;
      case kov::settings::ValueClass::kDouble:
        printer->GetPropertyData(e.propertyId, &now.doubleValue, e.index);
        if (!file.CheckRule(now)) std::abort();
        break;
      default:
        break;
    }
  }
  int32_t count = 0;
  printer->GetPropertyData(PIDX_bBarCodeFontNumber, &count, 0);
  if ((count & 0xFF) > 12) std::abort();
  count = 0;
  printer->GetPropertyData(PIDX_bCMDFontNumber, &count, 0);
  if ((count & 0xFF) > 12) std::abort();
  // The debug texts the import wrote go: an input that left more memory held
  // than it found would make libFuzzer check the whole process for leaks.
  kov::ClearDebugOutput();
  return 0;
}
