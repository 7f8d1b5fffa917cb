// CDecimalEdit: which characters a number field passes on, as a table over
// the filter and typed key by key into a real edit control.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "barcode/barcodeui/window/decimal_edit.h"
#include "barcode/barcodeui/window/window_kit.h"

namespace {

TEST(DecimalEditTest, TakesSignedDecimalsOnly) {
  struct Row {
    char16_t ch;
    const char16_t* text;
    int start, end;
    bool accepted;
  } rows[] = {
      /*  0 */ {u'5', u"", 0, 0, true},
      /*  1 */ {8, u"12", 2, 2, true},            // backspace
      /*  2 */ {u'a', u"", 0, 0, false},
      /*  3 */ {3, u"12", 0, 2, false},           // Ctrl+C, a control character
      /*  4 */ {22, u"", 0, 0, false},            // Ctrl+V
      /*  5 */ {u' ', u"1", 1, 1, false},
      /*  6 */ {u'1', u"-5", 0, 0, false},        // nothing in front of a leading minus
      /*  7 */ {u'-', u"", 0, 0, true},           // minus one point five, key by key
      /*  8 */ {u'1', u"-", 1, 1, true},
      /*  9 */ {u'.', u"-1", 2, 2, true},
      /* 10 */ {u'5', u"-1.", 3, 3, true},
      /* 11 */ {u'.', u"", 0, 0, false},          // never first
      /* 12 */ {u'.', u"1.5", 3, 3, false},       // a second point
      /* 13 */ {u'.', u"1.5", 1, 2, true},        // over the selected point
      /* 14 */ {u'.', u"1.5", 2, 3, false},       // point outside the selection
      /* 15 */ {u'-', u"5", 1, 1, false},         // minus not first
      /* 16 */ {u'-', u"-5", 0, 1, true},         // over the selected minus
      /* 17 */ {u'-', u"-5", 1, 1, false},
      /* 18 */ {u'7', u"-5", 0, 2, true},         // replacing all of it
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(DecimalEditAccepts(rows[i].ch, rows[i].text, rows[i].start, rows[i].end), rows[i].accepted)
        << "row " << i;
}

// The advanced page's template has plain edits; 1055 is one (no ES_NUMBER).
class DecimalEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    dialog = page.Create(nullptr);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    ASSERT_TRUE(edit.AttachDlgItem(1055, dialog));
  }
  void TearDown() override {
    edit.Detach();
    DestroyWindow(dialog);
    kov::ui::ResetEngine();
  }
  std::u16string Text() const { return edit.GetWindowText(); }

  CDialog page{116};
  CDecimalEdit edit;
  HWND dialog = nullptr;
};

TEST_F(DecimalEditWindow, TypedKeysAreFilteredAndEverythingElsePassesOn) {
  kov::ui::TypeText(edit, u"-1.5");
  EXPECT_EQ(Text(), u"-1.5");
  kov::ui::TypeText(edit, u"a.-\x16 2");  // letters, a second point and minus, Ctrl+V, space
  EXPECT_EQ(Text(), u"-1.52");
  // Caret in front of the minus: nothing goes in.
  edit.SendMessage(EM_SETSEL, 0, 0);
  kov::ui::TypeText(edit, u"7");
  EXPECT_EQ(Text(), u"-1.52");
  // Backspace at the end, and other messages reach the edit as ever.
  edit.SendMessage(EM_SETSEL, 5, 5);
  edit.SendMessage(WM_CHAR, 8, 1);
  EXPECT_EQ(Text(), u"-1.5");
  edit.SetWindowText(u"abc");
  EXPECT_EQ(Text(), u"abc");
}

}  // namespace
