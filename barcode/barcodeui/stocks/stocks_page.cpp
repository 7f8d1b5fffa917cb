// The paper-stock page: the paper list, the unit, type and orientation lists,
// the user paper's size fields, the custom paper dialog and the preview.
#include "barcode/barcodeui/stocks/stocks_page.h"

#include <algorithm>

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/paper/custom_paper_rules.h"
#include "barcode/barcodeui/paper/paper_units.h"
#include "barcode/barcodeui/paper/stocks_page_rules.h"
#include "barcode/barcodeui/res/dialog_ids.h"
#include "barcode/barcodeui/stocks/custom_paper_dialog.h"
#include "barcode/barcodeui/stocks/stocks_preview_draw.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

namespace {

// Control identifiers in the page's dialog template. DoDataExchange, the message map, the handlers
// and the preview all address the page's children by these.
constexpr int kPaper = 1333, kUnits = 1368, kType = 1360, kOrientation = 1373;
constexpr int kWidth = 1089, kWidthSpin = 1090, kHeight = 1026, kHeightSpin = 1091;
constexpr int kWidthRange = 1092, kHeightRange = 1093;
constexpr int kLeft = 1130, kTop = 1136, kRight = 1133, kBottom = 1137;
constexpr int kAddForm = 1364, kEditForm = 1363;
constexpr int kOutlet = 1369, kPreview = 1370;
constexpr int kSeparators[] = {1113, 1118};

// The most characters the width and height fields accept, set with EM_LIMITTEXT in OnInitDialog.
constexpr int kWidthChars = 6;
constexpr int kHeightChars = 7;

// The type list's entries: "Default" is value 0 (item data 255).
const ComboItems kTypeItems = {{0, u"Default"}, {1, u"Continuous"}, {2, u"Mark Sensing"}, {4, u"Web Sensing"}};

}  // namespace

// The background colour is read once here and passed to both the outlet and the preview drawing,
// so they match the button face.
CPrinterProperty_Stocks_KOVZ::CPrinterProperty_Stocks_KOVZ(COemUI& owner)
    : COwnedPage(owner, IDD_PRN_STOCKS_KOVZ, u"IDD_PRN_STOCKS_KOVZ") {
  m_background = GetSysColor(COLOR_BTNFACE);
}

CPrinterProperty_Stocks_KOVZ::~CPrinterProperty_Stocks_KOVZ() = default;

// The map is built once, on the first call, and shared by every page. Anything not listed falls
// through to RootMessageMap. Both size fields send their EN_SETFOCUS to one handler.
const MessageMap* CPrinterProperty_Stocks_KOVZ::GetMessageMap() const {
  using P = CPrinterProperty_Stocks_KOVZ;
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kPaper, &P::OnPaperChange),
      CommandRow(EN_CHANGE, kWidth, &P::OnWidthChange),
      CommandRow(EN_CHANGE, kHeight, &P::OnHeightChange),
      CommandRow(CBN_SELCHANGE, kType, &P::OnTypeChange),
      CommandRow(BN_CLICKED, kAddForm, &P::OnAddForm),
      CommandRow(BN_CLICKED, kEditForm, &P::OnEditForm),
      CommandRow(CBN_SELCHANGE, kUnits, &P::OnUnitChange),
      CommandRow(EN_KILLFOCUS, kWidth, &P::OnWidthKillFocus),
      CommandRow(EN_KILLFOCUS, kHeight, &P::OnHeightKillFocus),
      CommandRow(EN_SETFOCUS, kWidth, &P::OnSizeSetFocus),
      CommandRow(EN_SETFOCUS, kHeight, &P::OnSizeSetFocus),
      CommandRow(CBN_SELCHANGE, kOrientation, &P::OnOrientationChange),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// Binds the combo and edit wrappers to their children. Every later call on m_paper, m_units,
// m_type, m_orientation, m_width or m_height needs this to have run first.
void CPrinterProperty_Stocks_KOVZ::DoDataExchange() {
  m_paper.AttachDlgItem(kPaper, m_hWnd);
  m_units.AttachDlgItem(kUnits, m_hWnd);
  m_type.AttachDlgItem(kType, m_hWnd);
  m_orientation.AttachDlgItem(kOrientation, m_hWnd);
  m_width.AttachDlgItem(kWidth, m_hWnd);
  m_height.AttachDlgItem(kHeight, m_hWnd);
}

// The unit is the selected entry's item data, which FillUnitList sets to 0, 1 or 2.
int CPrinterProperty_Stocks_KOVZ::Unit() const {
  // A list without a selection counts as inches.
  return m_units.GetCurSel() < 0 ? kUnitInch : static_cast<int>(GetSelectedItemData(m_units));
}

