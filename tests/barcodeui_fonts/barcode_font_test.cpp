// The barcode-font list page and the definition dialog with its sub-pages,
// driven through the window engine as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"
#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "fonts_fixture.h"
#include "platform/base/property_writes.h"

namespace {

using namespace fonts_test;
using namespace subpage_ids;
using D = CDocDialog_BarCode;

// Runs the dialog modally; the script acts inside it, OK or Cancel ends it.
INT_PTR RunDialog(FontsFixture& fx, int index, bool isNew, const std::function<void(D&)>& script) {
  // The dialog object lives on this frame so the script can reach its sub-pages. The script is
  // installed before DoModal and cleared afterwards, so later modals run unscripted. The tests
  // read the result as 1 for an OK that writes, 0 for an OK with no difference, and 2 for a
  // refusal or Cancel.
  D dialog(fx.Context(), index, isNew);
  kov::ui::SetModalScript([&](HWND) { script(dialog); });
  INT_PTR r = dialog.DoModal(fx.sheet);
  kov::ui::SetModalScript(nullptr);
  return r;
}

HWND Item(CWnd* w, int id) { return GetDlgItem(w->GetHwnd(), id); }
// Picks the entry by its item data, not its position, so a symbology is chosen by its code.
void Pick(HWND combo, LRESULT data) { kov::ui::PickItem(combo, IndexOfData(combo, data)); }

TEST(BarcodePage, ButtonsFollowTheCountTheSelectionAndTheHost) {
  for (bool shell : {true, false}) {
    FontsFixture fx(u"TLX-R102(KOVZ)", shell);
    // With twelve records, 1194, which opens a new font's dialog in the tests below, is disabled,
    // and 1197, which deletes, is enabled only in the shell. One delete drops the count to eleven,
    // re-enables 1194 and sends one PSM_CHANGED.
    for (int i = 0; i < 12; ++i) AddBarcodeFont(fx.Printer(), U("F" + std::to_string(i)), 10);
    CDocPage_BarCode page(*fx.Context());
    HWND h = page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SendMessageW(Item(&page, 1192), LB_GETCOUNT, 0, 0), 12);
    EXPECT_FALSE(IsWindowEnabled(Item(&page, 1194)));
    EXPECT_TRUE(IsWindowEnabled(Item(&page, 1196)));
    EXPECT_EQ(IsWindowEnabled(Item(&page, 1197)) != 0, shell);
    if (shell) {
      kov::ui::Click(Item(&page, 1197));
      EXPECT_TRUE(IsWindowEnabled(Item(&page, 1194)));
      EXPECT_EQ(ChangedCount(), 1);
    }
  }
  // Below the twelve, New is the shell's alone.
  for (bool shell : {true, false}) {
    FontsFixture fx(u"TLX-R102(KOVZ)", shell);
    // With a single record, 1194 is enabled only when the shell is the host.
    AddBarcodeFont(fx.Printer(), u"F", 10);
    CDocPage_BarCode page(*fx.Context());
    ASSERT_NE(page.Create(fx.sheet), nullptr);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    EXPECT_EQ(IsWindowEnabled(Item(&page, 1194)) != 0, shell);
  }
}

TEST(BarcodePage, DeleteKeepsThePlaceOrTakesTheNewLastLine) {
  FontsFixture fx;
  for (auto n : {u"A", u"B", u"C"}) AddBarcodeFont(fx.Printer(), n, 10);
  CDocPage_BarCode page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  HWND list = Item(&page, 1192);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);  // the last line at first
  kov::ui::Click(Item(&page, 1197));
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  kov::ui::PickItem(list, 0);
  kov::ui::Click(Item(&page, 1197));
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  std::u16string name;
  WCHAR buffer[64] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer), u"B");
}

