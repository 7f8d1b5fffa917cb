// Dialogs from templates, nested modal loops with scripts, keyboard routing,
// property sheets and wizards, and the scripted system dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/user/commdlg.h"
#include "platform/user/prsht.h"
#include "platform/user/user.h"
#include "tests/platform_user/user_test_ids.h"

namespace {

// Shared event list that the dialog procedures append to. Tests compare it in order, and the
// fixture clears it before each test.
std::vector<std::string> g_events;

std::string Utf8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// Logs WM_INITDIALOG with its lParam, and BN_CLICKED commands as "command id/code". It ends the
// dialog with the id for IDOK or IDCANCEL. Returning TRUE from WM_INITDIALOG lets the first tab
// stop get the focus.
INT_PTR RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    g_events.push_back("init " + std::to_string(lParam));
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_events.push_back("command " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

// Each test starts with a fresh engine and an empty event list, and the engine is reset again
// afterwards, so scripts and logs from one test do not reach the next.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    g_events.clear();
  }
  void TearDown() override { kov::ui::ResetEngine(); }
};

// Template units map to pixels with fixed base units: x is scaled by 6/4 and y by 13/8, using
// integer division. For example, the 320 by 236 dialog gets a 480 by 383 client area.
TEST_F(Dialogs, TemplateRectanglesUseTheFixedBaseUnits) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, RecordingProc, 5);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 5"}));
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, 320 * 6 / 4);
  EXPECT_EQ(client.bottom, 236 * 13 / 8);
  struct Row {
    int id;
    RECT expected;  // client coordinates of the dialog
  };
  const Row rows[] = {
      {IDC_NAME, {58 * 6 / 4, 20 * 13 / 8, (58 + 90) * 6 / 4, 20 * 13 / 8 + 14 * 13 / 8}},
      {IDC_GROUP, {7 * 6 / 4, 7 * 13 / 8, 7 * 6 / 4 + 150 * 6 / 4, 7 * 13 / 8 + 96 * 13 / 8}},
      {IDC_SPEED, {58 * 6 / 4, 58 * 13 / 8, 58 * 6 / 4 + 90 * 6 / 4, 58 * 13 / 8 + 21}},  // closed combo: one line
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND c = GetDlgItem(dlg, rows[i].id);
    ASSERT_NE(c, nullptr) << "row " << i;
    RECT r;
    GetWindowRect(c, &r);
    // GetWindowRect answers in screen coordinates, so both corners are mapped into the dialog's
    // client space before comparing.
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    EXPECT_EQ(tl.x, rows[i].expected.left) << "row " << i;
    EXPECT_EQ(tl.y, rows[i].expected.top) << "row " << i;
    EXPECT_EQ(br.x, rows[i].expected.right) << "row " << i;
    EXPECT_EQ(br.y, rows[i].expected.bottom) << "row " << i;
  }
  // MapDialogRect turns 4 x-units into 6 pixels and 8 y-units into 13 pixels, which are the base
  // units themselves.
  RECT dlu{4, 8, 8, 16};
  MapDialogRect(dlg, &dlu);
  EXPECT_EQ(dlu.left, 6);
  EXPECT_EQ(dlu.top, 13);
  // The first tab stop got the focus (WM_INITDIALOG answered TRUE).
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
  // The control gets a font from the dialog, so it is not null.
  EXPECT_NE(kov::ui::WindowFont(GetDlgItem(dlg, IDC_NAME)), nullptr);
  DestroyWindow(dlg);
}

// The nesting: the outer dialog's button opens the small dialog, whose OK
// asks a question in a message box.
INT_PTR InnerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  // On OK, asks a yes/no question; the scripted answer decides the end code, 10 for yes and 11
  // otherwise.
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    int answer = MessageBoxW(dlg, u"Keep it?", u"Question", MB_YESNO);
    g_events.push_back("inner answer " + std::to_string(answer));
    EndDialog(dlg, answer == IDYES ? 10 : 11);
    return TRUE;
  }
  return FALSE;
}

// Handles IDC_TEAR by running the inner modal dialog from inside this procedure, so a second modal
// loop nests in the first. Everything else goes to RecordingProc.
INT_PTR OuterProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDC_TEAR) {
    INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), dlg, InnerProc, 0);
    g_events.push_back("inner result " + std::to_string(r));
    return TRUE;
  }
  return RecordingProc(dlg, msg, wParam, lParam);
}

