// The Dithering page in a sheet and its preview dialog over the real image
// library: the preset list in both languages, the preset in use and the
// sheet's state, deleting, preset names, the signed-integer edit, and the
// preview's computations, limits, defaults, visibility, OK and Save As.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "barcode/barcodeui/halftone/dither_image.h"
#include "barcode/barcodeui/halftone/dithering_page.h"
#include "barcode/barcodeui/halftone/name_input_dialog.h"
#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/halftone/preview_dialog.h"
#include "barcode/common/global_dll_rastrum.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/property_writes.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/user/prsht.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_halftone/halftone_side.h"
#include "tests/support/picture_match.h"
#include "tests/support/last_of.h"
#include "tests/support/temp_folder.h"

namespace {

using kov::halftone::PresetKind;
using kov::halftone::PresetName;

// Control ids on the page: the preset list box (row 0 is System Default, each later row is slot
// plus one), the delete button, and a button the tests find disabled under System Default and
// enabled once a preset is picked.
constexpr int kList = 1447, kDelete = 1506, kAdvanced = 1539;

// Each test sets printer properties through side first, then calls Open, so the page reads those
// values when it is built and shown; TearDown undoes Open and may be called by hand between runs.
class DitheringPage : public ::testing::Test {
 protected:
  // The language is set before the page exists because the list's built-in names are filled in the
  // language shown, and the engine is reset so a new page starts from a fresh window engine.
  void Open(int language = 1) {
    side.SetLanguage(language);
    kov::ui::ResetEngine();
    page = new CDocPage_Dithering(*side.Owner());
    sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
    // An ASSERT in a helper only leaves Open, not the calling test, so a test goes on even when
    // the page failed to build.
    ASSERT_NE(page->GetHwnd(), nullptr);
  }
  // The sheet window is destroyed before the page object is deleted, because the sheet still holds
  // the page's window. Nulling both pointers makes a second call harmless: DestroyWindow is
  // skipped and deleting null does nothing.
  void TearDown() override {
    if (sheet) DestroyWindow(sheet);
    delete page;
    sheet = nullptr;
    page = nullptr;
    kov::ui::ResetEngine();
  }
  HWND Item(int id) const { return GetDlgItem(page->GetHwnd(), id); }
  // Reads every row of the list box in order into a 64-unit buffer; preset names stay within 20
  // units, so a row fits.
  std::vector<std::u16string> Entries() const {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(Item(kList), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR buf[64] = {};
      SendMessageW(Item(kList), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  int Selection() const { return static_cast<int>(SendMessageW(Item(kList), LB_GETCURSEL, 0, 0)); }
  // The sheet's received messages as text; tests check the last one's start with rfind(prefix, 0)
  // == 0.
  std::vector<std::string> SheetLog() const { return kov::ui::SheetLog(sheet); }
  // Reads a 32-bit property; index 0 by default, and for per-preset properties the index is the
  // preset slot, as in Int(PIDX_iParaBlockSize, 5).
  int Int(int id, int index = 0) {
    int32_t v = 0;
    side.Printer()->GetPropertyData(id, &v, index);
    return v;
  }
  void SetInt(int id, int32_t v, int index = 0) { side.Printer()->SetPropertyData(id, &v, index); }
  float Float(int id, int index) {
    float v = 0;
    side.Printer()->GetPropertyData(id, &v, index);
    return v;
  }
  void SetFloat(int id, float v, int index) { side.Printer()->SetPropertyData(id, &v, index); }

  // Holds the printer and the page's owner; the language it reports decides the names the page
  // lists.
  halftone_test::HalftoneSide side;
  CDocPage_Dithering* page = nullptr;
  HWND sheet = nullptr;
};

TEST_F(DitheringPage, ListsThePresetsInTheLanguageShownAndNamesTheBuiltInOnes) {
  // Preset 1 in use, so the selection checked after the language change is not row 0.
  SetInt(PIDX_iPresetType, 1);
  Open(1);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"System Default", u"General", u"Receipt",
                                                    u"Waybill", u"Curve Chart", u"Diagram"}));
  // Slot 3 is list row 4: the list puts System Default first, then slots 0 to 4.
  EXPECT_EQ(PresetName(side.Printer(), 3), u"Curve Chart");
  EXPECT_FALSE(page->LibraryUnavailable());
  EXPECT_NE(page->Thumbnail(), nullptr);  // the preset in use has its picture
  const int selected = Selection();