TEST(BarcodePage, NewFontThroughTheDialogAndCancelOrAnUnchangedOkSendNothing) {
  FontsFixture fx;
  CDocPage_BarCode page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  // Cancel adds nothing.
  kov::ui::SetModalScript([](HWND dlg) { kov::ui::Click(GetDlgItem(dlg, D::kCancel)); });
  kov::ui::Click(Item(&page, 1194));
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bBarCodeFontNumber), 0);
  EXPECT_EQ(ChangedCount(), 0);
  // A QR font.
  kov::ui::SetModalScript([](HWND dlg) {
    SetDlgItemTextW(dlg, D::kName, u"MyQR");
    // Code 24 is picked by its item data, and OK stores the same 24 as PIDX_bBarcodeType.
    Pick(GetDlgItem(dlg, D::kSymbology), 24);
    kov::ui::Click(GetDlgItem(dlg, D::kOk));
  });
  kov::ui::Click(Item(&page, 1194));
  // One new record causes exactly one PSM_CHANGED.
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bBarCodeFontNumber), 1);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bBarcodeType), 24);
  EXPECT_EQ(ChangedCount(), 1);
  EXPECT_EQ(SendMessageW(Item(&page, 1192), LB_GETCOUNT, 0, 0), 1);
  // A double click changes the line's font; OK without a difference: result
  // 0, nothing sent.
  std::u16string shownName;
  kov::ui::SetModalScript([&](HWND dlg) {
    shownName = kov::ui::WindowText(GetDlgItem(dlg, D::kName));
    kov::ui::Click(GetDlgItem(dlg, D::kOk));
  });
  kov::ui::DoubleClickItem(Item(&page, 1192), 0);
  EXPECT_EQ(shownName, u"MyQR");
  EXPECT_EQ(ChangedCount(), 1);
  kov::ui::SetModalScript(nullptr);
}

// Each row renames record 1 (CODE128) of a table holding EAN13, CODE128 and the command font CMD.
// The table shows that other fonts' names are refused in any case, and so is the command font's
// name, while FontGS and FontPC are each refused on one model and accepted on the other.
TEST(BarcodeDialog, NameChecksInOrder) {
  const struct {
    const char16_t* model;
    const char16_t* name;
    bool accepted;
  } rows[] = {
      {u"TLX-R102(KOVZ)", u"", false},         {u"TLX-R102(KOVZ)", u"ean13", false},
      {u"TLX-R102(KOVZ)", u"code128", false},  // only the case of its own name
      {u"TLX-R102(KOVZ)", u"FontX", false},    {u"TLX-R102(KOVA)", u"font9", false},
      {u"TLX-R102(KOVZ)", u"FontGS", false},   {u"TLX-R102(KOVA)", u"FontGS", true},
      {u"TLX-R102(KOVA)", u"FontPC", false},   {u"TLX-R102(KOVZ)", u"FontPC", true},
      {u"TLX-R102(KOVZ)", u"Fonts1", true},    {u"TLX-R102(KOVZ)", u"cmd", false},
  };
  for (const auto& r : rows) {
    FontsFixture fx(r.model);
    AddBarcodeFont(fx.Printer(), u"EAN13", 0);
    AddBarcodeFont(fx.Printer(), u"CODE128", 4);
    AddCommandFont(fx.Printer(), u"CMD");
    bool focusOnName = false;
    // Index 1 and isNew false: the dialog edits the existing CODE128 record.
    INT_PTR result = RunDialog(fx, 1, false, [&](D& d) {
      SetDlgItemTextW(d.GetHwnd(), D::kName, r.name);
      kov::ui::Click(Item(&d, D::kOk));
      focusOnName = GetFocus() == Item(&d, D::kName);
    });
    const auto& boxes = kov::ui::MessageBoxLog();
    std::u16string stored;
    // The name is narrowed unit by unit only for the failure message.
    ASSERT_EQ(result, r.accepted ? 1 : 2) << std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name));
    if (!r.accepted) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, u"Information");
      // r.name[0] is zero only for the empty name, which gets the "enter" message; every other
      // refusal gets the "in use" message.
      EXPECT_EQ(boxes[0].text, r.name[0] ? u"This name is already in use!" : u"Please enter font name!");
      // The stored name still starts with 'C', so the refused text was not written over CODE128.
      EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_strBarCodeFontName, 80, 1)[0], 'C');
      EXPECT_TRUE(focusOnName) << "the refused name is where the user types again";
    }
  }
}

