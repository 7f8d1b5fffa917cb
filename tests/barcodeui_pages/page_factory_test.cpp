// The page factory and the sheets' services for the pages, on the plug-in's
// classes directly: which slots are filled, the tab index of a slot, the
// sheet reasons, the apply report and the orientation switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/ui_app.h"
#include "barcode/barcodeui/window/value_change.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/ddk/compstui.h"
#include "platform/kernel/files.h"
#include "platform/user/user.h"
#include "tests/barcodeui/ui_fixture.h"

namespace {

// The sheet's function as a test sees it: every call recorded, pages added
// answered with handles 1, 2, 3 ...
struct SheetCalls {
  // One recorded sheet-function call; title is filled only for page additions, from the page
  // record's pszTitle, and is empty when that is null.
  struct Call {
    UINT function;
    LPARAM lParam1;
    LPARAM lParam2;
    std::u16string title;
  };
  std::vector<Call> calls;
  // Matches pfnComPropSheet; Call sets hComPropSheet to the recorder, so the sheet handle is cast
  // back to it.
  static LONG_PTR Function(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* self = static_cast<SheetCalls*>(sheet);
    Call call{function, lParam1, lParam2, {}};
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
      call.title = page->pszTitle ? page->pszTitle : u"";
      self->calls.push_back(call);
      // The call is pushed before Added() counts, so the first page gets handle 1, the second 2,
      // and so on; every other function answers 1.
      return static_cast<LONG_PTR>(self->Added().size());
    }
    self->calls.push_back(call);
    return 1;
  }
  // Scans all calls each time; the Nth page addition therefore sees N entries here.
  std::vector<Call> Added() const {
    std::vector<Call> added;
    for (const Call& c : calls)
      if (c.function == CPSFUNC_ADD_PROPSHEETPAGEW) added.push_back(c);
    return added;
  }
};

class Sheets : public ::testing::Test {
 protected:
  explicit Sheets(const std::u16string& model = u"TLX-R102(KOVZ)") : fixture(model) {}

  // Builds a fresh info and parameter record on every call, so each reason starts from zeroed
  // fields; Result is left in info for the test to read. The version parameter lets a test pass an
  // unsupported one.
  HRESULT Call(WORD reason, bool document = true, LPARAM lParam = 0, WORD version = PROPSHEETUI_INFO_VERSION) {
    info = PROPSHEETUI_INFO{};
    info.cbSize = sizeof info;
    info.Version = version;
    info.Reason = reason;
    info.hComPropSheet = &sheet;
    info.pfnComPropSheet = &SheetCalls::Function;
    param = OEMUIPSPARAM{};
    param.cbSize = sizeof param;
    param.poemuiobj = &fixture.uiObjectTag;
    param.hPrinter = fixture.printer;
    param.pPublicDM = reinterpret_cast<DEVMODEW*>(dm.data());
    // TearDown calls too when Init never made the record.
    param.pOEMDM = dm.empty() ? nullptr : dm.data() + sizeof(DEVMODEW);
    info.lParamInit = reinterpret_cast<LPARAM>(&param);
    // The document flag picks the document or the device entry point with the same records.
    return document ? fixture.ui->DocumentPropertySheets(&info, lParam)
                    : fixture.ui->DevicePropertySheets(&info, lParam);
  }
  // Opens the document sheet's INIT with the helpers chosen.
  void Init(bool coreHelper) {
    // Publish, then Bind, then INIT: the sheet is opened only on a bound object.
    fixture.Publish(coreHelper, true);
    dm = fixture.DefaultedDevMode();
    ASSERT_EQ(fixture.Bind(dm), S_OK);
    ASSERT_EQ(Call(PROPSHEETUI_REASON_INIT), S_OK);
  }
  // Every test gets both a document and a device DESTROY, even one that opened neither sheet; the
  // results are ignored.
  void TearDown() override {
    Call(PROPSHEETUI_REASON_DESTROY);
    Call(PROPSHEETUI_REASON_DESTROY, false);
  }

  ui_test::UIFixture fixture;
  SheetCalls sheet;
  std::vector<BYTE> dm;
  PROPSHEETUI_INFO info{};
  OEMUIPSPARAM param{};
};

