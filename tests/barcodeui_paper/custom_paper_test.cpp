// The custom paper dialog's windowless rules and its spooler work: units,
// the margin rule with its two mends, save planning, the name limit, the
// number fields' filter, and creating, changing and deleting forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcodeui/paper/custom_paper_forms.h"
#include "barcode/barcodeui/paper/custom_paper_rules.h"
#include "barcode/barcodeui/paper/paper_units.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace {

using paper_test::Record;

// The catalogue's usual limits: width 19.0-104.0 mm, length 6.3-1016.0 mm.
constexpr int kMinWidth = 190, kMaxWidth = 1040, kMinLength = 63, kMaxLength = 10160;

PaperLimits Limits(int unit) { return LimitsInUnit(kMinWidth, kMaxWidth, kMinLength, kMaxLength, unit); }

TEST(PaperUnitsTest, StoredLengthsShowAndReadBackInEachUnit) {
  struct Row {
    int unit;
    int stored;
    const char16_t* shown;
    const char16_t* typed;
    int read;
  } rows[] = {
      /* 0 */ {kUnitCm, 500, u"5.00", u"2.55", 255},  // the typed decimal, not 2.55 x 100 in binary
      /* 1 */ {kUnitMm, 500, u"50.00", u"50.09", 500},
      /* 2 */ {kUnitInch, 500, u"1.97", u"1", 254},
      /* 3 */ {-1, 500, u"1.97", u"2", 508},  // no selection counts as inches
      /* 4 */ {kUnitCm, 0, u"0.00", u"abc", 0},  // no number reads as 0
      /* 5 */ {kUnitCm, -150, u"-1.50", u"-1.5", -150},
      /* 6 */ {kUnitMm, 1040, u"104.00", u"1.2.3", 12},  // the leading number
      /* 7 */ {kUnitCm, 1, u"0.01", u"99999999999", INT32_MAX},
      /* 8 */ {kUnitCm, 230, u"2.30", u"2.30", 230},
      /* 9 */ {kUnitCm, 29, u"0.29", u"0.29", 29},
      /* 10 */ {kUnitCm, 1, u"0.01", u"-99999999999", INT32_MIN},
      /* 11 */ {kUnitInch, 292, u"1.15", u"1.159", 294},  // 294.386, truncated
      /* 12 */ {kUnitInch, 127, u"0.50", u"0.005", 1},    // 1.27
      /* 13 */ {kUnitMm, 10, u"1.00", u" +001.0009", 10},
      /* 14 */ {kUnitCm, 0, u"0.00", u"-0.009", 0},  // toward zero
      /* 15 */ {kUnitInch, 0, u"0.00", u"-.5", -127},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(FormatInUnit(rows[i].stored, rows[i].unit), rows[i].shown) << "row " << i;
    EXPECT_EQ(TenthsFromText(rows[i].typed, rows[i].unit), rows[i].read) << "row " << i;
  }
  EXPECT_EQ(FormatRange(1.9, 10.4), u"[1.90 - 10.40]");
}

PaperFieldTexts Texts(const char16_t* width, const char16_t* height, const char16_t* left,
                      const char16_t* top, const char16_t* right, const char16_t* bottom,
                      const char16_t* name = u"Paper") {
  return {name, width, height, left, top, right, bottom};
}