int CPrinterProperty_Stocks_KOVZ::Selected() const { return m_paper.GetCurSel(); }

// The theme handle is opened only when none is held, so a second initialisation does not leak the
// first one. OnDestroy releases it.
BOOL CPrinterProperty_Stocks_KOVZ::OnInitDialog() {
  if (m_theme == nullptr) m_theme = OpenThemeData(GetDlgItem(kPreview), u"BUTTON");
  CPrinter* printer = Printer();
  // The printer's paper limits are kept in the same tenths of a millimetre that SetLimits and
  // ToUnit take, and are converted to the shown unit only when displayed.
  m_minWidth = ReadProperty<SHORT>(printer, PIDX_iMinPaperWidth);
  m_maxWidth = ReadProperty<SHORT>(printer, PIDX_iMaxPaperWidth);
  m_minLength = ReadProperty<SHORT>(printer, PIDX_iMinPaperLength);
  m_maxLength = ReadProperty<SHORT>(printer, PIDX_iMaxPaperLength);
  m_width.SendMessage(EM_LIMITTEXT, kWidthChars);
  m_height.SendMessage(EM_LIMITTEXT, kHeightChars);
  Rebuild();
  WCHAR formName[33] = {};  // the field's 32 units and a terminator
  if (printer != nullptr) printer->GetPropertyString(PIDX_strFormName, formName, 64, 0);
  // The stored id is written into m_current before the search. If SelectStoredPaper finds no row
  // (a negative answer), the page keeps that id, SetCurSel(at) clears the list's selection, and
  // the fields show m_current as it stands.
  const auto storedId = static_cast<WORD>(ReadProperty<SHORT>(printer, PIDX_iPaperSize));
  const int at = SelectStoredPaper(m_papers, storedId, ReadProperty<DWORD>(printer, PIDX_dwFields),
                                   formName);
  m_current.paperId = storedId;
  if (at >= 0) m_current = m_byPosition[at];
  m_paper.SetCurSel(at);
  UpdateEnabled();
  ShowDimensions();
  return TRUE;
}

// The handle is cleared after closing, so a later OnInitDialog opens a fresh one instead of
// reusing a closed handle.
void CPrinterProperty_Stocks_KOVZ::OnDestroy() {
  if (m_theme != nullptr) CloseThemeData(m_theme);
  m_theme = nullptr;
}

// m_byPosition is rebuilt together with the list's strings. It is keyed by the loop index, the
// position each name takes as it is appended, so every selection index reads back its own record.
void CPrinterProperty_Stocks_KOVZ::Rebuild() {
  m_owner.BuildPaperList(m_papers);
  m_paper.ResetContent();
  m_byPosition.clear();
  for (std::size_t i = 0; i < m_papers.size(); ++i) {
    m_paper.AddString(PaperName(m_papers[i]));
    m_byPosition[static_cast<int>(i)] = m_papers[i];
  }
}

// An import adds the file's papers as forms before it selects one: the list
// is built again from the forms as they are now, or a paper just added
// would fall back to the user-defined one.
int CPrinterProperty_Stocks_KOVZ::SelectPaperById(int paperId) {
  // Only the id is recorded. With a window, Reload rebuilds the list from the printer's current
  // forms and copies the found record into m_current. Without one, the search runs over the last
  // built m_papers and touches no control.
  m_current.paperId = static_cast<WORD>(paperId);
  return m_hWnd ? Reload(true) : SelectCurrentPaper();
}

// A negative answer means no paper with m_current.paperId is in the list; it is still passed to
// SetCurSel, which leaves the list without a selection.
int CPrinterProperty_Stocks_KOVZ::SelectCurrentPaper() {
  const int at = ::SelectPaperById(m_papers, m_current.paperId);
  if (m_hWnd) m_paper.SetCurSel(at);
  return at;
}

INT_PTR CPrinterProperty_Stocks_KOVZ::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    // The page's background first, then the preview over it; the message is
    // answered here so the dialog manager paints nothing after the preview.
    DefDlgProcW(m_hWnd, WM_PAINT, 0, 0);
    DialogProcDefault(msg, wParam, lParam);
    return TRUE;
  }
  // WM_SHOWWINDOW with a nonzero wParam means the page is being shown. The lists and texts are
  // refilled on each showing so that changes made elsewhere, such as the language or the
  // orientation, appear.
  if (msg == WM_SHOWWINDOW && wParam) OnShowing();
  return DialogProcDefault(msg, wParam, lParam);
}