TEST_F(Sheets, InitAddsTheBuiltPagesInSlotOrderAndStartsAtTheFirst) {
  Init(true);
  const auto added = sheet.Added();
  // The built pages of a KOVZ model, in slot order.
  const char16_t* titles[] = {u"Page Setup",      u"Advanced",      u"Dithering",     u"Barcode Fonts",
                              u"Custom Commands", u"Command Fonts", u"Import/Export", u"Tools",
                              u"Language",        u"Version"};
  // Ten pages are added, so the handles run 1 to 10 and the last answer is 10.
  ASSERT_EQ(added.size(), std::size(titles));
  for (std::size_t i = 0; i < std::size(titles); ++i) EXPECT_EQ(added[i].title, titles[i]) << i;
  EXPECT_EQ(info.Result, 10u);  // the last answer
  ASSERT_FALSE(sheet.calls.empty());
  // The start page is set after all additions, and lParam1 1 is the handle of the first page, Page
  // Setup.
  ASSERT_EQ(sheet.calls.back().function, CPSFUNC_SET_HSTARTPAGE);
  EXPECT_EQ(sheet.calls.back().lParam1, 1);
  EXPECT_TRUE(fixture.ui->HasPage(kSlotStocks));
  EXPECT_TRUE(fixture.ui->HasPage(kSlotLanguage));
  EXPECT_TRUE(fixture.ui->HasPage(kSlotVersion));
  // Slot 10 lies past the ten slots, so no page can be there.
  EXPECT_FALSE(fixture.ui->HasPage(10));
  // Pages run in the plug-in's activation context when it has one.
  const HANDLE context = TheUIApp().ActivationContext();
  // Null and INVALID_HANDLE_VALUE both count as no context; then the flag must be clear and
  // hActCtx null.
  const bool usable = context != nullptr && context != INVALID_HANDLE_VALUE;
  for (int slot : {kSlotStocks, kSlotBarcode, kSlotCustomCommand, kSlotCommandFont, kSlotLanguage, kSlotVersion}) {
    const PROPSHEETPAGEW& record = fixture.ui->m_pDocumentPages[slot]->Record();
    EXPECT_EQ((record.dwFlags & PSP_USEFUSIONCONTEXT) != 0, usable) << slot;
    EXPECT_EQ(record.hActCtx, usable ? context : nullptr) << slot;
  }
}

TEST_F(Sheets, ASecondInitKeepsThePagesAndAddsThemAgain) {
  Init(true);
  CPropertyPage* language = fixture.ui->m_pDocumentPages[kSlotLanguage];
  ASSERT_EQ(Call(PROPSHEETUI_REASON_INIT), S_OK);
  EXPECT_EQ(fixture.ui->m_pDocumentPages[kSlotLanguage], language);
  // The second INIT adds all ten again with handles 11 to 20, so twenty additions are recorded
  // while the page objects stay the same.
  EXPECT_EQ(sheet.Added().size(), 20u);
}

TEST_F(Sheets, AWrongInterfaceVersionFailsBeforeAnythingIsMade) {
  fixture.Publish(true, true);
  dm = fixture.DefaultedDevMode();
  fixture.Bind(dm);
  SetLastError(0);
  // 0x0200 is passed in place of PROPSHEETUI_INFO_VERSION; the entry fails with E_FAIL and
  // ERROR_INVALID_PARAMETER and makes no sheet call.
  EXPECT_EQ(Call(PROPSHEETUI_REASON_INIT, true, 0, 0x0200), E_FAIL);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(sheet.calls.empty());
  EXPECT_FALSE(fixture.ui->HasPage(kSlotVersion));
  // The sheet's function was kept all the same.
  EXPECT_EQ(fixture.ui->m_documentSheet.pfnComPropSheet, reinterpret_cast<void*>(&SheetCalls::Function));
}

TEST_F(Sheets, OtherReasonsAnswerTheirResults) {
  Init(true);
  // The header goes in as lParam; GET_INFO_HEADER fills its title and answers 1.
  PROPSHEETUI_INFO_HEADER header{};
  EXPECT_EQ(Call(PROPSHEETUI_REASON_GET_INFO_HEADER, true, reinterpret_cast<LPARAM>(&header)), S_OK);
  EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
  EXPECT_EQ(info.Result, 1u);
  SETRESULT_INFO set{};
  set.Result = 7;
  // SET_RESULT copies the given Result, 7 here, into info.Result.
  EXPECT_EQ(Call(PROPSHEETUI_REASON_SET_RESULT, true, reinterpret_cast<LPARAM>(&set)), S_OK);
  EXPECT_EQ(info.Result, 7u);
  EXPECT_EQ(Call(PROPSHEETUI_REASON_BEFORE_INIT), S_OK);
  EXPECT_EQ(info.Result, 0u);
  EXPECT_EQ(Call(PROPSHEETUI_REASON_DESTROY), S_OK);
  EXPECT_EQ(info.Result, 1u);
  // After DESTROY every document slot is empty; TearDown's DESTROY then runs on empty slots.
  for (int slot = 0; slot < kDocumentPageSlots; ++slot) EXPECT_FALSE(fixture.ui->HasPage(slot)) << slot;
}