// Types the name into a new font's dialog of either kind and presses OK.
template <class Dialog>
INT_PTR TypeNameAndOk(FontsFixture& fx, const std::u16string& name) {
  // The name is typed character by character after the field is emptied, because the edit's length
  // limit applies to typing, while SetDlgItemTextW would bypass it.
  Dialog dialog(fx.Context(), 0, true);
  kov::ui::SetModalScript([&](HWND) {
    SetDlgItemTextW(dialog.GetHwnd(), Dialog::kName, u"");
    kov::ui::TypeText(Item(&dialog, Dialog::kName), name);
    kov::ui::Click(Item(&dialog, Dialog::kOk));
  });
  const INT_PTR result = dialog.DoModal(fx.sheet);
  kov::ui::SetModalScript(nullptr);
  return result;
}

// What both definition dialogs share, each on its own table: a typed name
// keeps the 37 characters one may type, and a new font on a full table
// ends the dialog with 1 and writes nothing.
TEST(FontDialogs, TypedNamesKeep37CharactersAndAFullTableTakesNoNewFont) {
  // The typed name is 44 characters, longer than kFontNameChars, so only its first kFontNameChars
  // may be kept.
  const std::u16string typed = u"A name typed far beyond what the field holds";
  const std::u16string kept = typed.substr(0, kFontNameChars);
  const struct {
    bool command;
    bool full;
    int count;  // records after OK
  } rows[] = {{false, false, 1}, {false, true, kMaxFontRecords}, {true, false, 1}, {true, true, kMaxFontRecords}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    FontsFixture fx(u"TLX-R102(KOVZ)", true);
    const int nameId = r.command ? PIDX_strCMDFontName : PIDX_strBarCodeFontName;
    // A full table gets OtherA, OtherB and so on up to kMaxFontRecords names. The expected last
    // name, "OtherL", is 'A' + 11, which matches a twelve-record table.
    for (int n = 0; r.full && n < kMaxFontRecords; ++n) {
      const std::u16string other = u"Other" + std::u16string(1, static_cast<char16_t>(u'A' + n));
      ASSERT_GE(r.command ? AddCommandFont(fx.Printer(), other) : AddBarcodeFont(fx.Printer(), other, 0), 0) << i;
    }
    const INT_PTR result = r.command ? TypeNameAndOk<CDocDialog_CMD>(fx, typed) : TypeNameAndOk<D>(fx, typed);
    EXPECT_EQ(result, 1) << "row " << i;
    EXPECT_TRUE(kov::ui::MessageBoxLog().empty()) << "row " << i;
    EXPECT_EQ(Read<BYTE>(fx.Printer(), r.command ? PIDX_bCMDFontNumber : PIDX_bBarCodeFontNumber), r.count)
        << "row " << i;
    std::u16string stored;
    // The last record is read back. On a full table it is still the last pre-filled name, so the
    // new font was not written anywhere.
    ASSERT_TRUE(ReadFontName(fx.Printer(), nameId, r.count - 1, &stored)) << "row " << i;
    EXPECT_EQ(stored, r.full ? u"OtherL" : kept) << "row " << i;
  }
}

