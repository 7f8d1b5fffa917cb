// COemUI's property sheets: the document sheet (printing preferences) and
// the device sheet (the printer's properties) with the pages the factory
// makes for them, and the sheet services the pages call.
#include <new>

#include "barcode/barcodeui/gpd_index_callback.h"
#include "barcode/barcodeui/no_throw.h"
#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/ui_app.h"
#include "barcode/barcodeui/window/value_change.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/ddk/compstui.h"
#include "platform/kernel/files.h"

namespace {

// Unidrv's two standard tabs (shown unless the core helper hid them).
constexpr int kStandardTabs = 2;
constexpr const char16_t kInfoHeaderTitle[] = u"OEM UI Page";
// The option bridge picks the GPD feature "Orientation" with index 1 and
// Unidrv's orientation item with index 0.
constexpr int kOrientationByFeature = 1;
constexpr int kOrientationByItem = 0;
constexpr SHORT kPortrait = 1;

// Pages run in the plug-in's activation context when it has one.
void GiveActivationContext(CPropertyPage& page) {
  const HANDLE context = TheUIApp().ActivationContext();
  if (context == nullptr || context == INVALID_HANDLE_VALUE) return;
  page.Record().dwFlags |= PSP_USEFUSIONCONTEXT;
  page.Record().hActCtx = context;
}

// The page of the class the slot's deciding value selects, in the plug-in's
// activation context; null when no class fits or the page cannot be made.
CPropertyPage* MakePage(COemUI& owner, int slot, BYTE value) {
  const PageClassRow* row = FindPageClass(slot, value);
  CPropertyPage* page = row != nullptr ? NoThrow<CPropertyPage*>(nullptr, [&] { return row->make(owner); }) : nullptr;
  if (page != nullptr) GiveActivationContext(*page);
  return page;
}

}  // namespace

// ---- Page factory ---------------------------------------------------------

BOOL COemUI::CreatePage(int propertyId, int slot) {
  if (slot < 0 || slot >= kDocumentPageSlots) return FALSE;
  const BYTE value = ReadProperty<BYTE>(m_pPrinter, propertyId);
  CPropertyPage*& page = m_pDocumentPages[slot];
  if (page != nullptr) return TRUE;
  page = MakePage(*this, slot, value);
  return page != nullptr ? TRUE : FALSE;
}

bool COemUI::HasPage(int slot) const {
  return slot >= 0 && slot < kDocumentPageSlots && m_pDocumentPages[slot] != nullptr;
}

int COemUI::PageTabIndex(int slot) const {
  if (!HasPage(slot)) return -1;
  int index = 0;
  for (int s = 0; s < slot; ++s)
    if (m_pDocumentPages[s] != nullptr) ++index;
  return index + (HasCoreHelper() ? 0 : kStandardTabs);
}

BYTE COemUI::ReadUILanguage() const { return ReadProperty<BYTE>(m_pPrinter, PIDX_bLanguage); }

void COemUI::ReportApplyResult() {
  auto callback = reinterpret_cast<PFNCOMPROPSHEET>(m_documentSheet.pfnComPropSheet);
  if (callback != nullptr)
    callback(m_documentSheet.hSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(m_documentSheet.hFirstPage),
             CPSUI_OK);
}

// Only 0 and 1 are orientations: a settings file may hand over any byte, and
// writing value + 1 would store an orientation the DEVMODE cannot have.
int COemUI::SwitchOrientation(int newValue, int set) {
  const SHORT stored = ReadProperty<SHORT>(m_pPrinter, PIDX_iOrientation);
  const int current = stored == kPortrait ? 0 : 1;
  if (set != 0 && (newValue == 0 || newValue == 1) && newValue != current && m_pPrinter != nullptr) {
    SHORT orientation = static_cast<SHORT>(newValue + 1);
    m_pPrinter->SetPropertyData(PIDX_iOrientation, &orientation,
                                HasCoreHelper() ? kOrientationByFeature : kOrientationByItem);
  }
  return current;
}

HWND COemUI::CurrentPageWindow() const {
  HWND page = nullptr;
  if (m_pDevicePage != nullptr) {
    page = m_pDevicePage->GetHwnd();
  } else {
    for (CPropertyPage* p : m_pDocumentPages)
      if (p != nullptr) {
        page = p->GetHwnd();
        break;
      }
  }
  if (page == nullptr) return nullptr;
  return reinterpret_cast<HWND>(SendMessageW(GetParent(page), PSM_GETCURRENTPAGEHWND, 0, 0));
}

int COemUI::SelectPaperOnStocksPage(int paperId) {
  auto* page = dynamic_cast<PaperSelectingPage*>(m_pDocumentPages[kSlotStocks]);
  return page != nullptr ? page->SelectPaperById(paperId) : 0;
}

int COemUI::ApplyLanguageOnLanguagePage(int language) {
  auto* page = dynamic_cast<LanguageApplyingPage*>(m_pDocumentPages[kSlotLanguage]);
  return page != nullptr ? page->ApplyLanguage(language) : 0;
}

