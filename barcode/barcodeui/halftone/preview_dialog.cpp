// The halftone preset's parameter and preview dialog.
#include "barcode/barcodeui/halftone/preview_dialog.h"

#include <algorithm>
#include <cstring>

#include "barcode/barcodeui/halftone/dither_image.h"
#include "barcode/barcodeui/halftone/dithering_page.h"
#include "barcode/barcodeui/halftone/name_input_dialog.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/res/halftone_ids.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/common/global_dll_rastrum.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/resources/resources.h"

using kov::halftone::PreviewParamBlock;

namespace {

// Control ids in the IDD_COMBINED_PREVIEW_SETTINGS template.
constexpr int kHalftoneCombo = 1497, kGrayCombo = 1537, kSharpenCombo = 1538;
constexpr int kScopeCombo = 1462, kLevelsCombo = 1468;
constexpr int kView = 1453;
constexpr int kRestore = 1449, kSaveAs = 1499, kOk = 1516, kCancel = 1517;
constexpr int kBrightnessEdit = 1413, kContrastEdit = 1414;

// The trackbars whose positions go to the image library.
enum Trackbar : int {
  kBrightnessTrack = 1540,
  kContrastTrack = 1401,
  kRgbRatioTrack = 1460,
  kMaxGrayTrack = 1463,
  kBorderEnhanceTrack = 1520,
  kBrightEnhanceTrack = 1521,
  kGlobalThresholdTrack = 1470,
  kBlockSizeTrack = 1472,
  kAdjustValueTrack = 1474,
  kLowThresholdTrack = 1476,
  kHighThresholdTrack = 1478,
  kBackgroundGrayTrack = 1480,
  kBackgroundThresholdTrack = 1482,
};

// The slot whose emptied global threshold takes its own default.
constexpr int kSlotOfOwnThreshold = 2;

// Hiding and disabling go together, so a hidden control can neither take focus nor be typed into.
void Show(HWND dlg, std::initializer_list<int> ids, bool shown) {
  for (int id : ids) {
    HWND w = GetDlgItem(dlg, id);
    ShowWindow(w, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(w, shown);
  }
}

}  // namespace

// One slider parameter: its three controls, range, tick step, the value an
// empty edit takes (another in slot 2), and where the value lives (an
// integer, or a float held in tenths by the controls).
struct CDialogPage_Preview::Slider {
  // The ids of the slider's trackbar, edit and up-down. For a float parameter, low, high and tick
  // are in tenths.
  int trackbar, edit, updown;
  int low, high, tick, emptyDefault, emptyDefaultOfSlot2;
  // Exactly one of these member pointers is set; SetValue and ApplyParamsToControls choose the
  // path by whether floatValue is null.
  int32_t PreviewParamBlock::*intValue;
  float PreviewParamBlock::*floatValue;
};

namespace {
using S = PreviewParamBlock;
}  // namespace

// The table is defined at the end of the file. It is looked up by edit id or by trackbar window.
static const CDialogPage_Preview::Slider* Sliders(std::size_t* count);

// ---- The dialog ---------------------------------------------------------------------

CDialogPage_Preview::CDialogPage_Preview(int slot, COemUI* owner, CDocPage_Dithering* page)
    : CDialog(IDD_COMBINED_PREVIEW_SETTINGS),
      m_page(page),
      m_slot(slot),
      m_owner(owner),
      m_texts(u"IDD_COMBINED_PREVIEW_SETTINGS", ContextPrinterName(owner),
              ContextLanguage(owner)) {}

CDialogPage_Preview::~CDialogPage_Preview() = default;

// The printer is resolved through the owner on every call and may be null.
CPrinter* CDialogPage_Preview::Printer() const { return ContextPrinter(m_owner); }

const MessageMap* CDialogPage_Preview::GetMessageMap() const {
  // The three method combos share OnMethodChange because any of them can change which groups of
  // controls are shown.
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kHalftoneCombo, &CDialogPage_Preview::OnMethodChange),
      CommandRow(CBN_SELCHANGE, kGrayCombo, &CDialogPage_Preview::OnMethodChange),
      CommandRow(CBN_SELCHANGE, kSharpenCombo, &CDialogPage_Preview::OnMethodChange),
      CommandRow(CBN_SELCHANGE, kScopeCombo, &CDialogPage_Preview::OnScopeChange),
      CommandRow(CBN_SELCHANGE, kLevelsCombo, &CDialogPage_Preview::OnLevelsChange),
      CommandRow(BN_CLICKED, kRestore, &CDialogPage_Preview::OnRestoreDefaults),
      CommandRow(BN_CLICKED, kOk, &CDialogPage_Preview::OnPreviewOK),
      CommandRow(BN_CLICKED, kCancel, &CDialogPage_Preview::OnPreviewCancel),
      CommandRow(BN_CLICKED, kSaveAs, &CDialogPage_Preview::OnSaveAs),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

const CDialogPage_Preview::Slider* CDialogPage_Preview::SliderOfEdit(int id) const {
  std::size_t n = 0;
  const Slider* all = Sliders(&n);
  // A linear search. An edit that is not a slider's edit gets nullptr, and OnCommand then returns
  // FALSE.
  for (std::size_t i = 0; i < n; ++i)
    if (all[i].edit == id) return &all[i];
  return nullptr;
}

const CDialogPage_Preview::Slider* CDialogPage_Preview::SliderOfTrackbar(HWND trackbar) const {
  std::size_t n = 0;
  const Slider* all = Sliders(&n);
  for (std::size_t i = 0; i < n; ++i)
    if (GetDlgItem(all[i].trackbar) == trackbar && trackbar != nullptr) return &all[i];
  return nullptr;
}

void CDialogPage_Preview::DoDataExchange() {
  m_view.AttachDlgItem(kView, m_hWnd);
  m_brightnessEdit.AttachDlgItem(kBrightnessEdit, m_hWnd);
  m_contrastEdit.AttachDlgItem(kContrastEdit, m_hWnd);
}

// The controls are set up before the sample picture loads. While they are filled, m_source is
// still empty, so the previews their EN_CHANGE notifications request return at once.
BOOL CDialogPage_Preview::OnInitDialog() {
  CDialog::OnInitDialog();
  InitParamControls();
  if (LoadSampleImage()) RunPreview();
  return TRUE;
}

INT_PTR CDialogPage_Preview::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A trackbar's WM_HSCROLL carries its window in lParam; the message is answered as handled.
  if (msg == WM_HSCROLL) {
    OnParamHScroll(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  if (msg == WM_SHOWWINDOW && wParam == 1) RefreshTexts();
  return DialogProcDefault(msg, wParam, lParam);
}

BOOL CDialogPage_Preview::OnCommand(WPARAM wParam, LPARAM) {
  const Slider* s = SliderOfEdit(LOWORD(wParam));
  if (s == nullptr) return FALSE;
  // Only EN_CHANGE and EN_KILLFOCUS of the slider edits are handled here.
  if (HIWORD(wParam) == EN_CHANGE) {
    OnEditChange(*s);
    return TRUE;
  }
  if (HIWORD(wParam) == EN_KILLFOCUS) {
    OnEditKillFocus(*s);
    return TRUE;
  }
  return FALSE;
}

void CDialogPage_Preview::RefreshTexts() {
  m_texts.SetLanguage(ContextLanguage(m_owner));
  // Every child except the preview view kView gets its text from the table.
  m_texts.ApplyChildTexts(m_hWnd, {kView});
  m_texts.SetTitleFromTable(this);
}

int CDialogPage_Preview::Selection(int combo) const {
  // CB_GETCURSEL answers -1 (CB_ERR) when nothing is selected; callers check for negatives where
  // that matters.
  return static_cast<int>(SendDlgItemMessageW(m_hWnd, combo, CB_GETCURSEL, 0, 0));
}

int CDialogPage_Preview::TrackPos(int trackbar) const {
  return static_cast<int>(SendDlgItemMessageW(m_hWnd, trackbar, TBM_GETPOS, 0, 0));
}

void CDialogPage_Preview::InitParamControls() {
  // Each combo gets count placeholder items with masks 1<<i, and the mask (1<<count)-1 enables all
  // of them: count 4 gives 0xF.
  auto fill = [this](int combo, int count) {
    ComboItems items;
    for (int i = 0; i < count; ++i) items.push_back({1 << i, u"-"});
    FillComboByMask(GetDlgItem(combo), (1u << count) - 1, items, 0);
  };
  fill(kHalftoneCombo, 9);
  fill(kGrayCombo, 4);
  fill(kSharpenCombo, 5);
  fill(kScopeCombo, 2);
  fill(kLevelsCombo, 2);
  std::size_t n = 0;
  const Slider* all = Sliders(&n);
  for (std::size_t i = 0; i < n; ++i) {
    const Slider& s = all[i];
    // The trackbar and up-down ranges are set before any value, so the positions set later fall
    // inside them.
    SendDlgItemMessageW(m_hWnd, s.trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(s.low, s.high));
    SendDlgItemMessageW(m_hWnd, s.trackbar, TBM_SETTICFREQ, static_cast<WPARAM>(s.tick), 0);
    SendDlgItemMessageW(m_hWnd, s.updown, UDM_SETRANGE32, static_cast<WPARAM>(s.low), s.high);
  }
  // Restore Defaults applies only to the built-in slots 0 to 4.
  if (m_slot > 4) EnableWindow(GetDlgItem(kRestore), FALSE);
  if (!kov::halftone::HasFreeUserSlot(Printer())) EnableWindow(GetDlgItem(kSaveAs), FALSE);
  // m_loaded is false only without a printer. The controls then keep their initial state, and OK
  // saves nothing.
  m_loaded = kov::halftone::LoadParams(Printer(), m_slot, m_working);
  ApplyParamsToControls();
  // The snapshot is taken after the controls are filled. Each SetDlgItemInt raises EN_CHANGE,
  // which writes the value back through SetValue (a float position 6 becomes 0.6f), and without
  // this order those writes would count as changes at OK.
  m_initial = m_working;
  m_dirty = false;
  UpdateParamVisibility();
}

void CDialogPage_Preview::ApplyParamsToControls() {
  if (!m_loaded) return;
  SendDlgItemMessageW(m_hWnd, kHalftoneCombo, CB_SETCURSEL, static_cast<WPARAM>(m_working.halftone), 0);
  SendDlgItemMessageW(m_hWnd, kGrayCombo, CB_SETCURSEL, static_cast<WPARAM>(m_working.colorToGray), 0);
  SendDlgItemMessageW(m_hWnd, kSharpenCombo, CB_SETCURSEL, static_cast<WPARAM>(m_working.sharpening), 0);
  SendDlgItemMessageW(m_hWnd, kScopeCombo, CB_SETCURSEL, static_cast<WPARAM>(m_working.grayScope), 0);
  // Levels are stored from 1, so the combo index is levels - 1: levels 2 selects index 1.
  SendDlgItemMessageW(m_hWnd, kLevelsCombo, CB_SETCURSEL, static_cast<WPARAM>(m_working.levels - 1), 0);
  // The float parameters show their slider positions (tenths).
  const PreviewParamBlock shown = m_working;
  std::size_t n = 0;
  const Slider* all = Sliders(&n);
  for (std::size_t i = 0; i < n; ++i) {
    const Slider& s = all[i];
    int pos = 0;
    // Float sliders show their position member: an rgbRatio of 0.6 sits at position 6.
    if (s.floatValue == &S::rgbRatio) pos = shown.rgbRatioPos;
    else if (s.floatValue == &S::borderEnhance) pos = shown.borderPos;
    else if (s.floatValue == &S::brightEnhance) pos = shown.brightPos;
    else pos = shown.*s.intValue;
    SendDlgItemMessageW(m_hWnd, s.trackbar, TBM_SETPOS, TRUE, pos);
    // Setting the edit raises its EN_CHANGE, which takes the clamped value.
    SetDlgItemInt(m_hWnd, s.edit, static_cast<UINT>(pos), TRUE);
    SendDlgItemMessageW(m_hWnd, s.updown, UDM_SETPOS32, 0, pos);
  }
  UpdateParamVisibility();
}

void CDialogPage_Preview::UpdateParamVisibility() {
  // A selection of -1 matches no case, so every group tied to that combo is hidden.
  const int h = Selection(kHalftoneCombo), g = Selection(kGrayCombo), s = Selection(kSharpenCombo);
  // Groups share their places: each method's controls hide the others'.
  Show(m_hWnd, {1504}, g == 2 || g == 3);
  Show(m_hWnd, {kRgbRatioTrack, 1461, 1491}, g == 2);
  Show(m_hWnd, {kScopeCombo, 1492, kMaxGrayTrack, 1464, 1493}, g == 3);
  Show(m_hWnd, {1505, 1494, 1495, 1496, 1466, 1467, kLevelsCombo, kBorderEnhanceTrack, kBrightEnhanceTrack}, s == 4);
  Show(m_hWnd, {1503}, h == 5 || h == 7 || h == 8);
  Show(m_hWnd,
       {kBlockSizeTrack, 1473, 1485, kAdjustValueTrack, 1475, 1486, kLowThresholdTrack, 1477, 1487,
        kHighThresholdTrack, 1479, 1488},
       h == 7);
  Show(m_hWnd, {kGlobalThresholdTrack, 1471, 1484}, h == 5);
  Show(m_hWnd, {kBackgroundGrayTrack, 1481, 1489, kBackgroundThresholdTrack, 1483, 1490}, h == 8);
}

void CDialogPage_Preview::SetValue(const Slider& s, int v) {
  // Float parameters come from positions in tenths: position 6 gives 0.6f.
  if (s.floatValue != nullptr)
    m_working.*s.floatValue = static_cast<float>(v) / 10.0f;
  else
    m_working.*s.intValue = v;
}

void CDialogPage_Preview::OnEditChange(const Slider& s) {
  HWND edit = GetDlgItem(s.edit);
  if (edit == nullptr) return;
  WCHAR text[32] = {};
  GetWindowTextW(edit, text, 32);
  const std::u16string t = text;
  // An empty edit, or a lone "-" in the brightness edit, is skipped so that an entry in progress
  // is not forced to a number.
  if (t.empty() || (s.edit == kBrightnessEdit && t == u"-")) return;
  // The value is clamped for the trackbar and the block, but the edit's text is not rewritten
  // until it loses focus: typing 150 for brightness moves the trackbar to 100.
  const int v = std::clamp(_wtoi(text), s.low, s.high);
  SendDlgItemMessageW(m_hWnd, s.trackbar, TBM_SETPOS, TRUE, v);
  SetValue(s, v);
  RunPreview();
}

void CDialogPage_Preview::OnEditKillFocus(const Slider& s) {
  WCHAR text[32] = {};
  GetDlgItemTextW(m_hWnd, s.edit, text, 32);
  // An empty edit takes the slider's default. In slot 2 the global threshold takes 195 instead of
  // 128.
  const int fallback = m_slot == kSlotOfOwnThreshold ? s.emptyDefaultOfSlot2 : s.emptyDefault;
  // The value is clamped and written back as text, so the edit, trackbar and block agree: "300" in
  // a 0 to 255 edit becomes "255".
  const int v = std::clamp(text[0] == 0 ? fallback : _wtoi(text), s.low, s.high);
  const std::u16string shown = kov::Utf8ToUtf16(std::to_string(v));
  SetDlgItemTextW(m_hWnd, s.edit, shown.c_str());
  SendDlgItemMessageW(m_hWnd, s.trackbar, TBM_SETPOS, TRUE, v);
  SetValue(s, v);
  RunPreview();
}

void CDialogPage_Preview::OnParamHScroll(HWND trackbar) {
  const Slider* s = SliderOfTrackbar(trackbar);
  if (s == nullptr) return;
  const int pos = TrackPos(s->trackbar);
  // SetDlgItemInt raises EN_CHANGE, which already stores the value and runs the preview, so the
  // RunPreview below finds the block unchanged and returns.
  SetDlgItemInt(m_hWnd, s->edit, static_cast<UINT>(pos), TRUE);
  SendDlgItemMessageW(m_hWnd, s->updown, UDM_SETPOS32, 0, pos);
  SetValue(*s, pos);
  RunPreview();
}

void CDialogPage_Preview::OnMethodChange() {
  UpdateParamVisibility();
  // A combo with no selection (-1) leaves its stored value as it was.
  if (Selection(kHalftoneCombo) >= 0) m_working.halftone = Selection(kHalftoneCombo);
  if (Selection(kGrayCombo) >= 0) m_working.colorToGray = Selection(kGrayCombo);
  if (Selection(kSharpenCombo) >= 0) m_working.sharpening = Selection(kSharpenCombo);
  RunPreview();
}

void CDialogPage_Preview::OnScopeChange() {
  m_working.grayScope = Selection(kScopeCombo);
  RunPreview();
}

void CDialogPage_Preview::OnLevelsChange() {
  // The combo index is stored plus 1, matching ApplyParamsToControls.
  m_working.levels = Selection(kLevelsCombo) + 1;
  RunPreview();
}

void CDialogPage_Preview::RunPreview() {
  if (m_source.empty()) return;
  // Unchanged values (within the block comparison) are not computed again.
  if (kov::halftone::ParamBlocksEqual(m_working, m_lastPreviewed)) return;
  CGlobalDLL_Rastrum* lib = kov::halftone::LoadedLibrary();
  // Without the loaded image library no preview is made, and m_lastPreviewed stays as it was.
  if (lib == nullptr) return;
  // The float parameters go as their slider positions in tenths.
  GrayParamRec gray{static_cast<float>(TrackPos(kRgbRatioTrack) / 10.0), Selection(kScopeCombo),
                    TrackPos(kMaxGrayTrack)};
  WaveletParamRec wavelet{static_cast<float>(TrackPos(kBorderEnhanceTrack) / 10.0),
                          static_cast<float>(TrackPos(kBrightEnhanceTrack) / 10.0), Selection(kLevelsCombo) + 1};
  BrightContrastRec contrast{TrackPos(kBrightnessTrack), TrackPos(kContrastTrack)};
  LocalBinarizeParamRec local{TrackPos(kBlockSizeTrack), TrackPos(kAdjustValueTrack), TrackPos(kLowThresholdTrack),
                              TrackPos(kHighThresholdTrack)};
  BackgroundParamRec background{TrackPos(kBackgroundGrayTrack), TrackPos(kBackgroundThresholdTrack)};
  TrimParamRec trim{0, 0};
  ImageDataRec in{m_source.data(), static_cast<int32_t>(m_source.size())};
  ImageDataRec out{nullptr, 0};
  const int32_t result = lib->m_pfnImageProcess(
      &in, static_cast<uint32_t>(Selection(kHalftoneCombo)), Selection(kGrayCombo), &gray,
      static_cast<uint32_t>(Selection(kSharpenCombo)), &wavelet, &contrast,
      static_cast<uint32_t>(TrackPos(kGlobalThresholdTrack)), &local, &background, &trim, &out);
  // The picture is replaced only when processing returns 0 with a non-empty result; otherwise the
  // old picture stays.
  if (result == 0 && out.data != nullptr && out.size > 0) {
    HBITMAP bitmap = kov::halftone::BmpFileToBitmap(static_cast<const uint8_t*>(out.data),
                                                    static_cast<std::size_t>(out.size));
    if (bitmap != nullptr) m_view.SetBitmap(bitmap);
  }
  // The output buffer is freed through the library's own destroy function.
  if (out.data != nullptr) lib->m_pfnImageDataDestroy(&out.data);
  // m_lastPreviewed is updated even when processing failed, so the same values are not processed
  // again until something changes.
  m_lastPreviewed = m_working;
}

bool CDialogPage_Preview::LoadSampleImage() {
  m_source.clear();
  const int kind = kov::halftone::PresetKind(Printer(), m_slot);
  // Only the built-in kinds 0 to 4 have a sample picture. For other kinds no preview runs.
  if (kind < 0 || kind > 4) return false;
  const int resource = kov::halftone::PreviewResource(kind, ContextLanguage(m_owner));
  std::vector<uint8_t> image = kov::halftone::ResourcePicture(TextModule(), resource);
  if (image.empty()) return false;
  const auto size = kov::halftone::PictureSize(image);
  const auto scaled = kov::halftone::ScaleSizeForDpi(m_hWnd, size.width, size.height);
  CGlobalDLL_Rastrum* lib = kov::halftone::LoadedLibrary();
  // A loaded picture is dropped when the library is missing, since the preview could not process
  // it.
  if (lib == nullptr) return false;
  // The picture is resized through the library only when DPI scaling changes its size, and a
  // failed resize keeps the original.
  if (scaled.width != size.width || scaled.height != size.height) {
    std::vector<uint8_t> resized = kov::halftone::ResizePicture(*lib, image, scaled.width, scaled.height);
    if (!resized.empty()) image = std::move(resized);
  }
  m_source = std::move(image);
  return true;
}

void CDialogPage_Preview::RestoreDefaultParams() {
  // A user slot has no built-in defaults, so its stored values are read again instead.
  if (m_slot > 4) {
    m_loaded = kov::halftone::LoadParams(Printer(), m_slot, m_working);
    return;
  }
  int32_t dpi = 0;
  if (CPrinter* p = Printer()) p->GetPropertyData(PIDX_iYResolution, &dpi, 0);
  // Only the low 16 bits of the stored vertical resolution are passed to DefaultParams.
  m_working = kov::halftone::DefaultParams(m_slot, dpi & 0xFFFF);
}

void CDialogPage_Preview::OnRestoreDefaults() {
  // The button is disabled for user slots; the check repeats that rule.
  if (m_slot > 4) return;
  RestoreDefaultParams();
  ApplyParamsToControls();
  RunPreview();
}

void CDialogPage_Preview::OnPreviewOK() {
  // OK with no change ends the dialog with 0 and writes nothing. Otherwise the slot is saved (when
  // loaded) and the result is 1.
  m_dirty = !kov::halftone::ParamBlocksEqual(m_working, m_initial);
  if (!m_dirty) {
    EndDialog(0);
    return;
  }
  if (m_loaded) kov::halftone::SaveParams(Printer(), m_slot, m_working);
  m_initial = m_working;
  m_dirty = false;
  EndDialog(1);
}

void CDialogPage_Preview::OnSaveAs() {
  int kind = kov::halftone::PresetKind(Printer(), m_slot);
  // An unreadable kind counts as kind 0 for the new preset.
  if (kind < 0) kind = 0;
  CNameInputDlg names(m_owner);
  // A cancelled name dialog, a missing page or no free slot leaves this dialog open and stores
  // nothing.
  if (names.DoModal(m_hWnd) != IDOK) return;
  if (m_page == nullptr) return;
  // The page stores the kind and name in the first free user slot and lists it. The working values
  // then go into that new slot, and the slot being edited is left unchanged.
  const int slot = m_page->AddUserPreset(names.Name(), kind);
  if (slot < 0) return;
  kov::halftone::SaveParams(Printer(), slot, m_working);
  // The page selects the new slot and takes it as the preset in use; the result 1 tells the caller
  // something was stored.
  m_page->SelectPresetByIndex(slot);
  EndDialog(1);
}

static const CDialogPage_Preview::Slider* Sliders(std::size_t* count) {
  static const CDialogPage_Preview::Slider kSliders[] = {
      {kBrightnessTrack, 1413, 1523, -100, 100, 20, 0, 0, &S::brightness, nullptr},
      {kContrastTrack, 1414, 1524, -100, 100, 20, 0, 0, &S::contrast, nullptr},
      {kRgbRatioTrack, 1461, 1525, 3, 8, 1, 6, 6, nullptr, &S::rgbRatio},
      {kMaxGrayTrack, 1464, 1526, 50, 150, 10, 120, 120, &S::maxGray, nullptr},
      {kBorderEnhanceTrack, 1466, 1527, 5, 50, 5, 10, 10, nullptr, &S::borderEnhance},
      {kBrightEnhanceTrack, 1467, 1528, 5, 30, 5, 10, 10, nullptr, &S::brightEnhance},
      {kGlobalThresholdTrack, 1471, 1529, 0, 255, 16, 128, 195, &S::globalThreshold, nullptr},
      {kBlockSizeTrack, 1473, 1522, 21, 351, 30, 81, 81, &S::blockSize, nullptr},
      {kAdjustValueTrack, 1475, 1530, 5, 50, 5, 20, 20, &S::adjustValue, nullptr},
      {kLowThresholdTrack, 1477, 1531, 10, 128, 10, 60, 60, &S::lowThreshold, nullptr},
      {kHighThresholdTrack, 1479, 1532, 128, 255, 16, 253, 253, &S::highThreshold, nullptr},
      {kBackgroundGrayTrack, 1481, 1533, 0, 255, 16, 230, 230, &S::backgroundGray, nullptr},
      {kBackgroundThresholdTrack, 1483, 1534, 0, 255, 16, 128, 128, &S::backgroundThreshold, nullptr},
  };
  *count = std::size(kSliders);
  return kSliders;
}
