// The plug-in side of the page tests (plugin_side.h).
#include "tests/barcodeui_advanced/plugin_side.h"

#include <vector>

#include "core/printer/printer.h"
#include "tests/barcodeui/ui_fixture.h"

namespace page_test {

// Holds the UI fixture and the DEVMODE buffer bound to it. The buffer is filled with the fixture's
// defaults before Bind hands it to the plug-in, and only then are the language and the copy count
// set, on the printer the bound object holds.
struct PluginSide {
  explicit PluginSide(const std::u16string& model) : ui(model) {
    dm = ui.DefaultedDevMode();
    ui.Bind(dm);
    ui.ui->SetUILanguage(1);  // English
    SHORT copies = 1;  // as Unidrv's public defaults have it
    ui.ui->m_pPrinter->SetPropertyData(3005, &copies, 0);
  }
  ui_test::UIFixture ui;
  std::vector<BYTE> dm;
};

PluginSide* NewPluginSide(const std::u16string& model) { return new PluginSide(model); }
void DeletePluginSide(PluginSide* side) { delete side; }
COemUI* PluginOwner(PluginSide* side) { return side->ui.ui; }
CPrinter* PluginPrinter(PluginSide* side) { return side->ui.ui->m_pPrinter; }
HANDLE PluginPrinterHandle(PluginSide* side) { return side->ui.printer; }
void PluginSetLanguage(PluginSide* side, BYTE language) { side->ui.ui->SetUILanguage(language); }
std::string PluginHostPath(PluginSide* side, const std::string& windowsPath) { return side->ui.root.Host(windowsPath); }

namespace {
// A function-local static keeps the second owner's private record alive after NewSecondOwner
// returns, so the printer's pointer into it stays valid; each call reassigns this same buffer.
std::vector<BYTE>& SecondRecord() {
  static std::vector<BYTE> record;  // one second owner at a time
  return record;
}
}  // namespace

// The steps follow the printer's needs: the record is sized from GetDevModeSize and zeroed, the
// public and private parts are initialised, the record becomes the default, and only then does the
// owner take the printer and its language.
COemUI* NewSecondOwner(const std::u16string& printerName, const std::u16string& model) {
  COemUI* owner = ui_test::UIFixture::NewObject();
  CPrinter* printer = GetPrinterHandle(printerName.c_str(), model.c_str());
  SecondRecord().assign(static_cast<std::size_t>(printer->GetDevModeSize()), 0);
  static DEVMODEW publicPart;
  publicPart = DEVMODEW{};
  publicPart.dmSize = sizeof publicPart;
  publicPart.dmCopies = 1;
  printer->InitDataPublicDM(&publicPart);
  printer->InitDataPrivateDM(SecondRecord().data());
  printer->SetDefaultDevMode(SecondRecord().data());
  owner->m_pPrinter = printer;
  owner->SetUILanguage(1);

  return owner;
}

// m_pPrinter is cleared before Release, and the printer handle is deleted here afterwards, so the
// owner never holds a pointer to a deleted printer.
void ReleaseSecondOwner(COemUI* owner) {
  CPrinter* printer = owner->m_pPrinter;
  owner->m_pPrinter = nullptr;
  owner->Release();
  DeletePrinterHandle(printer);
}

}  // namespace page_test
