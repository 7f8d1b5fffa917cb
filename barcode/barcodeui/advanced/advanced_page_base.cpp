// The behaviour both advanced pages share (advanced_page_base.h).
#include "barcode/barcodeui/advanced/advanced_page_base.h"

#include "barcode/barcodeui/tools/raw_job.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

namespace {

// Clears a guard flag when the scope ends.
class GuardScope {
 public:
  // Sets the flag on construction and clears it to false on destruction, rather than restoring its
  // earlier value.
  explicit GuardScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~GuardScope() { m_flag = false; }
  // Copying is deleted so only one object ends each guard.
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

 private:
  bool& m_flag;
};

// Only BST_CHECKED counts; an indeterminate box reads as unchecked.
bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// m_calibrate only views the caller's bytes, so they must outlive the page; both pages pass
// namespace-scope constants.
AdvancedPageBase::AdvancedPageBase(UINT templateId, const char16_t* section, COemUI& owner, int copiesMaximum,
                                   SpeedTable speeds, const std::array<OffsetBinding, 3>& offsets,
                                   std::string_view calibrate)
    : COwnedPage(owner, templateId, section),
      m_copiesMaximum(copiesMaximum),
      m_speeds(speeds),
      m_offsets(offsets),
      m_calibrate(calibrate) {}

// The same stored unit drives both the speed list and the offset texts.
int AdvancedPageBase::Unit() const { return Read<BYTE>(PIDX_bSpeedUnit); }

INT_PTR AdvancedPageBase::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The controls are refilled every time the page is shown, not only once at creation.
  if (msg == WM_SHOWWINDOW && wParam == TRUE) ShowingSequence();
  return DialogProcDefault(msg, wParam, lParam);
}

void AdvancedPageBase::ShowingSequence() {
  // The language is set first so that every GetText that follows reads the right table. The fill
  // comes before UpdateOffsetFields because the KOVZ fill writes millimetre texts that
  // UpdateOffsetFields then replaces.
  m_texts.SetLanguage(Language());
  FillControls();
  UpdateOffsetFields();
  m_texts.ApplyChildTexts(m_hWnd, KeptTexts());
}

// ---- Fill steps ----

void AdvancedPageBase::FillSharedControls(const ComboItems& paperOutItems) {
  // Read first because the speed and darkness lists use it as their first entry.
  m_defaultText = m_texts.GetText(u"IDC_OPTION_DEFAULT");
  FillCopies();
  FillSpeedCombo();
  FillDarkness();
  FillComboByMask(m_paperOutList, Read<DWORD>(PIDX_dwOperationModeMask), paperOutItems,
                  Read<BYTE>(PIDX_bOperationMode));
  FillMedia();
}

void AdvancedPageBase::FillCopies() {
  // The up-down's low word is the upper bound and its high word the lower bound, so the range is 0
  // to the maximum; ClampCopies lifts 0 to 1.
  SendMessageW(m_copiesUpDown, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(m_copiesMaximum), 0));
  m_copies = Read<SHORT>(PIDX_iCopies);
  SetWindowTextW(Item(kCopiesEdit), DecimalText(m_copies).c_str());
}

void AdvancedPageBase::FillSpeedCombo() {
  const int unit = Unit();
  const std::u16string unitText = m_texts.GetText(u"IDC_ADVANCED_STATIC_SPEEDUNIT" + DecimalText(unit));
  const ComboItems items = SpeedItems(m_speeds, unit, m_defaultText, unitText);
  if (items.empty()) return;  // an unknown unit keeps the entries there are
  FillComboByMask(m_speedList, Read<DWORD>(PIDX_dwSpeedMask), items, Read<BYTE>(PIDX_bSpeed));
}