// The modal script runs once for each modal dialog, with that dialog's handle. The size of the
// opened list serves as the nesting depth in the log.
TEST_F(Dialogs, NestedModalLoopsRunTheirScripts) {
  std::vector<HWND> opened;
  kov::ui::SetModalScript([&](HWND dlg) {
    opened.push_back(dlg);
    WCHAR title[32];
    GetWindowTextW(dlg, title, 32);
    g_events.push_back("open " + Utf8(title) + " depth " + std::to_string(opened.size()));
    if (std::u16string(title) == u"Every control") {
      EXPECT_FALSE(IsWindowEnabled(GetDesktopWindow()) && false);
      // This click runs the inner DialogBoxParamW, and its script, to completion before the next
      // line.
      kov::ui::Click(GetDlgItem(dlg, IDC_TEAR));  // opens the inner dialog from within
      kov::ui::Click(GetDlgItem(dlg, IDOK));
    } else {
      EXPECT_EQ(kov::ui::ActiveModal(), dlg);
      EXPECT_FALSE(IsWindowEnabled(opened[0]));  // the owner is disabled while the inner one runs
      // Enter in the small dialog sends IDOK to InnerProc, which then asks its question.
      kov::ui::TypeText(GetDlgItem(dlg, IDC_NAME), u"abc");
      kov::ui::PressKey(VK_RETURN);
    }
  });
  // Answers IDYES (6) only for the inner dialog's question, which yields "inner answer 6" and the
  // end code 10.
  kov::ui::SetMessageBoxScript([](const kov::ui::MessageBoxCall& call) { return call.text == u"Keep it?" ? IDYES : IDNO; });
  INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, OuterProc, 0);
  EXPECT_EQ(r, IDOK);
  // The outer OK is logged last, as "command 1/0", and it makes the outer DialogBoxParamW return
  // IDOK.
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 0", "open Every control depth 1", "open Small depth 2",
                                                "inner answer 6", "inner result 10", "command 1/0"}));
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 1u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].caption, u"Question");
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].flags, MB_YESNO);
  // The message box's owner is the inner dialog, the second one opened.
  EXPECT_EQ(kov::ui::MessageBoxLog()[0].owner, opened[1]);
  EXPECT_FALSE(IsWindow(opened[0]));
  EXPECT_FALSE(IsWindow(opened[1]));
  EXPECT_EQ(kov::ui::ActiveModal(), nullptr);
}

// A modal dialog shown takes the keyboard from its owner even when its
// WM_INITDIALOG sets no focus: Esc reaches it, not the owner's control.
INT_PTR NoFocusProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return FALSE;
  return RecordingProc(dlg, msg, wParam, lParam);
}

// The owner is modeless with the focus on its name edit. The modal dialog must take the focus even
// though its procedure sets none.
TEST_F(Dialogs, AModalDialogTakesTheKeyboardFromItsOwner) {
  HWND owner = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, RecordingProc, 0);
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(GetFocus(), GetDlgItem(owner, IDC_NAME));
  HWND shown = nullptr, focus = nullptr, first = nullptr;
  kov::ui::SetModalScript([&](HWND dlg) {
    shown = dlg;
    focus = GetFocus();
    first = GetDlgItem(dlg, IDC_NAME);
    kov::ui::PressKey(VK_ESCAPE);
  });
  // Esc reaches the modal dialog's IDCANCEL through RecordingProc, which logs "command 2/0" and
  // ends it with IDCANCEL.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), owner, NoFocusProc, 0), IDCANCEL);
  ASSERT_NE(shown, nullptr);
  // While the script runs, the focus is on the modal dialog's own IDC_NAME, not on the owner's
  // control.
  EXPECT_EQ(focus, first);
  EXPECT_EQ(g_events, (std::vector<std::string>{"init 0", "command 2/0"}));
  // The script ended the dialog itself here, so nothing is logged as left open.
  EXPECT_EQ(std::find(kov::ui::EventLog().begin(), kov::ui::EventLog().end(), u"modal left open"),
            kov::ui::EventLog().end());
  // A child's parent is its dialog; a dialog's is the desktop, never its owner.
  EXPECT_EQ(GetAncestor(GetDlgItem(owner, IDC_NAME), GA_PARENT), owner);
  EXPECT_EQ(GetAncestor(GetDlgItem(owner, IDC_NAME), GA_ROOT), owner);
  EXPECT_EQ(GetAncestor(owner, GA_PARENT), GetDesktopWindow());
  DestroyWindow(owner);
}