// A name as long as the record keeps (a settings file brings up to 39 units)
// stays whole through an OK that changes something else, in and out of the shell.
TEST(BarcodeDialog, ALongStoredNameSurvivesAChangeOfRotation) {
  const std::u16string name = u"Shipping barcode font thirty-nine units";
  ASSERT_EQ(name.size(), 39u);
  for (bool shell : {true, false}) {
    FontsFixture fx(u"TLX-R102(KOVZ)", shell);
    AddBarcodeFont(fx.Printer(), name, 0);
    const BYTE before = Read<BYTE>(fx.Printer(), PIDX_bRotation);
    const INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
      HWND rotation = Item(&d, D::kRotation);
      // The pick flips rotation between entries 0 and 1, so OK always has a real change to write.
      kov::ui::PickItem(rotation, SendMessageW(rotation, CB_GETCURSEL, 0, 0) == 0 ? 1 : 0);
      kov::ui::Click(Item(&d, D::kOk));
    });
    EXPECT_EQ(result, 1) << shell;
    EXPECT_NE(Read<BYTE>(fx.Printer(), PIDX_bRotation), before) << shell;
    std::u16string stored;
    ASSERT_TRUE(ReadFontName(fx.Printer(), PIDX_strBarCodeFontName, 0, &stored));
    // The name stays whole at 39 units, beyond what can be typed, because OK writes back only what
    // changed.
    EXPECT_EQ(stored, name) << shell;
  }
}

TEST(BarcodeDialog, QrOnKovzShowsItsPageAndFixedLists) {
  FontsFixture fx;
  AddBarcodeFont(fx.Printer(), u"Q", 24);
  BYTE nine = 9;
  fx.Printer()->SetPropertyData(PIDX_bXDimensions, &nine, 0);
  // The stored X dimension 9 has no entry in the QR sub-page's list.
  INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
    CBarcodeSubPage* qr = d.SubPage(SymbologyPage::kQr);
    EXPECT_EQ(d.VisibleSubPage(), qr);
    EXPECT_EQ(SendMessageW(Item(&d, D::kRotation), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(Item(&d, D::kCheckDigit), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(Text(Item(&d, D::kCheckDigit)), u"No");
    EXPECT_FALSE(IsWindowEnabled(Item(qr, kQrMask)));
    EXPECT_EQ(Text(Item(qr, kQrMask)), u"Auto");
    EXPECT_EQ(Text(Item(qr, kQrXDimension)), u"1");  // a stored 9 has no item here
    kov::ui::Click(Item(&d, D::kOk));
  });
  // OK writes the X dimension as 0, the entry shown, not the stored 9, and writes the QR mask as
  // 9.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bXDimensions), 0);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bQRMask), 9);
}

TEST(BarcodeDialog, BarHeightBoundsPerUnitAndLanguage) {
  const struct {
    const char16_t* model;
    BYTE unit;
    const char16_t* typed;
    bool accepted;
    double stored;
    const char16_t* message;
  } rows[] = {
      {u"TLX-R102(KOVZ)", 1, u"1.6", true, 1.6, nullptr},
      {u"TLX-R102(KOVZ)", 1, u"500", true, 500.0, nullptr},
      {u"TLX-R102(KOVZ)", 1, u"500.01", false, 20.0, u"The height must lie in 1.60 - 500.00mm!"},
      {u"TLX-R102(KOVZ)", 1, u"1.59", false, 20.0, u"The height must lie in 1.60 - 500.00mm!"},
      {u"TLX-R102(KOVA)", 1, u"80.01", false, 20.0, u"The height must lie in 1.60 - 80.00mm!"},
      {u"TLX-R102(KOVZ)", 2, u"2.00", true, 50.8, nullptr},
      {u"TLX-R102(KOVZ)", 0, u"", false, 20.0, u"The height must lie in 0.16 - 50.00cm!"},
      // The typed decimal exactly: 0.18 x 10 and 0.15 x 25.4 in binary
      // floating point are one step off 1.8 and 3.81.
      {u"TLX-R102(KOVZ)", 0, u"0.18", true, 1.8, nullptr},
      {u"TLX-R102(KOVZ)", 0, u"2.23", true, 22.3, nullptr},
      {u"TLX-R102(KOVZ)", 2, u"0.15", true, 3.81, nullptr},
      {u"TLX-R102(KOVA)", 2, u"0.24", true, 6.096, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const auto& r = rows[i];
    FontsFixture fx(r.model);
    // The unit is set before the font and the dialog, so the dialog reads and checks heights in
    // that unit.
    fx.Printer()->SetPropertyData(PIDX_bSpeedUnit, const_cast<BYTE*>(&r.unit), 0);
    AddBarcodeFont(fx.Printer(), u"B", 0);
    BYTE off = 0;
    fx.Printer()->SetPropertyData(PIDX_bFontHeight, &off, 0);
    INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
      // The text is set directly on the 1D sub-page's bar height field, bypassing the typing
      // filter.
      SetDlgItemTextW(d.SubPage(SymbologyPage::k1D)->GetHwnd(), kBarHeight, r.typed);
      kov::ui::Click(Item(&d, D::kOk));
    });
    EXPECT_EQ(result, r.accepted ? 1 : 2);
    // Exact double equality holds only if the typed decimal is converted without binary rounding
    // error, as the rows' comment describes.
    EXPECT_EQ(Read<double>(fx.Printer(), PIDX_dbYDimensions), r.stored);
    if (r.message) {
      ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
      EXPECT_EQ(kov::ui::MessageBoxLog()[0].text, r.message);
    }
  }
}

