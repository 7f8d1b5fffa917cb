// The paper record's conversions, the paper list built from the printer's
// capabilities and forms, and the paper choice written into the DEVMODE.
#include <gtest/gtest.h>

#include "barcode/barcodeui/paper/paper_record.h"
#include "platform/base/strings.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace {

using paper_test::Answers;
using paper_test::Capabilities;
using paper_test::Record;

TEST(PaperRecordTest, FormAreaBecomesMarginsFromEachEdgeAndBack) {
  PaperRecord r = Record(u"A", 1000, 1500);
  FORM_INFO_1W form{};
  form.Flags = FORM_BUILTIN;
  form.Size = {1, 1};  // not used: the size comes from the capabilities
  form.ImageableArea = {1000, 2000, 99000, 148000};
  FormToRecord(form, r);
  EXPECT_EQ(r.width, 1000);
  EXPECT_EQ(r.height, 1500);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.formFlags, FORM_BUILTIN);

  FORM_INFO_1W back{};
  RecordToForm(r, back);
  EXPECT_EQ(back.Size.cx, 100000);
  EXPECT_EQ(back.Size.cy, 150000);
  EXPECT_EQ(back.ImageableArea.left, 1000);
  EXPECT_EQ(back.ImageableArea.top, 2000);
  EXPECT_EQ(back.ImageableArea.right, 99000);
  EXPECT_EQ(back.ImageableArea.bottom, 148000);
}

TEST(PaperRecordTest, NamesAreBoundedAndANewRecordIsZero) {
  PaperRecord r{};
  EXPECT_EQ(PaperName(r), u"");
  EXPECT_EQ(r.width | r.height | r.left | r.top | r.right | r.bottom, 0);
  SetPaperName(r, std::u16string(300, u'n'));
  EXPECT_EQ(PaperName(r).size(), 255u);
  EXPECT_EQ(r.Name[255], 0);
}

class PaperListTest : public paper_test::PaperMachine {
 protected:
  void AddForm(const char16_t* name, RECTL area) {
    FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(name), {area.right, area.bottom}, area};
    ASSERT_TRUE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&f))) << GetLastError();
  }
  // Papers A (with a form), B (without one) and the user-defined paper.
  void ThreePapers() {
    AddForm(u"A", {1000, 2000, 99000, 148000});
    Answers().papers = {{u"A", {1000, 1500}, 300},
                        {u"B", {800, 600}, 301},
                        {kUserDefinedPaperName, {0, 0}, kUserDefinedPaperId}};
    SetShort(PIDX_iCustomerPaperWidth, 480);
    SetShort(PIDX_iCustomerPaperHeight, 800);
    SetShort(PIDX_iPaperWidth, 1000);
    SetShort(PIDX_iPaperLength, 1500);
  }

  // Builds the list and checks it; userWidth x userLength is the size a
  // paper without a form shows.
  void CheckThreePapers(int userWidth, int userLength) {
    ThreePapers();
    PaperList list = {Record(u"stale", 1, 1)};
    ReadPrinterPapers(handle, *printer, &Capabilities, list);
    ASSERT_EQ(list.size(), 3u);

    EXPECT_EQ(PaperName(list[0]), u"A");
    EXPECT_EQ(list[0].paperId, 300);
    EXPECT_EQ(list[0].width, 1000);
    EXPECT_EQ(list[0].height, 1500);
    EXPECT_EQ(list[0].left, 10);
    EXPECT_EQ(list[0].bottom, 20);
    EXPECT_EQ(list[0].formFlags, FORM_USER);

    // B has no form: it shows the user paper size too.
    EXPECT_EQ(PaperName(list[1]), u"B");
    EXPECT_EQ(list[1].width, userWidth);
    EXPECT_EQ(list[1].height, userLength);
    EXPECT_EQ(list[1].formFlags, kNoFormFlags);

    EXPECT_EQ(PaperName(list[2]), kUserDefinedPaperName);
    EXPECT_EQ(list[2].paperId, kUserDefinedPaperId);
    EXPECT_EQ(list[2].formFlags, kNoFormFlags);
    EXPECT_EQ(list[2].left | list[2].top | list[2].right | list[2].bottom, 0);
    EXPECT_EQ(list[2].width, userWidth);
    EXPECT_EQ(list[2].height, userLength);
  }
};