// The unit list is filled before Reload because ShowDimensions formats every value in Unit(). With
// an empty unit list the fields would be shown in inches.
void CPrinterProperty_Stocks_KOVZ::OnShowing() {
  CPrinter* printer = Printer();
  m_texts.SetLanguage(Language());
  FillUnitList(printer);
  FillTypeList(printer);
  FillOrientationList(printer);
  Reload(true);
  m_texts.ApplyChildTexts(m_hWnd, {kPaper, kWidthRange, kHeightRange, kSeparators[0], kSeparators[1],
                                    kOutlet, kPreview});
}

// The entries' texts come with the page's texts; the item data is the unit.
void CPrinterProperty_Stocks_KOVZ::FillUnitList(CPrinter* printer) {
  // Three blank entries whose item data 0, 1 and 2 are the unit codes. The stored byte is used as
  // the position; a value above 2 leaves no selection, which Unit() then reads as inches.
  m_units.ResetContent();
  for (int i = 0; i < 3; ++i) m_units.SetItemData(m_units.AddString(u""), i);
  m_units.SetCurSel(ReadProperty<BYTE>(printer, PIDX_bSpeedUnit));
}

// The paper types the model's mask offers.
void CPrinterProperty_Stocks_KOVZ::FillTypeList(CPrinter* printer) {
  FillComboByMask(m_type, ReadProperty<BYTE>(printer, PIDX_bPaperTypeMask), kTypeItems,
                  ReadProperty<BYTE>(printer, PIDX_bPaperType));
}

// The four orientations, from the DEVMODE's landscape state and the turn.
void CPrinterProperty_Stocks_KOVZ::FillOrientationList(CPrinter* printer) {
  // Four entries with item data 0 to 3. OrientationPosition picks the position from the DEVMODE's
  // landscape state together with the stored half turn.
  m_orientation.ResetContent();
  for (int i = 0; i < 4; ++i) m_orientation.SetItemData(m_orientation.AddString(u""), i);
  OrientationSetting setting;
  setting.landscape = m_owner.GetOrientation() != 0;
  setting.rotate180 = ReadProperty<BYTE>(printer, PIDX_bRote180) != 0;
  m_orientation.SetCurSel(OrientationPosition(setting));
}

// copyEntry decides whether m_current is replaced by the list's record for the found row. When it
// is false, sizes typed for the user paper stay in m_current and are what ShowDimensions shows.
int CPrinterProperty_Stocks_KOVZ::Reload(bool copyEntry) {
  Rebuild();
  const int at = SelectCurrentPaper();
  UpdateEnabled();
  if (copyEntry && at >= 0) m_current = m_byPosition[at];
  ShowDimensions();
  return at;
}

// The form buttons are enabled only inside the shell host. The size fields and their spins follow
// SizeFieldsEditable for the selected row. The margin fields are always disabled and only display
// values.
void CPrinterProperty_Stocks_KOVZ::UpdateEnabled() {
  const BOOL shell = m_owner.IsShellHost();
  EnableWindow(GetDlgItem(kAddForm), shell);
  EnableWindow(GetDlgItem(kEditForm), shell);
  const BOOL sizes = SizeFieldsEditable(m_papers, Selected()) ? TRUE : FALSE;
  for (int id : {kWidth, kWidthSpin, kHeight, kHeightSpin}) EnableWindow(GetDlgItem(id), sizes);
  for (int id : {kLeft, kTop, kRight, kBottom}) EnableWindow(GetDlgItem(id), FALSE);
}

// All six values come from m_current and the two ranges from the printer's limits, each converted
// to the current unit. The preview is then repainted to match.
void CPrinterProperty_Stocks_KOVZ::ShowDimensions() {
  const int unit = Unit();
  SetDlgItemText(kWidth, FormatInUnit(m_current.width, unit));
  SetDlgItemText(kHeight, FormatInUnit(m_current.height, unit));
  SetDlgItemText(kLeft, FormatInUnit(m_current.left, unit));
  SetDlgItemText(kTop, FormatInUnit(m_current.top, unit));
  SetDlgItemText(kRight, FormatInUnit(m_current.right, unit));
  SetDlgItemText(kBottom, FormatInUnit(m_current.bottom, unit));
  SetDlgItemText(kWidthRange, FormatRange(ToUnit(m_minWidth, unit), ToUnit(m_maxWidth, unit)));
  SetDlgItemText(kHeightRange, FormatRange(ToUnit(m_minLength, unit), ToUnit(m_maxLength, unit)));
  RepaintPreview();
}

