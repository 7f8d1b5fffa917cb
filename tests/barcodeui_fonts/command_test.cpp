// Escaped command text, the insert menu, the command-font page and dialog
// and the custom-command page.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "barcode/barcodeui/fonts/command/cmd_font_dialog.h"
#include "barcode/barcodeui/fonts/command/command_text.h"
#include "barcode/barcodeui/fonts/command/custom_command_page.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "fonts_fixture.h"
#include "platform/base/property_writes.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace {

using namespace fonts_test;
using C = CDocDialog_CMD;
using P = CDocPage_Custom_KOVZ;

HWND Item(CWnd* w, int id) { return GetDlgItem(w->GetHwnd(), id); }

HWND NewEdit(HWND parent, int limit, const std::u16string& text) {
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 20, parent, nullptr,
                              nullptr, nullptr);
  SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
  SetWindowTextW(edit, text.c_str());
  return edit;
}

// InsertControlCharEscape returns the caret position just after the inserted escape, -2 when the
// menu command is 0 or outside the 32 items, and -3 when the escape would not fit the edit's
// limit. Each escape is six characters, so 249 + 6 = 255 fits the limit of 255 and returns 255,
// while 250 + 6 = 256 is refused and the text stays as it was. A replaced selection frees room:
// 255 - 10 + 6 = 251, with the caret at 5 + 6 = 11.
TEST(EscapedCommandText, InsertionReplacesTheSelectionWithinTheLimit) {
  FontsFixture fx;
  const struct {
    std::u16string text;
    DWORD start, end;
    UINT command;
    int result;
    std::u16string after;
  } rows[] = {
      {u"ABCDEF", 1, 4, 40028, 7, u"A<\\x1B>EF"},           // ESC over 3 selected characters
      {u"AB", 1, 1, 40001, 7, u"A<\\x00>B"},
      {u"AB", 2, 2, 40032, 8, u"AB<\\x1F>"},
      {std::u16string(250, u'a'), 250, 250, 40014, -3, std::u16string(250, u'a')},
      {std::u16string(249, u'a'), 249, 249, 40014, 255, std::u16string(249, u'a') + u"<\\x0D>"},
      {std::u16string(255, u'a'), 5, 15, 40014, 11, std::u16string(5, u'a') + u"<\\x0D>" + std::u16string(240, u'a')},
      {u"AB", 0, 0, 0, -2, u"AB"},      // a dismissed menu
      {u"AB", 0, 0, 40033, -2, u"AB"},
      {u"AB", 9, 9, 40002, 8, u"AB<\\x01>"},  // a selection past the end counts from the end
  };
  // Each row gets a fresh edit with a limit of 255, so no row sees the text another row left
  // behind.
  for (const auto& r : rows) {
    HWND edit = NewEdit(fx.sheet, 255, r.text);
    EXPECT_EQ(InsertControlCharEscape(r.command, edit, {r.start, r.end}), r.result);
    EXPECT_EQ(Text(edit), r.after);
  }
}

// Command ids are 40001 plus the control code, so the menu position is the code itself. Position
// 16 carries MF_MENUBARBREAK and starts the second column, which gives two columns of 16 items
// each.
TEST(EscapedCommandText, InsertMenuHas32ItemsInTwoColumns) {
  FontsFixture fx;
  HMENU menu = LoadMenuW(TextModule(), MAKEINTRESOURCEW(kInsertMenuResource));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemCount(popup), 32);
  const struct {
    int pos;
    const char16_t* text;
  } rows[] = {{0, u"00  <NUL>"}, {13, u"0D  <CR>"}, {16, u"10  <DLE>"}, {27, u"1B  <ESC>"}, {31, u"1F  <US>"}};
  for (const auto& r : rows) {
    WCHAR text[32] = {};
    GetMenuStringW(popup, static_cast<UINT>(r.pos), text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), r.text);
    // For example, the ESC row at position 27 has id 40028, which is the id that the insertion
    // test and the page test send for ESC.
    EXPECT_EQ(GetMenuItemID(popup, r.pos), 40001u + static_cast<UINT>(r.pos));
    EXPECT_EQ((GetMenuState(popup, static_cast<UINT>(r.pos), MF_BYPOSITION) & MF_MENUBARBREAK) != 0, r.pos == 16);
  }
  // GetSubMenu only borrows the popup from its parent menu, so destroying the loaded menu frees
  // both.
  DestroyMenu(menu);
}

