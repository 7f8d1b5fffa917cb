// The barcode-font definition dialog.
#include "barcode/barcodeui/fonts/barcode/barcode_font_dialog.h"

#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/fonts/font_names.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"

// The language defaults to kLanguageKovz and is replaced only when the command-set read returns a
// non-negative result. A new font keeps the zero type, check digit and rotation and the empty
// name. All five sub-pages are built here, but their windows are made in OnInitDialog.
CDocDialog_BarCode::CDocDialog_BarCode(COemUI* context, int index, bool isNew)
    : FontDialogBase(124, u"IDD_DOC_BARCODE_KOVZ", context, index, isNew, kName) {
  BYTE language = kLanguageKovz;
  // Index 0 reads a printer-wide property, while the reads below use the font's record index.
  if (m_printer && m_printer->GetPropertyData(PIDX_bCommandSet, &language, 0) >= 0) m_language = language;
  if (!m_isNew && m_printer) {
    m_printer->GetPropertyData(PIDX_bBarcodeType, &m_type, m_index);
    m_printer->GetPropertyData(PIDX_bCheckDigit, &m_checkDigit, m_index);
    m_printer->GetPropertyData(PIDX_bRotation, &m_rotation, m_index);
    ReadFontName(m_printer, PIDX_strBarCodeFontName, m_index, &m_name);
  }
  // The raw alias is taken before ownership moves into m_pages, which keeps the page alive for the
  // dialog's lifetime.
  auto page1D = std::make_unique<CDocPage_BarCode_1D>(this);
  m_page1D = page1D.get();
  m_pages[static_cast<int>(SymbologyPage::k1D)] = std::move(page1D);
  m_pages[static_cast<int>(SymbologyPage::kPdf417)] = std::make_unique<CDocPage_BarCode_PDF417>(this);
  m_pages[static_cast<int>(SymbologyPage::kDataMatrix)] = std::make_unique<CDocPage_BarCode_Datamatrix>(this);
  m_pages[static_cast<int>(SymbologyPage::kMaxiCode)] = std::make_unique<CDocPage_BarCode_Maxicode>(this);
  m_pages[static_cast<int>(SymbologyPage::kQr)] = std::make_unique<CDocPage_BarCode_QR>(this);
  m_checkDigitTexts[0] = m_texts->GetText(u"IDC_BARCODE_COMBO_CHECKDIGIT0");
  m_checkDigitTexts[1] = m_texts->GetText(u"IDC_BARCODE_COMBO_CHECKDIGIT1");
}

CDocDialog_BarCode::~CDocDialog_BarCode() = default;

bool CDocDialog_BarCode::ShellHost() const { return ContextIsShellHost(m_context); }

const MessageMap* CDocDialog_BarCode::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kCheckDigit, &CDocDialog_BarCode::OnNothing),
      CommandRow(CBN_SELCHANGE, kSymbology, &CDocDialog_BarCode::OnSymbologyChange),
      CommandRow(BN_CLICKED, kOk, &CDocDialog_BarCode::OnOkButton),
      CommandRow(BN_CLICKED, kCancel, &CDocDialog_BarCode::OnCancelButton),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

// The placeholder's screen rectangle is mapped as two points into the dialog's client coordinates.
// Every page is then created and moved there at the 1D page's client size: with the placeholder at
// (10,40) and a 300x200 client area, each page covers (10,40)-(310,240).
BOOL CDocDialog_BarCode::OnInitDialog() {
  RECT place{};
  GetWindowRect(GetDlgItem(kPlaceholder), &place);
  MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  for (auto& page : m_pages) page->Create(m_hWnd);
  RECT client{};
  GetClientRect(m_page1D->GetHwnd(), &client);
  for (auto& page : m_pages) MoveWindow(page->GetHwnd(), place.left, place.top, client.right, client.bottom, FALSE);
  ShowSubPageOf(m_type);

  ComboItems items;
  // Each symbology row is offered under bit 1<<code of the printer's type mask; code 3, for
  // example, needs bit 8. Without a printer the mask stays 0.
  for (const SymbologyRow& row : SymbologyTable(m_language)) items.push_back({1 << row.code, row.text});
  DWORD mask = 0;
  if (m_printer) m_printer->GetPropertyData(PIDX_dwBarcodeTypeMask, &mask, 0);
  FillComboByMask(GetDlgItem(kSymbology), mask, items, m_type);

  ShowNameField();
  FillCheckDigitAndRotation(m_type);

  UseUserLanguage();
  ApplyTexts({kName, kPlaceholder, kSymbology, kCheckDigit, kRotation}, u"MSG_BARCODE_BOXTITLE");
  return TRUE;
}

