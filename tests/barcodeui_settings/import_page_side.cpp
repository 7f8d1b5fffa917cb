// The plug-in side of the import page tests.
#include "tests/barcodeui_settings/import_page_side.h"

#include "tests/barcodeui/ui_fixture.h"

namespace import_test {

struct PluginSide {
  explicit PluginSide(const std::u16string& model) : ui(model) {}
  ui_test::UIFixture ui;
  std::vector<BYTE> dm;
  int pageTag = 0;
};

ImportSide::ImportSide(const std::u16string& model) : m_side(std::make_unique<PluginSide>(model)) {
  m_side->dm = m_side->ui.DefaultedDevMode(9);
  m_side->ui.Bind(m_side->dm);
  m_side->ui.ui->m_bLanguage = 1;
  // Every document page but Tools and Version counts as present; the slots
  // only need to be filled.
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 8})
    m_side->ui.ui->m_pDocumentPages[slot] = reinterpret_cast<CPropertyPage*>(&m_side->pageTag);
}

ImportSide::~ImportSide() {
  for (CPropertyPage*& page : m_side->ui.ui->m_pDocumentPages) page = nullptr;
}

COemUI* ImportSide::Owner() const { return m_side->ui.ui; }
CPrinter* ImportSide::Printer() const { return m_side->ui.ui->m_pPrinter; }
std::string ImportSide::Host(const std::string& windowsPath) const {
  return m_side->ui.root.Host(windowsPath);
}

}  // namespace import_test