TEST(MarginRuleTest, KeepsOneUnitOfThePaperFree) {
  struct Row {
    PaperFieldTexts texts;
    Margin margin;
    const char16_t* corrected;  // null: the text stays
  } rows[] = {
      // With the width at 10.00 and the right margin at 3.00, 7 turns into 6.00.
      /* 0 */ {Texts(u"10.00", u"5.00", u"7", u"0", u"3.00", u"0"), Margin::kLeft, u"6.00"},
      /* 1 */ {Texts(u"10.00", u"5.00", u"6", u"0", u"3.00", u"0"), Margin::kLeft, nullptr},
      /* 2 */ {Texts(u"10.00", u"5.00", u"-1", u"0", u"3.00", u"0"), Margin::kLeft, u"0.00"},
      /* 3 */ {Texts(u"10.00", u"5.00", u"0", u"3.5", u"0", u"0.50"), Margin::kTop, nullptr},
      /* 4 */ {Texts(u"10.00", u"5.00", u"0", u"3.6", u"0", u"0.50"), Margin::kTop, u"3.50"},
      /* 5 */ {Texts(u"10.00", u"5.00", u"2.00", u"0", u"8", u"0"), Margin::kRight, u"7.00"},
      /* 6 */ {Texts(u"10.00", u"5.00", u"0", u"1.00", u"0", u"4"), Margin::kBottom, u"3.00"},
      // Mend: no negative value for a size under one unit plus the other side.
      /* 7 */ {Texts(u"0.75", u"5.00", u"0.00", u"0", u"0.00", u"0"), Margin::kLeft, nullptr},
      /* 8 */ {Texts(u"0.75", u"5.00", u"0.1", u"0", u"0.00", u"0"), Margin::kLeft, u"0.00"},
      /* 9 */ {Texts(u"", u"5.00", u"0.00", u"0", u"0.00", u"0"), Margin::kRight, nullptr},
      /*10 */ {Texts(u"5.00", u"5.00", u"0.00", u"0", u"6.00", u"0"), Margin::kLeft, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::optional<std::u16string> got = CorrectMargin(rows[i].texts, rows[i].margin);
    if (rows[i].corrected == nullptr)
      EXPECT_FALSE(got.has_value()) << "row " << i << ": " << (got ? got->size() : 0);
    else
      EXPECT_EQ(got.value_or(u"(none)"), rows[i].corrected) << "row " << i;
  }
}

// Each text the rule writes raises its change notification, which runs the
// rule again, as the edit control does. The chain has to end.
int RunChangeChain(PaperFieldTexts& texts, Margin margin) {
  std::u16string PaperFieldTexts::*field = margin == Margin::kLeft    ? &PaperFieldTexts::left
                                           : margin == Margin::kRight ? &PaperFieldTexts::right
                                           : margin == Margin::kTop   ? &PaperFieldTexts::top
                                                                      : &PaperFieldTexts::bottom;
  int writes = 0;
  while (auto next = CorrectMargin(texts, margin)) {
    texts.*field = *next;
    if (++writes > 10) break;
  }
  return writes;
}

// Opening in mode add shows the minimum width and length; in inches the width
// is under one unit, in centimetres the length: the rule once recursed without
// end there. An emptied width did the same.
TEST(MarginRuleTest, ChangeChainsEndForSizesUnderOneUnit) {
  struct Row {
    int unit;
    bool emptyWidth;
  } rows[] = {{kUnitCm, false}, {kUnitInch, false}, {kUnitMm, false}, {kUnitCm, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    PaperFieldTexts texts = TextsForRecord(nullptr, rows[i].unit, Limits(rows[i].unit));
    if (rows[i].emptyWidth) texts.width.clear();
    for (Margin m : {Margin::kLeft, Margin::kTop, Margin::kRight, Margin::kBottom}) {
      // Typing a margin starts the chain.
      PaperFieldTexts typed = texts;
      (m == Margin::kLeft ? typed.left : m == Margin::kTop ? typed.top : m == Margin::kRight ? typed.right : typed.bottom) = u"0.5";
      EXPECT_LE(RunChangeChain(typed, m), 1) << "row " << i << " margin " << static_cast<int>(m);
      EXPECT_GE(ReadNumber(typed.left), 0) << "row " << i;
      EXPECT_GE(ReadNumber(typed.top), 0) << "row " << i;
    }
  }
}

// Showing a row writes its own values: a left margin of 6 cm on a 10 cm paper
// is shown as 6.00 even after a row whose right margin was 5 cm.
TEST(MarginRuleTest, ShowingARecordKeepsItsValuesWhateverWasShownBefore) {
  const PaperRecord first = Record(u"First", 1000, 500, 0, 0, 500, 0);
  const PaperRecord second = Record(u"Second", 1000, 500, 600, 0, 200, 0);
  const PaperFieldTexts before = TextsForRecord(&first, kUnitCm, Limits(kUnitCm));
  EXPECT_EQ(before.right, u"5.00");
  const PaperFieldTexts shown = TextsForRecord(&second, kUnitCm, Limits(kUnitCm));
  EXPECT_EQ(shown.left, u"6.00");
  EXPECT_EQ(shown.right, u"2.00");
  for (Margin m : {Margin::kLeft, Margin::kTop, Margin::kRight, Margin::kBottom})
    EXPECT_FALSE(CorrectMargin(shown, m).has_value()) << static_cast<int>(m);
  // Save stores what was shown.
  const SavePlan plan = PlanSave(shown, kUnitCm, Limits(kUnitCm), CustomPaperMode::kModify);
  ASSERT_TRUE(plan.ok);
  EXPECT_EQ(plan.record.left, 600);
  EXPECT_EQ(plan.record.right, 200);

  const PaperFieldTexts none = TextsForRecord(nullptr, kUnitMm, Limits(kUnitMm));
  EXPECT_EQ(none.name, u"New Name");
  EXPECT_EQ(none.width, u"19.00");
  EXPECT_EQ(none.height, u"6.30");
  EXPECT_EQ(none.left, u"0.00");
  EXPECT_EQ(none.bottom, u"0.00");
}

// "-": the text stays as typed. A limit typed in another form ("1.9" for
// 1.90) is no value outside the range and is left alone.
TEST(SizeCorrectionTest, BelowTheMinimumThenAboveTheMaximum) {
  const struct {
    const char16_t* typed;
    const char16_t* shown;
  } rows[] = {
      {u"1", u"1.90"},  {u"50", u"10.40"}, {u"", u"1.90"},   {u"5", u"-"},
      {u"10.40", u"-"}, {u"1.90", u"-"},   {u"1.9", u"-"},   {u"10.4", u"-"},
      {u"1.899", u"1.90"}, {u"10.41", u"10.40"},
  };
  for (std::size_t row = 0; row < std::size(rows); ++row)
    EXPECT_EQ(CorrectSize(rows[row].typed, 1.9, 10.4).value_or(u"-"), rows[row].shown) << "row " << row;
}

// Enter saves before the fields lose the focus: Save applies the same
// corrections, so no size outside the limits reaches the spooler.
TEST(SavePlanTest, SizesAreCorrectedAndRefusalsNameTheirMessage) {
  struct Row {
    PaperFieldTexts texts;
    int unit;
    CustomPaperMode mode;
    const char* message;  // null: saved
    int width, height, left, right;
  } rows[] = {
      /* 0 */ {Texts(u"50", u"30", u"2", u"2", u"2", u"2"), kUnitMm, CustomPaperMode::kAdd, nullptr, 500, 300, 20, 20},
      /* 1 */ {Texts(u"0", u"30", u"0", u"0", u"0", u"0"), kUnitMm, CustomPaperMode::kAdd, nullptr, 190, 300, 0, 0},
      /* 2 */ {Texts(u"-5", u"-3", u"0", u"0", u"0", u"0"), kUnitCm, CustomPaperMode::kAdd, nullptr, 190, 63, 0, 0},
      /* 3 */ {Texts(u"50", u"2000", u"0", u"0", u"0", u"0"), kUnitCm, CustomPaperMode::kModify, nullptr, 1040, 10160, 0, 0},
      /* 4 */ {Texts(u"", u"", u"", u"", u"", u""), kUnitInch, CustomPaperMode::kAdd, nullptr, 190, 63, 0, 0},
      // Margins left over from a wider paper are brought within the new width.
      /* 5 */ {Texts(u"30", u"30", u"25", u"0", u"10", u"0"), kUnitMm, CustomPaperMode::kAdd, nullptr, 300, 300, 190, 100},
      /* 6 */ {Texts(u"50", u"30", u"-2", u"0", u"0", u"0"), kUnitMm, CustomPaperMode::kAdd, nullptr, 500, 300, 0, 0},
      /* 7 */ {Texts(u"50", u"30", u"0", u"0", u"0", u"0", u"0123456789012345678901234567890"), kUnitMm, CustomPaperMode::kAdd, nullptr, 500, 300, 0, 0},
      /* 8 */ {Texts(u"50", u"30", u"0", u"0", u"0", u"0", u"01234567890123456789012345678901"), kUnitMm, CustomPaperMode::kAdd, kMsgNameTooLong, 0, 0, 0, 0},
      // A form's own long name (the field is disabled in modify mode) is kept.
      /* 9 */ {Texts(u"50", u"30", u"0", u"0", u"0", u"0", u"0123456789012345678901234567890123456789"), kUnitMm, CustomPaperMode::kModify, nullptr, 500, 300, 0, 0},
      // The typed decimal exactly: 2.30 x 100, 0.57 x 100 and the like are
      // below 230 and 57 in binary floating point.
      /* 10 */ {Texts(u"5.69", u"4.10", u"0.57", u"0", u"1.13", u"0"), kUnitCm, CustomPaperMode::kAdd, nullptr, 569, 410, 57, 113},
      /* 11 */ {Texts(u"2.30", u"4.10", u"0", u"0", u"1.14", u"0"), kUnitCm, CustomPaperMode::kAdd, nullptr, 230, 410, 0, 114},
      /* 12 */ {Texts(u"1.50", u"2.5", u"0.25", u"0", u"0.005", u"0"), kUnitInch, CustomPaperMode::kAdd, nullptr, 381, 635, 63, 1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const SavePlan plan = PlanSave(r.texts, r.unit, Limits(r.unit), r.mode);
    if (r.message != nullptr) {
      EXPECT_FALSE(plan.ok) << "row " << i;
      EXPECT_STREQ(plan.messageKey, r.message) << "row " << i;
      continue;
    }
    ASSERT_TRUE(plan.ok) << "row " << i << ": " << (plan.messageKey ? plan.messageKey : "");
    EXPECT_EQ(plan.record.width, r.width) << "row " << i;
    EXPECT_EQ(plan.record.height, r.height) << "row " << i;
    EXPECT_EQ(plan.record.left, r.left) << "row " << i;
    EXPECT_EQ(plan.record.right, r.right) << "row " << i;
    EXPECT_EQ(PaperName(plan.record), r.texts.name) << "row " << i;
    // What the fields then show reads back as the record.
    EXPECT_EQ(TenthsFromText(plan.texts.width, r.unit), r.width) << "row " << i;
    FORM_INFO_1W form{};
    RecordToForm(plan.record, form);
    EXPECT_LT(form.ImageableArea.left, form.ImageableArea.right) << "row " << i;
    EXPECT_LT(form.ImageableArea.top, form.ImageableArea.bottom) << "row " << i;
  }
}

// The corrections hold a size to its limits, but a limit may itself leave no
// paper: a printer whose limits cannot be read answers 0 for all four, and a
// minimum of a tenth of a millimetre shows as 0.00 inch. What is left has no
// printable area; it is refused with its mode's failure message and never
// reaches the spooler.
TEST(SavePlanTest, APaperWithoutAPrintableAreaIsRefused) {
  const PaperLimits none = LimitsInUnit(0, 0, 0, 0, kUnitMm);
  const struct {
    PaperLimits limits;
    int unit;
    PaperFieldTexts texts;
    CustomPaperMode mode;
    const char* message;
  } rows[] = {
      /* 0 */ {none, kUnitMm, Texts(u"50", u"30", u"0", u"0", u"0", u"0"), CustomPaperMode::kAdd, kMsgAddFormFailed},
      /* 1 */ {none, kUnitMm, Texts(u"50", u"30", u"0", u"0", u"0", u"0"), CustomPaperMode::kModify, kMsgSetFormFailed},
      // Within limits from 0, but less than a tenth of a millimetre wide.
      /* 2 */ {LimitsInUnit(0, 1040, 63, 10160, kUnitMm), kUnitMm, Texts(u"0.04", u"30", u"0", u"0", u"0", u"0"),
               CustomPaperMode::kAdd, kMsgAddFormFailed},
      // Corrected up to the minimum, which shows as 0.00.
      /* 3 */ {LimitsInUnit(1, 1040, 63, 10160, kUnitInch), kUnitInch, Texts(u"0.001", u"2", u"0", u"0", u"0", u"0"),
               CustomPaperMode::kModify, kMsgSetFormFailed},
      /* 4 */ {LimitsInUnit(190, 1040, 0, 10160, kUnitCm), kUnitCm, Texts(u"5", u"0", u"0", u"0", u"0", u"0"),
               CustomPaperMode::kAdd, kMsgAddFormFailed},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const SavePlan plan = PlanSave(rows[i].texts, rows[i].unit, rows[i].limits, rows[i].mode);
    EXPECT_FALSE(plan.ok) << "row " << i;
    EXPECT_STREQ(plan.messageKey, rows[i].message) << "row " << i;
  }
}

class CustomPaperFormsTest : public paper_test::PaperMachine {
 protected:
  void SetUp() override { Install(9); }
  PaperRecord Planned(const PaperFieldTexts& texts, int unit, CustomPaperMode mode) {
    const SavePlan plan = PlanSave(texts, unit, Limits(unit), mode);
    EXPECT_TRUE(plan.ok);
    return plan.record;
  }
};

TEST_F(CustomPaperFormsTest, AddingALabelInMillimetresMakesItsForm) {
  const PaperRecord r = Planned(Texts(u"50", u"30", u"2", u"2", u"2", u"2", u"Label50x30"), kUnitMm,
                                CustomPaperMode::kAdd);
  const FormResult result = CreateForm(handle, r, EnumFormNames(handle));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.messageKey, nullptr);
  SpoolerForm form;
  ASSERT_TRUE(ReadSpoolerForm(handle, u"Label50x30", form));
  EXPECT_EQ(form.name, u"Label50x30");
  EXPECT_EQ(form.info.Flags, FORM_USER);
  EXPECT_EQ(form.info.Size.cx, 50000);
  EXPECT_EQ(form.info.Size.cy, 30000);
  EXPECT_EQ(form.info.ImageableArea.left, 2000);
  EXPECT_EQ(form.info.ImageableArea.top, 2000);
  EXPECT_EQ(form.info.ImageableArea.right, 48000);
  EXPECT_EQ(form.info.ImageableArea.bottom, 28000);
  const std::vector<std::u16string> names = EnumFormNames(handle);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), u"Label50x30");
}