TEST(BarcodeDialog, BarHeightEditingAndAnUntouchedOkInInches) {
  FontsFixture fx;
  BYTE inch = 2;
  fx.Printer()->SetPropertyData(PIDX_bSpeedUnit, &inch, 0);
  AddBarcodeFont(fx.Printer(), u"B", 0);
  double mm = 20.0;
  fx.Printer()->SetPropertyData(PIDX_dbYDimensions, &mm, 0);
  BYTE off = 0;
  fx.Printer()->SetPropertyData(PIDX_bFontHeight, &off, 0);
  INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
    CWnd* p = d.SubPage(SymbologyPage::k1D);
    // 20 mm / 25.4 = 0.787… inch, shown with two decimals as 0.79.
    EXPECT_EQ(Text(Item(p, kBarHeight)), u"0.79");
    EXPECT_EQ(Text(Item(p, kUnit)), u"inch");
    kov::ui::PickItem(Item(p, kXDimension), 6);
    EXPECT_EQ(Text(Item(p, kMils)), u"34 mils");
    kov::ui::PickItem(Item(p, kXDimension), 9);
    EXPECT_EQ(Text(Item(p, kMils)), u"49 mils");
    kov::ui::PickItem(Item(p, kXDimension), 0);
    // Typing: a third decimal and a minus are taken out again.
    SetDlgItemTextW(p->GetHwnd(), kBarHeight, u"");
    // The third decimal is dropped as it is typed: 12.345 becomes 12.34.
    kov::ui::TypeText(Item(p, kBarHeight), u"12.345");
    EXPECT_EQ(Text(Item(p, kBarHeight)), u"12.34");
    // The minus sign is removed even when the text is set all at once.
    SetDlgItemTextW(p->GetHwnd(), kBarHeight, u"-5");
    EXPECT_EQ(Text(Item(p, kBarHeight)), u"5");
    SetDlgItemTextW(p->GetHwnd(), kBarHeight, u"0.79");  // back to what was shown
    kov::ui::Click(Item(&d, D::kOk));
  });
  // The bar height shown as 0.79 inch is not rewritten as 20.066 mm.
  EXPECT_EQ(result, 0);
  // Result 0 and the unchanged 20.0 show the field is compared by its shown text, not converted
  // back from inches.
  EXPECT_DOUBLE_EQ(Read<double>(fx.Printer(), PIDX_dbYDimensions), 20.0);
  EXPECT_EQ(ChangedCount(), 0);
}

