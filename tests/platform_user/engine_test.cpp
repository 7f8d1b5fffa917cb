// Window engine semantics: each table row is a rule the pages rely on, and
// fails when the engine breaks it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/user/controls.h"
#include "platform/user/user.h"

namespace {

// One message as the probe procedure received it, kept in arrival order so a test can compare
// whole sequences as well as counts.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by ProbeProc and the fixture helpers. SetUp clears it after the parent exists, and most
// tests clear it again just before the action they check, so creation traffic never counts.
std::vector<Seen> g_seen;
// The edit's text as read inside each EN_CHANGE handler, which shows whether the notice comes
// after the new text is stored.
std::vector<std::u16string> g_textAtChange;

// The parent of the controls under test: records every message it gets.
LRESULT ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Recorded first, before any special handling, so every message lands in the log, including a
  // refused delta.
  g_seen.push_back({hwnd, msg, wParam, lParam});
  // The edit's handle arrives in lParam. Reading its text during the notification captures the
  // text at that moment; anything past 255 characters is cut by the 256-character buffer.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    WCHAR buf[256];
    GetWindowTextW(reinterpret_cast<HWND>(lParam), buf, 256);
    g_textAtChange.push_back(buf);
  }
  // For UDN_DELTAPOS the reply decides whether the up-down moves. A nonzero reply refuses, so
  // every delta passes except 99, which the up-down test uses.
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == UDN_DELTAPOS) return reinterpret_cast<NMUPDOWN*>(lParam)->iDelta == 99;  // refuse 99
  }
  // All other messages get default handling, so the probe otherwise acts as a plain window.
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Each test gets a reset engine and a fresh visible popup of the Probe class as the parent of the
// controls it makes.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    // The flag outlives single tests, so the class is registered on the first SetUp only. Later
    // tests need the registration to survive ResetEngine, and the parent assertion below fails if
    // it does not.
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ProbeProc;
      wc.lpszClassName = u"Probe";
      // A failed ASSERT leaves SetUp early with the flag still false, so the next test tries the
      // registration again.
      ASSERT_NE(RegisterClassW(&wc), 0);
      registered = true;
    }
    // Visible and without an owner. The paint test expects this parent itself to be painted.
    parent = CreateWindowExW(0, u"Probe", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // Both logs are cleared after the parent is created, so its creation messages are not in them.
    g_seen.clear();
    g_textAtChange.clear();
  }
  void TearDown() override { kov::ui::ResetEngine(); }

  // The id is both the control id (passed as the HMENU) and a vertical offset. For example, id 77
  // puts the child at y 87, and ids 11 and 12 at y 21 and 22.
  HWND Child(const char16_t* cls, DWORD style, int id, const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + id % 100, 100, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  // The WM_COMMAND notifications the parent got, as (id, code), EN_UPDATE left out.
  std::vector<std::pair<int, int>> Commands() const {
    // Pairs of (control id, notification code) taken from LOWORD and HIWORD of wParam. EN_UPDATE
    // is skipped, so expectations need not list it beside each EN_CHANGE.
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : g_seen)
      if (s.msg == WM_COMMAND && HIWORD(s.wParam) != EN_UPDATE) out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
    return out;
  }
  // Counts by message number alone, whichever window received it.
  int Count(UINT msg) const {
    int n = 0;
    for (const Seen& s : g_seen) n += s.msg == msg;
    return n;
  }

  HWND parent = nullptr;
};