// When the language has no row for the code, mask 3 offers both check-digit entries and mask 15
// offers all four rotations.
void CDocDialog_BarCode::FillCheckDigitAndRotation(int code) {
  const SymbologyRow* row = FindSymbology(m_language, code);
  HWND check = GetDlgItem(kCheckDigit);
  FillComboByMask(check, row ? row->checkDigitMask : 3, {{1, m_checkDigitTexts[0]}, {2, m_checkDigitTexts[1]}},
                  CurrentValue(check, m_checkDigit));
  HWND rotation = GetDlgItem(kRotation);
  FillComboByMask(rotation, row ? row->rotationMask : 15, {{1, u"0"}, {2, u"90"}, {4, u"180"}, {8, u"270"}},
                  CurrentValue(rotation, m_rotation));
}

// Only the page for the code is shown. All pages are then sent to the bottom of the sibling
// z-order, so the dialog's own controls stay above them.
void CDocDialog_BarCode::ShowSubPageOf(int code) {
  const SymbologyPage shown = PageOfSymbology(m_language, code);
  for (int i = 0; i < kSymbologyPageCount; ++i)
    ShowWindow(m_pages[i]->GetHwnd(), i == static_cast<int>(shown) ? SW_SHOW : SW_HIDE);
  for (auto& page : m_pages)
    SetWindowPos(page->GetHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Returns the first page whose window exists and is visible. It returns null before the pages are
// created.
CBarcodeSubPage* CDocDialog_BarCode::VisibleSubPage() const {
  for (const auto& page : m_pages)
    if (page->GetHwnd() && IsWindowVisible(page->GetHwnd())) return page.get();
  return nullptr;
}

// The order matters: VisibleSubPage reads the visibility that ShowSubPageOf has just set, so the
// 1D page refreshes only when it is the page shown.
void CDocDialog_BarCode::OnSymbologyChange() {
  const int code = static_cast<int>(GetSelectedItemData(GetDlgItem(kSymbology)));
  FillCheckDigitAndRotation(code);
  ShowSubPageOf(code);
  if (VisibleSubPage() == m_page1D) m_page1D->RefreshForSymbology(code);
}

// Joins the dialog and the sub-page into one Tab ring. Tab from the rotation list enters the
// page's first stop, and Tab from Cancel wraps to the symbology list. Shift+Tab reverses both
// moves. A negative GetKeyState value means Shift is down, and returning TRUE consumes the key.
BOOL CDocDialog_BarCode::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return FALSE;
  HWND focus = GetFocus();
  CBarcodeSubPage* page = VisibleSubPage();
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  if (!shift && focus == GetDlgItem(kRotation) && page) {
    FocusTabStop(page->GetHwnd(), TRUE);
    return TRUE;
  }
  if (!shift && focus == GetDlgItem(kCancel)) {
    SetFocus(GetDlgItem(kSymbology));
    return TRUE;
  }
  if (shift && focus == GetDlgItem(kOk) && page) {
    FocusTabStop(page->GetHwnd(), FALSE);
    return TRUE;
  }
  if (shift && focus == GetDlgItem(kSymbology)) {
    SetFocus(GetDlgItem(kCancel));
    return TRUE;
  }
  return FALSE;
}

// Each check returns early and leaves the dialog open: name, then bar height on the 1D page, then
// appending a new record. The sub-page writes only after that append. If only the rotation
// changed, one SetPropertyData runs and the result is 1.
void CDocDialog_BarCode::OnOkButton() {
  const std::u16string name = ReadNameField(m_hWnd, kName);
  auto code = [&](int id) { return static_cast<BYTE>(GetSelectedItemData(GetDlgItem(id))); };
  const BYTE type = code(kSymbology), checkDigit = code(kCheckDigit), rotation = code(kRotation);
  const bool nameChanged = name != m_name;

  if (!NameAccepted(name, m_language, u"MSG_BARCODE_ENTERFONTNAME", u"MSG_BARCODE_MUSTUNIQUENAME")) return;
  CBarcodeSubPage* page = VisibleSubPage();
  if (page == m_page1D && !m_page1D->ValidateYDimension()) return;
  if (!AppendIfNew(&CPrinter::AddBarCodeFont)) return;
  bool wrote = page && page->SaveChanges();
  if (nameChanged) WriteFontName(m_printer, PIDX_strBarCodeFontName, m_index, name);
  BYTE value;
  // SetPropertyData takes a pointer, so each changed byte passes through the local value.
  if (type != m_type) m_printer->SetPropertyData(PIDX_bBarcodeType, &(value = type), m_index);
  if (checkDigit != m_checkDigit) m_printer->SetPropertyData(PIDX_bCheckDigit, &(value = checkDigit), m_index);
  if (rotation != m_rotation) m_printer->SetPropertyData(PIDX_bRotation, &(value = rotation), m_index);
  wrote = wrote || nameChanged || type != m_type || checkDigit != m_checkDigit || rotation != m_rotation;
  EndDialog(wrote ? 1 : 0);
}