// OK on the 1D sub-page writes the fields it changed in one fixed order:
// X dimension, bar height, ratio, font height, human-readable text.
TEST(BarcodeDialog, TheOneDimensionalPageSavesItsFieldsInOrder) {
  FontsFixture fx;
  AddBarcodeFont(fx.Printer(), u"B", 4);
  std::vector<int> writes;
  // The hook records the ID of every property write in order, including writes outside the five
  // fields checked.
  kov::SetPropertyWriteHook([&](const kov::PropertyWrite& w) { writes.push_back(w.id); });
  INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
    CWnd* p = d.SubPage(SymbologyPage::k1D);
    HWND x = Item(p, kXDimension), ratio = Item(p, kRatio), text = Item(p, kHumanReadable);
    // Each pick moves away from the current entry, so every field really changes.
    kov::ui::PickItem(x, SendMessageW(x, CB_GETCURSEL, 0, 0) == 1 ? 2 : 1);
    SetDlgItemTextW(p->GetHwnd(), kBarHeight, u"12.50");
    kov::ui::PickItem(ratio, SendMessageW(ratio, CB_GETCURSEL, 0, 0) == 1 ? 2 : 1);
    kov::ui::Click(Item(p, kFontHeight));
    kov::ui::PickItem(text, SendMessageW(text, CB_GETCURSEL, 0, 0) == 1 ? 0 : 1);
    kov::ui::Click(Item(&d, D::kOk));
  });
  kov::SetPropertyWriteHook(nullptr);
  EXPECT_EQ(result, 1);
  const std::vector<int> fields = {PIDX_bXDimensions, PIDX_dbYDimensions, PIDX_bRatio, PIDX_bFontHeight,
                                   PIDX_bHumanReadable};
  std::vector<int> written;
  // Only the five fields are kept, in the order they were written; other writes may fall between
  // them.
  for (int id : writes)
    if (std::find(fields.begin(), fields.end(), id) != fields.end()) written.push_back(id);
  EXPECT_EQ(written, fields);
}

// The ratio list offers the symbology's ratios by their texts, each with its
// place among all three as the value stored (0 "1:2", 1 "1:3", 2 "2:5").
TEST(BarcodeDialog, TheRatioListOffersTheSymbologysRatiosByName) {
  const struct {
    BYTE type;
    std::vector<std::u16string> texts;
    std::vector<LRESULT> values;
  } rows[] = {
      {0, {u"1:2"}, {0}},                            // EAN13
      {6, {u"1:3"}, {1}},                            // CODE128A
      {5, {u"1:2", u"1:3", u"2:5"}, {0, 1, 2}},      // CODE39
  };
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    FontsFixture fx;
    AddBarcodeFont(fx.Printer(), u"B", rows[row].type);
    INT_PTR result = RunDialog(fx, 0, false, [&](D& d) {
      HWND ratio = Item(d.SubPage(SymbologyPage::k1D), kRatio);
      std::vector<std::u16string> texts;
      std::vector<LRESULT> values;
      for (int i = 0; i < SendMessageW(ratio, CB_GETCOUNT, 0, 0); ++i) {
        texts.push_back(ItemText(ratio, i));
        values.push_back(SendMessageW(ratio, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      }
      EXPECT_EQ(texts, rows[row].texts) << "row " << row;
      EXPECT_EQ(values, rows[row].values) << "row " << row;
      // The last offered ratio is picked, and the stored byte must be its item data, its place
      // among all three ratios.
      kov::ui::PickItem(ratio, static_cast<int>(texts.size()) - 1);
      kov::ui::Click(Item(&d, D::kOk));
    });
    // For single-entry lists the pick changes nothing, so the result may be 0 instead of 1; only a
    // refusal (2) fails.
    EXPECT_NE(result, 2) << "row " << row;
    EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bRatio), rows[row].values.back()) << "row " << row;
  }
}