// ---- The sheets -------------------------------------------------------------

namespace {

LONG_PTR AddPage(const PROPSHEETUI_INFO& info, CPropertyPage& page) {
  PROPSHEETPAGEW copy = page.Record();
  return info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&copy), 0);
}

// What both sheets do for each reason Unidrv calls them with: they keep the
// sheet in their context, check the version, name the header and answer
// SET_RESULT alike. init (answering INIT with its pages) and destroy
// (freeing them) are each sheet's own.
template <class Init, class Destroy>
HRESULT RunSheetReason(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam, SheetContext& sheet,
                       IPrintCoreHelper* coreHelper, IPrintOemDriverUI* driverUI, Init init, Destroy destroy) {
  if (pPSUIInfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_FAIL;
  }
  return NoThrow(HRESULT{E_FAIL}, [&]() -> HRESULT {
    PROPSHEETUI_INFO& info = *pPSUIInfo;
    sheet.pCoreHelper = coreHelper;
    sheet.pDriverUI = driverUI;
    sheet.hSheet = info.hComPropSheet;
    sheet.pfnComPropSheet = reinterpret_cast<void*>(info.pfnComPropSheet);
    if (info.Version != PROPSHEETUI_INFO_VERSION) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    ULONG_PTR result = 0;
    switch (info.Reason) {
      case PROPSHEETUI_REASON_INIT:
        result = init(info);
        break;
      case PROPSHEETUI_REASON_GET_INFO_HEADER:
        if (auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)) header->pTitle = kInfoHeaderTitle;
        result = 1;
        break;
      case PROPSHEETUI_REASON_DESTROY:
        destroy();
        result = 1;
        break;
      case PROPSHEETUI_REASON_SET_RESULT:
        if (auto* set = reinterpret_cast<SETRESULT_INFO*>(lParam)) result = static_cast<ULONG_PTR>(set->Result);
        break;
      default:  // BEFORE_INIT and anything newer
        break;
    }
    info.Result = result;
    return S_OK;
  });
}

}  // namespace

HRESULT COemUI::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) {
  auto init = [&](PROPSHEETUI_INFO& info) -> ULONG_PTR {
    auto* param = reinterpret_cast<OEMUIPSPARAM*>(info.lParamInit);
    if (param == nullptr || info.pfnComPropSheet == nullptr) return 0;
    BindPrinter(param->hPrinter);
    if (m_pUIObj == nullptr) m_pUIObj = param->poemuiobj;
    if (m_pCoreHelper != nullptr && m_pPrinter != nullptr)
      m_pPrinter->InitDataGetGPDIndex(this, &OemUIGPDIndexCallback);
    m_bLanguage = ReadUILanguage();
    for (int slot = 0; slot < kDocumentPageSlots; ++slot) CreatePage(SlotProperty(slot), slot);
    LONG_PTR start = 0, answer = 0;
    for (CPropertyPage* page : m_pDocumentPages) {
      if (page == nullptr) continue;
      answer = AddPage(info, *page);
      if (start == 0) start = answer;
      if (m_documentSheet.hFirstPage == kNoHandle) m_documentSheet.hFirstPage = reinterpret_cast<HANDLE>(answer);
    }
    if (start != 0) info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_SET_HSTARTPAGE, start, 0);
    return static_cast<ULONG_PTR>(answer);
  };
  auto destroy = [&] {
    for (CPropertyPage*& page : m_pDocumentPages) {
      delete page;
      page = nullptr;
    }
  };
  return RunSheetReason(pPSUIInfo, lParam, m_documentSheet, m_pCoreHelper, m_pDriverUI, init, destroy);
}

HRESULT COemUI::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) {
  auto init = [&](PROPSHEETUI_INFO& info) -> ULONG_PTR {
    auto* param = reinterpret_cast<OEMUIPSPARAM*>(info.lParamInit);
    if (param == nullptr || info.pfnComPropSheet == nullptr) return 0;
    BindPrinter(param->hPrinter);
    m_pUIObj = param->poemuiobj;
    if (m_pCoreHelper != nullptr && m_pPrinter != nullptr)
      m_pPrinter->InitDataGetGPDIndex(this, &OemUIGPDIndexCallback);
    m_bLanguage = ReadUILanguage();
    if (m_pDevicePage == nullptr)
      m_pDevicePage = MakePage(*this, kSlotVersion, ReadProperty<BYTE>(m_pPrinter, PIDX_bVersionPage));
    return m_pDevicePage != nullptr ? static_cast<ULONG_PTR>(AddPage(info, *m_pDevicePage)) : 0;
  };
  auto destroy = [&] {
    delete m_pDevicePage;
    m_pDevicePage = nullptr;
  };
  return RunSheetReason(pPSUIInfo, lParam, m_deviceSheet, m_pCoreHelper, m_pDriverUI, init, destroy);
}