TEST(CustomCommandPage, SlotsModesTextsAndTheEnterKey) {
  FontsFixture fx;
  // Each of the four positions has a start slot and an end slot, and each slot has its own mode,
  // length and text property ids; CustomCommandSlotOf(position, slot) must return exactly these.
  const int ids[4][2][3] = {{{2015, 33002, 45000}, {2016, 33003, 45001}},
                            {{2017, 33004, 45002}, {2018, 33005, 45003}},
                            {{2019, 33006, 45004}, {2020, 33007, 45005}},
                            {{2021, 33008, 45006}, {2022, 33009, 45007}}};
  for (int p = 0; p < 4; ++p)
    for (int s = 0; s < 2; ++s) {
      const CustomCommandSlot& slot = CustomCommandSlotOf(p, s);
      EXPECT_EQ(slot.mode, ids[p][s][0]);
      EXPECT_EQ(slot.length, ids[p][s][1]);
      EXPECT_EQ(slot.text, ids[p][s][2]);
    }
  // An Empty slot whose stored text is not empty is emptied when shown.
  char stale[512] = "OLD";
  // A stored text "OLD" with length 3, while the fixture's start mode is Empty, is an inconsistent
  // slot that the page has to repair.
  fx.Printer()->SetPropertyString(PIDX_cDocStartCommand, stale, 512, 0);
  WORD three = 3;
  fx.Printer()->SetPropertyData(PIDX_wDocStartCommandLength, &three, 0);
  P page(*fx.Context());
  page.Create(fx.sheet);
  // The repair happens when the page is shown, not when it is created, and it counts as one change
  // of the sheet.
  ShowWindow(page.GetHwnd(), SW_SHOW);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "");
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wDocStartCommandLength), 0);
  EXPECT_EQ(ChangedCount(), 1);
  // In Empty mode the text edit is disabled and the button shows "..." instead of "Insert".
  EXPECT_FALSE(IsWindowEnabled(Item(&page, P::kStartText)));
  EXPECT_EQ(Text(Item(&page, P::kStartButton)), u"...");
  // Text mode: typed text is stored at once, Enter inserts "<\x0D>".
  kov::ui::PickItem(Item(&page, P::kStartMode), 2);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bDocStart), 2);
  EXPECT_EQ(ChangedCount(), 2);  // a new mode is a change of the sheet
  EXPECT_EQ(Text(Item(&page, P::kStartButton)), u"Insert");
  // Showing the page ran the set-up again after the slot was emptied.
  EXPECT_EQ(Text(Item(&page, P::kStartText)), u"");
  SetWindowTextW(Item(&page, P::kStartText), u"");
  // The typed text keeps "<" and the escape as literal characters; only the Enter key (\r) is
  // turned into the six-character escape. That makes the length 9 + 6 = 15.
  kov::ui::TypeText(Item(&page, P::kStartText), u"A<B<\\x41>\r");
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "A<B<\\x41><\\x0D>");
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wDocStartCommandLength), 15);
  // ESC from the menu.
  kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40028u; });
  SendMessageW(Item(&page, P::kStartText), EM_SETSEL, 0, 1);
  kov::ui::Click(Item(&page, P::kStartButton));
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "<\\x1B><B<\\x41><\\x0D>");
  // Text -> Empty -> Text before another position is chosen: the text comes back.
  kov::ui::PickItem(Item(&page, P::kStartMode), 0);
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wDocStartCommandLength), 0);
  kov::ui::PickItem(Item(&page, P::kStartMode), 2);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "<\\x1B><B<\\x41><\\x0D>");
  // Typing into a File slot, then Text: the slot's text when its position was chosen.
  kov::ui::PickItem(Item(&page, P::kPosition), 2);
  kov::ui::PickItem(Item(&page, P::kEndMode), 1);
  kov::ui::TypeText(Item(&page, P::kEndText), u"C:\\x.prn");
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cPageEndCommand, 512), "C:\\x.prn");
  // Switching this slot to Text brings back the text it had when position 2 was chosen, which was
  // empty, so the typed path is dropped from both the edit and the printer.
  kov::ui::PickItem(Item(&page, P::kEndMode), 2);
  EXPECT_EQ(Text(Item(&page, P::kEndText)), u"");
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cPageEndCommand, 512), "");
}

