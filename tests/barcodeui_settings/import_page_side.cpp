// The plug-in side of the import page tests.
#include "tests/barcodeui_settings/import_page_side.h"

#include "barcode/barcodeui/window/window_kit.h"
#include "tests/barcodeui/ui_fixture.h"

namespace import_test {

struct PluginSide {
  explicit PluginSide(const std::u16string& model) : ui(model) {}
  ui_test::UIFixture ui;
  std::vector<BYTE> dm;
  // Pages that stand in the slots (never shown).
  std::vector<std::unique_ptr<CPropertyPage>> pages;
};

ImportSide::ImportSide(const std::u16string& model) : m_side(std::make_unique<PluginSide>(model)) {
  m_side->dm = m_side->ui.DefaultedDevMode(9);
  m_side->ui.Bind(m_side->dm);
  m_side->ui.ui->SetUILanguage(1);
  // Every document page but Tools and Version counts as present; the slots
  // only need to be filled.
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 8}) {
    m_side->pages.push_back(std::make_unique<CPropertyPage>(128, u"slot"));
    m_side->ui.ui->m_pDocumentPages[slot] = m_side->pages.back().get();
  }
}

ImportSide::~ImportSide() {
  for (CPropertyPage*& page : m_side->ui.ui->m_pDocumentPages) page = nullptr;
}

COemUI* ImportSide::Owner() const { return m_side->ui.ui; }
CPrinter* ImportSide::Printer() const { return m_side->ui.ui->m_pPrinter; }
void ImportSide::SetLanguage(int language) { m_side->ui.ui->SetUILanguage(static_cast<BYTE>(language)); }
std::string ImportSide::Host(const std::string& windowsPath) const {
  return m_side->ui.root.Host(windowsPath);
}

}  // namespace import_test
