// The plug-in side of the halftone window tests.
#include "tests/barcodeui_halftone/halftone_side.h"

#include <filesystem>

#include "tests/barcodeui/ui_fixture.h"

namespace halftone_test {

// Holds the fixture and the devmode buffer behind HalftoneSide, which keeps the header down to a
// forward declaration; the buffer is built and bound in the constructor.
struct PluginSide {
  PluginSide() : ui(u"TLX-R102(KOVZ)") {}
  ui_test::UIFixture ui;
  std::vector<BYTE> dm;
};

HalftoneSide::HalftoneSide(int language, bool withLibrary, bool coreHelper)
    : m_side(std::make_unique<PluginSide>()) {
  // The image library where the plug-in looks for it (loaded once a process).
  const std::string folder = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";
  // With withLibrary false nothing is copied, so the driver folder has no Rastrum.dll and the
  // Dithering page meets a library that cannot load.
  if (withLibrary)
    std::filesystem::copy_file(std::string(KOV_RUNTIME_DIR) + "/Rastrum.dll",
                             m_side->ui.root.Host(folder + "Rastrum.dll"),
                             std::filesystem::copy_options::overwrite_existing);
  m_side->dm = m_side->ui.DefaultedDevMode(9);
  // The core helper is published before Bind, as the header says; the language is then set on the
  // already bound object.
  if (coreHelper) m_side->ui.Publish(true, true);
  m_side->ui.Bind(m_side->dm);
  m_side->ui.ui->SetUILanguage(static_cast<BYTE>(language));
}

HalftoneSide::~HalftoneSide() = default;

COemUI* HalftoneSide::Owner() const { return m_side->ui.ui; }
CPrinter* HalftoneSide::Printer() const { return m_side->ui.ui->m_pPrinter; }
void HalftoneSide::SetLanguage(int language) {
  m_side->ui.ui->SetUILanguage(static_cast<BYTE>(language));
}

std::string HalftoneSide::CoreOption(const std::string& feature) const {
  return m_side->ui.core.Current(feature);
}

}  // namespace halftone_test