// The user paper size: 3014 x 3013 unless the printer's default paper is the
// user-defined one, then 3003 x 3002 of the handed-over DEVMODE.
TEST_F(PaperListTest, ThreePapersInOrderWithTheCustomSizeWhereNoFormExists) {
  Install(9);
  CheckThreePapers(480, 800);
}

TEST_F(PaperListTest, ThreePapersWithTheDevModeSizeWhenTheDefaultPaperIsUserDefined) {
  Install(256);
  CheckThreePapers(1000, 1500);
}

TEST_F(PaperListTest, ASixtyFourUnitNameIsTakenWholeAndNoFurther) {
  Install(9);
  const std::u16string name64(64, u'L');
  FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(name64.c_str()), {50000, 30000}, {0, 0, 50000, 30000}};
  ASSERT_TRUE(AddFormW(handle, 1, reinterpret_cast<LPBYTE>(&f)));
  // The slot after it holds the next name: nothing of it may join the first.
  Answers().papers = {{name64, {500, 300}, 300}, {u"Next", {500, 300}, 301}};
  PaperList list;
  ReadPrinterPapers(handle, *printer, &Capabilities, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(PaperName(list[0]), name64);
  EXPECT_EQ(list[0].formFlags, FORM_USER);  // its form was found by that name
  EXPECT_EQ(PaperName(list[1]), u"Next");
}

// A machine with thousands of papers (an import of a large settings file
// leaves that many forms) lists every one of them, up to the most a paper id
// tells apart, each with its own form found by name in any letter case;
// when the forms cannot be listed, each is read by its name.
TEST_F(PaperListTest, EveryPaperOfALargeMachineIsListedWithItsForm) {
  Install(9);
  AddForm(u"Label 1", {1000, 2000, 49000, 28000});
  AddForm(u"LABEL last", {3000, 1000, 47000, 29000});
  struct Row {
    const char* what;
    int papers;
    DWORD failedCall;  // an injected failure of EnumFormsW, or 0
  } rows[] = {
      /* 0 */ {"more than four thousand", 4100, 0},
      /* 1 */ {"the most a paper id tells apart", kMostPapers, 0},
      /* 2 */ {"forms read by name when they cannot be listed", 4100, ERROR_ACCESS_DENIED},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::SetFormCallFailure(kov::FormCall::kEnum, rows[i].failedCall);
    Answers().papers.clear();
    for (int n = 1; n < rows[i].papers; ++n)
      Answers().papers.push_back({u"Label " + kov::Utf8ToUtf16(std::to_string(n)), {500, 300},
                                  static_cast<WORD>(300 + n)});
    Answers().papers.push_back({u"Label Last", {500, 300}, 299});
    PaperList list;
    ReadPrinterPapers(handle, *printer, &Capabilities, list);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(rows[i].papers)) << "row " << i << ": " << rows[i].what;
    EXPECT_EQ(PaperName(list.front()), u"Label 1") << "row " << i;
    EXPECT_EQ(list.front().formFlags, FORM_USER) << "row " << i;
    EXPECT_EQ(list.front().left, 10) << "row " << i;
    EXPECT_EQ(list.front().bottom, 20) << "row " << i;
    EXPECT_EQ(list[1].formFlags, kNoFormFlags) << "row " << i;
    EXPECT_EQ(PaperName(list.back()), u"Label Last") << "row " << i;
    EXPECT_EQ(list.back().paperId, 299) << "row " << i;
    EXPECT_EQ(list.back().formFlags, FORM_USER) << "row " << i;
    EXPECT_EQ(list.back().left, 30) << "row " << i;
    EXPECT_EQ(list.back().right, 30) << "row " << i;
  }
  kov::SetFormCallFailure(kov::FormCall::kEnum, 0);
}