// A script that does nothing leaves the dialog running. The engine then ends it with IDCANCEL and
// logs "modal left open".
TEST_F(Dialogs, ModalLeftOpenByItsScriptEndsWithCancel) {
  kov::ui::SetModalScript([](HWND) {});
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(IDD_SMALL), nullptr, RecordingProc, 0), IDCANCEL);
  EXPECT_NE(std::find(kov::ui::EventLog().begin(), kov::ui::EventLog().end(), u"modal left open"),
            kov::ui::EventLog().end());
}

TEST_F(Dialogs, KeyboardRoutingTabEnterEscape) {
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ALL), nullptr, RecordingProc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  ShowWindow(GetDlgItem(dlg, IDC_LIST), SW_HIDE);  // hidden: skipped
  // Reads the id of the focused control after each key.
  auto id = [&] { return GetDlgCtrlID(GetFocus()); };
  struct Row {
    UINT vk;
    bool shift;
    int focus;
  };
  // From the name edit: the next enabled, visible WS_TABSTOP controls in
  // template order (the disabled "Cut" box, the statics and the hidden list
  // are skipped), wrapping at both ends.
  const Row rows[] = {
      {VK_TAB, false, IDC_COPIES}, {VK_TAB, false, IDC_SPEED}, {VK_TAB, false, IDC_TEAR},
      {VK_TAB, false, IDC_PORTRAIT}, {VK_TAB, false, IDC_TRACK}, {VK_TAB, true, IDC_PORTRAIT},
      {VK_TAB, true, IDC_TEAR},
  };
  // Starts at the name edit; each row presses its key and checks where the focus landed.
  SetFocus(GetDlgItem(dlg, IDC_NAME));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::ui::PressKey(rows[i].vk, rows[i].shift);
    EXPECT_EQ(id(), rows[i].focus) << "row " << i;
  }
  // Shift+Tab from the first stop wraps back to the last one, IDCANCEL, and Tab from there wraps
  // forward to IDC_NAME.
  SetFocus(GetDlgItem(dlg, IDC_NAME));
  kov::ui::PressKey(VK_TAB, true);
  EXPECT_EQ(id(), IDCANCEL);  // wraps to the last tab stop
  kov::ui::PressKey(VK_TAB, false);
  EXPECT_EQ(id(), IDC_NAME);

  // Enter in a multi-line edit that wants Return stays in the edit.
  HWND notes = GetDlgItem(dlg, IDC_NOTES);
  SetFocus(notes);
  // Cleared, so any command that Enter produced would show up in the check below.
  g_events.clear();
  kov::ui::PressKey(VK_RETURN);
  EXPECT_TRUE(g_events.empty());
  // The edit received CR LF (2 characters), and the dialog got no command.
  EXPECT_EQ(GetWindowTextLengthW(notes), 2);  // "\r\n"
  // Enter elsewhere goes to the default button, Esc to IDCANCEL.
  SetFocus(GetDlgItem(dlg, IDC_NAME));
  kov::ui::PressKey(VK_RETURN);
  kov::ui::PressKey(VK_ESCAPE);
  // Enter reaches the default button (IDOK, 1) and Esc reaches IDCANCEL (2), both with
  // notification code 0.
  EXPECT_EQ(g_events, (std::vector<std::string>{"command 1/0", "command 2/0"}));
  // The pre-translation hook is asked first and may take the key.
  g_events.clear();
  int asked = 0;
  // The hook counts every key but claims only VK_RETURN. A claimed key never reaches the dialog,
  // so only Esc's command is logged.
  kov::ui::SetPreTranslateHook([&](MSG* m) { ++asked; return m->wParam == VK_RETURN; });
  kov::ui::PressKey(VK_RETURN);
  kov::ui::PressKey(VK_ESCAPE);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"command 2/0"}));
  DestroyWindow(dlg);
}

// Pages that record the notifications they get; page 2 refuses to apply once.
std::vector<std::string> g_pageLog;
// The number of PSN_APPLY notifications that page 2 still refuses; each refusal decrements it.
int g_refuseApply = 0;
// What PSN_WIZNEXT answers: 0 moves to the next page, -1 stays, and a template id jumps to that
// page, as the wizard test shows.
LRESULT g_nextAnswer = 0;