// Table rule: simulated user input through the kov::ui helpers notifies the parent, while
// programmatic calls (CB_SETCURSEL, LB_SETCURSEL, BM_SETCHECK, EnableWindow) stay silent.
// WM_SETTEXT on an edit is the exception and still sends EN_CHANGE.
TEST_F(Engine, NotificationsComeFromTheUserNotFromProgrammaticChanges) {
  using Cmds = std::vector<std::pair<int, int>>;
  struct Row {
    const char* what;
    const char16_t* cls;
    DWORD style;
    std::function<void(HWND)> act;
    Cmds expected;
  };
  // Every row's child uses this id, so the expected pairs can name it directly.
  const int id = 77;
  const Row rows[] = {
      {"WM_SETTEXT on an edit", u"Edit", 0, [](HWND h) { SetWindowTextW(h, u"abc"); }, {{id, EN_CHANGE}}},
      {"WM_SETTEXT on a multi-line edit", u"Edit", ES_MULTILINE, [](HWND h) { SetWindowTextW(h, u"a\r\nb"); }, {{id, EN_CHANGE}}},
      {"typing two characters", u"Edit", 0, [](HWND h) { kov::ui::TypeText(h, u"12"); },
       {{id, EN_SETFOCUS}, {id, EN_CHANGE}, {id, EN_CHANGE}}},
      {"typing a letter into ES_NUMBER", u"Edit", ES_NUMBER, [](HWND h) { kov::ui::TypeText(h, u"x"); }, {{id, EN_SETFOCUS}}},
      {"typing into a read-only edit", u"Edit", ES_READONLY, [](HWND h) { kov::ui::TypeText(h, u"1"); }, {{id, EN_SETFOCUS}}},
      {"CB_SETCURSEL", u"ComboBox", CBS_DROPDOWNLIST,
       [](HWND h) { SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); SendMessageW(h, CB_SETCURSEL, 0, 0); }, {}},
      {"a user's pick in a combo box", u"ComboBox", CBS_DROPDOWNLIST,
       [](HWND h) { SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); kov::ui::PickItem(h, 0); },
       {{id, CBN_SELENDOK}, {id, CBN_SELCHANGE}}},
      {"LB_SETCURSEL", u"ListBox", LBS_NOTIFY,
       [](HWND h) { SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); SendMessageW(h, LB_SETCURSEL, 0, 0); }, {}},
      {"a user's pick in a list box", u"ListBox", LBS_NOTIFY,
       [](HWND h) { SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); kov::ui::PickItem(h, 0); }, {{id, LBN_SELCHANGE}}},
      {"a double click in a list box", u"ListBox", LBS_NOTIFY,
       [](HWND h) { SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); kov::ui::DoubleClickItem(h, 0); },
       {{id, LBN_SELCHANGE}, {id, LBN_DBLCLK}}},
      {"a pick in a list box without LBS_NOTIFY", u"ListBox", 0,
       [](HWND h) { SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")); kov::ui::PickItem(h, 0); }, {}},
      {"BM_SETCHECK", u"Button", BS_AUTOCHECKBOX, [](HWND h) { SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0); }, {}},
      {"EnableWindow", u"Button", BS_AUTOCHECKBOX, [](HWND h) { EnableWindow(h, FALSE); EnableWindow(h, TRUE); }, {}},
      {"a click on a check box", u"Button", BS_AUTOCHECKBOX, [](HWND h) { kov::ui::Click(h); }, {{id, BN_CLICKED}}},
      {"a click on a disabled button", u"Button", BS_PUSHBUTTON | WS_DISABLED, [](HWND h) { kov::ui::Click(h); }, {}},
      {"a click on a hidden button", u"Button", BS_PUSHBUTTON, [](HWND h) { ShowWindow(h, SW_HIDE); kov::ui::Click(h); }, {}},
      {"a click on a group box", u"Button", BS_GROUPBOX, [](HWND h) { kov::ui::Click(h); }, {}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    HWND c = Child(rows[i].cls, rows[i].style, id);
    // Cleared after the child is created, so only what the row's action causes is compared.
    g_seen.clear();
    rows[i].act(c);
    EXPECT_EQ(Commands(), rows[i].expected) << "row " << i << ": " << rows[i].what;
    // Each row destroys its child, so the next row can reuse id 77 without two controls sharing
    // it.
    DestroyWindow(c);
  }
}