TEST_F(Sheets, TheDeviceSheetGetsTheVersionPageAlone) {
  fixture.Publish(true, true);
  dm = fixture.DefaultedDevMode();
  // OEMCUIP_PRNPROP binds the object for the device sheet.
  fixture.Bind(dm, OEMCUIP_PRNPROP);
  // An object an earlier sheet left behind: the device sheet takes its own.
  int earlierObject = 0;
  // A stray object pointer; INIT must replace it with the fixture's tag from param.poemuiobj.
  fixture.ui->m_pUIObj = reinterpret_cast<POEMUIOBJ>(&earlierObject);
  ASSERT_EQ(Call(PROPSHEETUI_REASON_INIT, false), S_OK);
  const auto added = sheet.Added();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].title, u"Version");
  EXPECT_EQ(info.Result, 1u);
  // The device sheet sets no start page.
  for (const auto& c : sheet.calls) EXPECT_NE(c.function, CPSFUNC_SET_HSTARTPAGE);
  EXPECT_NE(fixture.ui->m_pDevicePage, nullptr);
  EXPECT_EQ(fixture.ui->m_pUIObj, &fixture.uiObjectTag);
  EXPECT_EQ(Call(PROPSHEETUI_REASON_DESTROY, false), S_OK);
  EXPECT_EQ(fixture.ui->m_pDevicePage, nullptr);
}

// Slots 0, 1, 6 and 8 filled: the language page is the fourth of the
// plug-in's pages, after Unidrv's two unless the core helper hid them.
TEST_F(Sheets, PageTabIndexCountsFilledSlotsAndUnidrvsTabs) {
  // Runs on a fresh unbound object, once with a published driver interface and once without.
  for (bool helper : {true, false}) {
    COemUI* ui = ui_test::UIFixture::NewObject();
    if (helper) {
      kovhost::HostDriverInterface published(&fixture.core, nullptr);
      ui->PublishDriverInterface(&published);
    }
    for (int slot : {0, 1, 6, 8}) ui->m_pDocumentPages[slot] = new CPropertyPage(148, u"page");
    // Slot 8 has three filled slots before it (0, 1, 6), so its index is 3; without the helper
    // Unidrv's two tabs come first, giving 5.
    EXPECT_EQ(ui->PageTabIndex(8), helper ? 3 : 5) << helper;
    EXPECT_EQ(ui->PageTabIndex(0), helper ? 0 : 2) << helper;
    // An empty slot, 10 and -1 all answer -1.
    EXPECT_EQ(ui->PageTabIndex(2), -1) << helper;
    EXPECT_EQ(ui->PageTabIndex(10), -1) << helper;
    EXPECT_EQ(ui->PageTabIndex(-1), -1) << helper;
    // The test made these pages, so it deletes and nulls them before Release.
    for (CPropertyPage*& page : ui->m_pDocumentPages) {
      delete page;
      page = nullptr;
    }
    ui->Release();
  }
}

TEST_F(Sheets, ReportApplyResultNamesTheFirstPageAdded) {
  Init(true);
  sheet.calls.clear();
  fixture.ui->ReportApplyResult();
  ASSERT_EQ(sheet.calls.size(), 1u);
  EXPECT_EQ(sheet.calls[0].function, CPSFUNC_SET_RESULT);
  EXPECT_EQ(sheet.calls[0].lParam1, 1);  // the handle of the first page added
  EXPECT_EQ(sheet.calls[0].lParam2, CPSUI_OK);
  // A second INIT does not move the first page.
  Call(PROPSHEETUI_REASON_INIT);
  sheet.calls.clear();
  fixture.ui->ReportApplyResult();
  EXPECT_EQ(sheet.calls[0].lParam1, 1);
}