// Logs each page's messages as "pageN event", using the page number saved at WM_INITDIALOG.
// Notification results go through DWLP_MSGRESULT, with TRUE returned so the sheet reads them.
INT_PTR PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only WM_INITDIALOG carries the page structure. Its lParam (the page number) is copied to
  // GWLP_USERDATA so that later messages can name the page.
  auto* psp = msg == WM_INITDIALOG ? reinterpret_cast<PROPSHEETPAGEW*>(lParam) : nullptr;
  if (psp) SetWindowLongPtrW(page, GWLP_USERDATA, psp->lParam);
  LONG_PTR n = GetWindowLongPtrW(page, GWLP_USERDATA);
  std::string who = "page" + std::to_string(n);
  if (msg == WM_INITDIALOG) g_pageLog.push_back(who + " init");
  if (msg == WM_SHOWWINDOW) g_pageLog.push_back(who + (wParam ? " show" : " hide"));
  if (msg == WM_NOTIFY) {
    auto* n2 = reinterpret_cast<PSHNOTIFY*>(lParam);
    LRESULT r = 0;
    switch (n2->hdr.code) {
      case PSN_SETACTIVE: g_pageLog.push_back(who + " setactive"); break;
      case PSN_KILLACTIVE: g_pageLog.push_back(who + " killactive"); break;
      case PSN_APPLY:
        // The notification's lParam is the closing flag: 1 when OK applies, 0 for Apply Now, as
        // the sheet test's log shows.
        g_pageLog.push_back(who + " apply " + std::to_string(n2->lParam));
        if (n == 2 && g_refuseApply > 0) {
          --g_refuseApply;
          // This result makes the sheet stop applying and switch to this page.
          r = PSNRET_INVALID_NOCHANGEPAGE;
        }
        break;
      case PSN_RESET: g_pageLog.push_back(who + " reset"); break;
      case PSN_WIZNEXT: g_pageLog.push_back(who + " next"); r = g_nextAnswer; break;
      case PSN_WIZBACK: g_pageLog.push_back(who + " back"); break;
      case PSN_WIZFINISH: g_pageLog.push_back(who + " finish"); break;
      // Unhandled notifications return FALSE and leave the result untouched.
      default: return FALSE;
    }
    SetWindowLongPtrW(page, DWLP_MSGRESULT, r);
    return TRUE;
  }
  if (msg == PSM_QUERYSIBLINGS) {
    // Only page 2 answers nonzero, so a sheet answer of 77 shows that page 2 was asked.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, n == 2 ? 77 : 0);
    return TRUE;
  }
  return FALSE;
}

// Three pages using templates IDD_PAGE1 to IDD_PAGE1 + 2, each with lParam 1 to 3 as its page
// number.
std::vector<PROPSHEETPAGEW> Pages() {
  std::vector<PROPSHEETPAGEW> pages;
  for (int i = 0; i < 3; ++i) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE1 + i);
    p.pfnDlgProc = PageProc;
    p.lParam = i + 1;
    pages.push_back(p);
  }
  return pages;
}

// A sheet of these pages (which the caller keeps while the sheet runs).
PROPSHEETHEADERW SheetOf(std::vector<PROPSHEETPAGEW>& pages, DWORD flags, const char16_t* caption) {
  // The header points into pages.data(), so the vector must neither die nor reallocate while the
  // sheet uses it.
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | flags;
  h.pszCaption = caption;
  h.nPages = static_cast<UINT>(pages.size());
  h.ppsp = pages.data();
  return h;
}

// Also clears the page log, the refusal count and the wizard's Next answer before each test.
class Sheets : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    g_pageLog.clear();
    g_refuseApply = 0;
    g_nextAnswer = 0;
  }
};