TEST_F(Engine, EditChangeIsSynchronousAndSeesTheNewText) {
  HWND edit = Child(u"Edit", ES_MULTILINE, 5);
  SetWindowTextW(edit, u"first");
  // Asserted right after the call returns: the notification ran inside SetWindowTextW and was not
  // queued for later.
  ASSERT_EQ(g_textAtChange.size(), 1u);  // already delivered when SetWindowTextW returns
  EXPECT_EQ(g_textAtChange[0], u"first");
  // WM_SETTEXT resets the selection.
  SendMessageW(edit, EM_SETSEL, 1, 3);
  SetWindowTextW(edit, u"second");
  // Both start at 9, so a reply that wrote nothing would fail the zero checks.
  DWORD a = 9, b = 9;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST_F(Engine, TextLimitAppliesToTypingOnly) {
  HWND edit = Child(u"Edit", 0, 6);
  // A limit of 3 characters.
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  // Setting the text directly ignores the limit, so all 6 characters stay.
  SetWindowTextW(edit, u"123456");
  EXPECT_EQ(GetWindowTextLengthW(edit), 6);
  // Selecting 0 to -1 selects all, so typing replaces "123456". The limit then stops the insert
  // after three characters, giving "abc".
  SendMessageW(edit, EM_SETSEL, 0, -1);
  kov::ui::TypeText(edit, u"abcdef");
  WCHAR buf[16];
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"abc");
  // Typing replaces the selection and moves the caret behind the insert.
  SendMessageW(edit, EM_SETSEL, 1, 2);
  kov::ui::TypeText(edit, u"X");
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"aXc");
  // With the caret at 2, backspace removes the X before it, leaving "ac".
  SendMessageW(edit, WM_CHAR, 8, 0);  // Back
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"ac");
}

TEST_F(Engine, FocusMoveSendsKillFocusBeforeSetFocus) {
  HWND a = Child(u"Edit", 0, 11), b = Child(u"Edit", 0, 12);
  SetFocus(a);
  // Cleared after focusing a, so only the move from a to b is compared.
  g_seen.clear();
  SetFocus(b);
  std::vector<std::pair<int, int>> expected = {{11, EN_KILLFOCUS}, {12, EN_SETFOCUS}};
  EXPECT_EQ(Commands(), expected);
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(Engine, ShowWindowSendsShowWindowOnlyWhenVisibilityChanges) {
  // The window's visibility before the call, the command, how many WM_SHOWWINDOW messages it
  // causes, and ShowWindow's return, which in every row equals the starting visibility.
  struct Row {
    bool visible;
    int cmd;
    int messages;
    BOOL answer;
  };
  const Row rows[] = {{false, SW_SHOW, 1, FALSE}, {true, SW_SHOW, 0, TRUE}, {true, SW_HIDE, 1, TRUE}, {false, SW_HIDE, 0, FALSE}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // A Probe-class child, so its own WM_SHOWWINDOW reaches ProbeProc and is counted.
    HWND w = CreateWindowExW(0, u"Probe", u"", WS_CHILD | (rows[i].visible ? WS_VISIBLE : 0), 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    g_seen.clear();
    EXPECT_EQ(ShowWindow(w, rows[i].cmd), rows[i].answer) << "row " << i;
    EXPECT_EQ(Count(WM_SHOWWINDOW), rows[i].messages) << "row " << i;
    // Whatever the start, the window ends up shown unless the command was SW_HIDE.
    EXPECT_EQ(IsWindowVisible(w) != FALSE, rows[i].cmd != SW_HIDE) << "row " << i;
    DestroyWindow(w);
  }
}

TEST_F(Engine, SortedComboAnswersInsertIndexAndClearsOnBadSelection) {
  HWND combo = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 20);
  struct Row {
    const char16_t* text;
    LRESULT index;
  };
  // Each index is where the string lands among those added so far: "beta" 0, "Alpha" before it 0,
  // "gamma" last 2, "alpha" between "Alpha" and "beta" 1, "Beta" after "alpha" 2.
  const Row rows[] = {{u"beta", 0}, {u"Alpha", 0}, {u"gamma", 2}, {u"alpha", 1}, {u"Beta", 2}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows[i].text)), rows[i].index) << "row " << i;
  std::vector<std::u16string> order;
  for (int i = 0; i < 5; ++i) {
    WCHAR buf[16];
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    order.push_back(buf);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Alpha", u"alpha", u"Beta", u"beta", u"gamma"}));
  // Item data on index 2 reads back unchanged. Index 9 lies past the five items, so setting it
  // answers CB_ERR.
  EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 2, 42), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 42);
  EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, 9, 42), CB_ERR);
  // A valid CB_SETCURSEL answers the index. An out-of-range one answers CB_ERR and also clears the
  // earlier selection of 3, so GETCURSEL then reads -1.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
}

