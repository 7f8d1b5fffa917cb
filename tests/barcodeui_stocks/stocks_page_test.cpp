// The paper-stock page in a modeless property sheet: the paper list, the
// size fields of the user paper, units, orientation, the custom paper
// buttons, Apply, and the preview read back from the page. Pictures of the
// page and of the custom paper dialog are written in both languages.
#include <cairo.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include "barcode/barcodeui/stocks/custom_paper_dialog.h"
#include "barcode/barcodeui/stocks/stocks_page.h"
#include "barcode/barcodeui/stocks/stocks_preview_draw.h"
#include "core/property/pidx.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/process.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_stocks/stocks_test_support.h"
#include "tests/support/picture_match.h"
#include "tests/support/temp_folder.h"

namespace {

using stocks_test::Text;

constexpr int kPaper = 1333, kUnits = 1368, kType = 1360, kOrientation = 1373;
constexpr int kWidth = 1089, kHeight = 1026, kLeft = 1130, kAddForm = 1364, kEditForm = 1363;
constexpr int kPreview = 1370;

// A picture compared pixel by pixel with its reviewed fixture (written anew
// when KOV_REGENERATE_UI_GOLDEN is set).
void ExpectMatchesFixture(const std::filesystem::path& folder, const std::string& png) {
  const std::filesystem::path golden =
      std::filesystem::path(KOV_SOURCE_DIR) / "tests/barcodeui_stocks/fixtures" / png;
  kovtest::ExpectSamePicture(folder / png, golden, png);
}

std::vector<LONG_PTR>& SheetResults() {
  static std::vector<LONG_PTR> calls;
  return calls;
}
LONG_PTR RecordSheetCall(HANDLE, UINT function, LONG_PTR, LONG_PTR result) {
  if (function == 9) SheetResults().push_back(result);
  return 1;
}

class StocksPageTest : public stocks_test::StocksMachine {
 protected:
  void SetUp() override {
    stocks_test::StocksMachine::SetUp();
    CDocDialog_CustomPaper::ResetProcessState();
    kov::SetCurrentProcess("explorer.exe", 4242);
    SheetResults().clear();
    oem->m_documentSheet.pfnComPropSheet = reinterpret_cast<void*>(&RecordSheetCall);
  }
  void TearDown() override {
    if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
    page.reset();
    kov::ResetCurrentProcess();
    stocks_test::StocksMachine::TearDown();
  }
  void Open() {
    page = std::make_unique<CPrinterProperty_Stocks_KOVZ>(*oem);
    sheet = ui_test::OpenPageSheet(page.get(), u"P Printing Preferences");
    ASSERT_NE(sheet, nullptr);
    hwnd = page->GetHwnd();
    ASSERT_NE(hwnd, nullptr);
  }
  HWND Item(int id) const { return GetDlgItem(hwnd, id); }
  int Selected(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  int Count(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCOUNT, 0, 0)); }
  std::u16string Entry(int id, int i) const {
    WCHAR buf[256] = {};
    SendMessageW(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  int Find(const std::u16string& name) const {
    for (int i = 0; i < Count(kPaper); ++i)
      if (Entry(kPaper, i) == name) return i;
    return -1;
  }
  void PickPaper(const std::u16string& name) { ASSERT_TRUE(kov::ui::PickItem(Item(kPaper), Find(name))); }
  SHORT Short(int id) {
    SHORT v = 0;
    oem->m_pPrinter->GetPropertyData(id, &v, 0);
    return v;
  }
  BYTE Byte(int id) {
    BYTE v = 0;
    oem->m_pPrinter->GetPropertyData(id, &v, 0);
    return v;
  }
  void SetByte(int id, BYTE v) { oem->m_pPrinter->SetPropertyData(id, &v, 0); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

  std::unique_ptr<CPrinterProperty_Stocks_KOVZ> page;
  HWND sheet = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(StocksPageTest, ShowsThePrintersPapersAndTheDevModesChoice) {
  AddUserForm(u"Label50x30", 500, 300, 20, 20, 20, 20);
  SetByte(PIDX_bSpeedUnit, 1);  // mm
  Open();
  ASSERT_EQ(Count(kPaper), 4);
  EXPECT_EQ(Entry(kPaper, 0), u"Letter");
  EXPECT_EQ(Entry(kPaper, 3), u"User defined");
  EXPECT_EQ(Selected(kPaper), 1);  // the DEVMODE's A4 (9)
  EXPECT_EQ(Text(hwnd, kWidth), u"210.00");
  EXPECT_EQ(Text(hwnd, 1092), u"[19.00 - 104.00]");
  EXPECT_FALSE(Enabled(kWidth));  // not the user paper
  EXPECT_FALSE(Enabled(kLeft));
  EXPECT_EQ(Entry(kUnits, 1), u"mm");
  EXPECT_EQ(Entry(kType, 0), u"Default");
  EXPECT_EQ(Entry(kOrientation, 2), u"180°-Portrait");
  PickPaper(u"Label50x30");
  EXPECT_EQ(Text(hwnd, kWidth), u"50.00");
  EXPECT_EQ(Text(hwnd, kLeft), u"2.00");
  // Choosing a paper writes nothing yet.
  EXPECT_EQ(Short(PIDX_iPaperSize), 9);
}

TEST_F(StocksPageTest, UnitsShowTheStoredLengthAndTheUserPaperStoresWhatIsTyped) {
  SHORT w = 500;
  oem->m_pPrinter->SetPropertyData(PIDX_iCustomerPaperWidth, &w, 0);
  SetByte(PIDX_bSpeedUnit, 0);  // cm
  Open();
  PickPaper(u"User defined");
  EXPECT_TRUE(Enabled(kWidth));
  const char16_t* shown[] = {u"5.00", u"50.00", u"1.97"};
  for (int unit : {1, 2, 0}) {
    ASSERT_TRUE(kov::ui::PickItem(Item(kUnits), unit));
    EXPECT_EQ(Text(hwnd, kWidth), shown[unit]) << unit;
    EXPECT_EQ(Byte(PIDX_bSpeedUnit), unit);
  }
  // In cm with limits 190-1040: "5" stores 500, "50" stores 1040 and stays
  // "50" until the field loses the focus.
  SetDlgItemTextW(hwnd, kWidth, u"");
  kov::ui::TypeText(Item(kWidth), u"5");
  EXPECT_EQ(Short(PIDX_iCustomerPaperWidth), 500);
  EXPECT_EQ(Short(PIDX_iPaperWidth), 500);
  kov::ui::TypeText(Item(kWidth), u"0");
  EXPECT_EQ(Text(hwnd, kWidth), u"50");
  EXPECT_EQ(Short(PIDX_iCustomerPaperWidth), 1040);
  EXPECT_EQ(Short(PIDX_iPaperWidth), 1040);
  SetFocus(Item(kHeight));
  EXPECT_EQ(Text(hwnd, kWidth), u"10.40");
  // The typed decimal is converted exactly: 2.30 x 100 and 2.55 x 100 are
  // just below 230 and 255 in binary floating point.
  const struct {
    int unit;
    const char16_t* typed;
    SHORT stored;
  } rows[] = {
      /* 0 */ {0, u"2.55", 255}, /* 1 */ {0, u"2.30", 230}, /* 2 */ {0, u"5.69", 569},
      /* 3 */ {2, u"1.50", 381}, /* 4 */ {2, u"2.345", 595}, /* 5 */ {2, u"4.10", 1040},  // 1041.4, the maximum
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(kov::ui::PickItem(Item(kUnits), rows[i].unit)) << "row " << i;
    SetDlgItemTextW(hwnd, kWidth, rows[i].typed);
    EXPECT_EQ(Short(PIDX_iCustomerPaperWidth), rows[i].stored) << "row " << i;
    ASSERT_FALSE(kov::ui::SheetLog(sheet).empty()) << "row " << i;
    EXPECT_EQ(kov::ui::SheetLog(sheet).back(), "PSM_CHANGED 0") << "row " << i;
  }
}

TEST_F(StocksPageTest, UserPaperNotLastKeepsTheSizeFieldsDisabled) {
  kov::SetDeviceCapabilitiesHandler(
      u"P", [](WORD capability, std::vector<BYTE>* output, const DEVMODEW*, const std::vector<kov::Form>*) {
        paper_test::Answers().papers = {{kUserDefinedPaperName, {0, 0}, kUserDefinedPaperId},
                                        {u"A4", {2100, 2970}, 9}};
        return paper_test::AnswerInto(capability, output);
      });
  Open();
  PickPaper(u"User defined");
  EXPECT_FALSE(Enabled(kWidth));
  EXPECT_FALSE(Enabled(kHeight));
}

// The page as the sheet makes it, noting the size fields' state when its
// dialog is made, before it is shown.
class InitProbePage : public CPrinterProperty_Stocks_KOVZ {
 public:
  using CPrinterProperty_Stocks_KOVZ::CPrinterProperty_Stocks_KOVZ;
  BOOL OnInitDialog() override {
    const BOOL result = CPrinterProperty_Stocks_KOVZ::OnInitDialog();
    for (int id : {kWidth, kHeight}) enabledAtInit.push_back(IsWindowEnabled(GetDlgItem(id)) != FALSE);
    return result;
  }
  std::vector<bool> enabledAtInit;
};

TEST_F(StocksPageTest, OpeningOnAStoredPaperEnablesTheSizeFieldsForTheUserPaperOnly) {
  const struct {
    SHORT paperId;
    bool editable;
  } rows[] = {{9, false}, {static_cast<SHORT>(kUserDefinedPaperId), true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    SHORT paperId = rows[i].paperId;
    oem->m_pPrinter->SetPropertyData(PIDX_iPaperSize, &paperId, 0);
    auto probe = std::make_unique<InitProbePage>(*oem);
    InitProbePage* made = probe.get();
    page = std::move(probe);
    sheet = ui_test::OpenPageSheet(page.get(), u"P Printing Preferences");
    ASSERT_NE(sheet, nullptr);
    hwnd = page->GetHwnd();
    // Made and shown alike: the state follows the selection from the start.
    EXPECT_EQ(made->enabledAtInit, std::vector<bool>(2, rows[i].editable));
    EXPECT_EQ(Enabled(kWidth), rows[i].editable);
    EXPECT_EQ(Enabled(kHeight), rows[i].editable);
    EXPECT_EQ(Entry(kPaper, Selected(kPaper)), rows[i].editable ? u"User defined" : u"A4");
    DestroyWindow(sheet);
    sheet = nullptr;
    page.reset();
  }
}

TEST_F(StocksPageTest, OrientationPositionsWriteTheTurnAndTheLandscapeState) {
  Open();
  struct Row {
    int position;
    BYTE turn;
    SHORT orientation;
  } rows[] = {{2, 1, DMORIENT_PORTRAIT}, {3, 1, DMORIENT_LANDSCAPE}, {1, 0, DMORIENT_LANDSCAPE}, {0, 0, DMORIENT_PORTRAIT}};
  // Each step changes the turn or the landscape state alone (2 to 3 and 1 to
  // 0 only the latter), and each is announced to the sheet once.
  auto changes = [&] {
    int n = 0;
    for (const std::string& line : kov::ui::SheetLog(sheet)) n += line.rfind("PSM_CHANGED", 0) == 0;
    return n;
  };
  for (const Row& r : rows) {
    const int before = changes();
    ASSERT_TRUE(kov::ui::PickItem(Item(kOrientation), r.position));
    EXPECT_EQ(Byte(PIDX_bRote180), r.turn) << r.position;
    EXPECT_EQ(Short(PIDX_iOrientation), r.orientation) << r.position;
    EXPECT_EQ(changes(), before + 1) << r.position;
  }
  // Shown again from the DEVMODE: landscape without the turn is 90 degrees.
  SHORT landscape = DMORIENT_LANDSCAPE;
  oem->m_pPrinter->SetPropertyData(PIDX_iOrientation, &landscape, 0);
  ShowWindow(hwnd, SW_HIDE);
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_EQ(Selected(kOrientation), 1);
}

TEST_F(StocksPageTest, CustomPaperButtonsNeedTheShell) {
  kov::SetCurrentProcess("winword.exe", 4242);
  Open();
  EXPECT_FALSE(Enabled(kAddForm));
  EXPECT_FALSE(Enabled(kEditForm));
  kov::SetCurrentProcess("rundll32.exe", 4242);
  PickPaper(u"A4");
  EXPECT_TRUE(Enabled(kAddForm));
  EXPECT_TRUE(Enabled(kEditForm));
}

// A form added through the page's Add button is listed when the dialog
// closes; chosen and applied, it is the DEVMODE's paper.
TEST_F(StocksPageTest, AddedFormIsChosenAndApplied) {
  SetByte(PIDX_bSpeedUnit, 1);
  Open();
  kov::ui::SetModalScript([](HWND dlg) {
    SetDlgItemTextW(dlg, 1340, u"Label50x30");
    SetDlgItemTextW(dlg, 1342, u"50");
    SetDlgItemTextW(dlg, 1344, u"30");
    for (int id : {1346, 1348, 1350, 1352}) SetDlgItemTextW(dlg, id, u"2");
    kov::ui::Click(GetDlgItem(dlg, 1365));
    kov::ui::Click(GetDlgItem(dlg, 1366));
  });
  ASSERT_TRUE(kov::ui::Click(Item(kAddForm)));
  kov::ui::SetModalScript(nullptr);
  const int at = Find(u"Label50x30");
  ASSERT_GE(at, 0);
  EXPECT_EQ(Selected(kPaper), 1);  // the choice stays A4
  PickPaper(u"Label50x30");
  EXPECT_EQ(Text(hwnd, kLeft), u"2.00");
  SheetResults().clear();
  ASSERT_TRUE(kov::ui::PressSheetButton(sheet, PSBTN_APPLYNOW));
  EXPECT_EQ(SheetResults().size(), 3u);  // the page's own, then the paper's two
  EXPECT_EQ(uiPublic.dmPaperSize, page->CurrentPaper().paperId);
  EXPECT_EQ(std::u16string(uiPublic.dmFormName), u"Label50x30");
  EXPECT_EQ(uiPublic.dmPaperWidth, 500);
  EXPECT_EQ(uiPublic.dmPaperLength, 300);
  EXPECT_EQ(uiPublic.dmFields & (DM_FORMNAME | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH),
            static_cast<DWORD>(DM_FORMNAME | DM_PAPERSIZE));
}

TEST_F(StocksPageTest, EditChangesTheCurrentFormAndCancelKeepsTheSpoolersForms) {
  AddUserForm(u"Label50x30", 500, 300);
  SetByte(PIDX_bSpeedUnit, 1);
  Open();
  PickPaper(u"Label50x30");
  kov::ui::SetModalScript([](HWND dlg) {
    EXPECT_EQ(Text(dlg, 1340), u"Label50x30");  // modify shows the current paper
    SetDlgItemTextW(dlg, 1342, u"60");
    kov::ui::Click(GetDlgItem(dlg, 1365));
    kov::ui::Click(GetDlgItem(dlg, 1366));
  });
  ASSERT_TRUE(kov::ui::Click(Item(kEditForm)));
  kov::ui::SetModalScript(nullptr);
  EXPECT_EQ(Entry(kPaper, Selected(kPaper)), u"Label50x30");
  EXPECT_EQ(Text(hwnd, kWidth), u"60.00");
  // Cancel of the sheet writes no paper, and the changed form stays.
  ASSERT_TRUE(kov::ui::PressSheetButton(sheet, PSBTN_CANCEL));
  EXPECT_EQ(Short(PIDX_iPaperSize), 9);
  kov::Form form;
  ASSERT_TRUE(ReadForm(u"Label50x30", form));
  EXPECT_EQ(form.size.cx, 60000);
}

TEST_F(StocksPageTest, UpDownStepsTheUserPaperByATenthAndFocusesTheField) {
  SetByte(PIDX_bSpeedUnit, 0);
  Open();
  PickPaper(u"User defined");
  SetDlgItemTextW(hwnd, kWidth, u"5.00");
  ASSERT_TRUE(kov::ui::Spin(Item(1090), -1));
  EXPECT_EQ(Text(hwnd, kWidth), u"5.10");
  EXPECT_EQ(GetFocus(), Item(kWidth));
  EXPECT_EQ(Short(PIDX_iCustomerPaperWidth), 510);  // the decimal shown, though 5.10 x 100 lies just below 510
  ASSERT_TRUE(kov::ui::Spin(Item(1091), 1));
  EXPECT_EQ(GetFocus(), Item(kHeight));
  // The focused height field draws the height arrow in the preview.
  EXPECT_EQ(page->CurrentPreviewInput().focus, PreviewFocus::kHeight);
}

TEST_F(StocksPageTest, ApplyWithNoPapersWritesNoPaper) {
  kov::SetDeviceCapabilitiesHandler(u"P", nullptr);  // the list stays empty
  Open();
  EXPECT_EQ(Count(kPaper), 0);
  const SHORT before = Short(PIDX_iPaperSize);
  const DWORD fields = uiPublic.dmFields;
  SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);  // another setting changed
  ASSERT_TRUE(kov::ui::PressSheetButton(sheet, PSBTN_APPLYNOW));
  EXPECT_EQ(SheetResults().size(), 1u);
  EXPECT_EQ(Short(PIDX_iPaperSize), before);
  EXPECT_EQ(uiPublic.dmFields, fields);
  EXPECT_EQ(std::u16string(uiPublic.dmFormName), u"");
}

// The preview is drawn into the frame by the page's paint: the label strip
// is white in the middle of the frame, the frame's border black.
TEST_F(StocksPageTest, PreviewIsPaintedIntoItsFrame) {
  Open();
  kov::ui::PumpPaint();
  HWND frame = Item(kPreview);
  RECT rc;
  GetClientRect(frame, &rc);
  HDC dc = GetDC(frame);
  EXPECT_EQ(GetPixel(dc, rc.right / 2, 10), kPreviewLabel);
  EXPECT_EQ(GetPixel(dc, 2, rc.bottom - 4), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(frame, dc);
  const PreviewInput in = page->CurrentPreviewInput();
  EXPECT_EQ(in.width, rc.right);
  EXPECT_EQ(in.paperWidth, 1040);  // A4's 210 mm held to the model's widest
}

// Pictures of the page and of the dialog with the margins hidden and shown,
// in English and Chinese, compared with their reviewed pictures.
TEST_F(StocksPageTest, PicturesInBothLanguages) {
  AddUserForm(u"Label50x30", 500, 300, 20, 20, 20, 20);
  AddUserForm(u"Label100x150", 1000, 1500);
  SetByte(PIDX_bSpeedUnit, 1);
  // The pictures go to the test's own folder, kept when one differs.
  const std::filesystem::path folder = test_support::NewTempFolder("kov_stocks_pictures");
  const auto at = [&folder](const std::string& png) { return (folder / png).string(); };
  for (int language : {1, 0}) {
    oem->SetUILanguage(static_cast<BYTE>(language));
    const std::string tag = language == 1 ? "en" : "zh";
    CDocDialog_CustomPaper::ResetProcessState();
    Open();
    PickPaper(u"User defined");
    SetFocus(Item(kWidth));  // the width arrow
    kov::ui::PumpPaint();
    EXPECT_TRUE(kov::gdi::RenderWindow(sheet, at("stocks_page_" + tag + ".png")));
    PickPaper(u"Label50x30");
    int pictures = 0;
    int hiddenHeight = 0, shownHeight = 0;
    kov::ui::SetModalScript([&](HWND dlg) {
      kov::ui::PumpPaint();
      pictures += kov::gdi::RenderWindow(dlg, at("stocks_dialog_hidden_" + tag + ".png"));
      int width = 0;
      std::vector<std::uint32_t> pixels;
      kov::gdi::RenderWindowPixels(dlg, &width, &hiddenHeight, &pixels);
      kov::ui::Click(GetDlgItem(dlg, 1391));
      kov::ui::PumpPaint();
      pictures += kov::gdi::RenderWindow(dlg, at("stocks_dialog_shown_" + tag + ".png"));
      kov::gdi::RenderWindowPixels(dlg, &width, &shownHeight, &pixels);
      kov::ui::Click(GetDlgItem(dlg, 1366));
    });
    kov::ui::Click(Item(kEditForm));
    kov::ui::SetModalScript(nullptr);
    EXPECT_EQ(pictures, 2);
    EXPECT_GT(shownHeight, hiddenHeight + 20) << tag;  // the margin rows
    for (const char* picture : {"stocks_page_", "stocks_dialog_hidden_", "stocks_dialog_shown_"})
      ExpectMatchesFixture(folder, picture + tag + ".png");
    DestroyWindow(sheet);
    sheet = nullptr;
    page.reset();
  }
  if (!HasFailure()) std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The factory gives every model the paper-stock page, whatever 2064 holds.
TEST(StocksPageFactory, SlotZeroIsThePaperStockPageForEveryValue) {
  for (BYTE value : {BYTE{0}, BYTE{1}, BYTE{7}}) {
    const PageClassRow* row = FindPageClass(kSlotStocks, value);
    ASSERT_NE(row, nullptr) << int{value};
    EXPECT_EQ(row->make, &MakePageOf<CPrinterProperty_Stocks_KOVZ>);
  }
}

}  // namespace
