// The Dithering page.
#include "barcode/barcodeui/halftone/dithering_page.h"

#include <cstring>
#include <vector>

#include "barcode/barcodeui/halftone/dither_image.h"
#include "barcode/barcodeui/halftone/preview_dialog.h"
#include "barcode/barcodeui/halftone/presets.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/res/halftone_ids.h"
#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/common/global_dll_rastrum.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/resources/resources.h"

namespace {

// Control ids of the preset list, thumbnail picture, Delete button and Advanced button.
constexpr UINT kList = 1447;
constexpr UINT kPicture = 1411;
constexpr UINT kDelete = 1506;
constexpr UINT kAdvanced = 1539;
// -2 is chosen because -1 is real item data: the system-default entry, which sets monochrome and
// stays first.
constexpr int kNothingSelected = -2;
// The PIDX_bColorMode values: gray for any preset slot, mono for the system default.
constexpr BYTE kColorModeGray = 2;
constexpr BYTE kColorModeMono = 0;

// The kind-name callback for BuildPresetList, where ctx is the page's text table. Kind 3 looks up
// "IDC_DITHER_LIST_PRESUPPORT3".
const std::u16string KindText(int kind, void* ctx) {
  auto* texts = static_cast<UiTextTable*>(ctx);
  return texts->GetText(u"IDC_DITHER_LIST_PRESUPPORT" + kov::Utf8ToUtf16(std::to_string(kind)));
}

}  // namespace

CDocPage_Dithering::CDocPage_Dithering(COemUI& owner)
    : COwnedPage(owner, IDD_DOC_DITHERING, u"IDD_DOC_DITHERING") {}

// Releases the thumbnail bitmap that the page still owns.
CDocPage_Dithering::~CDocPage_Dithering() {
  if (m_thumbnail != nullptr) DeleteObject(m_thumbnail);
}

// Built once as statics; messages not in the rows fall through to RootMessageMap.
const MessageMap* CDocPage_Dithering::GetMessageMap() const {
  static const MessageMapEntry kEntries[] = {
      CommandRow(LBN_SELCHANGE, kList, &CDocPage_Dithering::OnPresetSelChange),
      CommandRow(BN_CLICKED, kAdvanced, &CDocPage_Dithering::OnAdvancedSettings),
      CommandRow(BN_CLICKED, kDelete, &CDocPage_Dithering::OnDeletePreset),
      CommandRow(LBN_DBLCLK, kList, &CDocPage_Dithering::OnListDoubleClick),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

void CDocPage_Dithering::DoDataExchange() { m_list.AttachDlgItem(kList, m_hWnd); }

// FillPresetList does nothing while m_list has no window, so it runs after the base
// initialisation.
BOOL CDocPage_Dithering::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  FillPresetList();
  // Without the image library, the list and Advanced are disabled. m_libraryUnavailable keeps
  // ShowPresetPicture from enabling Advanced again.
  if (kov::halftone::LoadedLibrary() == nullptr) {
    MessageBoxW(m_hWnd, m_texts.GetText(u"IDS_ALG_LIBRARY_LOAD_FAILED").c_str(),
                m_texts.GetText(u"IDS_PREVIEW_TITLE").c_str(), MB_ICONERROR);
    EnableWindow(GetDlgItem(kList), FALSE);
    EnableWindow(GetDlgItem(kAdvanced), FALSE);
    m_libraryUnavailable = true;
  }
  return TRUE;
}

INT_PTR CDocPage_Dithering::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A wParam of 1 means the page is being shown. The language may have changed elsewhere, so the
  // texts and the list are rebuilt each time.
  if (msg == WM_SHOWWINDOW && wParam == 1) {
    m_texts.SetLanguage(Language());
    FillPresetList();
    RefreshTexts();
  }
  return DialogProcDefault(msg, wParam, lParam);
}

// The applied preset becomes the new baseline, so later changes are compared against what was
// applied.
BOOL CDocPage_Dithering::OnApply() {
  m_baseline = kov::halftone::PresetInUse(Printer());
  TellSheet(PSM_UNCHANGED);
  return TRUE;
}