TEST_F(Engine, UpDownParsesItsBuddyAndAnswersErrorsOutOfRange) {
  HWND edit = Child(u"Edit", 0, 30);
  // Made right after the edit with UDS_AUTOBUDDY; the next check expects that edit to be its
  // buddy.
  HWND spin = Child(u"msctls_updown32", UDS_SETBUDDYINT | UDS_AUTOBUDDY, 31);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
  int lo = 0, hi = 0;
  SendMessageW(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 1);  // the documented initial range covers 1 to 9999
  EXPECT_EQ(hi, 9999);
  struct Row {
    const char16_t* buddy;
    LRESULT answer;
  };
  // Each answer packs the position in LOWORD and an error flag in HIWORD. Text that is out of
  // range, unparsable or empty keeps the last good position, 9999 from the row before. "1,234"
  // parses as 1234, separator ignored.
  const Row rows[] = {
      {u"25", MAKELONG(25, 0)}, {u"1", MAKELONG(1, 0)}, {u"9999", MAKELONG(9999, 0)},
      {u"0", MAKELONG(9999, 1)},   // out of range: the last good position, error 1
      {u"abc", MAKELONG(9999, 1)}, {u"", MAKELONG(9999, 1)}, {u"1,234", MAKELONG(1234, 0)},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetWindowTextW(edit, rows[i].buddy);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), rows[i].answer) << "row " << i;
  }
  // The range becomes 0 to 10, so the spins below can run into its top.
  SendMessageW(spin, UDM_SETRANGE32, 0, 10);
  SetWindowTextW(edit, u"4");
  g_seen.clear();
  // A step of +1 from 4 gives 5, which UDS_SETBUDDYINT writes back into the edit.
  ASSERT_TRUE(kov::ui::Spin(spin, 1));
  WCHAR buf[16];
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"5");  // UDS_SETBUDDYINT writes the buddy
  ASSERT_GE(Count(WM_NOTIFY), 1);
  // ProbeProc refuses this delta. Spin still answers true, but the buddy keeps 5.
  ASSERT_TRUE(kov::ui::Spin(spin, 99));  // the parent refuses a delta of 99
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"5");
  // 5 + 50 = 55 lies past the top of the range and is clamped to 10.
  kov::ui::Spin(spin, 50);
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"10");  // clamped to the range
}

