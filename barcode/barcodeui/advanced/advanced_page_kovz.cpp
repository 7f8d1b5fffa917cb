// The advanced page of KOVZ printers (advanced_page_kovz.h).
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"

#include "core/property/pidx.h"

namespace {

// The dialog template this page is built from.
constexpr UINT kAdvancedKovzTemplate = 116;

// Controls only this page has; the shared ids come from AdvancedControl.
enum Control : UINT {
  kGroupQuantity = 1226,
  kTopField = 1055,
  kTearOffField = 1056,
  kLeftField = 1057,
  kTopDefault = 1241,
  kTearOffDefault = 1242,
  kLeftDefault = 1243,
  kTopUnit = 1058,
  kTearOffUnit = 1059,
  kLeftUnit = 1060,
};

// Index order gives 0 for top, 1 for tear-off and 2 for left, the order that LimitsOf and the
// handler templates use.
constexpr std::array<OffsetBinding, 3> kOffsets = {{
    {kTopField, kTopDefault, kTopUnit, PIDX_dbAdjustTop},
    {kTearOffField, kTearOffDefault, kTearOffUnit, PIDX_dbAdjustTearOff},
    {kLeftField, kLeftDefault, kLeftUnit, PIDX_dbAdjustPosition},
}};

// The largest value a SHORT holds, since the count is stored as PIDX_iCopies through a SHORT.
constexpr int kCopiesMaximum = 32767;
// The group-quantity field accepts at most six characters.
constexpr WPARAM kGroupQuantityChars = 6;

// Offset limits in millimetres: top and tear-off within ±10, or ±5 above
// 600 dpi; left within ±106 whatever the resolution.
constexpr OffsetLimits kFineLimits{-5.0, 5.0};
constexpr OffsetLimits kTopLimits{-10.0, 10.0};
constexpr OffsetLimits kLeftLimits{-106.0, 106.0};
// Only a vertical resolution strictly above this adds kFineLimits; exactly 600 dpi keeps ±10.
constexpr int kFineResolution = 600;

// "~JC" and a line feed: the printer measures its media.
constexpr std::string_view kCalibrate{"\x7E\x4A\x43\x0A", 4};

// The controls of the offset block that the bitmap variant hides.
constexpr UINT kBitmapHidden[] = {1378, 1307, 1063, 1119, 1052, 1053, 1054, 1055, 1056,
                                  1057, 1058, 1059, 1060, 1241, 1242, 1243};

}  // namespace

CDocPage_Advanced_KOVZ::CDocPage_Advanced_KOVZ(COemUI& owner)
    : AdvancedPageBase(kAdvancedKovzTemplate, u"IDD_DOC_ADVANCED_SETUP_KOVZ", owner, kCopiesMaximum,
                       KovzSpeeds(), kOffsets, kCalibrate),
      m_ownOtherDialog(&owner) {
  // The page's own member dialog lives exactly as long as the page, so OnOther can use it.
  m_otherDialog = &m_ownOtherDialog;
}

void CDocPage_Advanced_KOVZ::DoDataExchange() {
  m_speedList.AttachDlgItem(kSpeedList, m_hWnd);
  m_darknessList.AttachDlgItem(kDarknessList, m_hWnd);
  m_paperOutList.AttachDlgItem(kPaperOutList, m_hWnd);
  m_mediaList.AttachDlgItem(kMediaList, m_hWnd);
  // Fields and boxes are attached in kOffsets order, so index i matches Offset(i); the copies edit
  // is reached through Item instead.
  for (int i = 0; i < 3; ++i) m_offsetFields[static_cast<std::size_t>(i)].AttachDlgItem(Offset(i).field, m_hWnd);
  m_groupQuantity.AttachDlgItem(kGroupQuantity, m_hWnd);
  for (int i = 0; i < 3; ++i) m_defaultBoxes[static_cast<std::size_t>(i)].AttachDlgItem(Offset(i).box, m_hWnd);
  m_copiesUpDown.AttachDlgItem(kCopiesUpDown, m_hWnd);
  m_printHeading.AttachDlgItem(kPrintHeading, m_hWnd);
  m_offsetHeading.AttachDlgItem(kOffsetHeading, m_hWnd);
}

