// The 1D sub-page: X dimension, bar height in the user's unit, "Use Font
// Height", human-readable line and ratio, with the choices of the symbology.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/paper/paper_units.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"

using namespace subpage_ids;

namespace {

// Child ids of the two separators. OnInitDialog passes them to ApplyChildTexts together with the
// named controls.
constexpr int kSeparatorTop = 1183, kSeparatorBottom = 1120;

// Formats one double with a printf format into at most 63 characters and returns it as UTF-16.
// OnInitDialog keeps the result in m_loadedHeightText, and SaveChanges compares the edit against
// it, so both sides see the same formatting; for example, "%0.2f" with 20.0 gives "20.00".
std::u16string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return kov::Utf8ToUtf16(text);
}

}  // namespace

// Loads the stored values, or their defaults: the bar height is kept in millimetres and defaults
// to 20.0. m_unit is read only when the host has a printer. Every use maps a unit above 2 to 1
// (millimetres).
CDocPage_BarCode_1D::CDocPage_BarCode_1D(BarcodeSubPageHost* host) : CBarcodeSubPage(129, host) {
  m_xDimension = Load<BYTE>(PIDX_bXDimensions, 0);
  m_barHeight = Load<double>(PIDX_dbYDimensions, 20.0);
  m_fontHeight = Load<BYTE>(PIDX_bFontHeight, 1);
  m_humanReadable = Load<BYTE>(PIDX_bHumanReadable, 1);
  m_ratio = Load<BYTE>(PIDX_bRatio, 0);
  if (host->Printer()) host->Printer()->GetPropertyData(PIDX_bSpeedUnit, &m_unit, 0);
}

