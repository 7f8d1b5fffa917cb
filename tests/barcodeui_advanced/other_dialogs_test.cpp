// The other-options dialogs opened from the advanced pages' Other buttons:
// masks, the interval field, write-at-once with Esc, the sorted list.
#include <gtest/gtest.h>

#include <functional>

#include "barcode/barcodeui/advanced/advanced_page_kova.h"
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "tests/barcodeui_advanced/page_fixture.h"

namespace {

using page_test::PageFixture;

// Opens the page's Other dialog and runs the script in it; Esc closes it.
void RunOther(PageFixture& f, const std::function<void(HWND)>& script) {
  // The script runs inside the modal dialog. Afterwards focus moves to list 1388, so any edit
  // field the script focused has lost focus before Esc closes the dialog.
  kov::ui::SetModalScript([&](HWND dlg) {
    script(dlg);
    SetFocus(GetDlgItem(dlg, 1388));
    kov::ui::PressKey(VK_ESCAPE);
  });
  // Clicking Other (1307) opens the modal dialog, which runs the script and returns once Esc has
  // closed it.
  kov::ui::Click(f.Item(1307));
  // The script is cleared so that a later modal dialog does not run it.
  kov::ui::SetModalScript(nullptr);
}

// Reads every entry text of a combo in list order, each through a 128-character buffer.
std::vector<std::u16string> Entries(HWND combo) {
  std::vector<std::u16string> out;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR buf[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

// Each control in the dialog writes its property as soon as it changes, so Esc closes the dialog
// without undoing anything.
TEST(OtherKovz, WritesAtOnceAndEscKeepsTheChange) {
  PageFixture f{u"TLX-R102(KOVZ)"};
  f.Set<BYTE>(PIDX_bMirror, 255);
  f.Set<BYTE>(PIDX_bPause, 1);
  f.Set<DWORD>(PIDX_dwInterval, 9);
  f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
  bool ran = false;
  RunOther(f, [&](HWND dlg) {
    ran = true;
    HWND mirror = GetDlgItem(dlg, 1388), interval = GetDlgItem(dlg, 1306);
    // A stored mirror of 255 is Default at entry 0; picking entry 1 (Disable) stores 0, as checked
    // once the dialog has closed.
    EXPECT_EQ(SendMessageW(mirror, CB_GETCURSEL, 0, 0), 0);  // Default
    kov::ui::PickItem(mirror, 1);                            // Disable
    // With the mirror set to Disable, the interval field is disabled but still shows the stored 9.
    EXPECT_FALSE(IsWindowEnabled(interval));
    EXPECT_EQ(GetDlgItemInt(dlg, 1306, nullptr, FALSE), 9u);
    // Entry 4 of the pause list stores 3 and enables the interval field.
    kov::ui::PickItem(GetDlgItem(dlg, 1301), 4);  // After Interval
    EXPECT_TRUE(IsWindowEnabled(interval));
    // Emptying the interval while it has focus and then moving focus away rewrites it to 0 and
    // stores 0.
    SetFocus(interval);
    SetWindowTextW(interval, u"");
    SetFocus(mirror);
    EXPECT_EQ(GetDlgItemInt(dlg, 1306, nullptr, FALSE), 0u);
    WCHAR text[8] = {};
    GetWindowTextW(interval, text, 8);
    EXPECT_EQ(std::u16string(text), u"0");
    // The line substitution is hidden but filled.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1304)));
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1304), CB_GETCOUNT, 0, 0), 2);
    // The cancel-before-print list takes the line-substitution texts.
    EXPECT_EQ(Entries(GetDlgItem(dlg, 1305)), (std::vector<std::u16string>{u"Disable", u"Enable"}));
    WCHAR title[32] = {};
    GetWindowTextW(dlg, title, 32);
    // The dialog's own title text.
    EXPECT_EQ(std::u16string(title), u"Others");
  });
  // ran shows the script actually ran, so the expectations inside it were reached.
  EXPECT_TRUE(ran);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bMirror), 0);
  EXPECT_EQ(f.Get<BYTE>(PIDX_bPause), 3);
  EXPECT_EQ(f.Get<DWORD>(PIDX_dwInterval), 0u);
  // Exactly three changes: mirror, pause and interval.
  EXPECT_EQ(f.Changes(), 3);
}

