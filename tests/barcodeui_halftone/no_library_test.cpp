// The Dithering page where the image library cannot be loaded (a process of
// its own: the library is looked for once a process): one error message,
// the list and Advanced Settings disabled, the preset in use kept.
#include <gtest/gtest.h>

#include "barcode/barcodeui/halftone/dithering_page.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/user/prsht.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_halftone/halftone_side.h"

namespace {

TEST(DitheringPageWithoutLibrary, OneErrorBoxAndTheListDisabled) {
  halftone_test::HalftoneSide side(1, false);
  int32_t inUse = 2;
  side.Printer()->SetPropertyData(PIDX_iPresetType, &inUse, 0);
  kov::ui::ResetEngine();
  auto* page = new CDocPage_Dithering(*side.Owner());
  HWND sheet = ui_test::OpenPageSheet(page);
  ASSERT_NE(page->GetHwnd(), nullptr);
  ShowWindow(page->GetHwnd(), SW_HIDE);
  ShowWindow(page->GetHwnd(), SW_SHOW);

  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].flags, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].text,
            u"Image processing library failed to load, dither unavailable.");
  EXPECT_TRUE(page->LibraryUnavailable());
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->GetHwnd(), 1447)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->GetHwnd(), 1539)));
  EXPECT_EQ(page->Thumbnail(), nullptr);
  int32_t after = 0;
  side.Printer()->GetPropertyData(PIDX_iPresetType, &after, 0);
  EXPECT_EQ(after, 2);
  DestroyWindow(sheet);
  delete page;
  kov::ui::ResetEngine();
}

}  // namespace
