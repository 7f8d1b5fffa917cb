// COemUI's paper services on a bound plug-in object: the paper list through
// the spooler's DeviceCapabilitiesW, and the paper choice reported to the
// document sheet twice.
#include <gtest/gtest.h>

#include <vector>

#include "barcode/barcodeui/oem_ui.h"
#include "platform/spooler/devcaps.h"
#include "tests/barcodeui_paper/oem_ui_machine.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace {

using paper_test::Answers;
using paper_test::Record;

// One captured call to the document sheet's callback, holding its four arguments in call order.
struct SheetCall {
  HANDLE sheet;
  UINT function;
  LONG_PTR page;
  LONG_PTR result;
};
// A function-local static, so the plain callback below can reach it; SetUp clears it before every
// test.
std::vector<SheetCall>& SheetCalls() {
  static std::vector<SheetCall> calls;
  return calls;
}
// Installed as the sheet's callback by the apply test. It records each call and answers 1 whatever
// it is asked.
LONG_PTR RecordSheetCall(HANDLE sheet, UINT function, LONG_PTR page, LONG_PTR result) {
  SheetCalls().push_back({sheet, function, page, result});
  return 1;
}

class OemUIPaperTest : public paper_test::OemUIMachine {
 protected:
  // Install has to run before BindOemUI, which binds to the installed printer's handle.
  void SetUp() override {
    Install(9);
    ASSERT_NO_FATAL_FAILURE(BindOemUI());
    // The spooler asks the printer's UI side; here it answers the test's papers.
    kov::SetDeviceCapabilitiesHandler(
        u"p", [](WORD capability, std::vector<BYTE>* output, const DEVMODEW*, const std::vector<kov::Form>*) {
          // The answer is built from Answers().papers for whichever capability is asked.
          return paper_test::AnswerInto(capability, output);
        });
    SheetCalls().clear();
  }
  // The handler is cleared and the plug-in object released before the base TearDown runs.
  void TearDown() override {
    kov::SetDeviceCapabilitiesHandler(u"P", nullptr);
    oem->Release();
    paper_test::PaperMachine::TearDown();
  }
};

TEST_F(OemUIPaperTest, PaperListComesThroughTheSpoolersCapabilities) {
  // Each margin is 2000 thousandths of a millimetre, so the record reads 20 tenths on every side.
  FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(u"Label50x30"), {50000, 30000}, {2000, 2000, 48000, 28000}};
  ASSERT_TRUE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&f)));
  Answers().papers = {{u"Label50x30", {500, 300}, 17}, {kUserDefinedPaperName, {0, 0}, kUserDefinedPaperId}};
  // The stale entry shows that BuildPaperList replaces the list rather than appending to it.
  PaperList list = {Record(u"stale", 1, 1)};
  oem->BuildPaperList(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(PaperName(list[0]), u"Label50x30");
  EXPECT_EQ(list[0].left, 20);
  EXPECT_EQ(list[0].right, 20);
  EXPECT_EQ(list[1].paperId, kUserDefinedPaperId);

  // Without an answer from the printer's UI side the list is empty.
  kov::SetDeviceCapabilitiesHandler(u"P", nullptr);
  oem->BuildPaperList(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(OemUIPaperTest, ApplyWritesTheDevModeAndReportsOkTwice) {
  int page = 0;
  oem->m_documentSheet.pfnComPropSheet = reinterpret_cast<void*>(&RecordSheetCall);
  oem->m_documentSheet.hSheet = reinterpret_cast<HANDLE>(0x5EE7);
  oem->m_documentSheet.hFirstPage = &page;
  // A form paper: the result 1 comes with two OK reports to the first page.
  EXPECT_EQ(oem->ApplyPaper(Record(u"Label50x30", 500, 300, 20, 20, 20, 20, 17)), 1);
  ASSERT_EQ(SheetCalls().size(), 2u);
  for (const SheetCall& c : SheetCalls()) {
    EXPECT_EQ(c.sheet, reinterpret_cast<HANDLE>(0x5EE7));
    EXPECT_EQ(c.function, 9u);  // CPSFUNC_SET_RESULT
    EXPECT_EQ(c.page, reinterpret_cast<LONG_PTR>(&page));
    EXPECT_EQ(c.result, 1);  // CPSUI_OK
  }
  EXPECT_EQ(uiPublic.dmPaperSize, 17);
  EXPECT_EQ(uiPublic.dmPaperWidth, 500);
  EXPECT_EQ(uiPublic.dmPaperLength, 300);
  EXPECT_EQ(std::u16string(uiPublic.dmFormName), u"Label50x30");
  // For a form paper only the form name and paper size bits end up set; the width and length bits
  // stay clear.
  EXPECT_EQ(uiPublic.dmFields & (DM_FORMNAME | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH),
            DM_FORMNAME | DM_PAPERSIZE);
}

}  // namespace