// The orientation: 0 portrait, 1 landscape. Only those two are selected; a
// settings file's btLandscape of 5 must not make dmOrientation 6.
TEST_F(Sheets, SwitchOrientationSelectsPortraitOrLandscapeOnly) {
  // stored is dmOrientation before the call, value and set are passed, answer is expected back and
  // after is dmOrientation after. The answers follow stored: 1 gives 0 and 2 gives 1, while a
  // value other than 0 or 1 leaves dmOrientation as it was.
  struct Row {
    SHORT stored;
    int value;
    int set;
    int answer;
    SHORT after;
  };
  const Row rows[] = {
      /* 0*/ {1, 1, 1, 0, 2},
      /* 1*/ {2, 0, 1, 1, 1},
      /* 2*/ {1, 0, 1, 0, 1},  // the same: nothing written
      /* 3*/ {1, 1, 0, 0, 1},  // only asked
      /* 4*/ {1, 5, 1, 0, 1},  // not an orientation
      /* 5*/ {2, -1, 1, 1, 2},
      /* 6*/ {2, 1, 1, 1, 2},
  };
  Init(false);
  CPrinter* printer = fixture.ui->m_pPrinter;
  ASSERT_NE(printer, nullptr);
  // Every row writes its stored value first, so rows do not depend on each other; only the final
  // check reads the last row's state.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmOrientation = rows[i].stored;
    EXPECT_EQ(fixture.ui->SwitchOrientation(rows[i].value, rows[i].set), rows[i].answer) << "row " << i;
    EXPECT_EQ(pub->dmOrientation, rows[i].after) << "row " << i;
  }
  // The last row leaves dmOrientation at 2, which reads back as 1.
  EXPECT_EQ(fixture.ui->GetOrientation(), 1);
}

TEST_F(Sheets, ModelsChooseTheirVersionPage) {
  struct Row {
    const char16_t* model;
    const char* page;
  };
  const Row rows[] = {
      /* 0*/ {u"TLX-R102(KOVZ)", "version"},
      /* 1*/ {u"RQ301", "version (OEM)"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Each model gets its own fixture, with printer name Q.
    ui_test::UIFixture other(rows[i].model, u"Q");
    other.Publish(true, true);
    std::vector<BYTE> image = other.DefaultedDevMode();
    other.Bind(image);
    // The model's version page value is read from the bound printer and looked up in the version
    // slot's class rows.
    const BYTE value = ReadProperty<BYTE>(other.ui->m_pPrinter, PIDX_bVersionPage);
    const PageClassRow* row = FindPageClass(kSlotVersion, value);
    ASSERT_NE(row, nullptr) << "row " << i;
    EXPECT_STREQ(row->name, rows[i].page) << "row " << i;
  }
}

// After a settings file was imported the owner forwards to two pages; a
// missing page answers 0.
TEST_F(Sheets, ForwardersReachTheirPagesOnly) {
  // Before Init no page exists, so both forwarders answer 0.
  EXPECT_EQ(fixture.ui->ApplyLanguageOnLanguagePage(1), 0);
  EXPECT_EQ(fixture.ui->SelectPaperOnStocksPage(300), 0);
  Init(true);
  fixture.ui->SetUILanguage(0);
  EXPECT_EQ(fixture.ui->ApplyLanguageOnLanguagePage(1), TRUE);  // the window walk's answer
  // The language moved from 0 to the 1 passed.
  EXPECT_EQ(fixture.ui->UILanguage(), 1);
  EXPECT_EQ(fixture.ui->CurrentPageWindow(), nullptr);  // no sheet window yet
}

TEST(PageClasses, EverySlotsRowsAreInSlotOrder) {
  int count = 0;
  const PageClassRow* rows = PageClasses(&count);
  // Slots never decrease from row to row, so the rows of one slot are contiguous.
  for (int i = 1; i < count; ++i) EXPECT_LE(rows[i - 1].slot, rows[i].slot) << "row " << i;
  for (int i = 0; i < count; ++i) {
    EXPECT_GE(rows[i].slot, 0) << "row " << i;
    EXPECT_LT(rows[i].slot, kDocumentPageSlots) << "row " << i;
    EXPECT_NE(rows[i].make, nullptr) << "row " << i;
  }
  const int order[] = {PIDX_bStocksPage, PIDX_bAdvancedPage, PIDX_bDitheringPage, PIDX_bBarcodePage,
                       PIDX_bCustomCommandPage, PIDX_bCMDFontPage, PIDX_bImportPage, PIDX_bToolsPage,
                       PIDX_bLanguagePage, PIDX_bVersionPage};
  // Slot N maps to the property of the Nth page in the order of the first test's titles.
  for (int slot = 0; slot < kDocumentPageSlots; ++slot) EXPECT_EQ(SlotProperty(slot), order[slot]) << slot;
}

}  // namespace