TEST_F(CustomPaperFormsTest, NamesInUseAreRefusedBeforeTheSpoolerIsAsked) {
  const std::vector<std::u16string> names = EnumFormNames(handle);
  ASSERT_FALSE(names.empty());
  for (const char16_t* name : {u"user DEFINED", u"a4", u"LETTER"}) {
    kov::ResetFormCallsForTesting();
    const FormResult result = CreateForm(handle, Record(name, 500, 300), names);
    EXPECT_FALSE(result.ok);
    EXPECT_STREQ(result.messageKey, kMsgAddFormNameExists);
    EXPECT_EQ(kov::FormCallCount(kov::FormCall::kAdd), 0);
  }
  // With the listing failed only "User defined" is known to be taken.
  kov::SetFormCallFailure(kov::FormCall::kEnum, ERROR_ACCESS_DENIED);
  const std::vector<std::u16string> none = EnumFormNames(handle);
  EXPECT_TRUE(none.empty());
  EXPECT_STREQ(CreateForm(handle, Record(u"User Defined", 500, 300), none).messageKey,
               kMsgAddFormNameExists);
  // a4 reaches the spooler, which refuses it.
  EXPECT_STREQ(CreateForm(handle, Record(u"a4", 500, 300), none).messageKey, kMsgAddFormFailed);
  kov::SetFormCallFailure(kov::FormCall::kEnum, 0);
  kov::SetFormCallFailure(kov::FormCall::kAdd, ERROR_ACCESS_DENIED);
  EXPECT_STREQ(CreateForm(handle, Record(u"Fresh", 500, 300), names).messageKey, kMsgAddFormFailed);
}