void AdvancedPageBase::FillDarkness() {
  const int maximum = Read<BYTE>(PIDX_bMaxDarkness);
  const int darkness = Read<BYTE>(PIDX_bDarkness);
  m_darknessList.ResetContent();
  m_darknessList.AddString(m_defaultText);
  // Adds maximum + 1 levels after Default: with maximum 30 there are 32 entries, and a stored
  // darkness of 15 selects index 16.
  for (int i = 0; i <= maximum; ++i) m_darknessList.AddString(DecimalText(i));
  // A darkness above the maximum selects nothing (out of range).
  m_darknessList.SetCurSel(darkness == 255 ? 0 : darkness + 1);
}

void AdvancedPageBase::FillMedia() {
  FillComboByMask(m_mediaList, Read<BYTE>(PIDX_bThermalMask), MediaItems(), Read<BYTE>(PIDX_bThermal));
}

void AdvancedPageBase::UpdateOffsetFields() {
  // Keeps OnOffsetChange from storing the texts written here back as new values.
  GuardScope refreshing(m_refreshing);
  const int unit = Unit();
  for (int i = 0; i < 3; ++i) {
    const OffsetBinding& b = Offset(i);
    const double value = Read<double>(b.property);
    // The check is an exact comparison against 1000000.0.
    if (value == kPrinterDefaultOffset) {
      // Boxes are only ever checked here; a value changed elsewhere leaves
      // a checked box as it is.
      SendMessageW(Item(b.box), BM_SETCHECK, BST_CHECKED, 0);
      SetWindowTextW(Item(b.field), u"N/A");
      EnableWindow(Item(b.field), FALSE);
    } else {
      SetWindowTextW(Item(b.field), LengthText(value, unit).c_str());
    }
  }
  // The key ends in the unit number, so unit 1 looks up "IDC_ADVANCED_STATIC_TOPUNIT1".
  const std::u16string unitText = m_texts.GetText(u"IDC_ADVANCED_STATIC_TOPUNIT" + DecimalText(unit));
  for (const OffsetBinding& b : m_offsets) SetWindowTextW(Item(b.unitLabel), unitText.c_str());
}

// ---- Copies ----

void AdvancedPageBase::ClampCopies() {
  // With a maximum of 9999, 12000 becomes 9999 and 0 becomes 1; the field is rewritten only when
  // the value moved.
  if (m_copies > m_copiesMaximum || m_copies < 1) {
    m_copies = m_copies > m_copiesMaximum ? m_copiesMaximum : 1;
    SetWindowTextW(Item(kCopiesEdit), DecimalText(m_copies).c_str());
  }
}

void AdvancedPageBase::OnCopiesChange() {
  // An empty field stores nothing; it only announces a change.
  if (!kov::ui::WindowText(Item(kCopiesEdit)).empty()) {
    // The whole report: an error flag in the high word reads as above the
    // maximum.
    const LRESULT report = SendMessageW(m_copiesUpDown, UDM_GETPOS, 0, 0);
    m_copies = report > m_copiesMaximum ? m_copiesMaximum + 1 : static_cast<int>(report);
    ClampCopies();
    // A count equal to the stored one is not announced.
    if (m_copies == Read<SHORT>(PIDX_iCopies)) return;
  }
  AnnounceChange(m_hWnd);  // stored when the field is left
}

void AdvancedPageBase::OnCopiesKillFocus() {
  // An empty field counts as 0, which is clamped to 1 and shown as "1" before it is stored.
  if (kov::ui::WindowText(Item(kCopiesEdit)).empty()) {
    m_copies = 0;
  } else {
    const LRESULT report = SendMessageW(m_copiesUpDown, UDM_GETPOS, 0, 0);
    m_copies = report > m_copiesMaximum ? m_copiesMaximum + 1 : static_cast<int>(report);
  }
  ClampCopies();
  Write<SHORT>(PIDX_iCopies, static_cast<SHORT>(m_copies));
}

// ---- Lists ----

void AdvancedPageBase::OnSpeedChange() {
  Write<BYTE>(PIDX_bSpeed, static_cast<BYTE>(GetSelectedItemData(m_speedList)));
}

