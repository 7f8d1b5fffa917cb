// The page classes of the sheets, one row each: slot, the deciding value,
// the maker (MakePageOf, page_factory.h). Rows of one slot are tried in order.
#include "barcode/barcodeui/pages/page_factory.h"

#include <iterator>

#include "barcode/barcodeui/advanced/advanced_page_kova.h"
#include "barcode/barcodeui/advanced/advanced_page_kovz.h"
#include "barcode/barcodeui/fonts/command/custom_command_page.h"
#include "barcode/barcodeui/fonts/font_list_page.h"
#include "barcode/barcodeui/halftone/dithering_page.h"
#include "barcode/barcodeui/pages/language_page.h"
#include "barcode/barcodeui/pages/version_page.h"
#include "barcode/barcodeui/settings/import_page.h"
#include "barcode/barcodeui/stocks/stocks_page.h"
#include "barcode/barcodeui/tools/tools_page.h"
#include "core/property/pidx.h"

namespace {

constexpr PageClassRow kPageClasses[] = {
    // Slot 0: paper stocks.
    {kSlotStocks, SlotValue::kAny, &MakePageOf<CPrinterProperty_Stocks_KOVZ>, "paper stocks"},

    // Slot 1: advanced pages.
    {kSlotAdvanced, SlotValue::kOne, &MakePageOf<CDocPage_Advanced_KOVZ>, "advanced (KOVZ)"},
    {kSlotAdvanced, SlotValue::kZero, &MakePageOf<CDocPage_Advanced_Bitmap_KOVZ>, "advanced (KOVZ bitmap)"},
    {kSlotAdvanced, SlotValue::kNeither, &MakePageOf<CDocPage_Advanced_KOVA>, "advanced (KOVA)"},

    // Slot 2: dithering.
    {kSlotDithering, SlotValue::kOne, &MakePageOf<CDocPage_Dithering>, "dithering"},

    // Slot 3: barcode fonts.
    {kSlotBarcode, SlotValue::kOne, &MakePageOf<CDocPage_BarCode>, "barcode fonts"},

    // Slot 4: custom commands.
    {kSlotCustomCommand, SlotValue::kOne, &MakePageOf<CDocPage_Custom_KOVZ>, "custom commands"},

    // Slot 5: command fonts.
    {kSlotCommandFont, SlotValue::kOne, &MakePageOf<CDocPage_CMD>, "command fonts"},

    // Slot 6: import and export.
    {kSlotImport, SlotValue::kOne, &MakePageOf<CDocPage_Import>, "import and export"},

    // Slot 7: tools.
    {kSlotTools, SlotValue::kOne, &MakePageOf<CDocPage_Tools>, "tools"},

    // Slot 8: language.
    {kSlotLanguage, SlotValue::kOne, &MakePageOf<CDocPage_Language>, "language"},

    // Slot 9 and the device sheet: version.
    {kSlotVersion, SlotValue::kOne, &MakePageOf<CProperty_Version>, "version"},
    {kSlotVersion, SlotValue::kNotOne, &MakePageOf<CProperty_VersionOEM>, "version (OEM)"},
};

// Deciding property by slot.
constexpr int kSlotProperties[] = {
    PIDX_bStocksPage,        PIDX_bAdvancedPage, PIDX_bDitheringPage, PIDX_bBarcodePage,
    PIDX_bCustomCommandPage, PIDX_bCMDFontPage,  PIDX_bImportPage,    PIDX_bToolsPage,
    PIDX_bLanguagePage,      PIDX_bVersionPage,
};

bool Selects(SlotValue rule, BYTE value) {
  switch (rule) {
    case SlotValue::kAny: return true;
    case SlotValue::kZero: return value == 0;
    case SlotValue::kOne: return value == 1;
    case SlotValue::kNotOne: return value != 1;
    case SlotValue::kNeither: return value != 0 && value != 1;
  }
  return false;
}

}  // namespace

const PageClassRow* PageClasses(int* count) {
  *count = static_cast<int>(std::size(kPageClasses));
  return kPageClasses;
}

int SlotProperty(int slot) {
  return slot >= 0 && slot < static_cast<int>(std::size(kSlotProperties)) ? kSlotProperties[slot] : 0;
}

const PageClassRow* FindPageClass(int slot, BYTE value) {
  for (const PageClassRow& row : kPageClasses)
    if (row.slot == slot && Selects(row.value, value)) return &row;
  return nullptr;
}
