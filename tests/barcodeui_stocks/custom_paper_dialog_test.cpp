// The custom paper dialog run modally on the window engine: a script acts as
// the user once it shows, and the spooler's forms, the fields, the list and
// the message boxes are read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "barcode/barcodeui/stocks/custom_paper_dialog.h"
#include "tests/barcodeui_stocks/stocks_test_support.h"

namespace {

using stocks_test::ListText;
using stocks_test::Text;

constexpr int kList = 1372, kName = 1340, kWidth = 1342, kHeight = 1344, kToggle = 1391;
constexpr int kLeft = 1346, kTop = 1348, kRight = 1350, kBottom = 1352;
constexpr int kDelete = 1337, kSave = 1365, kCancel = 1366;
constexpr int kWidthSpin = 1354, kHeightSpin = 1353;

// The model's limits as the page hands them over (0.1 mm).
constexpr int kMinWidth = 190, kMaxWidth = 1040, kMinLength = 63, kMaxLength = 20000;

class CustomPaperDialogTest : public stocks_test::StocksMachine {
 protected:
  void SetUp() override {
    stocks_test::StocksMachine::SetUp();
    CDocDialog_CustomPaper::ResetProcessState();
  }
  // Runs the dialog; script acts while it shows, then Cancel closes it.
  INT_PTR Run(CustomPaperMode mode, int unit, const PaperRecord& initial,
              const std::function<void(HWND)>& script) {
    CDocDialog_CustomPaper dialog(oem);
    dialog.SetMode(mode);
    dialog.SetUnit(unit);
    dialog.SetLimits(kMinWidth, kMaxWidth, kMinLength, kMaxLength);
    dialog.SetInitialRecord(initial);
    kov::ui::SetModalScript([&](HWND dlg) {
      script(dlg);
      if (IsWindow(dlg)) kov::ui::Click(GetDlgItem(dlg, kCancel));
    });
    return dialog.DoModal(nullptr);
  }
  static PaperRecord Named(const std::u16string& name) { return paper_test::Record(name, 0, 0); }
  static void Set(HWND dlg, int id, const char16_t* text) { SetDlgItemTextW(dlg, id, text); }
  static int Rows(HWND dlg) {
    return static_cast<int>(SendDlgItemMessageW(dlg, kList, LVM_GETITEMCOUNT, 0, 0));
  }
  static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
};

TEST_F(CustomPaperDialogTest, AddingALabelInMillimetresMakesTheFormAndANewRow) {
  int rowsBefore = 0, rowsAfter = 0;
  std::u16string lastName, lastWidth, lastHeight;
  const INT_PTR result = Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    // No paper of that name: the minimum sizes and no margins.
    EXPECT_EQ(Text(dlg, kName), u"New Name");
    EXPECT_EQ(Text(dlg, kWidth), u"19.00");
    EXPECT_EQ(Text(dlg, kHeight), u"6.30");
    EXPECT_EQ(Text(dlg, kLeft), u"0.00");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kDelete)));
    EXPECT_EQ(Text(dlg, 1355), u"[19.00 - 104.00]");
    rowsBefore = Rows(dlg);
    Set(dlg, kName, u"Label50x30");
    Set(dlg, kWidth, u"50");
    Set(dlg, kHeight, u"30");
    for (int id : {kLeft, kTop, kRight, kBottom}) Set(dlg, id, u"2");
    kov::ui::Click(GetDlgItem(dlg, kSave));
    rowsAfter = Rows(dlg);
    HWND list = GetDlgItem(dlg, kList);
    lastName = ListText(list, rowsAfter - 1, 0);
    lastWidth = ListText(list, rowsAfter - 1, 1);
    lastHeight = ListText(list, rowsAfter - 1, 2);
    EXPECT_TRUE(IsWindow(dlg));  // Save leaves the dialog open
  });
  EXPECT_EQ(result, 0);  // Cancel
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 1);
  kov::Form form;
  ASSERT_TRUE(ReadForm(u"Label50x30", form));
  EXPECT_EQ(form.flags, FORM_USER);
  EXPECT_EQ(form.size.cx, 50000);
  EXPECT_EQ(form.size.cy, 30000);
  EXPECT_EQ(form.imageableArea.left, 2000);
  EXPECT_EQ(form.imageableArea.top, 2000);
  EXPECT_EQ(form.imageableArea.right, 48000);
  EXPECT_EQ(form.imageableArea.bottom, 28000);
  EXPECT_EQ(rowsAfter, rowsBefore + 1);
  EXPECT_EQ(lastName, u"Label50x30");
  EXPECT_EQ(lastWidth, u"50.00 mm");
  EXPECT_EQ(lastHeight, u"30.00 mm");
  EXPECT_TRUE(kov::ui::MessageBoxLog().empty());
}