// The IP address control's text: a blank field reads as "0" (a blank
// control as "0.0.0.0"); the address message tells how many fields are filled.
TEST_F(Engine, IpAddressTextShowsBlankFieldsAsZero) {
  HWND ip = Child(u"SysIPAddress32", 0, 40);
  struct Row {
    const char16_t* typed;
    const char16_t* text;
    LRESULT filled;
    DWORD address;
  };
  // Each row gives the typed text, the text read back, how many fields IPM_GETADDRESS reports as
  // filled, and the packed address. A field typed as 300 reads back as 255.
  const Row rows[] = {
      {u"", u"0.0.0.0", 0, 0},
      {u"192.168..", u"192.168.0.0", 2, 0xC0A80000},
      {u"...7", u"0.0.0.7", 1, 7},
      {u"10.0.0.1", u"10.0.0.1", 4, 0x0A000001},
      {u"0.0.0.0", u"0.0.0.0", 4, 0},
      {u"300.1.2.3", u"255.1.2.3", 4, 0xFF010203},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetWindowTextW(ip, rows[i].typed);
    WCHAR buf[32];
    EXPECT_EQ(GetWindowTextW(ip, buf, 32), static_cast<int>(std::char_traits<char16_t>::length(rows[i].text))) << "row " << i;
    EXPECT_EQ(std::u16string(buf), rows[i].text) << "row " << i;
    EXPECT_EQ(GetWindowTextLengthW(ip), static_cast<int>(std::char_traits<char16_t>::length(rows[i].text))) << "row " << i;
    // Seeded with a nonzero pattern, so the check also proves the blank rows write their zero
    // address.
    DWORD address = 0xDEADBEEF;
    EXPECT_EQ(SendMessageW(ip, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)), rows[i].filled) << "row " << i;
    EXPECT_EQ(address, rows[i].address) << "row " << i;
    // Blank exactly when no field is filled.
    EXPECT_EQ(SendMessageW(ip, IPM_ISBLANK, 0, 0), rows[i].filled == 0) << "row " << i;
  }
  SendMessageW(ip, IPM_CLEARADDRESS, 0, 0);
  WCHAR buf[32];
  GetWindowTextW(ip, buf, 32);
  EXPECT_EQ(std::u16string(buf), u"0.0.0.0");
}

TEST_F(Engine, TrackbarTellsItsParentOnlyWhenMovedByTheUser) {
  HWND track = Child(u"msctls_trackbar32", 0, 40);
  // Setting the range and position in code, even with redraw, sends no WM_HSCROLL.
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 20));
  SendMessageW(track, TBM_SETPOS, TRUE, 5);
  EXPECT_EQ(Count(WM_HSCROLL), 0);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 5);
  // Asking for 30 on a 0 to 20 range: the test expects two WM_HSCROLL messages and a final
  // position of 20.
  kov::ui::MoveTrackbar(track, 30);
  ASSERT_EQ(Count(WM_HSCROLL), 2);
  for (const Seen& s : g_seen) {
    if (s.msg == WM_HSCROLL) {
      // The trackbar's own handle arrives in lParam.
      EXPECT_EQ(reinterpret_cast<HWND>(s.lParam), track);
    }
  }
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 20);
}