TEST(CustomCommandPage, AChineseCharacterIsStoredAsItsAnsiBytes) {
  FontsFixture fx;
  kov::MachineSettings settings = kov::ReadMachineSettings();
  // Code page 936 stores the character as two bytes, so the stored length is 2 + 1 = 3, counted in
  // bytes and not in characters.
  settings.ansiCodePage = 936;
  kov::WriteMachineSettings(settings);
  ASSERT_EQ(GetACP(), 936u);
  P page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  kov::ui::PickItem(Item(&page, P::kStartMode), 2);
  kov::ui::TypeText(Item(&page, P::kStartText), u"\u4E2DA");
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), "\xD6\xD0" "A");
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wDocStartCommandLength), 3);
}

// On a machine whose ANSI code page is UTF-8 a Chinese character takes
// three bytes: a text longer than the 511 bytes of a custom command is cut
// between characters, never inside one, and the 512th byte stays the
// terminator.
TEST(CustomCommandPage, ALongTextIsCutBetweenCharacters) {
  // 170 characters of three bytes each make 510 bytes. A 171st character would need 513 bytes,
  // more than the 511 available, so the cut falls after character 170.
  std::string chinese170;
  for (int i = 0; i < 170; ++i) chinese170 += "\xE4\xB8\xAD";
  const struct {
    std::u16string typed;
    std::string stored;
    WORD length;
  } rows[] = {
      {std::u16string(200, u'\u4E2D'), chinese170, 510},
      {std::u16string(170, u'\u4E2D') + u"AB", chinese170 + "A", 511},  // 512 bytes typed
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    FontsFixture fx;
    ASSERT_EQ(GetACP(), 65001u);
    P page(*fx.Context());
    page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    kov::ui::PickItem(Item(&page, P::kStartMode), 2);
    // Setting the whole text at once, without typing, still makes the page store it, and the store
    // cuts the text to fit. In the second row 512 bytes are offered, so "B" is dropped and 511
    // bytes remain.
    SetWindowTextW(Item(&page, P::kStartText), rows[i].typed.c_str());
    EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_cDocStartCommand, 512), rows[i].stored) << "row " << i;
    EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wDocStartCommandLength), rows[i].length) << "row " << i;
  }
}

// The dialog lives on this stack frame for the whole of DoModal, so the script can take it by
// reference. The script runs once the dialog is up, and clearing it afterwards keeps later modal
// dialogs from being driven by it.
INT_PTR RunCmd(FontsFixture& fx, int index, bool isNew, const std::function<void(C&)>& script) {
  C dialog(fx.Context(), index, isNew);
  kov::ui::SetModalScript([&](HWND) { script(dialog); });
  INT_PTR r = dialog.DoModal(fx.sheet);
  kov::ui::SetModalScript(nullptr);
  return r;
}

// A click on the Insert button takes the focus from the Position list
// before the menu opens (a click by BM_CLICK as well), and the button shows
// pushed while the menu is open, released after.
TEST(CustomCommandPage, TheInsertButtonHasTheFocusAndShowsPushedWhileItsMenuIsOpen) {
  // Both a real mouse click and a BM_CLICK message must go through the same focus-and-push path
  // before the menu opens.
  const struct {
    const char* how;
    std::function<void(HWND)> click;
  } rows[] = {
      {"a click", [](HWND b) { kov::ui::Click(b); }},
      {"BM_CLICK", [](HWND b) { SendMessageW(b, BM_CLICK, 0, 0); }},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    FontsFixture fx;
    P page(*fx.Context());
    page.Create(fx.sheet);
    ShowWindow(page.GetHwnd(), SW_SHOW);
    kov::ui::PickItem(Item(&page, P::kStartMode), 2);
    HWND button = Item(&page, P::kStartButton);
    SetFocus(Item(&page, P::kPosition));
    HWND focus = nullptr;
    LRESULT state = 0;
    int menus = 0;
    // The menu script records the focus and the button state at the moment the menu opens, then
    // returns 0, which dismisses the menu so nothing is inserted.
    kov::ui::SetMenuScript([&](const kov::ui::MenuCall&) {
      ++menus;
      focus = GetFocus();
      state = SendMessageW(button, BM_GETSTATE, 0, 0);
      return 0u;
    });
    rows[i].click(button);
    kov::ui::SetMenuScript(nullptr);
    EXPECT_EQ(menus, 1) << rows[i].how;
    EXPECT_EQ(focus, button) << rows[i].how;
    EXPECT_EQ(state & BST_PUSHED, BST_PUSHED) << rows[i].how;
    // Once the menu has closed, the pushed state must be cleared again.
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << rows[i].how;
  }
}