TEST(BarcodeDialog, OutsideTheShellNameAndBarHeightAreFixed) {
  FontsFixture fx(u"TLX-R102(KOVZ)", false);
  AddBarcodeFont(fx.Printer(), u"B", 0);
  RunDialog(fx, 0, false, [&](D& d) {
    CWnd* p = d.SubPage(SymbologyPage::k1D);
    EXPECT_FALSE(IsWindowEnabled(Item(&d, D::kName)));
    EXPECT_FALSE(IsWindowEnabled(Item(p, kBarHeight)));
    EXPECT_FALSE(IsWindowEnabled(Item(p, kFontHeight)));
    EXPECT_TRUE(IsWindowEnabled(Item(p, kRatio)));
    kov::ui::Click(Item(&d, D::kCancel));
  });
}

TEST(BarcodeDialog, DataMatrixPdf417AndAnUnofferedSymbology) {
  FontsFixture fx;
  AddBarcodeFont(fx.Printer(), u"DM", 17);
  BYTE a = 11, b = 13;
  fx.Printer()->SetPropertyData(PIDX_bDatamatrixNoOfCellA, &a, 0);
  fx.Printer()->SetPropertyData(PIDX_bDatamatrixNoOfCellB, &b, 0);
  RunDialog(fx, 0, false, [&](D& d) {
    CWnd* dm = d.SubPage(SymbologyPage::kDataMatrix);
    EXPECT_EQ(d.VisibleSubPage(), dm);
    // The cell list has 75 entries, with entry 69 reading "18 x 8". The stored 11 and 13 show as
    // Auto, and OK then stores both cell counts as 0.
    EXPECT_EQ(SendMessageW(Item(dm, kDmCells), CB_GETCOUNT, 0, 0), 75);
    EXPECT_EQ(ItemText(Item(dm, kDmCells), 69), u"18 x 8");
    EXPECT_EQ(Text(Item(dm, kDmCells)), u"Auto");
    EXPECT_FALSE(IsWindowEnabled(Item(dm, kDmEcc)));
    EXPECT_FALSE(IsWindowEnabled(Item(dm, kDmFormat)));  // ECC "200"
    kov::ui::Click(Item(&d, D::kOk));
  });
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bDatamatrixNoOfCellA), 0);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bDatamatrixNoOfCellB), 0);

  // PDF417: clamps, and the truncation list only on KOVA.
  for (const char16_t* model : {u"TLX-R102(KOVZ)", u"TLX-R102(KOVA)"}) {
    FontsFixture f2(model);
    const bool kova = std::u16string(model).find(u"KOVA") != std::u16string::npos;
    // PDF417 has a different code on each model: 20 on KOVA and 16 on KOVZ.
    AddBarcodeFont(f2.Printer(), u"P", kova ? 20 : 16);
    RunDialog(f2, 0, false, [&](D& d) {
      CWnd* p = d.SubPage(SymbologyPage::kPdf417);
      EXPECT_EQ(d.VisibleSubPage(), p);
      EXPECT_EQ(IsWindowVisible(Item(p, kPdfTruncate)) != 0, kova);
      EXPECT_EQ(SendMessageW(Item(p, kPdfHeight), CB_GETCOUNT, 0, 0), kova ? 24 : 99);
      // Out-of-range text is clamped as soon as it is set: columns 0 become 1 and 45 become 30,
      // and rows 95 become 90. OK stores the clamped values.
      SetDlgItemTextW(p->GetHwnd(), kPdfColumns, u"0");
      EXPECT_EQ(Text(Item(p, kPdfColumns)), u"1");
      SetDlgItemTextW(p->GetHwnd(), kPdfColumns, u"45");
      EXPECT_EQ(Text(Item(p, kPdfColumns)), u"30");
      SetDlgItemTextW(p->GetHwnd(), kPdfRows, u"95");
      EXPECT_EQ(Text(Item(p, kPdfRows)), u"90");
      if (kova) kov::ui::PickItem(Item(p, kPdfTruncate), 1);
      kov::ui::Click(Item(&d, D::kOk));
    });
    EXPECT_EQ(Read<BYTE>(f2.Printer(), PIDX_bPDF417Columns), 30);
    EXPECT_EQ(Read<BYTE>(f2.Printer(), PIDX_bPDF417Rows), 90);
    if (kova) {
      EXPECT_EQ(Read<BYTE>(f2.Printer(), PIDX_bPDF417Truncate), 1);
    }
  }

  // A symbology the model does not offer: the list shows the first offered
  // one, the sub-page follows the stored one, and OK stores the shown code.
  FontsFixture f3;
  DWORD mask = 0x3FF;  // codes 0-9
  f3.Printer()->SetPropertyData(PIDX_dwBarcodeTypeMask, &mask, 0);
  AddBarcodeFont(f3.Printer(), u"Q", 24);
  RunDialog(f3, 0, false, [&](D& d) {
    // The list falls back to EAN13, the first offered entry, while the sub-page follows the stored
    // code 24. OK then stores 0, the shown code.
    EXPECT_EQ(Text(Item(&d, D::kSymbology)), u"EAN13");
    EXPECT_EQ(d.VisibleSubPage(), d.SubPage(SymbologyPage::kQr));
    kov::ui::Click(Item(&d, D::kOk));
  });
  EXPECT_EQ(Read<BYTE>(f3.Printer(), PIDX_bBarcodeType), 0);

  // Code 0 is a symbology like any other: a mask without bit 0 leaves it out.
  FontsFixture f4;
  mask = 0x3FE;  // codes 1-9
  f4.Printer()->SetPropertyData(PIDX_dwBarcodeTypeMask, &mask, 0);
  AddBarcodeFont(f4.Printer(), u"Q", 1);
  RunDialog(f4, 0, false, [&](D& d) {
    const HWND list = Item(&d, D::kSymbology);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 9);
    // None of the nine entries carries data 0, so code 0 has been left out like any other unmasked
    // code.
    for (WPARAM i = 0; i < 9; ++i) EXPECT_NE(SendMessageW(list, CB_GETITEMDATA, i, 0), 0) << "entry " << i;
    kov::ui::Click(Item(&d, D::kCancel));
  });
}