// A typed size is converted as the decimal typed: 2.30 cm is 23 mm, though
// 2.30 x 100 in binary floating point is just below 230.
TEST_F(CustomPaperDialogTest, TypedSizesInCentimetresAndInchesStoreTheirExactValue) {
  const struct {
    int unit;
    const char16_t *name, *width, *height, *margin;
    LONG cx, cy, left;  // the form, in 0.001 mm
  } rows[] = {
      /* 0 */ {0, u"W230", u"2.30", u"4.10", u"0.57", 23000, 41000, 5700},
      /* 1 */ {0, u"W569", u"5.69", u"11.13", u"1.14", 56900, 111300, 11400},
      /* 2 */ {2, u"I150", u"1.50", u"2.345", u"0.25", 38100, 59500, 6300},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    Run(CustomPaperMode::kAdd, r.unit, Named(u"New Name"), [&](HWND dlg) {
      Set(dlg, kName, r.name);
      Set(dlg, kWidth, r.width);
      Set(dlg, kHeight, r.height);
      Set(dlg, kLeft, r.margin);
      kov::ui::Click(GetDlgItem(dlg, kSave));
    });
    kov::Form form;
    ASSERT_TRUE(ReadForm(r.name, form)) << "row " << i;
    EXPECT_EQ(form.size.cx, r.cx) << "row " << i;
    EXPECT_EQ(form.size.cy, r.cy) << "row " << i;
    EXPECT_EQ(form.imageableArea.left, r.left) << "row " << i;
  }
  EXPECT_TRUE(kov::ui::MessageBoxLog().empty());
}

TEST_F(CustomPaperDialogTest, NamesInUseAreRefusedWithTheMessageAndNoForm) {
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    // "Fresh" is added first: a name this dialog added is in use at once.
    for (const char16_t* name : {u"Fresh", u"user DEFINED", u"a4", u"FRESH"}) {
      Set(dlg, kName, name);
      Set(dlg, kWidth, u"50");
      kov::ui::Click(GetDlgItem(dlg, kSave));
    }
  });
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 1);
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 3u);
  for (const auto& box : kov::ui::MessageBoxLog()) {
    EXPECT_EQ(box.text, u"Add failed, the name already exists\uff01");
    EXPECT_EQ(box.caption, u"Information");
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  }
}

TEST_F(CustomPaperDialogTest, ModifyChangesAUserFormAndBuiltInFormsCannotBeTouched) {
  AddUserForm(u"Label50x30", 500, 300, 20, 20, 20, 20);
  std::u16string widthCell;
  Run(CustomPaperMode::kModify, 1, Named(u"Label50x30"), [&](HWND dlg) {
    EXPECT_FALSE(Enabled(dlg, kName));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kDelete)));
    EXPECT_EQ(Text(dlg, kWidth), u"50.00");
    EXPECT_TRUE(Enabled(dlg, kSave));
    Set(dlg, kWidth, u"60");
    kov::ui::Click(GetDlgItem(dlg, kSave));
    widthCell = ListText(GetDlgItem(dlg, kList), 2, 1);
    // A built-in form shows its values with everything that would change it disabled.
    kov::ui::ClickListViewItem(GetDlgItem(dlg, kList), 1);
    EXPECT_EQ(Text(dlg, kWidth), u"210.00");
    for (int id : {kDelete, kSave, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kWidthSpin, kHeightSpin})
      EXPECT_FALSE(Enabled(dlg, id)) << id;
    EXPECT_TRUE(Enabled(dlg, kList));
  });
  kov::Form form;
  ASSERT_TRUE(ReadForm(u"Label50x30", form));
  EXPECT_EQ(form.size.cx, 60000);  // really changed, not just looked up
  EXPECT_EQ(form.size.cy, 30000);
  EXPECT_EQ(form.flags, FORM_USER);
  EXPECT_EQ(form.imageableArea.right, 58000);
  EXPECT_EQ(widthCell, u"60.00 mm");
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kSet), 1);
  EXPECT_TRUE(kov::ui::MessageBoxLog().empty());
}

TEST_F(CustomPaperDialogTest, AFormWithALongNameCanBeChanged) {
  const std::u16string name = u"Another program's label form, 38 units";
  AddUserForm(name, 500, 300);
  Run(CustomPaperMode::kModify, 1, Named(name), [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, kName), name);
    Set(dlg, kWidth, u"60");
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  EXPECT_TRUE(kov::ui::MessageBoxLog().empty());
  kov::Form form;
  ASSERT_TRUE(ReadForm(name, form));
  EXPECT_EQ(form.size.cx, 60000);
}