// A page drawn on its own, outside the sheet, shows its tab's title in the
// UI's language in its caption, not the template's English one.
TEST(FontPages, APageAloneIsCaptionedWithItsTabTitle) {
  for (int language : {0, 1}) {
    // The fixture arguments are the printer model, the shell flag and the UI language. The three
    // pages are created directly on the sheet window, without a property sheet setting their
    // captions.
    FontsFixture fx(u"TLX-R102(KOVZ)", true, language);
    CDocPage_Custom_KOVZ custom(*fx.Context());
    CDocPage_CMD command(*fx.Context());
    CDocPage_BarCode barcode(*fx.Context());
    const struct {
      CPropertyPage* page;
      std::function<HWND()> create;
      const char16_t* templateCaption;
    } rows[] = {
        {&custom, [&] { return custom.Create(fx.sheet); }, u"Custom Command"},
        {&command, [&] { return command.Create(fx.sheet); }, u"Command Fonts"},
        {&barcode, [&] { return barcode.Create(fx.sheet); }, u"Barcode Fonts"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      HWND hwnd = rows[i].create();
      ASSERT_NE(hwnd, nullptr) << "row " << i;
      const std::u16string title = rows[i].page->Record().pszTitle;
      EXPECT_FALSE(title.empty()) << "row " << i;
      EXPECT_EQ(Text(hwnd), title) << "row " << i << " language " << language;
      // For language 0 the tab title differs from the template's English caption, so an equal
      // caption proves it was replaced and not just left as it was.
      if (language == 0) {
        EXPECT_NE(Text(hwnd), rows[i].templateCaption) << "row " << i;
      }
    }
  }
}

// The name is 39 characters long, and the test checks that it is read back whole after a change of
// position, both with and without the shell.
TEST(CommandFontDialog, ALongStoredNameSurvivesAChangeOfPosition) {
  const std::u16string name = u"Shipping command font of thirty-nine u.";
  ASSERT_EQ(name.size(), 39u);
  for (bool shell : {true, false}) {
    FontsFixture fx(u"TLX-R102(KOVZ)", shell);
    AddCommandFont(fx.Printer(), name);
    const BYTE before = Read<BYTE>(fx.Printer(), PIDX_bCMDPosition);
    const INT_PTR result = RunCmd(fx, 0, false, [&](C& d) {
      HWND position = Item(&d, C::kPosition);
      const LRESULT at = SendMessageW(position, CB_GETCURSEL, 0, 0);
      // The dialog picks whichever of the first two positions is not current, so the stored
      // position is certain to change.
      kov::ui::PickItem(position, at == 0 ? 1 : 0);
      kov::ui::Click(Item(&d, C::kOk));
    });
    EXPECT_EQ(result, 1) << shell;
    EXPECT_NE(Read<BYTE>(fx.Printer(), PIDX_bCMDPosition), before) << shell;
    std::u16string stored;
    ASSERT_TRUE(ReadFontName(fx.Printer(), PIDX_strCMDFontName, 0, &stored));
    EXPECT_EQ(stored, name) << shell;
  }
}

TEST(CommandFontDialog, EnterFileEmptyAndTheWriteOrder) {
  FontsFixture fx(u"TLX-R102(KOVA)");
  // The font's fields in the order OK writes them: each side's data before
  // its length, so a reader never takes a length longer than the data.
  std::vector<int> writes;
  // The hook records every property write in order. Only the font's own fields are compared later,
  // because other writes may come in between.
  kov::SetPropertyWriteHook([&](const kov::PropertyWrite& w) { writes.push_back(w.id); });
  // "FontGS" is refused on KOVA too; "FontPC" is accepted.
  INT_PTR result = RunCmd(fx, 0, true, [&](C& d) {
    // "FontGS" is refused, and the message box leaves the dialog open so that the same script can
    // go on.
    SetDlgItemTextW(d.GetHwnd(), C::kName, u"FontGS");
    kov::ui::Click(Item(&d, C::kOk));
    ASSERT_FALSE(kov::ui::MessageBoxLog().empty());  // the dialog left open ends as cancelled
    EXPECT_EQ(kov::ui::MessageBoxLog().back().text, u"This name is already in use!");
    SetDlgItemTextW(d.GetHwnd(), C::kName, u"FontPC");
    kov::ui::PickItem(Item(&d, C::kStartMode), 2);
    EXPECT_TRUE(IsWindowEnabled(Item(&d, C::kStartData)));
    kov::ui::TypeText(Item(&d, C::kStartData), u"^XA");
    // Enter is taken by the data edit: it inserts the carriage-return escape, and OK, the dialog's
    // default, is not pressed.
    kov::ui::PressKey(VK_RETURN);  // inserts, never presses OK
    EXPECT_EQ(Text(Item(&d, C::kStartData)), u"^XA<\\x0D>");
    // Index 1 of the mode list is File. The data edit is disabled, and the path can only come from
    // the file dialog through the button.
    kov::ui::PickItem(Item(&d, C::kEndMode), 1);
    EXPECT_FALSE(IsWindowEnabled(Item(&d, C::kEndData)));
    EXPECT_EQ(Text(Item(&d, C::kEndButton)), u"Select File");
    kov::ui::SetFileDialogScript([](const kov::ui::FileDialogCall&) {
      return kov::ui::FileDialogAnswer{true, u"C:\\cmd\\end.prn", 1};
    });
    kov::ui::Click(Item(&d, C::kEndButton));
    EXPECT_EQ(Text(Item(&d, C::kEndData)), u"C:\\cmd\\end.prn");
    kov::ui::Click(Item(&d, C::kOk));
  });
  kov::SetPropertyWriteHook(nullptr);
  EXPECT_EQ(result, 1);
  const std::vector<int> fields = {PIDX_strCMDFontName,  PIDX_bCMDPrefixType,       PIDX_bCMDPostfixType,
                                   PIDX_strCMDPrefixData, PIDX_wCMDPrefixDataLength, PIDX_strCMDPostfixData,
                                   PIDX_wCMDPostfixDataLength};
  std::vector<int> written;
  for (int id : writes)
    if (std::find(fields.begin(), fields.end(), id) != fields.end()) written.push_back(id);
  EXPECT_EQ(written, fields);
  // The font number counts the command fonts, so one new font raises it from 0 to 1.
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bCMDFontNumber), 1);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPrefixData, 524), "^XA<\\x0D>");
  // The length is 3 + 6 = 9 bytes.
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wCMDPrefixDataLength), 9);
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bCMDPostfixType), 1);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPostfixData, 524), "C:\\cmd\\end.prn");

  // Empty stores the empty text with length 0; the Enter key with a full
  // edit inserts nothing and still does not close the dialog.
  result = RunCmd(fx, 0, false, [&](C& d) {
    kov::ui::PickItem(Item(&d, C::kStartMode), 0);
    kov::ui::PickItem(Item(&d, C::kEndMode), 2);
    // With 256 characters in the edit there is no room for the escape, so Enter leaves the text at
    // 256 characters. The dialog also stays open, because the steps after it still use it.
    SetWindowTextW(Item(&d, C::kEndData), std::u16string(256, u'x').c_str());
    SetFocus(Item(&d, C::kEndData));
    kov::ui::PressKey(VK_RETURN);
    EXPECT_EQ(Text(Item(&d, C::kEndData)).size(), 256u);
    SetWindowTextW(Item(&d, C::kEndData), u"END");
    kov::ui::Click(Item(&d, C::kOk));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPrefixData, 524), "");
  EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wCMDPrefixDataLength), 0);
  EXPECT_EQ(ReadBytes(fx.Printer(), PIDX_strCMDPostfixData, 524), "END");
}

