// Pictures of the advanced pages (KOVZ, its bitmap form, KOVA), their Other
// dialogs and the Tools page in both UI languages, compared pixel by pixel
// with the reviewed pictures under tests/barcodeui_advanced/fixtures/
// (KOV_REGENERATE_UI_GOLDEN=1 rewrites them; look at every rewritten picture
// before committing it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "barcode/barcodeui/advanced/advanced_page_kova.h"
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "barcode/barcodeui/tools/tools_page.h"
#include "platform/gdi/gdi.h"
#include "tests/barcodeui_advanced/page_fixture.h"
#include "tests/support/picture_match.h"
#include "tests/support/temp_folder.h"

namespace {

using page_test::PageFixture;

constexpr int kOtherButton = 1307;

// The window as drawn now, the same in every pixel as its reviewed picture.
void ExpectPicture(HWND window, const std::string& name) {
  SetFocus(nullptr);
  kov::ui::PumpPaint();
  const std::filesystem::path folder = test_support::NewTempFolder("kov_advanced");
  const std::filesystem::path out = folder / (name + ".png");
  ASSERT_TRUE(kov::gdi::RenderWindow(window, out.string())) << name;
  kovtest::ExpectSamePicture(
      out, std::filesystem::path(KOV_SOURCE_DIR) / "tests/barcodeui_advanced/fixtures" / (name + ".png"), name);
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);  // a differing picture stays to be looked at
}

TEST(AdvancedPictures, PagesAndOtherDialogsInBothLanguages) {
  struct Row {
    const char* name;
    const char16_t* model;
    std::function<CPropertyPage*(COemUI&)> make;
    const char* other;  // the picture of the page's Other dialog, or none
  };
  const Row rows[] = {
      {"advanced_kovz", u"TLX-R102(KOVZ)", [](COemUI& o) { return new CDocPage_Advanced_KOVZ(o); },
       "other_kovz"},
      {"advanced_bitmap_kovz", u"TLX-Bitmap(KOVZ)", [](COemUI& o) { return new CDocPage_Advanced_Bitmap_KOVZ(o); },
       nullptr},
      {"advanced_kova", u"TLX-R102(KOVA)", [](COemUI& o) { return new CDocPage_Advanced_KOVA(o); },
       "other_kova"},
      {"tools_kovz", u"TLX-R102(KOVZ)", [](COemUI& o) { return new CDocPage_Tools(o); }, nullptr},
      {"tools_kova", u"TLX-R102(KOVA)", [](COemUI& o) { return new CDocPage_Tools(o); }, nullptr},
  };
  for (BYTE language : {page_test::kEnglish, page_test::kChinese}) {
    const std::string lang = language == page_test::kEnglish ? "en" : "zh";
    for (const Row& row : rows) {
      PageFixture f{row.model};
      f.SetLanguage(language);
      f.Set<BYTE>(PIDX_bSpeedUnit, 1);
      f.Open(row.make(*f.Owner()));
      ExpectPicture(f.page->GetHwnd(), std::string(row.name) + "_" + lang);
      if (row.other == nullptr) continue;
      bool shown = false;
      kov::ui::SetModalScript([&](HWND dlg) {
        shown = true;
        ExpectPicture(dlg, std::string(row.other) + "_" + lang);
        kov::ui::PressKey(VK_ESCAPE);
      });
      kov::ui::Click(f.Item(kOtherButton));
      kov::ui::SetModalScript(nullptr);
      EXPECT_TRUE(shown) << row.name;
    }
  }
}

}  // namespace
