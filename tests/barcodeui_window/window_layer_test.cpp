// The window layer: the order in which a message reaches the operations and
// the map, the combo fill by mask, tab stops and rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "platform/base/strings.h"

namespace {

std::vector<std::string> g_calls;

// A dialog class with a map of three rows and the operations recorded.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(141) {}
  const MessageMap* GetMessageMap() const override {
    static const MessageMapEntry kEntries[] = {
        CommandRow(EN_CHANGE, 1388, &ProbeDialog::OnChange),
        CommandRow(EN_KILLFOCUS, 1388, &ProbeDialog::OnKillFocus),
        MessageRow(WM_USER + 1, &ProbeDialog::OnUser),
        MessageRow(0xC123, &ProbeDialog::OnUser),
        EndRow(),
    };
    static const MessageMap kMap{&RootMessageMap, kEntries};
    return &kMap;
  }
  void OnChange() { g_calls.push_back("change"); }
  void OnKillFocus() { g_calls.push_back("killfocus"); }
  LRESULT OnUser(WPARAM w, LPARAM) {
    g_calls.push_back("user " + std::to_string(w));
    return static_cast<LRESULT>(w);  // 0 passes the message on
  }
  BOOL OnInitDialog() override {
    g_calls.push_back("init");
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    g_calls.push_back("oncommand " + std::to_string(LOWORD(wParam)));
    return LOWORD(wParam) == 1390;  // the window's own command operation takes 1390
  }
  LRESULT OnNotify(WPARAM, LPARAM lParam) override {
    g_calls.push_back("onnotify " + std::to_string(static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code)));
    return 5;
  }
  void OnOK() override { g_calls.push_back("onok"); }
  void OnCancel() override { g_calls.push_back("oncancel"); }
};

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    g_calls.clear();
  }
  void TearDown() override { kov::ui::ResetEngine(); }
};

TEST_F(WindowLayer, MessagesReachOperationsAndMapInTheKitsOrder) {
  ProbeDialog dlg;
  HWND h = dlg.Create(nullptr);  // the plug-in's own template 141
  ASSERT_NE(h, nullptr);
  // The first tab stop (combo 1388) took the focus: CBN_SETFOCUS came by.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "oncommand 1388"}));
  struct Row {
    UINT msg;
    WPARAM wParam;
    std::vector<std::string> calls;
    LRESULT result;
  };
  const Row rows[] = {
      // Same control, two codes, two handlers; the own command operation first.
      {WM_COMMAND, MAKEWPARAM(1388, EN_CHANGE), {"oncommand 1388", "change"}, 1},
      {WM_COMMAND, MAKEWPARAM(1388, EN_KILLFOCUS), {"oncommand 1388", "killfocus"}, 1},
      // A (code, id) pair without a row reaches the default: FALSE.
      {WM_COMMAND, MAKEWPARAM(1388, EN_SETFOCUS), {"oncommand 1388"}, 0},
      // OnCommand taking the message ends it before the map.
      {WM_COMMAND, MAKEWPARAM(1390, CBN_SELCHANGE), {"oncommand 1390"}, 0},
      // IDOK / IDCANCEL with code 0 go to OnOK / OnCancel.
      {WM_COMMAND, MAKEWPARAM(IDOK, 0), {"onok"}, 1},
      {WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), {"oncancel"}, 1},
      // Kind 14: a non-zero result ends the walk, zero passes it on.
      {WM_USER + 1, 7, {"user 7"}, 7},
      {WM_USER + 1, 0, {"user 0"}, 0},
      // A registered message is never dispatched through a map.
      {0xC123, 9, {}, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    g_calls.clear();
    LRESULT r = CDialog::StaticDialogProc(h, rows[i].msg, rows[i].wParam, 0);
    EXPECT_EQ(g_calls, rows[i].calls) << "row " << i;
    EXPECT_EQ(r, rows[i].result) << "row " << i;
  }
  // WM_NOTIFY goes to OnNotify only, its result also the message result.
  g_calls.clear();
  NMHDR hdr{GetDlgItem(h, 1388), 1388, static_cast<UINT>(-2)};
  EXPECT_EQ(SendMessageW(h, WM_NOTIFY, 1388, reinterpret_cast<LPARAM>(&hdr)), 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"onnotify -2"}));
  EXPECT_EQ(GetWindowLongPtrW(h, DWLP_MSGRESULT), 5);
  // The object queries answer the object.
  EXPECT_EQ(SendMessageW(h, 0xBF05, 0, 0), reinterpret_cast<LRESULT>(&dlg));
  DestroyWindow(h);
}

TEST_F(WindowLayer, FindMessageEntryMatchesMessageCodeAndInclusiveRange) {
  static const MessageMapEntry kTable[] = {
      {WM_COMMAND, BN_CLICKED, 10, 20, 57, {}},
      {WM_COMMAND, BN_CLICKED, 15, 15, 57, {}},
      {WM_COMMAND, CBN_SELCHANGE, 15, 15, 57, {}},
      EndRow(),
      {WM_COMMAND, BN_CLICKED, 99, 99, 57, {}},  // after the end row: never found
  };
  struct Row {
    UINT code, id;
    int index;  // -1: none
  };
  const Row rows[] = {{BN_CLICKED, 10, 0}, {BN_CLICKED, 20, 0}, {BN_CLICKED, 15, 0}, {CBN_SELCHANGE, 15, 2},
                      {BN_CLICKED, 21, -1}, {BN_CLICKED, 9, -1}, {BN_CLICKED, 99, -1}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const MessageMapEntry* e = FindMessageEntry(kTable, WM_COMMAND, rows[i].code, rows[i].id);
    EXPECT_EQ(e ? static_cast<int>(e - kTable) : -1, rows[i].index) << "row " << i;
  }
}