// Under code page 936 each character is two bytes. 261 characters make 522 bytes and are accepted,
// while 262 make 524 and are refused.
TEST(CommandFontDialog, DataOf524BytesIsRefusedCountingChineseAsTwo) {
  FontsFixture fx;
  kov::MachineSettings settings = kov::ReadMachineSettings();
  settings.ansiCodePage = 936;
  kov::WriteMachineSettings(settings);
  AddBarcodeFont(fx.Printer(), u"Bar", 0);
  for (int chinese : {261, 262}) {
    // Each pass starts from a fresh UI engine and sheet window, so boxes[0] is this pass's first
    // message.
    kov::ui::ResetEngine();
    fx.sheet = NewSheetWindow();
    INT_PTR result = RunCmd(fx, 0, true, [&](C& d) {
      // "bar" clashes with the barcode font "Bar" despite the difference in case, so the first OK
      // is always refused.
      SetDlgItemTextW(d.GetHwnd(), C::kName, u"bar");  // a barcode font's name
      kov::ui::Click(Item(&d, C::kOk));
      SetDlgItemTextW(d.GetHwnd(), C::kName, (u"Cmd" + U(std::to_string(chinese))).c_str());
      kov::ui::PickItem(Item(&d, C::kStartMode), 2);
      SetWindowTextW(Item(&d, C::kStartData), std::u16string(static_cast<std::size_t>(chinese), u'\u4E2D').c_str());
      kov::ui::Click(Item(&d, C::kOk));
      // OK either closed the dialog with 1, or left it open after the too-long message; only in
      // that second case does Cancel end it with 0.
      if (IsWindow(d.GetHwnd())) kov::ui::Click(Item(&d, C::kCancel));
    });
    const auto& boxes = kov::ui::MessageBoxLog();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"This name is already in use!");
    if (chinese == 261) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Read<WORD>(fx.Printer(), PIDX_wCMDPrefixDataLength), 522);
    } else {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, u"Length of command data is too long!");
    }
  }
}