void CDocPage_Dithering::TellSheet(UINT message) {
  SendMessageW(::GetParent(m_hWnd), message, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Each entry's item data is its preset slot, with -1 for the system default and kNothingSelected
// when nothing is selected.
int CDocPage_Dithering::SelectedData() const {
  const LRESULT sel = m_list.SendMessage(LB_GETCURSEL);
  if (sel < 0) return kNothingSelected;
  return static_cast<int>(m_list.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(sel)));
}

// Each entry added is tagged with its slot; an entry that fails to add gets no data.
void CDocPage_Dithering::RebuildEntries() {
  m_list.SendMessage(LB_RESETCONTENT);
  for (const auto& entry : kov::halftone::BuildPresetList(Printer(), &KindText, &m_texts)) {
    const LRESULT at = m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
    if (at >= 0) m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), entry.slot);
  }
}

// The baseline is read from the printer before the rebuild. If its slot has no entry, the first
// entry is selected.
void CDocPage_Dithering::FillPresetList() {
  if (m_list.GetHwnd() == nullptr) return;
  m_baseline = kov::halftone::PresetInUse(Printer());
  RebuildEntries();
  const LRESULT chosen = EntryOfSlot(m_baseline);
  m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(chosen < 0 ? 0 : chosen));
  ShowPresetPicture(SelectedData());
}

// Linear search over the entries' item data, answering -1 when no entry holds the slot.
LRESULT CDocPage_Dithering::EntryOfSlot(int slot) const {
  const LRESULT count = m_list.SendMessage(LB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<int>(m_list.SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(i))) == slot) return i;
  return -1;
}

// A negative slot (system default or none) loads the thumbnail for -1 and leaves Advanced
// disabled.
void CDocPage_Dithering::ShowPresetPicture(int slot) {
  const bool preset = slot >= 0;
  LoadPresetThumbnail(preset ? slot : -1);
  EnableWindow(GetDlgItem(kAdvanced), preset && !m_libraryUnavailable);
}

void CDocPage_Dithering::RefreshTexts() {
  ForEachChildWindow(this, m_hWnd, [this](CWnd*, HWND child, int id) {
    if (id == static_cast<int>(kList)) {
      // No selection is treated as slot 0. If the remembered slot is gone, EntryOfSlot's -1 clears
      // the selection and OnPresetSelChange then does nothing.
      const int remembered = SelectedData() == kNothingSelected ? 0 : SelectedData();
      RebuildEntries();
      // The system default stays the first entry.
      const LRESULT chosen = remembered == -1 ? 0 : EntryOfSlot(remembered);
      m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(chosen));
      OnPresetSelChange();
      return;
    }
    if (id == static_cast<int>(kPicture)) return;  // the thumbnail stays
    const std::u16string name = ClassNameOf(child);
    if (name == u"Button" || name == u"Static")
      SetWindowTextW(child, m_texts.GetText(ControlName(static_cast<UINT>(id))).c_str());
  });
}

void CDocPage_Dithering::OnPresetSelChange() {
  const int data = SelectedData();
  if (data == kNothingSelected) return;
  // Delete is enabled only for user slots.
  EnableWindow(GetDlgItem(kDelete), data >= kov::halftone::kFirstUserSlot);
  CPrinter* printer = Printer();
  // The colour-mode mirror goes through Unidrv's helper when the owner has it.
  const int mirrorIndex = ContextHasCoreHelper(&m_owner) ? 1 : 0;
  // The system default (-1) sets mono, and every other slot sets gray. The slot number is then
  // stored as the preset type.
  BYTE mode = data != -1 ? kColorModeGray : kColorModeMono;
  int32_t preset = data;
  if (printer != nullptr) {
    printer->SetPropertyData(PIDX_bColorMode, &mode, mirrorIndex);
    printer->SetPropertyData(PIDX_iPresetType, &preset, 0);
  }
  ShowPresetPicture(data);
  // Returning to the applied preset marks the page unchanged again.
  TellSheet(kov::halftone::PresetInUse(printer) == m_baseline ? PSM_UNCHANGED : PSM_CHANGED);
}

void CDocPage_Dithering::ClearThumbnail() {
  // The image is detached from the static control before the bitmap is deleted, so the control
  // never holds a deleted handle.
  SendDlgItemMessageW(m_hWnd, kPicture, STM_SETIMAGE, IMAGE_BITMAP, 0);
  if (m_thumbnail != nullptr) DeleteObject(m_thumbnail);
  m_thumbnail = nullptr;
}