TEST_F(WindowLayer, FillComboByMaskOffersTheMasksBitsAndStoresBitNumbers) {
  HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
  HWND sorted = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
  const ComboItems dabc = {{0, u"D"}, {1, u"A"}, {2, u"B"}, {4, u"C"}};
  struct Row {
    HWND combo;
    ComboItems items;
    DWORD mask;
    int current;
    std::vector<std::u16string> texts;
    std::vector<LPARAM> data;
    int selected;
  };
  const Row rows[] = {
      {combo, dabc, 5, 2, {u"D", u"A", u"C"}, {255, 0, 2}, 2},
      {combo, dabc, 5, 1, {u"D", u"A", u"C"}, {255, 0, 2}, 0},  // 1 is not offered: the first entry
      {combo, dabc, 5, 255, {u"D", u"A", u"C"}, {255, 0, 2}, 0},
      {combo, {{1, u"A"}, {2, u"B"}}, 3, 255, {u"A", u"B"}, {0, 1}, 0},  // no default entry: entry 0
      {combo, {{1, u"A"}, {0, u"Z"}}, 1, 0, {u"A"}, {0}, 0},  // value 0 past the first item is no default
      {sorted, {{0, u"zz"}, {1, u"bb"}, {2, u"aa"}}, 3, 1, {u"aa", u"bb", u"zz"}, {1, 0, 255}, 0},  // the index CB_ADDSTRING answered
      {combo, {{static_cast<int>(0x80000000u), u"top"}}, 0x80000000u, 31, {u"top"}, {31}, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    FillComboByMask(r.combo, r.mask, r.items, r.current);
    LRESULT n = SendMessageW(r.combo, CB_GETCOUNT, 0, 0);
    std::vector<std::u16string> texts;
    std::vector<LPARAM> data;
    for (LRESULT k = 0; k < n; ++k) {
      WCHAR buf[16];
      SendMessageW(r.combo, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(buf));
      texts.push_back(buf);
      data.push_back(SendMessageW(r.combo, CB_GETITEMDATA, static_cast<WPARAM>(k), 0));
    }
    EXPECT_EQ(texts, r.texts) << "row " << i;
    EXPECT_EQ(data, r.data) << "row " << i;
    EXPECT_EQ(SendMessageW(r.combo, CB_GETCURSEL, 0, 0), r.selected) << "row " << i;
  }
  EXPECT_EQ(GetSelectedItemData(combo), 31);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(GetSelectedItemData(combo), 0);
  EXPECT_EQ(NumberItemData(combo), 0);
  for (const char16_t* s : {u"a", u"b", u"c"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(NumberItemData(combo), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 2);
  DestroyWindow(parent);
}

TEST_F(WindowLayer, TabStopsAndChildWalk) {
  HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  auto child = [&](DWORD style, int id) {
    return CreateWindowExW(0, u"Button", u"", WS_CHILD | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  };
  // Each kind of passed-over stop stands before the first and after the last.
  child(WS_TABSTOP, 7);                              // hidden
  child(WS_VISIBLE, 1);                              // no tab stop
  child(WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 2);   // disabled
  HWND first = child(WS_VISIBLE | WS_TABSTOP, 3);
  child(WS_TABSTOP, 4);                              // hidden
  HWND last = child(WS_VISIBLE | WS_TABSTOP, 5);
  child(WS_VISIBLE, 6);
  child(WS_TABSTOP, 8);                              // hidden
  child(WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 9);   // disabled
  EXPECT_EQ(FindTabStop(parent, TRUE), first);
  EXPECT_EQ(FindTabStop(parent, FALSE), last);
  EXPECT_EQ(FindTabStop(nullptr, TRUE), nullptr);
  FocusTabStop(parent, FALSE);
  EXPECT_EQ(GetFocus(), last);
  std::vector<int> ids;
  ForEachChildWindow(nullptr, parent, [&](CWnd*, HWND, int id) { ids.push_back(id); });
  EXPECT_EQ(ids, (std::vector<int>{7, 1, 2, 3, 4, 5, 6, 8, 9}));
  HWND empty = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  FocusTabStop(empty, TRUE);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(parent);
  DestroyWindow(empty);
}

TEST(Rounding, HalfAwayFromZeroSaturatesAndMapsNaNToZero) {
  struct Row {
    double x;
    int expected;
  };
  const Row rows[] = {
      {2.5, 3}, {-2.5, -3}, {0.0, 0}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.49, -1},
      {2147483646.6, 2147483647}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {-2147483648.4, -2147483647 - 1},
      {std::numeric_limits<double>::infinity(), 2147483647}, {std::nan(""), 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(RoundHalfAwayFromZero(rows[i].x), rows[i].expected) << "row " << i;
}

}  // namespace