TEST(BarcodeDialog, TabCyclesThroughTheVisibleSubPage) {
  FontsFixture fx;
  AddBarcodeFont(fx.Printer(), u"Q", 24);
  RunDialog(fx, 0, false, [&](D& d) {
    CWnd* qr = d.SubPage(SymbologyPage::kQr);
    // The expected cycle covers the main controls, then the three visible QR fields, then OK and
    // Cancel, and wraps back to the symbology list, skipping the hidden sub-pages' controls.
    const HWND cycle[] = {Item(&d, D::kSymbology), Item(&d, D::kName), Item(&d, D::kCheckDigit),
                          Item(&d, D::kRotation), Item(qr, kQrXDimension), Item(qr, kQrType), Item(qr, kQrError),
                          Item(&d, D::kOk), Item(&d, D::kCancel), Item(&d, D::kSymbology)};
    SetFocus(cycle[0]);
    for (std::size_t i = 1; i < std::size(cycle); ++i) {
      kov::ui::PressKey(VK_TAB);
      EXPECT_EQ(GetFocus(), cycle[i]) << "Tab " << i;
    }
    // Shift+Tab must walk the same cycle backwards, from Cancel to the symbology list.
    for (std::size_t i = std::size(cycle) - 1; i > 0; --i) {
      kov::ui::PressKey(VK_TAB, true);
      EXPECT_EQ(GetFocus(), cycle[i - 1]) << "Shift+Tab " << i;
    }
    kov::ui::Click(Item(&d, D::kCancel));
  });
}

}  // namespace