TEST_F(Engine, ListViewStateChangesNotifyWithTheRecord) {
  HWND view = Child(u"SysListView32", LVS_REPORT | LVS_SINGLESEL, 50);
  // wParam is the mask and lParam the values, so both extended styles are switched on.
  SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
               LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // Aggregate order: mask, fmt, cx, pszText, cchTextMax, iSubItem.
  LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<LPWSTR>(u"Name"), 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (int i = 0; i < 3; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(u"row");
    // Item data 100 + i, so a notification can be matched to its row; row 0 carries 100.
    item.lParam = 100 + i;
    EXPECT_EQ(SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
  }
  // Every row starts unchecked (state image 1) with check boxes on.
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));
  struct Capture {
    // Copies each LVN_ITEMCHANGED record by value, so the checks can read them after the message
    // returns. It then forwards to ProbeProc, so g_seen keeps recording.
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_ITEMCHANGED)
        Got().push_back(*reinterpret_cast<NMLISTVIEW*>(l));
      return ProbeProc(h, m, w, l);
    }
    // A local class cannot hold static data members, so the store is a function-local static.
    static std::vector<NMLISTVIEW>& Got() {
      static std::vector<NMLISTVIEW> got;
      return got;
    }
  };
  // The parent's procedure is replaced only for this test's remaining steps.
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Capture::Proc));
  Capture::Got().clear();
  LVITEMW st{};
  st.state = LVIS_SELECTED;
  st.stateMask = LVIS_SELECTED;
  // Selecting row 0 gives one notice. Selecting row 2 under LVS_SINGLESEL gives two more, row 0
  // losing and then row 2 gaining, for the three asserted.
  SendMessageW(view, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
  SendMessageW(view, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));  // single selection: row 0 loses it
  ASSERT_EQ(Capture::Got().size(), 3u);
  EXPECT_EQ(Capture::Got()[0].iItem, 0);
  EXPECT_EQ(Capture::Got()[0].uChanged, LVIF_STATE);
  EXPECT_EQ(Capture::Got()[0].uNewState & LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Capture::Got()[0].lParam, 100);
  EXPECT_EQ(Capture::Got()[1].iItem, 0);
  EXPECT_EQ(Capture::Got()[1].uNewState & LVIS_SELECTED, 0u);
  EXPECT_EQ(Capture::Got()[2].iItem, 2);
  EXPECT_EQ(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  // Setting the same state again changes nothing and tells nobody.
  Capture::Got().clear();
  // Row 2 is already selected.
  SendMessageW(view, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&st));
  EXPECT_TRUE(Capture::Got().empty());
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(u"second column");
  EXPECT_TRUE(SendMessageW(view, LVM_SETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub)));
  WCHAR buf[32];
  sub.pszText = buf;
  sub.cchTextMax = 32;
  // The reply 13 is the length of "second column", without its terminator.
  EXPECT_EQ(SendMessageW(view, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub)), 13);
  EXPECT_EQ(std::u16string(buf), u"second column");
}

// A subclass that counts, then hands on to the procedure it replaced.
WNDPROC g_previous = nullptr;
int g_subclassed = 0;
// Counts every WM_CHAR. An 'x' is answered with 0 and never forwarded, so the edit does not see
// it.
LRESULT CountingSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CHAR) {
    ++g_subclassed;
    if (w == u'x') return 0;  // filtered: the edit never sees it
  }
  return CallWindowProcW(g_previous, h, m, w, l);
}

TEST_F(Engine, SubclassesSeeMessagesFirstAndDeadWindowsAnswerZero) {
  HWND edit = Child(u"Edit", 0, 60);
  // The edit's own procedure is saved before any typing, because the subclass forwards through it.
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingSubclass)));
  kov::ui::TypeText(edit, u"axb");
  // All three characters pass through the subclass; only "a" and "b" reach the edit.
  EXPECT_EQ(g_subclassed, 3);
  WCHAR buf[8];
  GetWindowTextW(edit, buf, 8);
  EXPECT_EQ(std::u16string(buf), u"ab");
  DestroyWindow(edit);
  // After destruction the handle is dead: sent messages answer 0, IsWindow is false and posting
  // fails.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(PostMessageW(edit, WM_USER, 0, 0));
}

TEST_F(Engine, TreeZOrderEnumerationAndProcesses) {
  HWND a = Child(u"Static", 0, 1), b = Child(u"Static", 0, 2), c = Child(u"Static", 0, 3);
  // Not visible, with id 9, and a child of b rather than of parent.
  HWND inner = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, b, reinterpret_cast<HMENU>(9), nullptr, nullptr);
  // a was created first and is expected first in z-order.
  EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
  // Sending a to the bottom leaves the order b, c, a.
  ASSERT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(kov::ui::Children(parent), (std::vector<HWND>{b, c, a}));
  std::vector<HWND> seen;
  EnumChildWindows(parent, [](HWND h, LPARAM p) { reinterpret_cast<std::vector<HWND>*>(p)->push_back(h); return TRUE; },
                   reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{b, inner, c, a}));  // depth first, in z-order
  EXPECT_EQ(GetDlgItem(b, 9), inner);
  EXPECT_EQ(GetDlgCtrlID(inner), 9);
  EXPECT_EQ(GetParent(inner), b);
  WCHAR cls[32];
  GetClassNameW(inner, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"Static");

  // The id is switched only around the creation, and the window keeps the id that was current
  // then.
  kov::ui::SetCurrentProcessId(4242);
  HWND other = CreateWindowExW(0, u"Probe", u"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  kov::ui::SetCurrentProcessId(GetCurrentProcessId());
  DWORD pid = 0;
  GetWindowThreadProcessId(other, &pid);
  EXPECT_EQ(pid, 4242u);
  GetWindowThreadProcessId(parent, &pid);
  EXPECT_EQ(pid, GetCurrentProcessId());

  // Client and window rectangles, and mapping between windows.
  MoveWindow(c, 30, 40, 50, 20, TRUE);
  POINT pt{1, 2};
  MapWindowPoints(c, parent, &pt, 1);
  EXPECT_EQ(pt.x, 31);
  EXPECT_EQ(pt.y, 42);
  RECT r;
  GetClientRect(c, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 20);
}

