// The advanced page of KOVA printers (advanced_page_kova.h).
#include "barcode/barcodeui/advanced/advanced_page_kova.h"

#include "barcode/barcodeui/paper/paper_units.h"
#include "core/property/pidx.h"

namespace {

constexpr UINT kAdvancedKovaTemplate = 149;

enum Control : UINT {
  kTopField = 1055,
  kLeftField = 1057,
  kDistanceField = 1324,
  kTopDefault = 1241,
  kLeftDefault = 1243,
  kDistanceDefault = 1326,
  kTopUnit = 1058,
  kLeftUnit = 1060,
  kDistanceUnit = 1325,
  kPaperUnitField = 1328,
  kPaperUnitUpDown = 1319,
};

constexpr std::array<OffsetBinding, 3> kOffsets = {{
    {kTopField, kTopDefault, kTopUnit, PIDX_dbAdjustTop},
    {kDistanceField, kDistanceDefault, kDistanceUnit, PIDX_dbAdjustTearOff},
    {kLeftField, kLeftDefault, kLeftUnit, PIDX_dbAdjustPosition},
}};
constexpr int kDistanceOffset = 1;

constexpr int kCopiesMaximum = 9999;
constexpr WPARAM kPaperUnitChars = 4;
constexpr WORD kPaperUnitLowest = 1;
constexpr WORD kPaperUnitHighest = 9999;

constexpr OffsetLimits kTopLeftLimits{-99.0, 99.0};
// The paper-out distance in the modes that confirm nothing: within these
// dots of the feed base.
constexpr double kFeedDotsSpan = 999.0;
constexpr double kPlainModeDots = 99.0;

// STX "JC" CR: the printer measures its media.
constexpr std::string_view kCalibrate{"\x02\x4A\x43\x0D", 4};

}  // namespace

OffsetLimits PaperOutDistanceLimits(int mode, unsigned resolution, unsigned tearOffFeed, unsigned peelOffFeed) {
  if (resolution == 0) return {0.0, 0.0};  // no dots can be converted
  const double mmPerDot = kMmPerInch / resolution;
  switch (mode) {
    case 0:
    case 1:
    case 2:
      return {-kPlainModeDots * mmPerDot, kPlainModeDots * mmPerDot};
    case kKovaModeTearOffUnconfirmed:
    case kKovaModePeelOffUnconfirmed: {
      // Signed arithmetic: a feed base above 999 dots gives a negative upper
      // limit.
      const double feed = mode == kKovaModeTearOffUnconfirmed ? tearOffFeed : peelOffFeed;
      return {-feed * mmPerDot, (kFeedDotsSpan - feed) * mmPerDot};
    }
    default:
      return {0.0, 0.0};
  }
}

CDocPage_Advanced_KOVA::CDocPage_Advanced_KOVA(COemUI& owner)
    : AdvancedPageBase(kAdvancedKovaTemplate, u"IDD_DOC_ADVANCED_SETUP_KOVA", owner, kCopiesMaximum,
                       KovaSpeeds(), kOffsets, kCalibrate),
      m_ownOtherDialog(&owner) {
  m_otherDialog = &m_ownOtherDialog;
}

void CDocPage_Advanced_KOVA::DoDataExchange() {
  m_offsetFields[0].AttachDlgItem(kTopField, m_hWnd);
  m_offsetFields[2].AttachDlgItem(kLeftField, m_hWnd);
  m_paperUnitField.AttachDlgItem(kPaperUnitField, m_hWnd);
  m_offsetFields[1].AttachDlgItem(kDistanceField, m_hWnd);
  m_mediaList.AttachDlgItem(kMediaList, m_hWnd);
  m_paperOutList.AttachDlgItem(kPaperOutList, m_hWnd);
  m_defaultBoxes[0].AttachDlgItem(kTopDefault, m_hWnd);
  m_defaultBoxes[1].AttachDlgItem(kDistanceDefault, m_hWnd);
  m_paperUnitUpDown.AttachDlgItem(kPaperUnitUpDown, m_hWnd);
  m_copiesUpDown.AttachDlgItem(kCopiesUpDown, m_hWnd);
  m_speedList.AttachDlgItem(kSpeedList, m_hWnd);
  m_darknessList.AttachDlgItem(kDarknessList, m_hWnd);
  m_printHeading.AttachDlgItem(kPrintHeading, m_hWnd);
  m_offsetHeading.AttachDlgItem(kOffsetHeading, m_hWnd);
  m_defaultBoxes[2].AttachDlgItem(kLeftDefault, m_hWnd);
}