// The table is built once and chained to RootMessageMap. It sends the X dimension and ratio
// selection changes, bar-height edits and font-height clicks to their handlers.
const MessageMap* CDocPage_BarCode_1D::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kXDimension, &CDocPage_BarCode_1D::OnXDimensionChange),
      CommandRow(EN_CHANGE, kBarHeight, &CDocPage_BarCode_1D::OnBarHeightChange),
      CommandRow(BN_CLICKED, kFontHeight, &CDocPage_BarCode_1D::OnFontHeightClick),
      CommandRow(CBN_SELCHANGE, kRatio, &CDocPage_BarCode_1D::OnRatioChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// The check box is set before RefreshForSymbology, because that method enables the bar-height edit
// from the box's state. The HRI texts are also loaded first, because it fills the human-readable
// list with them.
BOOL CDocPage_BarCode_1D::OnInitDialog() {
  m_barHeightEdit.AttachDlgItem(kBarHeight, m_hWnd);
  CheckDlgButton(m_hWnd, kFontHeight, m_fontHeight == 1 ? BST_CHECKED : BST_UNCHECKED);
  UiTextTable& t = m_host->Texts();
  // m_hri[0..2] label the human-readable choices with mask bits 1, 2 and 4 in RefreshForSymbology.
  for (int i = 0; i < 3; ++i) m_hri[i] = t.GetText(u"IDC_BARCODE_COMBO_HRI" + kov::Utf8ToUtf16(std::to_string(i)));
  // m_units is indexed by the unit number: 0 cm, 1 mm, 2 inch. MillimetresToUnit and
  // BarHeightRangeFor use the same numbering.
  m_units[0] = t.GetText(u"MSG_BARCODE_UNIT_CM");
  m_units[1] = t.GetText(u"MSG_BARCODE_UNIT_MM");
  m_units[2] = t.GetText(u"MSG_BARCODE_UNIT_INCH");
  m_symbol = t.GetText(u"MSG_BARCODE_SYMBOL");
  m_yDimension = t.GetText(u"MSG_BARCODE_YDIMENSION");
  m_boxTitle = t.GetText(u"MSG_BARCODE_BOXTITLE");
  RefreshForSymbology(m_host->StoredSymbology());
  // A unit outside 0..2 is shown as millimetres. For example, a stored 5 uses index 1.
  const int unit = m_unit <= 2 ? m_unit : 1;
  // The stored millimetres are shown in the user's unit with two decimals. The text is kept so
  // that SaveChanges can tell an untouched edit from a changed one.
  m_loadedHeightText = Format("%0.2f", MillimetresToUnit(m_barHeight, unit));
  SetDlgItemTextW(m_hWnd, kBarHeight, m_loadedHeightText.c_str());
  SetDlgItemTextW(m_hWnd, kUnit, m_units[unit].c_str());
  t.ApplyChildTexts(m_hWnd, {kXDimension, kRatio, kHumanReadable, kSeparatorTop, kSeparatorBottom, kMils, kUnit});
  return FALSE;
}

// An unknown code gets masks of 7, which offers all three human-readable and all three ratio
// choices. FillComboByMask refills each list with only the entries whose bit is in the mask, and
// CurrentValue picks what to select from the list and the stored field.
void CDocPage_BarCode_1D::RefreshForSymbology(int code) {
  const SymbologyRow* row = FindSymbology(m_host->PrinterLanguage(), code);
  const DWORD hriMask = row ? row->humanReadableMask : 7;
  const DWORD ratioMask = row ? row->ratioMask : 7;

  HWND xList = GetDlgItem(kXDimension);
  ComboItems xItems;
  // These are ten entries, "1" to "10", each tagged with its own bit. Mask 0x3FF holds all ten
  // bits, so this list does not depend on the symbology.
  for (int i = 0; i < 10; ++i) xItems.push_back({1 << i, kov::Utf8ToUtf16(std::to_string(i + 1))});
  FillComboByMask(xList, 0x3FF, xItems, CurrentValue(xList, m_xDimension));
  // Updates the mils label for whatever item the refill selected.
  OnXDimensionChange();
  EnableWindow(xList, TRUE);

  // Bar height and "Use Font Height" are editable only under a shell host. The bar height is also
  // disabled while the box is checked.
  const bool shell = m_host->ShellHost();
  EnableWindow(GetDlgItem(kBarHeight), !IsDlgButtonChecked(m_hWnd, kFontHeight) && shell);
  EnableWindow(GetDlgItem(kFontHeight), shell);

  HWND hri = GetDlgItem(kHumanReadable);
  FillComboByMask(hri, hriMask, {{1, m_hri[0]}, {2, m_hri[1]}, {4, m_hri[2]}}, CurrentValue(hri, m_humanReadable));
  HWND ratio = GetDlgItem(kRatio);
  // Bits 1, 2 and 4 are the ratios "1:2", "1:3" and "2:5", matching the ratioMask bits of the
  // symbology table.
  FillComboByMask(ratio, ratioMask, {{1, u"1:2"}, {2, u"1:3"}, {4, u"2:5"}}, CurrentValue(ratio, m_ratio));
  // Rewrites the four narrow and wide module labels for the ratio now selected.
  OnRatioChange();
}

// Shows the width of the selected X dimension. For example, index 0 gives "5 mils" and index 6
// gives "34 mils".
void CDocPage_BarCode_1D::OnXDimensionChange() {
  const int index = static_cast<int>(GetSelectedItemData(GetDlgItem(kXDimension)));
  char text[32];
  std::snprintf(text, sizeof text, "%d mils", XDimensionMils(index));
  SetDlgItemTextW(m_hWnd, kMils, kov::Utf8ToUtf16(text).c_str());
}

// Setting the edit's text sends EN_CHANGE again, which re-enters this handler. So after stripping
// minus signs it returns, and the next call checks the decimals. Typing "1.234" gives dot = 1 and
// 3 decimals, so the text is cut to "1.23" and the caret goes to its end.
void CDocPage_BarCode_1D::OnBarHeightChange() {
  HWND edit = GetDlgItem(kBarHeight);
  std::u16string text;
  BarHeightText(&text);
  if (text.find(u'-') != std::u16string::npos) {
    text.erase(std::remove(text.begin(), text.end(), u'-'), text.end());
    SetWindowTextW(edit, text.c_str());
    return;
  }
  std::size_t dot = text.find(u'.');
  if (dot != std::u16string::npos && text.size() - dot - 1 > 2) {
    text.resize(dot + 3);
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
  }
}

// The bar height is enabled only while the check box itself is enabled (shell host) and unchecked,
// the same rule RefreshForSymbology applies.
void CDocPage_BarCode_1D::OnFontHeightClick() {
  HWND check = GetDlgItem(kFontHeight);
  EnableWindow(GetDlgItem(kBarHeight), IsWindowEnabled(check) && !IsDlgButtonChecked(m_hWnd, kFontHeight));
}

// The selected item data indexes the narrow and wide module counts. For example, 2 shows "2" and
// "5". Any value outside 0..2 falls back to the "1:2" row.
void CDocPage_BarCode_1D::OnRatioChange() {
  static const char16_t* const kNarrow[] = {u"1", u"1", u"2"};
  static const char16_t* const kWide[] = {u"2", u"3", u"5"};
  int ratio = static_cast<int>(GetSelectedItemData(GetDlgItem(kRatio)));
  if (ratio < 0 || ratio > 2) ratio = 0;
  SetDlgItemTextW(m_hWnd, kBarNarrow, kNarrow[ratio]);
  SetDlgItemTextW(m_hWnd, kSpaceNarrow, kNarrow[ratio]);
  SetDlgItemTextW(m_hWnd, kBarWide, kWide[ratio]);
  SetDlgItemTextW(m_hWnd, kSpaceWide, kWide[ratio]);
}

// Reads up to 63 characters of the bar-height edit, copies them to text when it is given, and
// returns ReadNumber's value of them.
double CDocPage_BarCode_1D::BarHeightText(std::u16string* text) const {
  WCHAR buffer[64] = {};
  GetDlgItemTextW(m_hWnd, kBarHeight, buffer, 64);
  if (text) *text = buffer;
  return ReadNumber(buffer);
}

// A disabled edit passes without a check, because SaveChanges does not save it then. Otherwise the
// value and both bounds are compared as whole hundredths. For example, centimetres on KOVZ accept
// 16 to 5000 hundredths. On failure the message reads the Y-dimension text, " 0.16 - 50.00", the
// unit and the symbol text, and focus returns to the edit.
bool CDocPage_BarCode_1D::ValidateYDimension() {
  HWND edit = GetDlgItem(kBarHeight);
  if (!IsWindowEnabled(edit)) return true;
  const double value = BarHeightText(nullptr);
  const int unit = m_unit <= 2 ? m_unit : 1;
  const BarHeightRange range = BarHeightRangeFor(unit, m_host->PrinterLanguage());
  // The range is compared at the two decimals the edit shows.
  const double cents = std::round(value * 100.0);
  if (cents >= std::round(range.minimum * 100.0) && cents <= std::round(range.maximum * 100.0)) return true;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %.2f - %.2f", range.minimum, range.maximum);
  std::u16string message = m_yDimension + kov::Utf8ToUtf16(numbers) + m_units[unit] + m_symbol;
  MessageBoxW(m_hWnd, message.c_str(), m_boxTitle.c_str(), MB_ICONINFORMATION | MB_OK);
  SetFocus(edit);
  return false;
}

// Writes each property whose control value differs from the loaded one and returns true if any was
// written. List values are stored as the selected item data, narrowed to a byte.
bool CDocPage_BarCode_1D::SaveChanges() {
  bool wrote = false;
  wrote |= WriteIfDiffers<BYTE>(PIDX_bXDimensions, static_cast<BYTE>(GetSelectedItemData(GetDlgItem(kXDimension))),
                                m_xDimension);
  std::u16string text;
  BarHeightText(&text);
  // A bar height the user left as shown keeps the stored millimetres: in
  // centimetres and inches the two decimals shown are not the stored value.
  if (!text.empty() && IsWindowEnabled(GetDlgItem(kBarHeight)) && text != m_loadedHeightText) {
    // The same clamp as OnInitDialog, so the text is read back in the unit it was shown in.
    const int unit = m_unit <= 2 ? m_unit : 1;
    wrote |= WriteIfDiffers<double>(PIDX_dbYDimensions, MillimetresFromText(text, unit), m_barHeight);
  }
  wrote |= WriteIfDiffers<BYTE>(PIDX_bRatio, static_cast<BYTE>(GetSelectedItemData(GetDlgItem(kRatio))), m_ratio);
  // The check box is stored as 1 or 0. The constructor's default of 1 and OnInitDialog's test
  // against 1 use the same meaning.
  wrote |= WriteIfDiffers<BYTE>(PIDX_bFontHeight, IsDlgButtonChecked(m_hWnd, kFontHeight) ? 1 : 0, m_fontHeight);
  wrote |= WriteIfDiffers<BYTE>(PIDX_bHumanReadable,
                                static_cast<BYTE>(GetSelectedItemData(GetDlgItem(kHumanReadable))), m_humanReadable);
  return wrote;
}