TEST_F(CustomPaperDialogTest, AFailedChangeIsReported) {
  AddUserForm(u"Label50x30", 500, 300);
  kov::SetFormCallFailure(kov::FormCall::kSet, ERROR_ACCESS_DENIED);
  Run(CustomPaperMode::kModify, 1, Named(u"Label50x30"), [&](HWND dlg) {
    Set(dlg, kWidth, u"60");
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].text, u"Failed to modify parameters!");
  kov::Form form;
  ASSERT_TRUE(ReadForm(u"Label50x30", form));
  EXPECT_EQ(form.size.cx, 50000);
}

TEST_F(CustomPaperDialogTest, DeleteSelectsThePreviousRowAndTheNameCanBeAddedAgain) {
  AddUserForm(u"First", 500, 300);
  AddUserForm(u"Second", 600, 300);
  int rowsBefore = 0, rowsAfter = 0, selected = -2;
  std::u16string shown;
  Run(CustomPaperMode::kModify, 1, Named(u"Second"), [&](HWND dlg) {
    rowsBefore = Rows(dlg);
    kov::ui::Click(GetDlgItem(dlg, kDelete));
    rowsAfter = Rows(dlg);
    selected = static_cast<int>(SendDlgItemMessageW(dlg, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    shown = Text(dlg, kName);
  });
  EXPECT_EQ(rowsAfter, rowsBefore - 1);
  EXPECT_EQ(selected, 2);  // "First", the row before
  EXPECT_EQ(shown, u"First");
  kov::Form form;
  EXPECT_FALSE(ReadForm(u"Second", form));
  // A later run adds a form of the deleted name.
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    Set(dlg, kName, u"Second");
    Set(dlg, kWidth, u"40");
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  EXPECT_TRUE(ReadForm(u"Second", form));
  EXPECT_TRUE(kov::ui::MessageBoxLog().empty());
}

// Fault (a): the margin rule, run on every change of a margin field, once
// wrote a negative value and then "0.00" by turns without end when the size
// was under one unit. Opening in add mode in inches (minimum width 0.75 in)
// or in centimetres (minimum length 0.63 cm) did it.
TEST_F(CustomPaperDialogTest, SizesUnderOneUnitLeaveTheMarginsAtZero) {
  for (int unit : {0, 2}) {
    Run(CustomPaperMode::kAdd, unit, Named(u"New Name"), [&](HWND dlg) {
      for (int id : {kLeft, kTop, kRight, kBottom}) EXPECT_EQ(Text(dlg, id), u"0.00") << unit;
      Set(dlg, kTop, u"0.5");
      EXPECT_EQ(Text(dlg, kTop), u"0.00");
      Set(dlg, kWidth, u"");  // an emptied width
      Set(dlg, kRight, u"3");
      EXPECT_EQ(Text(dlg, kRight), u"0.00");
    });
  }
}

TEST_F(CustomPaperDialogTest, TypedMarginKeepsOneUnitOfThePaperFree) {
  Run(CustomPaperMode::kAdd, 0, Named(u"New Name"), [&](HWND dlg) {
    kov::ui::Click(GetDlgItem(dlg, kToggle));  // show the margins
    Set(dlg, kWidth, u"10.00");
    Set(dlg, kRight, u"3.00");
    Set(dlg, kLeft, u"");
    kov::ui::TypeText(GetDlgItem(dlg, kLeft), u"7");
    EXPECT_EQ(Text(dlg, kLeft), u"6.00");
  });
}

// Fault (b): showing a paper wrote its left margin while the right one still
// held the previous paper's, and the margin rule cut the new left down.
TEST_F(CustomPaperDialogTest, APaperShowsItsOwnMarginsWhateverWasShownBefore) {
  AddUserForm(u"Narrow", 800, 500, 0, 0, 500, 0);  // right margin 5 cm
  AddUserForm(u"Wide", 1000, 500, 600, 0, 0, 0);   // left margin 6 cm
  Run(CustomPaperMode::kModify, 0, Named(u"Narrow"), [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, kRight), u"5.00");
    kov::ui::ClickListViewItem(GetDlgItem(dlg, kList), 3);
    EXPECT_EQ(Text(dlg, kName), u"Wide");
    EXPECT_EQ(Text(dlg, kLeft), u"6.00");
    EXPECT_EQ(Text(dlg, kRight), u"0.00");
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  kov::Form form;
  ASSERT_TRUE(ReadForm(u"Wide", form));
  EXPECT_EQ(form.imageableArea.left, 60000);
}

// Fault (c): a size query that answered success was taken as a finished
// change; the spooler's size query fails with ERROR_INSUFFICIENT_BUFFER, and
// the change must be made. (Covered above: the form's width became 60 mm.)
// Here the form vanished before Save: the failure is reported, not hidden.
TEST_F(CustomPaperDialogTest, AFormGoneBeforeSaveIsReportedAsAFailedChange) {
  AddUserForm(u"Gone", 500, 300);
  Run(CustomPaperMode::kModify, 1, Named(u"Gone"), [&](HWND dlg) {
    ASSERT_TRUE(DeleteFormW(handle, const_cast<LPWSTR>(u"Gone")));  // another process
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].text, u"Failed to modify parameters!");
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kSet), 0);
}