const MessageMap* CDocPage_Advanced_KOVZ::GetMessageMap() const {
  using P = CDocPage_Advanced_KOVZ;
  // Built once on the first call. The <I> handlers bind each field's notification to its offset
  // index.
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kPaperOutList, &P::OnModeChange),
      CommandRow(CBN_SELCHANGE, kMediaList, &P::OnMediaChange),
      CommandRow(EN_CHANGE, kTopField, &P::OnOffsetChangeOf<0>),
      CommandRow(EN_CHANGE, kTearOffField, &P::OnOffsetChangeOf<1>),
      CommandRow(EN_CHANGE, kLeftField, &P::OnOffsetChangeOf<2>),
      CommandRow(EN_CHANGE, kGroupQuantity, &P::OnGroupQuantityChange),
      CommandRow(BN_CLICKED, kTopDefault, &P::OnDefaultBoxOf<0>),
      CommandRow(BN_CLICKED, kTearOffDefault, &P::OnDefaultBoxOf<1>),
      CommandRow(BN_CLICKED, kLeftDefault, &P::OnDefaultBoxOf<2>),
      CommandRow(BN_CLICKED, kCalibrateButton, &P::OnCalibrate),
      CommandRow(BN_CLICKED, kOtherButton, &P::OnOther),
      CommandRow(EN_KILLFOCUS, kGroupQuantity, &P::OnGroupQuantityKillFocus),
      CommandRow(EN_KILLFOCUS, kTopField, &P::OnOffsetKillFocusOf<0>),
      CommandRow(EN_KILLFOCUS, kTearOffField, &P::OnOffsetKillFocusOf<1>),
      CommandRow(EN_KILLFOCUS, kLeftField, &P::OnOffsetKillFocusOf<2>),
      CommandRow(CBN_SELCHANGE, kSpeedList, &P::OnSpeedChange),
      CommandRow(CBN_SELCHANGE, kDarknessList, &P::OnDarknessChange),
      CommandRow(EN_CHANGE, kCopiesEdit, &P::OnCopiesChange),
      CommandRow(EN_KILLFOCUS, kCopiesEdit, &P::OnCopiesKillFocus),
      EndRow(),
  };
  // Messages not listed here go on to RootMessageMap.
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

BOOL CDocPage_Advanced_KOVZ::OnInitDialog() {
  m_groupQuantity.SendMessage(EM_LIMITTEXT, kGroupQuantityChars);
  return TRUE;
}

void CDocPage_Advanced_KOVZ::FillControls() {
  // Keeps OnGroupQuantityChange and OnOffsetChange from storing the texts written during the fill.
  m_loading = true;
  FillSharedControls(KovzPaperOutItems());
  EnableWindow(m_groupQuantity, FALSE);
  // Only the Cutter mode (stored 4) enables the group quantity.
  if (GetSelectedItemData(m_paperOutList) == kKovzModeCutter) EnableWindow(m_groupQuantity, TRUE);
  // The EN_CHANGE this raises is ignored because m_loading is still set.
  SetWindowTextW(m_groupQuantity, DecimalText(Read<DWORD>(PIDX_dwCutterGroup)).c_str());
  // Millimetres first; UpdateOffsetFields shows them in the unit next.
  for (int i = 0; i < 3; ++i) {
    // Written in millimetres; ShowingSequence runs UpdateOffsetFields next, which converts them to
    // the display unit.
    SetWindowTextW(Item(Offset(i).field), LengthText(Read<double>(Offset(i).property), kUnitMm).c_str());
  }
  m_loading = false;
}

std::vector<OffsetLimits> CDocPage_Advanced_KOVZ::LimitsOf(int offset) {
  // Left stays within ±106 mm at any resolution.
  if (offset == 2) return {kLeftLimits};
  // Above 600 dpi, ±5 is checked first and then ±10; at 1200 dpi a top of 8 mm becomes 5.
  if (Read<SHORT>(PIDX_iYResolution) > kFineResolution) return {kFineLimits, kTopLimits};
  return {kTopLimits};
}

std::vector<int> CDocPage_Advanced_KOVZ::KeptTexts() const {
  return {kSpeedList, kDarknessList, kTopUnit, kTearOffUnit, kLeftUnit, kRuleTop, kRuleOffsets};
}

void CDocPage_Advanced_KOVZ::OnModeChange() {
  const LRESULT mode = GetSelectedItemData(m_paperOutList);
  // Switching away from Cutter disables the field but leaves its stored value as it is.
  EnableWindow(m_groupQuantity, mode == kKovzModeCutter);
  Write<BYTE>(PIDX_bOperationMode, static_cast<BYTE>(mode));
}

void CDocPage_Advanced_KOVZ::OnGroupQuantityChange() {
  // Texts written during the fill are not stored.
  if (m_loading) return;
  // Takes the leading number, so "12abc" stores 12.
  Write<DWORD>(PIDX_dwCutterGroup, static_cast<DWORD>(LeadingInteger(m_groupQuantity.GetWindowText())));
}

void CDocPage_Advanced_KOVZ::OnGroupQuantityKillFocus() {
  // A field reading 0, or having no leading number, is reset to "1"; that EN_CHANGE then stores 1.
  if (LeadingInteger(m_groupQuantity.GetWindowText()) == 0) SetWindowTextW(m_groupQuantity, u"1");
}


// The base setup runs first, then the offset block's controls are hidden. Their handlers stay in
// the message map.
BOOL CDocPage_Advanced_Bitmap_KOVZ::OnInitDialog() {
  const BOOL result = CDocPage_Advanced_KOVZ::OnInitDialog();
  for (UINT id : kBitmapHidden) ShowWindow(Item(id), SW_HIDE);
  return result;
}