TEST(CommandFontDialog, DataTooLongForTheRecordIsRefusedWhateverTheCodePage) {
  // 600 bytes is over the limit under any code page. Refusing the data moves the focus to the
  // offending edit and adds no font.
  FontsFixture fx;  // UTF-8: 200 Chinese characters are 600 bytes
  INT_PTR result = RunCmd(fx, 0, true, [&](C& d) {
    SetDlgItemTextW(d.GetHwnd(), C::kName, u"Long");
    kov::ui::PickItem(Item(&d, C::kEndMode), 2);
    SetWindowTextW(Item(&d, C::kEndData), std::u16string(200, u'\u4E2D').c_str());
    kov::ui::Click(Item(&d, C::kOk));
    EXPECT_EQ(GetFocus(), Item(&d, C::kEndData));
    kov::ui::Click(Item(&d, C::kCancel));
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].text, u"Length of command data is too long!");
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bCMDFontNumber), 0);
}

TEST(CommandFontPage, ListsNamesAndDeletes) {
  FontsFixture fx;
  AddCommandFont(fx.Printer(), u"One");
  AddCommandFont(fx.Printer(), u"Two");
  CDocPage_CMD page(*fx.Context());
  page.Create(fx.sheet);
  ShowWindow(page.GetHwnd(), SW_SHOW);
  // The list holds one line for each stored command font.
  EXPECT_EQ(SendMessageW(Item(&page, 1265), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Text(Item(&page, 1270)), u"New...");
  // The click removes one of the two fonts, which counts as a single change of the sheet.
  kov::ui::Click(Item(&page, 1272));
  EXPECT_EQ(Read<BYTE>(fx.Printer(), PIDX_bCMDFontNumber), 1);
  EXPECT_EQ(ChangedCount(), 1);
}

}  // namespace