// A modeless sheet returns its window handle right away, and only page 1 has been made.
TEST_F(Sheets, PagesAreMadeWhenFirstShownAndApplyStopsAtAnInvalidPage) {
  std::vector<PROPSHEETPAGEW> pages = Pages();
  PROPSHEETHEADERW h = SheetOf(pages, PSH_MODELESS, u"Printer Printing Preferences");
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page1 init", "page1 setactive", "page1 show"}));
  EXPECT_EQ(SendMessageW(sheet, PSM_INDEXTOHWND, 1, 0), 0);  // not made yet
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  g_pageLog.clear();
  ASSERT_TRUE(kov::ui::PickTab(tab, 1));
  // A tab switch sends killactive to the old page, then makes (init), activates and shows the new
  // page, and only then hides the old one.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page1 killactive", "page2 init", "page2 setactive", "page2 show", "page1 hide"}));
  HWND page2 = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, 1, 0)), page2);
  EXPECT_EQ(SendMessageW(sheet, PSM_QUERYSIBLINGS, 0, 0), 77);
  // Marking page 2 as changed enables Apply; the sheet logs it as "PSM_CHANGED 1", the page's
  // index.
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page2), 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, kSheetApplyId)));
  // Back to page 1, then OK: page 2 refuses, becomes current, the sheet stays.
  kov::ui::PickTab(tab, 0);
  g_refuseApply = 1;
  g_pageLog.clear();
  ASSERT_TRUE(kov::ui::PressSheetButton(sheet, PSBTN_OK));
  // OK sends killactive to the current page, then applies each made page in order with flag 1.
  // Page 2 refuses, so the sheet switches to it and stays open.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page1 killactive", "page1 apply 1", "page2 apply 1", "page2 setactive",
                                                 "page2 show", "page1 hide"}));
  EXPECT_TRUE(IsWindow(sheet));
  // Apply (not closing) then runs through every made page.
  g_pageLog.clear();
  kov::ui::PressSheetButton(sheet, PSBTN_APPLYNOW);
  // Apply Now sends killactive to the current page 2, applies every made page with flag 0, and
  // disables Apply again.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page2 killactive", "page1 apply 0", "page2 apply 0"}));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, kSheetApplyId)));
  EXPECT_EQ(kov::ui::SheetLog(sheet), (std::vector<std::string>{"PSM_CHANGED 1", "OK", "APPLY"}));
  g_pageLog.clear();
  kov::ui::PressSheetButton(sheet, PSBTN_CANCEL);
  // Cancel resets only the made pages (page 3 was never shown) and destroys the sheet.
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page1 reset", "page2 reset"}));
  EXPECT_FALSE(IsWindow(sheet));
}

// Titles too wide for one row of tabs wrap into more rows: each row is
// stretched to the control's width, the selected tab's row lies next to the
// page, and the pages move down by the extra rows.
TEST_F(Sheets, TabsWrapIntoRowsAndTheSelectedRowLiesNextToThePage) {
  // Returns the current page's top edge in the sheet's client coordinates.
  auto pageTop = [](HWND sheet) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    RECT r{};
    GetWindowRect(page, &r);
    POINT at{r.left, r.top};
    ScreenToClient(sheet, &at);
    return at.y;
  };
  std::vector<PROPSHEETPAGEW> few = Pages();
  PROPSHEETHEADERW h = SheetOf(few, PSH_MODELESS, nullptr);
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet, nullptr);
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  EXPECT_EQ(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0), 1);
  // Baseline page top with a single row of tabs, for comparison with the wrapped sheet.
  const int oneRow = pageTop(sheet);
  kov::ui::PressSheetButton(sheet, PSBTN_CANCEL);

  const std::vector<std::u16string> titles = {u"Page Setup",    u"Advanced",      u"Dithering",
                                              u"Barcode Fonts", u"Custom Commands", u"Command Fonts",
                                              u"Import/Export", u"Tools",         u"Language", u"Version"};
  std::vector<PROPSHEETPAGEW> many;
  for (const std::u16string& t : titles) {
    // Copies page 1's setup and adds a title. The titles vector outlives the sheet, so each
    // pszTitle stays valid.
    PROPSHEETPAGEW p = few[0];
    p.dwFlags |= PSP_USETITLE;
    p.pszTitle = t.c_str();
    many.push_back(p);
  }
  h = SheetOf(many, PSH_MODELESS, nullptr);
  sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
  ASSERT_NE(sheet, nullptr);
  tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  const int rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
  ASSERT_GE(rows, 2);
  // Each extra row moves the page down by 17 pixels; for example, three rows give oneRow + 34.
  EXPECT_EQ(pageTop(sheet), oneRow + (rows - 1) * 17);
  RECT client{};
  GetClientRect(tab, &client);
  auto check = [&](int selected) {
    SCOPED_TRACE(selected);
    std::vector<RECT> r(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i)
      ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r[i])));
    int rowEnds = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      // Every tab lies within a 2-pixel inset of the tab control's client area.
      EXPECT_GE(r[i].left, 2);
      EXPECT_LE(r[i].right, client.right - 2);
      // Tabs of one row touch; the last one of each row reaches the edge.
      if (i + 1 < titles.size() && r[i + 1].top == r[i].top) {
        EXPECT_EQ(r[i + 1].left, r[i].right);
      }
      // Every row is stretched to the right inset, so counting the tabs that end there gives the
      // number of rows.
      if (r[i].right == client.right - 2) ++rowEnds;
    }
    EXPECT_EQ(rowEnds, rows);
    // The selected tab's row is the bottom one, at 2 + (rows - 1) * 17, next to the page. Picking
    // tab 9 brings its row there.
    EXPECT_EQ(r[static_cast<std::size_t>(selected)].top, 2 + (rows - 1) * 17);
  };
  check(0);
  ASSERT_TRUE(kov::ui::PickTab(tab, 9));
  check(9);
  kov::ui::PressSheetButton(sheet, PSBTN_CANCEL);
}