TEST_F(PaperListTest, UnreadablePrinterOrNoPapersGiveAnEmptyList) {
  Install(9);
  ThreePapers();
  struct Row {
    const char* what;
    int count;
    bool closeHandle;
  } rows[] = {
      /* 0 */ {"capabilities answer -1", -1, false},
      /* 1 */ {"capabilities answer 0", 0, false},
      /* 2 */ {"an absurd count", 1 << 30, false},
      /* 3 */ {"count and lists disagree", 5, false},
      /* 4 */ {"the printer cannot be read", 0, true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Answers().countOverride = rows[i].count;
    if (rows[i].count == 0 && !rows[i].closeHandle) Answers().papers.clear();
    HANDLE h = handle;
    if (rows[i].closeHandle) {
      ClosePrinter(handle);
      handle = nullptr;
    }
    PaperList list = {Record(u"stale", 1, 1)};
    ReadPrinterPapers(h, *printer, &Capabilities, list);
    EXPECT_TRUE(list.empty()) << "row " << i << ": " << rows[i].what;
  }
}

class ApplyPaperTest : public paper_test::PaperMachine {
 protected:
  void SetUp() override { Install(9); }
  void SetFields(DWORD fields) { ASSERT_EQ(printer->SetPropertyData(PIDX_dwFields, &fields, 0), 0); }
  std::u16string FormNameField() {
    WCHAR name[33] = {};
    printer->GetPropertyString(PIDX_strFormName, name, 64, 0);
    return std::u16string(name, kov::U16LenBounded(name, 32));
  }
};

TEST_F(ApplyPaperTest, FormPaperSetsTheFormNameBitsAndKeepsTheOthers) {
  constexpr DWORD kOther = DM_ORIENTATION | DM_COPIES;
  SetFields(kOther | DM_PAPERLENGTH | DM_PAPERWIDTH);
  int reports = 0;
  const PaperRecord r = Record(u"Label50x30", 500, 300, 20, 20, 20, 20, 300);
  EXPECT_EQ(WritePaperChoice(*printer, r, [&] { ++reports; }), 1);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(GetDword(PIDX_dwFields), kOther | DM_FORMNAME | DM_PAPERSIZE);
  EXPECT_EQ(GetShort(PIDX_iPaperSize), 300);
  EXPECT_EQ(GetShort(PIDX_iPaperWidth), 500);
  EXPECT_EQ(GetShort(PIDX_iPaperLength), 300);
  EXPECT_EQ(publicDM.dmPaperSize, 300);
  EXPECT_EQ(FormNameField(), u"Label50x30");
  EXPECT_EQ(publicDM.dmFormName[10], 0);
  EXPECT_EQ(publicDM.dmFormName[31], 0);  // zero-padded
}

TEST_F(ApplyPaperTest, UserPaperSetsItsSizeBitsAndClearsTheFormName) {
  constexpr DWORD kOther = DM_ORIENTATION;
  SetFields(kOther | DM_FORMNAME);
  const PaperRecord r = Record(kUserDefinedPaperName, 480, 800, 0, 0, 0, 0, kUserDefinedPaperId,
                               kNoFormFlags);
  WritePaperChoice(*printer, r, nullptr);
  EXPECT_EQ(GetDword(PIDX_dwFields), kOther | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
  EXPECT_EQ(GetShort(PIDX_iPaperSize), 256);
  EXPECT_EQ(GetShort(PIDX_iPaperWidth), 480);
  EXPECT_EQ(GetShort(PIDX_iPaperLength), 800);
}

TEST_F(ApplyPaperTest, ALongNameFillsAllThirtyTwoUnitsWithoutTerminator) {
  const std::u16string name(40, u'x');
  WritePaperChoice(*printer, Record(name, 500, 300), nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(publicDM.dmFormName[i], u'x') << i;
}

}  // namespace