// An empty selection changes nothing. Otherwise the row's record becomes m_current before the
// fields, the enabling and the change notice are updated.
void CPrinterProperty_Stocks_KOVZ::OnPaperChange() {
  const int at = Selected();
  if (at < 0) return;
  m_current = m_byPosition[at];
  ShowDimensions();
  UpdateEnabled();
  AnnounceChange(m_hWnd);
}

// Only the user-defined paper takes typed sizes. The new value is stored in three places:
// m_current, the selected row's copy (so that reselecting the row or OnApply keeps it), and both
// the customer and the paper size properties. All of this happens only when TypedSizeChanges
// reports a difference. The preview is repainted in every case because it reads the field text.
void CPrinterProperty_Stocks_KOVZ::StoreTypedSize(bool width) {
  if (m_current.paperId == kUserDefinedPaperId) {
    const std::u16string text = GetDlgItemText(width ? kWidth : kHeight);
    const int unit = Unit();
    const int stored = StoredTypedSize(text, unit, width ? m_minWidth : m_minLength, width ? m_maxWidth : m_maxLength);
    INT& current = width ? m_current.width : m_current.height;
    if (TypedSizeChanges(text, current, unit)) {
      current = stored;
      const int at = Selected();
      if (at >= 0) (width ? m_byPosition[at].width : m_byPosition[at].height) = stored;
      if (CPrinter* printer = Printer()) {
        SHORT v = static_cast<SHORT>(stored);
        printer->SetPropertyData(width ? PIDX_iCustomerPaperWidth : PIDX_iCustomerPaperHeight, &v, 0);
        printer->SetPropertyData(width ? PIDX_iPaperWidth : PIDX_iPaperLength, &v, 0);
      }
      AnnounceChange(m_hWnd);
    }
  }
  RepaintPreview();
}

// The limits are converted to the shown unit. ::CorrectSize answers a text only when the field
// needs correcting; otherwise the field is left as typed.
void CPrinterProperty_Stocks_KOVZ::CorrectSize(bool width) {
  const int unit = Unit();
  const double minimum = ToUnit(width ? m_minWidth : m_minLength, unit);
  const double maximum = ToUnit(width ? m_maxWidth : m_maxLength, unit);
  const int field = width ? kWidth : kHeight;
  if (auto text = ::CorrectSize(GetDlgItemText(field), minimum, maximum)) SetDlgItemText(field, *text);
}

// A spin's step rewrites its field's text with StepSize. Focus then moves to that field, which
// CurrentPreviewInput reads to mark the side being edited. Answering 0 lets the up-down control go
// ahead with the step.
LRESULT CPrinterProperty_Stocks_KOVZ::OnNotify(WPARAM wParam, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr != nullptr && hdr->code == UDN_DELTAPOS) {
    const int id = GetDlgCtrlID(hdr->hwndFrom);
    if (id == kWidthSpin || id == kHeightSpin) {
      const int field = id == kWidthSpin ? kWidth : kHeight;
      const auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
      SetDlgItemText(field, StepSize(GetDlgItemText(field), nm->iDelta));
      SetFocus(GetDlgItem(field));
      return 0;
    }
  }
  return CPropertyPage::OnNotify(wParam, lParam);
}

// The written type value is the selected entry's item data, not its position. The preview is
// repainted because its type is read from this list.
void CPrinterProperty_Stocks_KOVZ::OnTypeChange() {
  CPrinter* printer = Printer();
  WriteIfChanged<BYTE>(printer, m_hWnd, PIDX_bPaperType, static_cast<BYTE>(GetSelectedItemData(m_type)));
  RepaintPreview();
}

// The half turn is written only when it differs from the stored byte. For landscape, an answer
// from SwitchOrientation that differs from the requested state also counts as a change.
void CPrinterProperty_Stocks_KOVZ::OnOrientationChange() {
  CPrinter* printer = Printer();
  const OrientationSetting setting = OrientationOfPosition(m_orientation.GetCurSel());
  bool changed = false;
  if (printer != nullptr) {
    BYTE turn = setting.rotate180 ? 1 : 0;
    if (ReadProperty<BYTE>(printer, PIDX_bRote180) != turn) {
      printer->SetPropertyData(PIDX_bRote180, &turn, 0);
      changed = true;
    }
    const int landscape = setting.landscape ? 1 : 0;
    if (m_owner.SwitchOrientation(landscape, 1) != landscape) changed = true;
  }
  if (changed) AnnounceChange(m_hWnd);
  RepaintPreview();
}

// GetCurSel gives -1 when nothing is selected; std::max turns that into 0 (centimetres) rather
// than letting the cast produce 255.
void CPrinterProperty_Stocks_KOVZ::OnUnitChange() {
  ShowDimensions();
  WriteIfChanged<BYTE>(Printer(), m_hWnd, PIDX_bSpeedUnit,
                       static_cast<BYTE>(std::max(0, m_units.GetCurSel())));
}