// Each list shows its own stored value and writes only its own property.
TEST(OtherKovz, EachListReadsAndWritesItsOwnProperty) {
  // Which list to pick in, the property it writes, and the item data of the entry to pick.
  struct Row {
    int list;
    int property;
    LRESULT picked;
  };
  const Row rows[] = {
      /* 0*/ {1302, PIDX_bBackFeed, 3},  // After Printing
      /* 1*/ {1303, PIDX_bZip, 1},
      /* 2*/ {1305, PIDX_bCancelBeforePrint, 0},
  };
  // Starting values for four properties, line substitution included, so a write to the wrong
  // property would show.
  const std::pair<int, BYTE> stored[] = {
      {PIDX_bBackFeed, 1}, {PIDX_bZip, 0}, {PIDX_bLineSubstitution, 0}, {PIDX_bCancelBeforePrint, 1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    PageFixture f{u"TLX-R102(KOVZ)"};
    for (const auto& [id, value] : stored) f.Set<BYTE>(id, value);
    f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
    RunOther(f, [&](HWND dlg) {
      // Before any pick, every list must select the item whose data equals its property's stored
      // value.
      for (const Row& shown : rows) {
        const HWND list = GetDlgItem(dlg, shown.list);
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        ASSERT_GE(at, 0) << "row " << i << " list " << shown.list;
        EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0), f.Get<BYTE>(shown.property))
            << "row " << i << " list " << shown.list;
      }
      const HWND list = GetDlgItem(dlg, r.list);
      const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
      // The item is found by its data, so the test does not depend on entry order.
      for (LRESULT at = 0; at < count; ++at) {
        if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) == r.picked)
          kov::ui::PickItem(list, static_cast<int>(at));
      }
    });
    for (const auto& [id, value] : stored) {
      // Only the row's own property takes the picked value; the other three keep their starting
      // values.
      EXPECT_EQ(f.Get<BYTE>(id), id == r.property ? r.picked : value) << "row " << i << " property " << id;
    }
  }
}

// The bitmap model has back-feed and pause masks of 0, and the KOVZ page is opened on it.
TEST(OtherKovz, AModelWithoutBackFeedOrPauseModesOffersNone) {
  PageFixture f{u"TLX-Bitmap(KOVZ)"};
  f.Open(new CDocPage_Advanced_KOVZ(*f.Owner()));
  ASSERT_EQ(f.Get<BYTE>(PIDX_bBackFeedMask), 0);
  ASSERT_EQ(f.Get<BYTE>(PIDX_bPauseMask), 0);
  RunOther(f, [](HWND dlg) {
    // The back-feed list is disabled and empty, and the pause list holds only Default.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1302)));
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 1302), CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Entries(GetDlgItem(dlg, 1301)), std::vector<std::u16string>{u"Default"});
  });
}

// Chinese texts and a stored reprint of 0.
TEST(OtherKova, TheSortedReprintListStoresByItemData) {
  PageFixture f{u"TLX-R102(KOVA)"};
  f.SetLanguage(page_test::kChinese);
  f.Set<BYTE>(PIDX_bErrRePrint, 0);
  f.Open(new CDocPage_Advanced_KOVA(*f.Owner()));
  RunOther(f, [](HWND dlg) {
    HWND reprint = GetDlgItem(dlg, 1329);
    // The list sorts its entries by their texts; whatever their places, the
    // selection and the stored value follow the item data.
    const std::vector<std::u16string> entries = Entries(reprint);
    ASSERT_EQ(entries.size(), 2u);
    // The index of the entry whose text is the disable word; the other entry must be the enable
    // word.
    const int disable = entries[0] == u"关闭" ? 0 : 1;
    EXPECT_EQ(entries[static_cast<std::size_t>(1 - disable)], u"启用");
    // The selection follows the stored 0 to whichever place the disable entry sorted into.
    EXPECT_EQ(SendMessageW(reprint, CB_GETCURSEL, 0, 0), disable);
    // The enable entry carries item data 1, and picking it stores 1 with one change.
    EXPECT_EQ(SendMessageW(reprint, CB_GETITEMDATA, static_cast<WPARAM>(1 - disable), 0), 1);
    kov::ui::PickItem(reprint, 1 - disable);
  });
  EXPECT_EQ(f.Get<BYTE>(PIDX_bErrRePrint), 1);
  EXPECT_EQ(f.Changes(), 1);
}

}  // namespace