const MessageMap* CDocPage_Advanced_KOVA::GetMessageMap() const {
  using P = CDocPage_Advanced_KOVA;
  static const MessageMapEntry kEntries[] = {
      CommandRow(EN_CHANGE, kTopField, &P::OnOffsetChangeOf<0>),
      CommandRow(EN_CHANGE, kDistanceField, &P::OnOffsetChangeOf<1>),
      CommandRow(EN_CHANGE, kPaperUnitField, &P::OnPaperUnitChange),
      CommandRow(EN_KILLFOCUS, kDistanceField, &P::OnOffsetKillFocusOf<1>),
      CommandRow(EN_KILLFOCUS, kTopField, &P::OnOffsetKillFocusOf<0>),
      CommandRow(EN_KILLFOCUS, kPaperUnitField, &P::OnPaperUnitKillFocus),
      CommandRow(CBN_SELCHANGE, kPaperOutList, &P::OnModeChange),
      CommandRow(BN_CLICKED, kTopDefault, &P::OnDefaultBoxOf<0>),
      CommandRow(BN_CLICKED, kDistanceDefault, &P::OnDefaultBoxOf<1>),
      CommandRow(BN_CLICKED, kCalibrateButton, &P::OnCalibrate),
      CommandRow(BN_CLICKED, kOtherButton, &P::OnOther),
      CommandRow(CBN_SELCHANGE, kMediaList, &P::OnMediaChange),
      CommandRow(CBN_SELCHANGE, kSpeedList, &P::OnSpeedChange),
      CommandRow(CBN_SELCHANGE, kDarknessList, &P::OnDarknessChange),
      CommandRow(EN_CHANGE, kCopiesEdit, &P::OnCopiesChange),
      CommandRow(EN_KILLFOCUS, kCopiesEdit, &P::OnCopiesKillFocus),
      CommandRow(EN_CHANGE, kLeftField, &P::OnOffsetChangeOf<2>),
      CommandRow(EN_KILLFOCUS, kLeftField, &P::OnOffsetKillFocusOf<2>),
      CommandRow(BN_CLICKED, kLeftDefault, &P::OnDefaultBoxOf<2>),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

BOOL CDocPage_Advanced_KOVA::OnInitDialog() {
  // The text comes before the range, so its change handling reads the
  // up-down under the range it was created with (1 to 9999 here).
  SetWindowTextW(m_paperUnitField, DecimalText(Read<DWORD>(PIDX_dwPaperUnit)).c_str());
  m_paperUnitField.SendMessage(EM_LIMITTEXT, kPaperUnitChars);
  m_paperUnitUpDown.SendMessage(UDM_SETRANGE, 0, MAKELONG(kPaperUnitHighest, kPaperUnitLowest));
  return TRUE;
}

void CDocPage_Advanced_KOVA::FillControls() {
  m_loading = true;
  // The modes have no Default entry: a stored mode no entry carries (255)
  // shows the first entry and stays stored until the user picks one.
  FillSharedControls(KovaPaperOutItems());
  const BOOL distance = GetSelectedItemData(m_paperOutList) != kKovaModeRewind;
  EnableWindow(Item(kDistanceField), distance);
  EnableWindow(Item(kDistanceDefault), distance);
  m_loading = false;
}

std::vector<OffsetLimits> CDocPage_Advanced_KOVA::LimitsOf(int offset) {
  if (offset != kDistanceOffset) return {kTopLeftLimits};
  // The mode stored now: during a mode change, the previous one.
  return {PaperOutDistanceLimits(Read<BYTE>(PIDX_bOperationMode), static_cast<WORD>(Read<SHORT>(PIDX_iYResolution)),
                                 Read<DWORD>(PIDX_dwTearOffUnconfirmedFeed),
                                 Read<DWORD>(PIDX_dwPeelOffUnconfirmedFeed))};
}

std::vector<int> CDocPage_Advanced_KOVA::KeptTexts() const {
  return {kSpeedList, kDarknessList, kTopUnit, kDistanceUnit, kLeftUnit, kPaperUnitUpDown, kRuleTop, kRuleOffsets};
}

void CDocPage_Advanced_KOVA::OnModeChange() {
  const LRESULT mode = GetSelectedItemData(m_paperOutList);
  if (mode == kKovaModeRewind) {
    EnableWindow(Item(kDistanceField), FALSE);
    EnableWindow(Item(kDistanceDefault), FALSE);
  } else {
    const bool boxChecked = SendMessageW(Item(kDistanceDefault), BM_GETCHECK, 0, 0) == BST_CHECKED;
    EnableWindow(Item(kDistanceField), !boxChecked);
    EnableWindow(Item(kDistanceDefault), TRUE);
    SetWindowTextW(Item(kDistanceField), u"0.00");  // stored under the previous mode's limits
  }
  SetWindowTextW(Item(kTopField), u"0.00");
  Write<BYTE>(PIDX_bOperationMode, static_cast<BYTE>(mode));
}

void CDocPage_Advanced_KOVA::OnPaperUnitChange() {
  const LRESULT report = m_paperUnitUpDown.SendMessage(UDM_GETPOS);
  // A text that is no number in the range reports the error flag and the
  // up-down's last position, which is not what the field shows: nothing is
  // stored then.
  if (HIWORD(static_cast<DWORD>(report)) != 0) return;
  const auto units = static_cast<SHORT>(LOWORD(static_cast<DWORD>(report)));
  Write<DWORD>(PIDX_dwPaperUnit, static_cast<DWORD>(static_cast<LONG>(units)));
}

void CDocPage_Advanced_KOVA::OnPaperUnitKillFocus() {
  const LRESULT report = m_paperUnitUpDown.SendMessage(UDM_GETPOS);
  if (LOWORD(static_cast<DWORD>(report)) == 1) SetWindowTextW(m_paperUnitField, u"1");
}