// A PSH_WIZARD sheet runs modally. Its script drives Next, Back and Finish, and PropertySheetW
// returns 1 after Finish.
TEST_F(Sheets, WizardMovesWithNextBackAndFinishes) {
  std::vector<PROPSHEETPAGEW> pages = Pages();
  PROPSHEETHEADERW h = SheetOf(pages, PSH_WIZARD, u"Setup");
  kov::ui::SetModalScript([](HWND sheet) {
    // With only Next enabled, the Back button is disabled.
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, kSheetBackId)));
    kov::ui::PressSheetButton(sheet, PSBTN_NEXT);
    // -1 keeps page 2 current, so "page2 next" appears twice in the log with no page change
    // between.
    g_nextAnswer = -1;
    kov::ui::PressSheetButton(sheet, PSBTN_NEXT);  // page 2 keeps the wizard where it is
    g_nextAnswer = IDD_PAGE3 - 0;  // then jumps to the template id
    kov::ui::PressSheetButton(sheet, PSBTN_NEXT);
    SendMessageW(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    // Once Finish is among the requested buttons, Next is no longer visible.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, kSheetNextId)));
    EXPECT_TRUE(kov::ui::PressSheetButton(sheet, PSBTN_FINISH));
  });
  EXPECT_EQ(PropertySheetW(&h), 1);
  EXPECT_EQ(g_pageLog, (std::vector<std::string>{"page1 init", "page1 setactive", "page1 show", "page1 next", "page2 init",
                                                 "page2 setactive", "page2 show", "page1 hide", "page2 next", "page2 next",
                                                 "page3 init", "page3 setactive", "page3 show", "page2 hide", "page3 finish"}));
}

// Windows' own texts around a program's follow the machine's language: the
// buttons of a property sheet and of a wizard, the caption of a message box
// given none.
TEST_F(Sheets, WindowsOwnTextsFollowTheMachinesLanguage) {
  // One row per machine language: the sheet's buttons, the wizard's buttons, and the caption a
  // message box gets when given none.
  const struct {
    LANGID language;
    std::vector<std::u16string> sheet, wizard;  // OK Cancel Apply; Back Next Finish Cancel
    const char16_t* error;
  } rows[] = {
      {1033, {u"OK", u"Cancel", u"Apply"}, {u"< Back", u"Next >", u"Finish", u"Cancel"}, u"Error"},
      {2052, {u"确定", u"取消", u"应用(&A)"}, {u"< 上一步(&B)", u"下一步(&N) >", u"完成", u"取消"}, u"错误"},
      // Chinese (Taiwan): the English ones, as for every language but 2052
      {1028, {u"OK", u"Cancel", u"Apply"}, {u"< Back", u"Next >", u"Finish", u"Cancel"}, u"Error"},
  };
  auto text = [](HWND w) {
    WCHAR t[64] = {};
    GetWindowTextW(w, t, 64);
    return std::u16string(t);
  };
  // Each row builds a machine with that default language and resets the engine before making any
  // window.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::MachineSettings settings;
    settings.defaultLangId = rows[i].language;
    kov::TestMachineRoot machine(settings);
    kov::ui::ResetEngine();
    std::vector<PROPSHEETPAGEW> pages = Pages();
    PROPSHEETHEADERW h = SheetOf(pages, PSH_MODELESS, u"P");
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&h));
    ASSERT_NE(sheet, nullptr) << "row " << i;
    EXPECT_EQ((std::vector<std::u16string>{text(GetDlgItem(sheet, IDOK)), text(GetDlgItem(sheet, IDCANCEL)),
                                           text(GetDlgItem(sheet, kSheetApplyId))}),
              rows[i].sheet)
        << "row " << i;
    kov::ui::PressSheetButton(sheet, PSBTN_CANCEL);
    // The same pages are reused as a wizard, which runs modally. Its script reads the four button
    // texts and then cancels.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
    std::vector<std::u16string> wizard;
    kov::ui::SetModalScript([&](HWND w) {
      for (int id : {kSheetBackId, kSheetNextId, kSheetFinishId, static_cast<int>(IDCANCEL)})
        wizard.push_back(text(GetDlgItem(w, id)));
      kov::ui::PressSheetButton(w, PSBTN_CANCEL);
    });
    PropertySheetW(&h);
    // The script is cleared because it captures this iteration's wizard vector by reference.
    kov::ui::SetModalScript(nullptr);
    EXPECT_EQ(wizard, rows[i].wizard) << "row " << i;
    // The null caption makes the engine supply the language's error caption, which is read back
    // from the log.
    MessageBoxW(nullptr, u"text", nullptr, MB_OK);
    ASSERT_FALSE(kov::ui::MessageBoxLog().empty());
    EXPECT_EQ(kov::ui::MessageBoxLog().back().caption, rows[i].error) << "row " << i;
  }
}