// Fault (d): Enter saved before the lost focus corrected the sizes, so zero,
// negative or too large sizes reached the spooler.
TEST_F(CustomPaperDialogTest, EnterSavesTheCorrectedSizes) {
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    Set(dlg, kName, u"Typed");
    Set(dlg, kHeight, u"0");
    SetFocus(GetDlgItem(dlg, kWidth));
    Set(dlg, kWidth, u"-5");
    kov::ui::PressKey(VK_RETURN);
    EXPECT_EQ(Text(dlg, kWidth), u"19.00");
    EXPECT_EQ(Text(dlg, kHeight), u"6.30");
    Set(dlg, kName, u"Huge");
    Set(dlg, kWidth, u"5000");
    SetFocus(GetDlgItem(dlg, kName));
    kov::ui::PressKey(VK_RETURN);
  });
  kov::Form typed, huge;
  ASSERT_TRUE(ReadForm(u"Typed", typed));
  EXPECT_EQ(typed.size.cx, 19000);
  EXPECT_EQ(typed.size.cy, 6300);
  ASSERT_TRUE(ReadForm(u"Huge", huge));
  EXPECT_EQ(huge.size.cx, 104000);
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 2);
}

// Fault (e): a name of any length was taken; past 31 units it no longer
// round-trips through the DEVMODE's form name (and past 63 the paper list's
// name slot cuts it), so the form could be neither chosen nor edited.
TEST_F(CustomPaperDialogTest, NamesAreLimitedToWhatTheDevModeCarries) {
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    EXPECT_EQ(SendDlgItemMessageW(dlg, kName, EM_GETLIMITTEXT, 0, 0), 31);
    Set(dlg, kName, u"A name of thirty-two characters!");  // 32 units, pasted past the limit
    kov::ui::Click(GetDlgItem(dlg, kSave));
    Set(dlg, kName, u"A name of thirty-one characters");
    kov::ui::Click(GetDlgItem(dlg, kSave));
  });
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 1);
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].text, u"The name is too long (31 characters at most)!");
  kov::Form form;
  EXPECT_TRUE(ReadForm(u"A name of thirty-one characters", form));
}

TEST_F(CustomPaperDialogTest, MarginsOpenHiddenFirstAndThenAsLastLeft) {
  int hiddenHeight = 0, shownHeight = 0;
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, kToggle), u"\u2228");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kLeft)));
    RECT rc;
    GetClientRect(dlg, &rc);
    hiddenHeight = rc.bottom;
    kov::ui::Click(GetDlgItem(dlg, kToggle));
    EXPECT_EQ(Text(dlg, kToggle), u"\u2227");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kLeft)));
    GetClientRect(dlg, &rc);
    shownHeight = rc.bottom;
    // The buttons sit three button heights above the bottom.
    RECT save;
    GetWindowRect(GetDlgItem(dlg, kSave), &save);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&save), 2);
    EXPECT_EQ(save.top, rc.bottom - 3 * (save.bottom - save.top));
  });
  EXPECT_GT(shownHeight, hiddenHeight);
  Run(CustomPaperMode::kAdd, 1, Named(u"New Name"), [&](HWND dlg) {
    EXPECT_EQ(Text(dlg, kToggle), u"\u2227");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kLeft)));
  });
}

TEST_F(CustomPaperDialogTest, UpDownStepsByATenthAndTextsFollowTheLanguage) {
  oem->SetUILanguage(0);  // Chinese
  std::u16string title, save, unitCell;
  Run(CustomPaperMode::kModify, 1, Named(u"A4"), [&](HWND dlg) {
    title = [&] {
      WCHAR buf[64] = {};
      GetWindowTextW(dlg, buf, 64);
      return std::u16string(buf);
    }();
    save = Text(dlg, kSave);
    unitCell = ListText(GetDlgItem(dlg, kList), 1, 1);
  });
  EXPECT_EQ(title, u"自定义纸张");
  EXPECT_EQ(save, u"保存");
  EXPECT_EQ(unitCell, u"210.00 毫米");
  oem->SetUILanguage(1);
  AddUserForm(u"Spin", 500, 300);
  Run(CustomPaperMode::kModify, 1, Named(u"Spin"), [&](HWND dlg) {
    kov::ui::Spin(GetDlgItem(dlg, kWidthSpin), -1);
    EXPECT_EQ(Text(dlg, kWidth), u"50.10");
    kov::ui::Spin(GetDlgItem(dlg, kHeightSpin), 1);
    EXPECT_EQ(Text(dlg, kHeight), u"29.90");
  });
}

}  // namespace