void AdvancedPageBase::OnDarknessChange() {
  // Index 0 (Default), or any negative index, writes 255; index d + 1 writes level d.
  const int i = m_darknessList.GetCurSel();
  Write<BYTE>(PIDX_bDarkness, static_cast<BYTE>(i > 0 ? i - 1 : 255));
}

void AdvancedPageBase::OnMediaChange() {
  Write<BYTE>(PIDX_bThermal, static_cast<BYTE>(GetSelectedItemData(m_mediaList)));
}

// ---- Offsets ----

void AdvancedPageBase::OnOffsetChange(int offset) {
  const OffsetBinding& b = Offset(offset);
  // Each of these cases is ignored: text this class writes itself, the fill, UpdateOffsetFields,
  // and a field showing "N/A" under a checked box.
  if (m_editing || m_loading || m_refreshing || Checked(Item(b.box))) return;
  const int unit = Unit();
  double mm = MillimetresFromText(kov::ui::WindowText(Item(b.field)), unit);
  // The limits are checked in order. For KOVZ above 600 dpi, a typed 8 mm falls outside ±5 and
  // becomes 5, which is then inside ±10; -8 becomes -5.
  for (const OffsetLimits& limits : LimitsOf(offset)) {
    if (mm >= limits.lower && mm <= limits.upper) continue;
    mm = mm > 0 ? limits.upper : limits.lower;
    // The guard is held while the field is rewritten and ends with this loop pass.
    GuardScope editing(m_editing);
    SetWindowTextW(Item(b.field), BoundText(mm, unit).c_str());  // its EN_CHANGE is swallowed
  }
  WriteOffset(offset, mm);
}

void AdvancedPageBase::WriteOffset(int offset, double millimetres) {
  // While the value is written, any EN_CHANGE raised by the field is ignored by OnOffsetChange.
  GuardScope editing(m_editing);
  Write<double>(Offset(offset).property, millimetres);
}

void AdvancedPageBase::OnOffsetKillFocus(int offset) {
  const HWND field = Item(Offset(offset).field);
  const std::u16string text = kov::ui::WindowText(field);
  // An empty text, or a leading minus whose number reads as 0.0, is replaced by "0.00"; that
  // text's EN_CHANGE then stores 0.
  if (text.empty() || (ReadNumber(text) == 0.0 && text[0] == u'-')) SetWindowTextW(field, u"0.00");
}

void AdvancedPageBase::OnDefaultBox(int offset) {
  const OffsetBinding& b = Offset(offset);
  // When the box is checked, the field's "N/A" change is ignored by OnOffsetChange, so only the
  // value written directly remains. When it is unchecked, the "0.00" text is stored by
  // OnOffsetChange, and 0.0 is also written directly. With no printer, neither write happens.
  if (Checked(Item(b.box))) {
    EnableWindow(Item(b.field), FALSE);
    double value = kPrinterDefaultOffset;
    if (Printer()) Printer()->SetPropertyData(b.property, &value, 0);  // written without comparing
    SetWindowTextW(Item(b.field), u"N/A");
  } else {
    EnableWindow(Item(b.field), TRUE);
    SetWindowTextW(Item(b.field), u"0.00");  // stored through the change handling
    double value = 0.0;
    if (Printer()) Printer()->SetPropertyData(b.property, &value, 0);
  }
  AnnounceChange(m_hWnd);
}

void AdvancedPageBase::OnOther() {
  // Without a dialog nothing runs; otherwise the owner page is set before DoModal so the dialog's
  // changes reach this page's sheet.
  if (m_otherDialog == nullptr) return;
  m_otherDialog->SetOwnerPage(this);
  m_otherDialog->DoModal(m_hWnd);
}

void AdvancedPageBase::OnCalibrate() {
  // Sends the page's bytes as a raw job to the owner's printer handle, with the length taken from
  // the view.
  SendRawPrinterJob(m_owner.m_hPrinter, m_calibrate.data(), static_cast<DWORD>(m_calibrate.size()));
}
