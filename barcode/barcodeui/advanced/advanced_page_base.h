// What the two advanced pages share: copies, speed, darkness and media
// lists, three offset fields with their Default boxes, the Calibrate job
// and the showing sequence. Every change is written at once and announced
// to the sheet (value_change.h); OK, Apply and Cancel do nothing here.
//
// Showing (WM_SHOWWINDOW with TRUE): the text table takes the owner's UI
// language, FillControls, UpdateOffsetFields, then the child texts (edits
// keep theirs; the speed and darkness lists, the unit labels and the rule
// lines are left as they are).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/barcodeui/advanced/advanced_lists.h"
#include "barcode/barcodeui/advanced/other_dialogs.h"
#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/window/decimal_edit.h"
#include "barcode/barcodeui/window/static_pro.h"
#include "barcode/barcodeui/window/value_change.h"

// The offset fields take signed decimal numbers.
using OffsetEdit = CDecimalEdit;

// Offsets: stored in millimetres; exactly this value hands the setting back
// to the printer.
constexpr double kPrinterDefaultOffset = 1000000.0;

// Shared control ids of templates 116 and 149.
enum AdvancedControl : UINT {
  kCopiesEdit = 1380,
  kCopiesUpDown = 1381,
  kSpeedList = 1383,
  kDarknessList = 1386,
  kMediaList = 1228,
  kPaperOutList = 1220,
  kOtherButton = 1307,
  kCalibrateButton = 1063,
  kPrintHeading = 1377,
  kOffsetHeading = 1378,
  kRuleTop = 1118,
  kRuleOffsets = 1119,
};

// One offset adjustment: its field, Default box and unit label, and the
// property it edits.
struct OffsetBinding {
  UINT field;
  UINT box;
  UINT unitLabel;
  int property;
};

// Limits of an offset in millimetres, checked in order: a value outside one
// becomes its upper bound when above 0, else its lower bound.
struct OffsetLimits {
  double lower;
  double upper;
};

class AdvancedPageBase : public COwnedPage {
 public:
  // calibrate: the bytes the Calibrate button sends, in the page's printer
  // language.
  AdvancedPageBase(UINT templateId, const char16_t* section, COemUI& owner, int copiesMaximum,
                   SpeedTable speeds, const std::array<OffsetBinding, 3>& offsets, std::string_view calibrate);

  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  template <class T>
  T Read(int id) const {
    return ReadProperty<T>(Printer(), id);
  }
  template <class T>
  bool Write(int id, T value) {
    return WriteIfChanged(Printer(), m_hWnd, id, value);
  }

  // The page's own fill and the limits of offset i (0..2).
  virtual void FillControls() = 0;
  virtual std::vector<OffsetLimits> LimitsOf(int offset) = 0;
  // Children whose texts the showing pass leaves alone.
  virtual std::vector<int> KeptTexts() const = 0;

  // The first steps of FillControls, the same on both pages: the Default
  // text, copies, speed, darkness, the paper-out modes the page offers,
  // media.
  void FillSharedControls(const ComboItems& paperOutItems);
  void UpdateOffsetFields();

  // Handlers both pages map.
  void OnCopiesChange();
  void OnCopiesKillFocus();
  void OnSpeedChange();
  void OnDarknessChange();
  void OnMediaChange();
  void OnOffsetChange(int offset);
  void OnOffsetKillFocus(int offset);
  void OnDefaultBox(int offset);
  // The same for offset I, as the message maps name them.
  template <int I>
  void OnOffsetChangeOf() {
    OnOffsetChange(I);
  }
  template <int I>
  void OnOffsetKillFocusOf() {
    OnOffsetKillFocus(I);
  }
  template <int I>
  void OnDefaultBoxOf() {
    OnDefaultBox(I);
  }
  void OnCalibrate();
  // Runs the page's other-options dialog, its changes announced to this
  // page's sheet.
  void OnOther();

  int Unit() const;
  HWND Item(UINT id) const { return ::GetDlgItem(m_hWnd, static_cast<int>(id)); }
  const OffsetBinding& Offset(int i) const { return m_offsets[static_cast<std::size_t>(i)]; }

  bool m_loading = true;
  bool m_refreshing = false;
  bool m_editing = false;
  int m_copies = 1;
  int m_copiesMaximum;
  std::u16string m_defaultText;
  SpeedTable m_speeds;
  std::array<OffsetBinding, 3> m_offsets;
  std::string_view m_calibrate;
  // The page's own other-options dialog, set by the page's constructor.
  OtherDialogBase* m_otherDialog = nullptr;

  CComboBox m_speedList;
  CComboBox m_darknessList;
  CComboBox m_mediaList;
  CComboBox m_paperOutList;
  CUpDown m_copiesUpDown;
  std::array<OffsetEdit, 3> m_offsetFields;
  std::array<CButton, 3> m_defaultBoxes;
  CStaticPro m_printHeading;
  CStaticPro m_offsetHeading;

 private:
  void ShowingSequence();
  void FillCopies();
  void FillSpeedCombo();
  void FillDarkness();
  void FillMedia();
  // Clamps copies to 1..maximum, rewriting the field when it moved.
  void ClampCopies();
  // Ends the editing guard however the handler leaves.
  void WriteOffset(int offset, double millimetres);
};
