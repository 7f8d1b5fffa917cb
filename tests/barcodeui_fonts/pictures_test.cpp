// Pictures of the font and command pages in both UI languages, written to
// the build folder (pictures/) and compared pixel by pixel with the reviewed
// pictures under tests/barcodeui_fonts/fixtures/ (KOV_REGENERATE_UI_GOLDEN=1
// rewrites them; look at every rewritten picture before committing it): the
// barcode-font page, the definition dialog with each sub-page, the
// command-font page and dialog, and the custom-command page with its insert
// menu open.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/command/command_text.h"
#include "barcode/barcodeui/fonts/command/custom_command_page.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "fonts_fixture.h"
#include "platform/gdi/gdi.h"
#include "tests/support/picture_match.h"

namespace {

using namespace fonts_test;

std::string PicturePath(const std::string& name) {
  std::filesystem::create_directories(KOV_PICTURES_DIR);
  return std::string(KOV_PICTURES_DIR) + "/" + name + ".png";
}

// The window as drawn now, the same in every pixel as its reviewed picture.
void Render(HWND window, const std::string& name) {
  ASSERT_TRUE(kov::gdi::RenderWindow(window, PicturePath(name)));
  kovtest::ExpectSamePicture(PicturePath(name),
                             std::filesystem::path(KOV_SOURCE_DIR) / "tests/barcodeui_fonts/fixtures" / (name + ".png"),
                             name);
}

// The insert menu drawn open below the button's right corner, as the page
// shows it while the button's click has it open.
HWND DrawInsertMenu(HWND page, HWND button) {
  HMENU menu = LoadMenuW(TextModule(), MAKEINTRESOURCEW(kInsertMenuResource));
  RECT b{};
  GetWindowRect(button, &b);
  POINT at{b.right, b.bottom};
  ScreenToClient(page, &at);
  HWND window = kov::ui::OpenMenuWindow(GetSubMenu(menu, 0), page, at.x, at.y);
  EXPECT_NE(window, nullptr);
  return window;
}

void RenderAll(int language) {
  const std::string lang = language == 1 ? "en" : "zh";
  {
    FontsFixture fx(u"TLX-R102(KOVZ)", true, language);
    AddBarcodeFont(fx.Printer(), u"Item code", 10);
    AddBarcodeFont(fx.Printer(), u"Shipping QR", 24);
    AddBarcodeFont(fx.Printer(), u"EAN-13 price", 0);
    CDocPage_BarCode page(*fx.Context());
    page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    Render(page.GetHwnd(), "barcode_page_" + lang);

    const struct {
      BYTE type;
      const char* name;
    } subpages[] = {{10, "1d"}, {16, "pdf417"}, {17, "datamatrix"}, {18, "maxicode"}, {24, "qr"}};
    for (const auto& s : subpages) {
      fx.Printer()->SetPropertyData(PIDX_bBarcodeType, const_cast<BYTE*>(&s.type), 0);
      CDocDialog_BarCode dialog(fx.Context(), 0, false);
      kov::ui::SetModalScript([&](HWND dlg) {
        Render(dlg, std::string("barcode_dialog_") + s.name + "_" + lang);
        EndDialog(dlg, 0);
      });
      dialog.DoModal(fx.sheet);
    }
    kov::ui::SetModalScript(nullptr);
  }
  {
    FontsFixture fx(u"TLX-R102(KOVA)", true, language);
    AddBarcodeFont(fx.Printer(), u"Pallet", 20);
    CDocDialog_BarCode dialog(fx.Context(), 0, false);
    kov::ui::SetModalScript([&](HWND dlg) {
      Render(dlg, "barcode_dialog_pdf417_kova_" + lang);
      EndDialog(dlg, 0);
    });
    dialog.DoModal(fx.sheet);
    kov::ui::SetModalScript(nullptr);
  }
  {
    FontsFixture fx(u"TLX-R102(KOVZ)", true, language);
    AddCommandFont(fx.Printer(), u"Cutter");
    CDocPage_CMD page(*fx.Context());
    page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    Render(page.GetHwnd(), "command_page_" + lang);
    BYTE text = 2;
    fx.Printer()->SetPropertyData(PIDX_bCMDPrefixType, &text, 0);
    char prefix[524] = "^XA^MMC<\\x0D>";
    fx.Printer()->SetPropertyString(PIDX_strCMDPrefixData, prefix, 524, 0);
    CDocDialog_CMD dialog(fx.Context(), 0, false);
    kov::ui::SetModalScript([&](HWND dlg) {
      Render(dlg, "command_dialog_" + lang);
      EndDialog(dlg, 0);
    });
    dialog.DoModal(fx.sheet);
    kov::ui::SetModalScript(nullptr);
  }
  {
    FontsFixture fx(u"TLX-R102(KOVZ)", true, language);
    BYTE text = 2;
    fx.Printer()->SetPropertyData(PIDX_bDocStart, &text, 0);
    char command[512] = "~JA<\\x0D>^XA^PON^XZ";
    fx.Printer()->SetPropertyString(PIDX_cDocStartCommand, command, 512, 0);
    CDocPage_Custom_KOVZ page(*fx.Context());
    page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    Render(page.GetHwnd(), "custom_command_page_" + lang);
    // Clicked: the button takes the focus and stays pushed while its menu is
    // open (dismissed here).
    HWND button = GetDlgItem(page.GetHwnd(), CDocPage_Custom_KOVZ::kStartButton);
    kov::ui::SetMenuScript([&](const kov::ui::MenuCall&) {
      HWND menu = DrawInsertMenu(page.GetHwnd(), button);
      Render(page.GetHwnd(), "custom_command_menu_" + lang);
      DestroyWindow(menu);
      return 0u;
    });
    kov::ui::Click(button);
    kov::ui::SetMenuScript(nullptr);
  }
}

TEST(FontPictures, English) { RenderAll(1); }
TEST(FontPictures, Chinese) { RenderAll(0); }

}  // namespace