  // Shown again in Chinese: the built-in names follow, the selection stays.
  side.SetLanguage(0);
  // Hiding and showing the page again makes it refill the list in the language now set.
  ShowWindow(page->GetHwnd(), SW_HIDE);
  ShowWindow(page->GetHwnd(), SW_SHOW);
  EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"系统默认", u"通用", u"小票", u"面单", u"曲线图",
                                                    u"示意图"}));
  EXPECT_EQ(PresetName(side.Printer(), 0), u"通用");
  EXPECT_EQ(Selection(), selected);
}

TEST_F(DitheringPage, AnUnnamedUserPresetIsListedByItsNumberEvenInEnglish) {
  // Slot 6 gets kind 1 but no name, so the page has to make a label for it. It is the second user
  // slot after slot 5, hence the number 2.
  SetInt(PIDX_iImageType, 1, 6);
  Open(1);
  EXPECT_EQ(kovtest::LastOf(Entries()), u"自定义2");
  EXPECT_EQ(PresetName(side.Printer(), 6), u"");
}

TEST_F(DitheringPage, ThePresetInUseAndTheSheetsState) {
  // -1 is System Default, shown as row 0, which has no picture and nothing to delete.
  SetInt(PIDX_iPresetType, -1);
  Open(1);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(page->Thumbnail(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(Item(kDelete)));
  EXPECT_FALSE(IsWindowEnabled(Item(kAdvanced)));

  // Row 4 maps to slot 3, which is written as the preset in use and marks the sheet changed.
  kov::ui::PickItem(Item(kList), 4);  // Curve Chart, slot 3
  EXPECT_EQ(Int(PIDX_iPresetType), 3);
  EXPECT_TRUE(IsWindowEnabled(Item(kAdvanced)));
  EXPECT_EQ(kovtest::LastOf(SheetLog()).rfind("PSM_CHANGED", 0), 0u);
  // Slot 6 holds no preset, so the call changes neither the list nor the property.
  page->SelectPresetByIndex(6);  // a slot the list does not hold: the choice stays
  EXPECT_EQ(Selection(), 4);
  EXPECT_EQ(Int(PIDX_iPresetType), 3);
  // Returning to the starting value makes the page report PSM_UNCHANGED, not another change.
  kov::ui::PickItem(Item(kList), 0);  // back to the baseline
  EXPECT_EQ(Int(PIDX_iPresetType), -1);
  EXPECT_EQ(kovtest::LastOf(SheetLog()).rfind("PSM_UNCHANGED", 0), 0u);
}

// Choosing a preset sets the colour mode: 2 for a preset, 0 (mono) for
// "System Default". With Unidrv's core helper published the write carries
// index 1 and reaches the helper's ColorMode feature; without it, index 0.
TEST(DitheringPageColourMode, APresetsColourModeGoesThroughTheHelperThePrinterHas) {
  // One row per case: whether the core helper is present, the row picked, the index the single
  // colour-mode write must carry, and the helper's ColorMode option afterwards (none checked
  // without the helper).
  const struct {
    bool coreHelper;
    int pick;             // list row: 0 System Default, 4 Curve Chart
    int index;            // the index the colour-mode write carries
    const char* feature;  // the core helper's ColorMode afterwards
  } rows[] = {
      {true, 4, 1, "Option3"},
      {true, 0, 1, "Option1"},
      {false, 4, 0, nullptr},
      {false, 0, 0, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    halftone_test::HalftoneSide side(1, true, r.coreHelper);
    // Starts from slot 3 when picking row 0 and from -1 when picking row 4, so every pick differs
    // from the start.
    int32_t start = r.pick == 0 ? 3 : -1;  // another preset first, so the pick is a change
    BYTE gray = 1;                         // "Option2", neither answer
    side.Printer()->SetPropertyData(PIDX_iPresetType, &start, 0);
    // The starting colour mode is written at the same index the page will use, so a write the page
    // skips would leave Option2 and fail the feature check.
    side.Printer()->SetPropertyData(PIDX_bColorMode, &gray, r.coreHelper ? 1 : 0);
    kov::ui::ResetEngine();
    auto* page = new CDocPage_Dithering(*side.Owner());
    HWND sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
    std::vector<int> indexes;
    // Records the index of each colour-mode write made by the pick; exactly one write is expected.
    kov::SetPropertyWriteHook([&](const kov::PropertyWrite& w) {
      if (w.id == PIDX_bColorMode) indexes.push_back(w.index);
    });
    kov::ui::PickItem(GetDlgItem(page->GetHwnd(), kList), r.pick);
    // The hook is cleared before the checks and teardown, so writes made while closing the sheet
    // are not counted.
    kov::SetPropertyWriteHook(nullptr);
    EXPECT_EQ(indexes, std::vector<int>{r.index}) << "row " << i;
    if (r.feature != nullptr) {
      EXPECT_EQ(side.CoreOption("ColorMode"), r.feature) << "row " << i;
    }
    // Same order as TearDown: the sheet's window first, then the page object.
    DestroyWindow(sheet);
    delete page;
    kov::ui::ResetEngine();
  }
}

TEST_F(DitheringPage, APresetInUseNamingAnEmptySlotIsDroppedOnTheFirstShow) {
  // Slot 6 holds no preset, so on the first show the page falls back to -1 and marks the sheet
  // changed.
  SetInt(PIDX_iPresetType, 6);  // slot 6 is empty
  Open(1);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Int(PIDX_iPresetType), -1);
  ASSERT_FALSE(SheetLog().empty());
  EXPECT_EQ(kovtest::LastOf(SheetLog()).rfind("PSM_CHANGED", 0), 0u);
}

TEST_F(DitheringPage, DeletingAUserPresetAnsweredNoThenYes) {
  // A user preset of kind 2 in slot 5 with non-default parameters, so the reset table checked
  // below shows values that really moved.
  SetInt(PIDX_iImageType, 2, 5);
  kov::halftone::WritePresetName(side.Printer(), 5, u"mine");
  SetInt(PIDX_iParaBlockSize, 151, 5);
  SetFloat(PIDX_fParaRGBMinValueRatio, 0.3f, 5);
  SetFloat(PIDX_fParaBorderEnhance, 2.5f, 5);
  SetFloat(PIDX_fParaBrightEnhance, 3.5f, 5);
  SetInt(PIDX_iPresetType, 5);
  Open(1);
  ASSERT_EQ(kovtest::LastOf(Entries()), u"mine");
  ASSERT_TRUE(IsWindowEnabled(Item(kDelete)));  // the clicks below need it

  // Answering No must leave the preset, its kind and its row untouched.
  kov::ui::SetMessageBoxScript([](const kov::ui::MessageBoxCall&) { return IDNO; });
  kov::ui::Click(Item(kDelete));
  EXPECT_EQ(PresetKind(side.Printer(), 5), 2);
  EXPECT_EQ(kovtest::LastOf(Entries()), u"mine");

  kov::ui::SetMessageBoxScript([](const kov::ui::MessageBoxCall&) { return IDYES; });
  kov::ui::Click(Item(kDelete));
  // The confirmation is a Yes/No question box.
  EXPECT_EQ(kovtest::LastOf(kov::ui::MessageBoxLog()).flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(PresetKind(side.Printer(), 5), -1);
  EXPECT_EQ(Entries().size(), 6u);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Int(PIDX_iPresetType), -1);
  EXPECT_EQ(PresetName(side.Printer(), 5), u"");
  // The reset table.
  const int ints[] = {0, 0, 0, 0, 0, 0, 120, 1, 128, 81, 20, 60, 253, 230, 128};
  // Walks 15 consecutive property ids from PIDX_iHalftoneMethod, so the order of ints must match
  // the order of those ids.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Int(PIDX_iHalftoneMethod + i, 5), ints[i]) << i;
  EXPECT_FLOAT_EQ(Float(PIDX_fParaRGBMinValueRatio, 5), 0.6f);
  EXPECT_FLOAT_EQ(Float(PIDX_fParaBorderEnhance, 5), 1.0f);
  EXPECT_FLOAT_EQ(Float(PIDX_fParaBrightEnhance, 5), 1.0f);
  // The freed slot is the first a new preset takes.
  EXPECT_EQ(page->AddUserPreset(u"again", 1), 5);
}

TEST_F(DitheringPage, PresetNames) {
  // The reserved names checked are the built-ins in the language shown, English here.
  Open(1);  // the built-in names are written in English
  const struct {
    std::u16string typed;
    const char16_t* refusal;
  } cases[] = {
      {u"", u"IDS_NAME_EMPTY_MESSAGE"},
      {u"   ", u"IDS_NAME_EMPTY_MESSAGE"},
      {std::u16string(21, u'x'), u"IDS_NAME_TOO_LONG_MESSAGE"},
      {u"general", u"IDS_NAME_ALREADY_NAME_MESSAGE"},
      {u"SYSTEM DEFAULT", u"IDS_NAME_ALREADY_NAME_MESSAGE"},
      {u"系统默认", u""},  // reserved only while Chinese is shown
      {u"  Photo  ", u""},
      {std::u16string(20, u'y'), u""},
  };
  // CheckPresetName returns the refusal's resource name, or an empty string when the name is
  // accepted. Blank names count as empty, 21 units is too long while 20 passes, built-in names
  // match in any case, and the Chinese built-in is free while English is shown.
  for (const auto& c : cases) {
    std::u16string accepted;
    EXPECT_EQ(kov::halftone::CheckPresetName(side.Printer(), c.typed, 1, &accepted), c.refusal)
        << kov::Utf16ToUtf8(c.typed);
  }
  // A 20-unit name fills its field without a terminator and reads back whole.
  const std::u16string twenty(20, u'y');
  // With every user slot free, the first new preset lands in slot 5.
  ASSERT_EQ(page->AddUserPreset(twenty, 0), 5);
  char16_t field[21];
  // The field is prefilled with '#', so any unit written past the 20-unit name would show in
  // field[20].
  std::fill(std::begin(field), std::end(field), u'#');
  side.Printer()->GetPropertyString(PIDX_strPresetName, field, 40, 5);
  EXPECT_EQ(field[19], u'y');
  EXPECT_EQ(field[20], u'#');  // nothing written past the field
  EXPECT_EQ(PresetName(side.Printer(), 5), twenty);
}

// Each case: the text, the selection [start, end) that the typed unit replaces, the unit, and
// whether it is accepted. A minus goes only at position 0 with no other minus left, e.g. "-5" with
// 0..1 selected takes '-'. No digit goes before a leading minus, and backspace (8) is always
// taken.
TEST(IntEdit, OneLeadingMinusAndDigits) {
  const struct {
    const char16_t* text;
    int start, end;
    char16_t c;
    bool accepted;
  } cases[] = {
      {u"", 0, 0, u'-', true},     {u"-", 1, 1, u'-', false},  {u"-5", 0, 0, u'3', false},
      {u"-5", 0, 1, u'-', true},   {u"12", 2, 2, u'a', false}, {u"12", 2, 2, 8, true},
      {u"12", 1, 1, u'-', false},  {u"12", 0, 0, u'-', true},  {u"-5", 2, 2, u'7', true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kov::halftone::IntEditAccepts(c.text, c.start, c.end, c.c), c.accepted)
        << kov::Utf16ToUtf8(c.text) << " " << static_cast<int>(c.c);
}

// ---- The preview dialog -----------------------------------------------------------

class PreviewDialog : public DitheringPage {
 protected:
  // Runs the dialog for a slot; the script acts once it shows.
  INT_PTR Run(int slot, std::function<void(CDialogPage_Preview&, HWND)> script) {
    Open(1);
    CDialogPage_Preview dialog(slot, side.Owner(), page);
    kov::ui::SetModalScript([&](HWND dlg) {
      if (dlg == dialog.GetHwnd()) script(dialog, dlg);
    });
    return dialog.DoModal(page->GetHwnd());
  }
  static HWND At(HWND dlg, int id) { return GetDlgItem(dlg, id); }
  static std::u16string TextOf(HWND dlg, int id) {
    WCHAR buf[32] = {};
    GetWindowTextW(At(dlg, id), buf, 32);
    return buf;
  }
  static int Pos(HWND dlg, int id) {
    return static_cast<int>(SendMessageW(At(dlg, id), TBM_GETPOS, 0, 0));
  }
};

// Two parameter blocks are the same when every whole value matches and the
// three ratios differ by less than a hundredth (what their trackbars cannot show).
TEST(PreviewParams, EqualUpToAHundredthOfTheRatios) {
  using kov::halftone::ParamBlocksEqual;
  using kov::halftone::PreviewParamBlock;
  // Whole values are compared exactly; each ratio within a hundredth counts as equal, so +0.005
  // and -0.009 match while +0.02 and -0.05 do not.
  PreviewParamBlock a = kov::halftone::DefaultParams(0, 203);
  ASSERT_TRUE(ParamBlocksEqual(a, a));
  float PreviewParamBlock::*ratios[] = {&PreviewParamBlock::rgbRatio, &PreviewParamBlock::borderEnhance,
                                        &PreviewParamBlock::brightEnhance};
  for (std::size_t i = 0; i < std::size(ratios); ++i) {
    for (const auto& [delta, same] : {std::pair{0.005f, true}, std::pair{-0.009f, true},
                                      std::pair{0.02f, false}, std::pair{-0.05f, false}}) {
      PreviewParamBlock b = a;
      b.*ratios[i] += delta;
      EXPECT_EQ(ParamBlocksEqual(a, b), same) << "ratio " << i << " by " << delta;
    }
  }
  // Every one of these eighteen whole fields must break equality when moved by 1.
  int32_t PreviewParamBlock::*whole[] = {
      &PreviewParamBlock::halftone,      &PreviewParamBlock::colorToGray,     &PreviewParamBlock::sharpening,
      &PreviewParamBlock::brightness,    &PreviewParamBlock::contrast,        &PreviewParamBlock::rgbRatioPos,
      &PreviewParamBlock::maxGray,       &PreviewParamBlock::borderPos,       &PreviewParamBlock::brightPos,
      &PreviewParamBlock::levels,        &PreviewParamBlock::grayScope,       &PreviewParamBlock::globalThreshold,
      &PreviewParamBlock::blockSize,     &PreviewParamBlock::adjustValue,     &PreviewParamBlock::lowThreshold,
      &PreviewParamBlock::highThreshold, &PreviewParamBlock::backgroundGray,  &PreviewParamBlock::backgroundThreshold};
  for (std::size_t i = 0; i < std::size(whole); ++i) {
    PreviewParamBlock b = a;
    b.*whole[i] += 1;
    EXPECT_FALSE(ParamBlocksEqual(a, b)) << "value " << i;
  }
}

// Counts the image library's ImageProcess calls and passes each on.
struct ProcessCounter {
  // Static members, so Count, a plain function placed in the library's function pointer, can reach
  // the counter and the real entry point.
  static inline int calls = 0;
  static inline ImageProcessFn real = nullptr;
  // Same signature as ImageProcessFn; it counts the call and forwards every argument unchanged.
  static int32_t RASTRUM_CALL Count(ImageDataRec* in, uint32_t halftone, int32_t gray, GrayParamRec* grayParam,
                                    uint32_t sharpening, WaveletParamRec* wavelet, BrightContrastRec* contrast,
                                    uint32_t threshold, LocalBinarizeParamRec* local,
                                    BackgroundParamRec* background, TrimParamRec* trim, ImageDataRec* out) {
    ++calls;
    return real(in, halftone, gray, grayParam, sharpening, wavelet, contrast, threshold, local, background, trim,
                out);
  }
};

TEST_F(PreviewDialog, ComputesOnceAtOpenAndOncePerChangedValue) {
  CGlobalDLL_Rastrum* lib = kov::halftone::LoadedLibrary();
  ASSERT_NE(lib, nullptr);
  ProcessCounter::calls = 0;
  ProcessCounter::real = lib->m_pfnImageProcess;
  // The library's own pointer is replaced, so every preview computation in the dialog goes through
  // Count.
  lib->m_pfnImageProcess = &ProcessCounter::Count;
  int atOpen = -1, afterMove = -1, afterSame = -1, afterBack = -1;
  bool shown = false;
  const INT_PTR result = Run(0, [&](CDialogPage_Preview& d, HWND dlg) {
    atOpen = ProcessCounter::calls;
    shown = d.View().Bitmap() != nullptr;
    // 1540 is the brightness trackbar, which starts at 0 here; a move to the position it already
    // holds must not compute again.
    kov::ui::MoveTrackbar(At(dlg, 1540), 40);
    afterMove = ProcessCounter::calls;
    kov::ui::MoveTrackbar(At(dlg, 1540), 40);  // the same position again
    afterSame = ProcessCounter::calls;
    kov::ui::MoveTrackbar(At(dlg, 1540), 0);
    afterBack = ProcessCounter::calls;
    // 1516 is OK; after returning to 0 the values match the stored ones, so the dialog returns 0.
    kov::ui::Click(At(dlg, 1516));
  });
  // Put back before the checks so later tests call the library directly.
  lib->m_pfnImageProcess = ProcessCounter::real;
  EXPECT_EQ(atOpen, 1);
  EXPECT_TRUE(shown);
  EXPECT_EQ(afterMove, 2);
  EXPECT_EQ(afterSame, 2);
  EXPECT_EQ(afterBack, 3);
  EXPECT_EQ(result, 0);  // back at the start: nothing to write
}

TEST_F(PreviewDialog, ARatioOfPoint66ShowsAs7AndAnUntouchedOkKeepsIt) {
  // 0.66 is shown as a tenth-step number: 0.66 times 10 is 6.6, which rounds to 7. OK with nothing
  // touched must not write 0.7 back.
  SetFloat(PIDX_fParaRGBMinValueRatio, 0.66f, 0);
  std::u16string shown;
  const INT_PTR result = Run(0, [&](CDialogPage_Preview&, HWND dlg) {
    shown = TextOf(dlg, 1461);
    kov::ui::Click(At(dlg, 1516));
  });
  EXPECT_EQ(shown, u"7");
  EXPECT_EQ(result, 0);
  EXPECT_FLOAT_EQ(Float(PIDX_fParaRGBMinValueRatio, 0), 0.66f);
}

TEST_F(PreviewDialog, TypedValuesAreClampedLiveAndOnLeaving) {
  int afterFirstDigit = -1, afterAll = -1;
  std::u16string blockText, thresholdText, contrastLone;
  int contrastValue = 99, contrastTrack = 99, brightnessValue = 99;
  // Stored values away from 0, so a lone minus that took nothing shows.
  SetInt(PIDX_iContrast, 30, 2);
  SetInt(PIDX_iBrightness, 40, 2);
  const INT_PTR result = Run(2, [&](CDialogPage_Preview& d, HWND dlg) {
    // Halftone method 7 shows the block-size edit 1473 and its trackbar 1472.
    kov::ui::PickItem(At(dlg, 1497), 7);  // local binarisation shows the block row
    SetWindowTextW(At(dlg, 1473), u"");
    // Values are clamped as they are typed: "4" puts the trackbar at the minimum 21, and "400"
    // puts it at the maximum 351.
    kov::ui::TypeText(At(dlg, 1473), u"4");
    afterFirstDigit = Pos(dlg, 1472);
    kov::ui::TypeText(At(dlg, 1473), u"00");
    afterAll = Pos(dlg, 1472);
    SetFocus(At(dlg, 1471));  // the block edit loses the focus
    blockText = TextOf(dlg, 1473);
    SetWindowTextW(At(dlg, 1471), u"");
    // Moving the focus is what makes the emptied threshold edit take its default, 195 for slot 2
    // at the resolution in use.
    SetFocus(At(dlg, 1473));  // an emptied threshold of slot 2 becomes 195
    thresholdText = TextOf(dlg, 1471);
    SetWindowTextW(At(dlg, 1414), u"");
    kov::ui::TypeText(At(dlg, 1414), u"-");
    contrastLone = TextOf(dlg, 1414);
    contrastValue = d.Working().contrast;
    contrastTrack = Pos(dlg, 1401);
    SetWindowTextW(At(dlg, 1413), u"");
    // Unlike contrast, a lone minus in the brightness edit leaves the working value at 40 until
    // digits follow.
    kov::ui::TypeText(At(dlg, 1413), u"-");  // the brightness waits for its digits
    brightnessValue = d.Working().brightness;
    // 1517 is Cancel, which returns 0 and writes nothing, so slot 2's block size stays at its
    // stored 81.
    kov::ui::Click(At(dlg, 1517));
  });
  EXPECT_EQ(afterFirstDigit, 21);
  EXPECT_EQ(afterAll, 351);
  EXPECT_EQ(blockText, u"351");
  EXPECT_EQ(thresholdText, u"195");
  EXPECT_EQ(contrastLone, u"-");
  EXPECT_EQ(contrastValue, 0);  // a lone minus in the contrast edit reads 0
  EXPECT_EQ(contrastTrack, 0);
  EXPECT_EQ(brightnessValue, 40);
  EXPECT_EQ(result, 0);         // Cancel writes nothing
  EXPECT_EQ(Int(PIDX_iParaBlockSize, 2), 81);
}

TEST_F(PreviewDialog, RestoreDefaultsFollowsTheResolution) {
  const struct {
    int dpi, slot;
    int sharpening, threshold;
  } cases[] = {{610, 2, 0, 210}, {305, 1, 0, 128}, {203, 1, 2, 128}, {203, 2, 0, 195}};
  for (const auto& c : cases) {
    int32_t dpi = c.dpi;
    side.Printer()->SetPropertyData(PIDX_iYResolution, &dpi, 0);
    // Values unlike any default are stored first, so the defaults show up after the click.
    SetInt(PIDX_iParaGlobalThresh, 17, c.slot);
    SetInt(PIDX_iSharpening, 3, c.slot);
    kov::halftone::PreviewParamBlock after;
    Run(c.slot, [&](CDialogPage_Preview& d, HWND dlg) {
      kov::ui::Click(At(dlg, 1449));
      after = d.Working();
      kov::ui::Click(At(dlg, 1517));
    });
    // Run opens a new page on every pass, so the previous sheet and page are closed here.
    TearDown();
    EXPECT_EQ(after.sharpening, c.sharpening) << c.dpi << " slot " << c.slot;
    EXPECT_EQ(after.globalThreshold, c.threshold) << c.dpi << " slot " << c.slot;
  }
}

// An edit left empty takes its row's default value, shown and on its trackbar.
TEST_F(PreviewDialog, AnEmptiedEditTakesItsDefaultOnLeaving) {
  const struct {
    // Picking the method shows the row; the edit is focused before it is emptied so that moving
    // the focus back to the combo is a real loss of focus.
    int combo, index;  // the method that shows the row
    int edit, trackbar;
    int value;
  } rows[] = {
      {1537, 3, 1464, 1463, 120}, {1537, 2, 1461, 1460, 6},   {1538, 4, 1466, 1520, 10},
      {1538, 4, 1467, 1521, 10},  {1497, 5, 1471, 1470, 128}, {1497, 7, 1473, 1472, 81},
      {1497, 7, 1479, 1478, 253}, {1497, 8, 1481, 1480, 230}, {1497, 8, 1483, 1482, 128},
  };
  Run(0, [&](CDialogPage_Preview&, HWND dlg) {
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const auto& r = rows[i];
      kov::ui::PickItem(At(dlg, r.combo), r.index);
      SetFocus(At(dlg, r.edit));
      SetWindowTextW(At(dlg, r.edit), u"");
      SetFocus(At(dlg, r.combo));
      EXPECT_EQ(TextOf(dlg, r.edit), kov::Utf8ToUtf16(std::to_string(r.value))) << "row " << i;
      EXPECT_EQ(Pos(dlg, r.trackbar), r.value) << "row " << i;
    }
    kov::ui::Click(At(dlg, 1517));
  });
}

TEST_F(PreviewDialog, OnlyTheChosenMethodsControlsShow) {
  struct Row {
    int combo, index;
    std::vector<int> visible, hidden;
  };
  // Each row gives a combo, the choice picked, and the ids that must then be visible and hidden;
  // picks follow in order, so each row's lists cover only the controls its choice decides.
  const Row rows[] = {
      {1497, 5, {1503, 1470}, {1472, 1480}},
      {1497, 6, {}, {1503, 1470, 1472, 1480}},
      {1497, 7, {1503, 1472, 1478}, {1470, 1480}},
      {1497, 8, {1503, 1480, 1482}, {1470, 1472}},
      {1537, 2, {1504, 1460}, {1462, 1463}},
      {1537, 3, {1504, 1462, 1463}, {1460}},
      {1537, 0, {}, {1504, 1460, 1462}},
      {1538, 4, {1505, 1520, 1521, 1468}, {}},
      {1538, 1, {}, {1505, 1520}},
  };
  Run(0, [&](CDialogPage_Preview&, HWND dlg) {
    for (const Row& r : rows) {
      kov::ui::PickItem(At(dlg, r.combo), r.index);
      for (int id : r.visible) EXPECT_TRUE(IsWindowVisible(At(dlg, id))) << r.combo << "=" << r.index << " " << id;
      for (int id : r.hidden) EXPECT_FALSE(IsWindowVisible(At(dlg, id))) << r.combo << "=" << r.index << " " << id;
    }
    EXPECT_FALSE(IsWindowVisible(At(dlg, 1523)));  // up-downs stay hidden
    kov::ui::Click(At(dlg, 1517));
  });
}

TEST_F(PreviewDialog, OkWritesTheChangedSlot) {
  const INT_PTR result = Run(1, [&](CDialogPage_Preview&, HWND dlg) {
    // Contrast moved to -40 on slot 1; OK returns 1 and writes the changed value to that slot.
    kov::ui::MoveTrackbar(At(dlg, 1401), -40);
    kov::ui::Click(At(dlg, 1516));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Int(PIDX_iContrast, 1), -40);
}

TEST_F(PreviewDialog, SaveAsStoresANewUserPresetAndSelectsIt) {
  const INT_PTR result = Run(3, [&](CDialogPage_Preview& d, HWND dlg) {
    if (d.GetHwnd() != dlg) return;
    kov::ui::MoveTrackbar(At(dlg, 1540), 60);
    // Replaces the preview's script while the preview is open, so the name dialog opened by Save
    // As (1499) is the one scripted; the preview's own window is skipped.
    kov::ui::SetModalScript([&](HWND names) {
      if (names == d.GetHwnd()) return;
      WCHAR title[32] = {};
      GetWindowTextW(names, title, 32);
      EXPECT_EQ(std::u16string(title), u"Input");
      // Edit 1508 takes the name and 1518 confirms it.
      SetWindowTextW(GetDlgItem(names, 1508), u"Charts dark");
      kov::ui::Click(GetDlgItem(names, 1518));
    });
    kov::ui::Click(At(dlg, 1499));
  });
  EXPECT_EQ(result, 1);
  // The new preset copies its kind from slot 3 and takes the changed brightness, while slot 3
  // keeps its stored 0.
  EXPECT_EQ(PresetKind(side.Printer(), 5), 3);  // the kind of the preset it came from
  EXPECT_EQ(PresetName(side.Printer(), 5), u"Charts dark");
  EXPECT_EQ(Int(PIDX_iBrightness, 5), 60);
  EXPECT_EQ(Int(PIDX_iBrightness, 3), 0);  // the source slot is not written
  EXPECT_EQ(Int(PIDX_iPresetType), 5);
  EXPECT_EQ(kovtest::LastOf(Entries()), u"Charts dark");
}

TEST_F(PreviewDialog, SaveAsIsOffWhenEveryUserSlotIsTaken) {
  // Slots 5, 6 and 7 are the user slots; with all three holding a kind there is nowhere to save.
  for (int slot : {5, 6, 7}) SetInt(PIDX_iImageType, 0, slot);
  bool enabled = true;
  Run(0, [&](CDialogPage_Preview&, HWND dlg) {
    enabled = IsWindowEnabled(At(dlg, 1499));
    kov::ui::Click(At(dlg, 1517));
  });
  EXPECT_FALSE(enabled);
}

}  // namespace

namespace {

// Pictures of the page, the preset name dialog and the preview dialog in
// each visibility state, in both languages, compared pixel by pixel with the
// reviewed pictures under tests/barcodeui_halftone/fixtures/
// (KOV_REGENERATE_UI_GOLDEN=1 rewrites them; look at every rewritten picture
// before committing it). They are
// written to KOV_RENDER_DIR when it names a folder, else to the temp folder.
TEST_F(PreviewDialog, RenderPictures) {
  // A named folder is kept after the run; a temp folder is removed only when every picture
  // matched.
  const char* named = std::getenv("KOV_RENDER_DIR");
  const std::filesystem::path dir =
      named != nullptr ? std::filesystem::path(named) : test_support::NewTempFolder("kov_halftone_pictures");
  std::filesystem::create_directories(dir);
  const auto render = [&](HWND window, const std::string& name) {
    const std::filesystem::path out = dir / (name + ".png");
    ASSERT_TRUE(kov::gdi::RenderWindow(window, out.string())) << name;
    kovtest::ExpectSamePicture(out, std::filesystem::path(KOV_SOURCE_DIR) / "tests/barcodeui_halftone/fixtures" / (name + ".png"),
                               name);
  };
  for (int language : {1, 0}) {
    const std::string lang = language == 1 ? "en" : "zh";
    // Preset 2 in use and a named user preset in slot 6, in the language drawn, so the page shows
    // a selection and a user row.
    SetInt(PIDX_iPresetType, 2);
    SetInt(PIDX_iImageType, 3, 6);
    kov::halftone::WritePresetName(side.Printer(), 6, language == 1 ? u"Charts dark" : u"深色曲线图");
    Open(language);
    // Pending paints are run before capture so the picture shows the drawn controls.
    kov::ui::PumpPaint();
    render(sheet, "dithering_page_" + lang);
    CNameInputDlg names(side.Owner());
    kov::ui::SetModalScript([&](HWND dlg) {
      if (dlg != names.GetHwnd()) return;
      kov::ui::PumpPaint();
      render(dlg, "name_dialog_" + lang);
      // 1519 closes the name dialog without storing a name.
      kov::ui::Click(At(dlg, 1519));
    });
    names.DoModal(page->GetHwnd());
    const struct {
      const char* name;
      int halftone, gray, sharpen;
    } states[] = {{"global", 5, 2, 0}, {"local", 7, 3, 4}, {"background", 8, 0, 0}, {"plain", 0, 0, 0}};
    for (const auto& st : states) {
      CDialogPage_Preview dialog(2, side.Owner(), page);
      kov::ui::SetModalScript([&](HWND dlg) {
        if (dlg != dialog.GetHwnd()) return;
        kov::ui::PickItem(At(dlg, 1497), st.halftone);
        kov::ui::PickItem(At(dlg, 1537), st.gray);
        kov::ui::PickItem(At(dlg, 1538), st.sharpen);
        kov::ui::PumpPaint();
        render(dlg, std::string("preview_") + st.name + "_" + lang);
        kov::ui::Click(At(dlg, 1517));
      });
      dialog.DoModal(page->GetHwnd());
    }
    // Closes this language's sheet so the next Open starts fresh; the framework's later TearDown
    // then finds null pointers and does nothing more.
    TearDown();
  }
  // When any check failed the temp folder stays, so the differing pictures can be looked at.
  if (named == nullptr && !HasFailure()) std::filesystem::remove_all(dir);  // differing pictures stay
}

}  // namespace