// The spooler's size query fails as Windows' does, so the change has to read
// the form and set it: it once counted the size query's failure as the end.
TEST_F(CustomPaperFormsTest, ModifyReallyChangesTheFormKeepingNameAndFlags) {
  ASSERT_TRUE(CreateForm(handle, Record(u"Label50x30", 500, 300, 20, 20, 20, 20), {}).ok);
  const PaperRecord wider = Planned(Texts(u"60", u"30", u"2", u"2", u"2", u"2", u"LABEL50X30"),
                                    kUnitMm, CustomPaperMode::kModify);
  const FormResult result = ModifyForm(handle, wider, EnumFormNames(handle));
  ASSERT_TRUE(result.ok) << (result.messageKey ? result.messageKey : "");
  SpoolerForm form;
  ASSERT_TRUE(ReadSpoolerForm(handle, u"Label50x30", form));
  EXPECT_EQ(form.name, u"Label50x30");
  EXPECT_EQ(form.info.Flags, FORM_USER);
  EXPECT_EQ(form.info.Size.cx, 60000);
  EXPECT_EQ(form.info.ImageableArea.right, 58000);
  EXPECT_EQ(kov::FormCallCount(kov::FormCall::kSet), 1);
}

TEST_F(CustomPaperFormsTest, ModifyFailuresAreReportedOrSilentAsTheDialogShowsThem) {
  ASSERT_TRUE(CreateForm(handle, Record(u"Mine", 500, 300), {}).ok);
  ASSERT_TRUE(kov::AddPrinterForm({u"Driver", FORM_PRINTER, {40000, 20000}, {0, 0, 40000, 20000}}));
  const std::vector<std::u16string> names = EnumFormNames(handle);
  struct Row {
    const char* what;
    const char16_t* name;
    std::vector<std::u16string> list;
    kov::FormCall failing;
    const char* message;
  } rows[] = {
      /* 0 */ {"not in the name list: silent", u"Nope", names, kov::FormCall::kCount, nullptr},
      /* 1 */ {"gone from the spooler", u"Gone", {u"Gone"}, kov::FormCall::kCount, kMsgSetFormFailed},
      /* 2 */ {"the read fails", u"Mine", names, kov::FormCall::kGet, kMsgSetFormFailed},
      /* 3 */ {"the spooler refuses", u"Mine", names, kov::FormCall::kSet, kMsgSetFormFailed},
      /* 4 */ {"a built-in form", u"A4", names, kov::FormCall::kCount, kMsgSetFormFailed},
      /* 5 */ {"a printer form", u"Driver", names, kov::FormCall::kCount, kMsgSetFormFailed},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::ResetFormCallsForTesting();
    kov::SetFormCallFailure(rows[i].failing, ERROR_ACCESS_DENIED);
    const FormResult result = ModifyForm(handle, Record(rows[i].name, 600, 300), rows[i].list);
    EXPECT_FALSE(result.ok) << "row " << i << ": " << rows[i].what;
    if (rows[i].message == nullptr)
      EXPECT_EQ(result.messageKey, nullptr) << "row " << i;
    else
      EXPECT_STREQ(result.messageKey, rows[i].message) << "row " << i;
  }
  kov::ResetFormCallsForTesting();
  SpoolerForm mine;
  ASSERT_TRUE(ReadSpoolerForm(handle, u"Mine", mine));
  EXPECT_EQ(mine.info.Size.cx, 50000);
}