TEST_F(Engine, SendMessageFromAnotherThreadWaitsUntilTheOwnerHandlesIt) {
  HWND edit = Child(u"Edit", 0, 70);
  std::atomic<LRESULT> answer{-1};
  std::atomic<bool> done{false};
  // The worker blocks in each SendMessageW until the owner thread handles the message.
  std::thread worker([&] {
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"from worker"));
    answer = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    done = true;
  });
  // The owner's loop takes the messages in; the worker waits meanwhile.
  for (int i = 0; i < 500 && !done; ++i) {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  worker.join();
  // 11 is the length of "from worker".
  EXPECT_EQ(answer.load(), 11);
  ASSERT_EQ(g_textAtChange.size(), 1u);  // EN_CHANGE ran on the owner's thread
}

TEST_F(Engine, PostedMessagesAndTimersOnTheVirtualClock) {
  kov::SetClockMode(kov::ClockMode::kVirtual);
  PostMessageW(parent, WM_USER + 1, 1, 0);
  PostMessageW(parent, WM_USER + 2, 2, 0);
  // The test expects SetTimer to answer 1 here.
  ASSERT_EQ(SetTimer(parent, 7, 1000, nullptr), 1u);
  // 999 ms is one short of the period, so only the two posted messages come out, in posting order.
  kov::ui::AdvanceClock(999);
  std::vector<UINT> got;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  kov::ui::AdvanceClock(5000);  // five periods late: one WM_TIMER, as the queue makes it
  got.clear();
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_TIMER}));
  // Once killed, the timer yields nothing even after another 5000 ms.
  KillTimer(parent, 7);
  kov::ui::AdvanceClock(5000);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // The real clock is restored, so later tests do not run on the virtual one.
  kov::SetClockMode(kov::ClockMode::kReal);
}

TEST_F(Engine, PaintPumpSkipsHiddenWindows) {
  HWND shown = Child(u"Probe", 0, 80);
  HWND hidden = CreateWindowExW(0, u"Probe", u"", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
  HWND under = CreateWindowExW(0, u"Probe", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, hidden, nullptr, nullptr, nullptr);
  // A null rectangle invalidates the whole window. The hidden child and its child are expected to
  // need painting afterwards.
  ASSERT_TRUE(InvalidateRect(parent, nullptr, TRUE));
  g_seen.clear();
  kov::ui::PumpPaint();
  std::vector<HWND> painted;
  for (const Seen& s : g_seen)
    if (s.msg == WM_PAINT) painted.push_back(s.hwnd);
  // The parent is painted before its child. The hidden window is skipped, and so is its own
  // visible child under it, so both keep their need to paint.
  EXPECT_EQ(painted, (std::vector<HWND>{parent, shown}));
  EXPECT_TRUE(kov::ui::NeedsPaint(hidden));
  EXPECT_TRUE(kov::ui::NeedsPaint(under));
  EXPECT_FALSE(kov::ui::NeedsPaint(shown));
}

}  // namespace