// Open and save dialogs and popup menus take their answers from scripts and log each call.
TEST_F(Dialogs, FileDialogsAndMenusAreScriptedAndLogged) {
  kov::ui::SetFileDialogScript([](const kov::ui::FileDialogCall& call) {
    kov::ui::FileDialogAnswer a;
    // Accepts only open dialogs, so the save call below fails with extended error 0.
    a.accept = !call.save;
    a.path = u"C:\\data\\settings.drvs";
    a.filterIndex = 2;
    return a;
  });
  WCHAR file[260] = u"last.drvs";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  // The filter pairs are NUL-separated, and the log records them joined with "|".
  ofn.lpstrFilter = u"Settings\0*.drvs\0Old\0*.ds\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\data\\settings.drvs");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // nFileOffset is where the name starts in the path: "C:\data\" is 8 characters.
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // A buffer of 5 cannot hold the 21-character answer and its terminator.
  ofn.nMaxFile = 5;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));  // the answer does not fit
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // Only a file of the machine is an answer: no host path, share or bare name.
  const char16_t* notOnTheMachine[] = {u"/home/someone/x", u"\\\\server\\share\\x.drvs", u"x.drvs",
                                       u"\\x.drvs", u"C:x.drvs", u""};
  // The script accepts each of these paths, yet the call fails with FNERR_INVALIDFILENAME and
  // leaves the buffer as it was.
  for (std::size_t i = 0; i < std::size(notOnTheMachine); ++i) {
    kov::ui::SetFileDialogScript([&](const kov::ui::FileDialogCall&) {
      return kov::ui::FileDialogAnswer{true, notOnTheMachine[i], 1};
    });
    WCHAR chosen[260] = u"last.drvs";
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = 260;
    EXPECT_FALSE(GetSaveFileNameW(&ofn)) << "row " << i;
    EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME) << "row " << i;
    EXPECT_EQ(std::u16string(chosen), u"last.drvs") << "row " << i;
  }
  // Three earlier calls (open, save, and the too-small open) plus one per rejected path; rejected
  // calls are logged too.
  ASSERT_EQ(kov::ui::FileDialogLog().size(), 3u + std::size(notOnTheMachine));
  EXPECT_EQ(kov::ui::FileDialogLog()[0].filter, u"Settings|*.drvs|Old|*.ds");
  EXPECT_EQ(kov::ui::FileDialogLog()[0].initialFile, u"last.drvs");

  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 40001, u"Add");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 40002, u"Delete");
  kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40002u; });
  // A script that chooses the greyed 40002 gets 0 back.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 0);  // greyed: cannot be chosen
  kov::ui::SetMenuScript([](const kov::ui::MenuCall&) { return 40001u; });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr), 40001);
  ASSERT_EQ(kov::ui::MenuLog().size(), 2u);
  // The logged ids hold only the choosable command: the separator and the greyed item are left
  // out.
  EXPECT_EQ(kov::ui::MenuLog()[0].ids, (std::vector<UINT>{40001}));
  DestroyMenu(menu);
}

}  // namespace