TEST_F(CustomPaperFormsTest, DeletedNameCanBeAddedAgainAndRefusedDeletesAreFalse) {
  ASSERT_TRUE(CreateForm(handle, Record(u"Label", 500, 300), {}).ok);
  EXPECT_FALSE(DeleteForm(handle, u"A4"));
  EXPECT_FALSE(DeleteForm(handle, u"Nope"));
  ASSERT_TRUE(DeleteForm(handle, u"label"));
  EXPECT_TRUE(CreateForm(handle, Record(u"Label", 400, 300), EnumFormNames(handle)).ok);
}

// A name of 31 units, the most the dialog takes, comes back unchanged from the
// DEVMODE's form name after it is chosen.
TEST_F(CustomPaperFormsTest, TheLongestNameRoundTripsThroughTheDevMode) {
  const std::u16string name(kMaxCustomPaperName, u'N');
  const PaperRecord r = Planned(Texts(u"50", u"30", u"0", u"0", u"0", u"0", name.c_str()), kUnitMm,
                                CustomPaperMode::kAdd);
  ASSERT_TRUE(CreateForm(handle, r, EnumFormNames(handle)).ok);
  WritePaperChoice(*printer, r, nullptr);
  WCHAR field[33] = {};
  printer->GetPropertyString(PIDX_strFormName, field, 64, 0);
  const std::u16string back(field);
  EXPECT_EQ(back, name);
  SpoolerForm form;
  EXPECT_TRUE(ReadSpoolerForm(handle, back, form));
}

}  // namespace
