// The fixture's machine: a printer, its UI object and a bound DEVMODE.
#include "fonts_machine.h"

#include "../barcodeui/ui_fixture.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/kernel/process.h"

namespace fonts_test {

struct FontsFixture::Machine {
  explicit Machine(const std::u16string& model) : f(model) {}
  ui_test::UIFixture f;
  std::vector<BYTE> dm;
};

FontsFixture::FontsFixture(const std::u16string& model, bool shell, int language)
    : machine(std::make_unique<Machine>(model)) {
  ResetEngineForFixture();
  kov::SetCurrentProcess(shell ? "explorer.exe" : "winword.exe", 4242);
  machine->dm = machine->f.DefaultedDevMode();
  machine->f.Bind(machine->dm);
  machine->f.ui->SetUILanguage(static_cast<BYTE>(language));
  // The model's defaults bring fonts of their own; the tests start without.
  BYTE none = 0;
  Printer()->SetPropertyData(PIDX_bBarCodeFontNumber, &none, 0);
  Printer()->SetPropertyData(PIDX_bCMDFontNumber, &none, 0);
  ChangedCount() = 0;
  sheet = NewSheetWindow();
}

FontsFixture::~FontsFixture() {
  ResetEngineForFixture();
  kov::ResetCurrentProcess();
}

CPrinter* FontsFixture::Printer() const { return machine->f.ui->m_pPrinter; }
COemUI* FontsFixture::Context() const { return machine->f.ui; }
const std::vector<unsigned char>& FontsFixture::DevModeImage() const { return machine->dm; }

}  // namespace fonts_test