// The setters run in the order the dialog requires, with the unit before the limits. Add mode
// starts from a blank record named kNewPaperName, and modify mode starts from m_current. Forms the
// dialog saves are already in the spooler, so afterwards the list is rebuilt. The record is copied
// back only after modifying a listed form, so typed user sizes survive.
void CPrinterProperty_Stocks_KOVZ::RunCustomPaper(bool add) {
  CDocDialog_CustomPaper dialog(&m_owner);
  dialog.SetMode(add ? CustomPaperMode::kAdd : CustomPaperMode::kModify);
  dialog.SetUnit(Unit());
  dialog.SetLimits(m_minWidth, m_maxWidth, m_minLength, m_maxLength);
  PaperRecord initial{};
  SetPaperName(initial, kNewPaperName);
  dialog.SetInitialRecord(add ? initial : m_current);
  dialog.DoModal(m_hWnd);
  Reload(!add && m_current.paperId != kUserDefinedPaperId);
}

// The result is reported before the selected record, including any sizes StoreTypedSize put into
// it, is handed to the owner. The method answers TRUE even when nothing is selected.
BOOL CPrinterProperty_Stocks_KOVZ::OnApply() {
  const int at = Selected();
  m_owner.ReportApplyResult();
  // Without a paper in the list there is no choice to write.
  if (at >= 0) m_owner.ApplyPaper(m_byPosition[at]);
  return TRUE;
}

// Sizes come from the fields' text, so the preview follows typing before anything is stored. The
// upper bound is max(min, max), which keeps std::clamp's lower bound not above its upper bound.
// For example, limits of 100 and 80 give clamp(x, 100, 100), which is always 100.
PreviewInput CPrinterProperty_Stocks_KOVZ::CurrentPreviewInput() const {
  PreviewInput in;
  RECT rc{};
  GetClientRect(GetDlgItem(kPreview), &rc);
  in.width = rc.right;
  in.height = rc.bottom;
  in.type = PreviewTypeOfItem(static_cast<int>(GetSelectedItemData(m_type)));
  in.orientation = std::max(0, m_orientation.GetCurSel());
  HWND focus = GetFocus();
  in.focus = focus == GetDlgItem(kWidth) ? PreviewFocus::kWidth
             : focus == GetDlgItem(kHeight) ? PreviewFocus::kHeight
                                            : PreviewFocus::kNone;
  in.minWidth = m_minWidth;
  in.maxWidth = m_maxWidth;
  const int unit = Unit();
  in.paperWidth = std::clamp(TenthsFromText(GetDlgItemText(kWidth), unit), m_minWidth, std::max(m_minWidth, m_maxWidth));
  in.paperLength = std::clamp(TenthsFromText(GetDlgItemText(kHeight), unit), m_minLength, std::max(m_minLength, m_maxLength));
  return in;
}

// Only the preview's rectangle, in page coordinates, is invalidated and is not erased.
// UpdateWindow then paints it at once instead of waiting for the queue.
void CPrinterProperty_Stocks_KOVZ::RepaintPreview() {
  RECT rc = ChildRectIn(m_hWnd, GetDlgItem(kPreview));
  InvalidateRect(m_hWnd, &rc, FALSE);
  UpdateWindow(m_hWnd);
}

// The outlet is drawn straight onto its own control. The preview is drawn into a memory bitmap and
// copied in one BitBlt, so it appears whole.
void CPrinterProperty_Stocks_KOVZ::OnDraw(HDC) {
  HWND outlet = GetDlgItem(kOutlet);
  HWND frame = GetDlgItem(kPreview);
  if (!frame) return;
  if (HDC dc = GetDC(outlet)) {
    RECT rc{};
    GetClientRect(outlet, &rc);
    DrawPaperOutlet(dc, rc, m_background);
    ReleaseDC(outlet, dc);
  }
  const PreviewInput in = CurrentPreviewInput();
  // A preview child with no client area leaves nothing to draw, and no bitmap is made.
  if (in.width <= 0 || in.height <= 0) return;
  HDC dc = GetDC(frame);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, in.width, in.height);
  HGDIOBJ old = SelectObject(mem, bitmap);
  DrawStocksPreview(mem, in, m_background);
  BitBlt(dc, -1, -1, in.width + 1, in.height + 1, mem, 0, 0, SRCCOPY);
  // The old object is selected back into the memory DC before the bitmap is deleted, because GDI
  // does not free a bitmap that is still selected into a DC.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(frame, dc);
}