void CDocPage_Dithering::LoadPresetThumbnail(int slot) {
  ClearThumbnail();
  const int kind = kov::halftone::PresetKind(Printer(), slot);
  // Thumbnails exist only for kinds 0 to 4. Because the control was cleared first, any failure
  // below leaves it empty.
  if (kind < 0 || kind > 4) return;
  const int resource = kov::halftone::ThumbnailResource(kind, Language());
  const std::vector<uint8_t> image = kov::halftone::ResourcePicture(TextModule(), resource);
  if (image.empty()) return;
  const auto size = kov::halftone::PictureSize(image);
  const auto scaled = kov::halftone::ScaleSizeForDpi(m_hWnd, size.width, size.height);
  CGlobalDLL_Rastrum* lib = kov::halftone::LoadedLibrary();
  if (lib == nullptr) return;
  // The resource picture is resized by the library to the DPI-scaled size, and m_thumbnail then
  // owns the resulting bitmap.
  const std::vector<uint8_t> resized = kov::halftone::ResizePicture(*lib, image, scaled.width, scaled.height);
  if (resized.empty()) return;
  m_thumbnail = kov::halftone::BmpFileToBitmap(resized.data(), resized.size());
  if (m_thumbnail != nullptr)
    SendDlgItemMessageW(m_hWnd, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_thumbnail));
}

void CDocPage_Dithering::OnAdvancedSettings() {
  const int data = SelectedData();
  // A negative selection (default or none) opens the dialog on slot 0. A dialog result of 1 marks
  // the page changed.
  CDialogPage_Preview dialog(data < 0 ? 0 : data, &m_owner, this);
  if (dialog.DoModal(::GetParent(m_hWnd)) == 1) TellSheet(PSM_CHANGED);
}

void CDocPage_Dithering::OnListDoubleClick() {
  const int data = SelectedData();
  // A double click on no entry or on the system default opens nothing.
  if (data == kNothingSelected || data == -1) return;
  OnAdvancedSettings();
}

void CDocPage_Dithering::OnDeletePreset() {
  const LRESULT sel = m_list.SendMessage(LB_GETCURSEL);
  if (sel < 0) return;
  // The slot is read before the entry is removed, because the removal shifts the list.
  const int data = SelectedData();
  if (MessageBoxW(m_hWnd, m_texts.GetText(u"IDS_DELETE_CONFIRM_MESSAGE").c_str(),
                  m_texts.GetText(u"IDS_DELETE_CONFIRM_TITLE").c_str(),
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  CPrinter* printer = Printer();
  int32_t empty = -1;
  // The deleted slot's image type becomes -1 before the list changes.
  if (printer != nullptr) printer->SetPropertyData(PIDX_iImageType, &empty, data);
  m_list.SendMessage(LB_DELETESTRING, static_cast<WPARAM>(sel));
  if (m_list.SendMessage(LB_GETCOUNT) == 0) {
    ClearThumbnail();
  } else {
    // Selecting the first entry writes its preset through OnPresetSelChange. Only after that are
    // the deleted slot's name and values cleared.
    m_list.SendMessage(LB_SETCURSEL, 0);
    OnPresetSelChange();
  }
  kov::halftone::WritePresetName(printer, data, u"");
  kov::halftone::ResetSlotValues(printer, data);
  TellSheet(PSM_CHANGED);
}

int CDocPage_Dithering::AddUserPreset(const std::u16string& name, int kind) {
  // The printer allocates the slot first. A negative answer adds no entry, and a new entry is
  // appended without rebuilding the list.
  const int slot = kov::halftone::AddUserPreset(Printer(), name, kind);
  if (slot < 0) return slot;
  const LRESULT at = m_list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (at >= 0) m_list.SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(at), slot);
  return slot;
}

void CDocPage_Dithering::SelectPresetByIndex(int slot) {
  const LRESULT entry = EntryOfSlot(slot);
  // Nothing happens when no entry holds the slot.
  if (entry < 0) return;
  m_list.SendMessage(LB_SETCURSEL, static_cast<WPARAM>(entry));
  OnPresetSelChange();
}
