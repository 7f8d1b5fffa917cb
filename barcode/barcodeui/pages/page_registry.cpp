// The page classes of the sheets, one row each: slot, the deciding value,
// the maker (see page_factory.h). Rows of one slot are tried in order.
#include "barcode/barcodeui/pages/page_factory.h"

#include <iterator>

#include "core/property/pidx.h"

namespace {

constexpr PageClassRow kPageClasses[] = {
    // Slot 0: paper stocks.
    {kSlotStocks, SlotValue::kAny, &NewStocksPage, "paper stocks"},

    // Slot 1: advanced pages.
    {kSlotAdvanced, SlotValue::kOne, &NewAdvancedKovzPage, "advanced (KOVZ)"},
    {kSlotAdvanced, SlotValue::kZero, &NewAdvancedBitmapKovzPage, "advanced (KOVZ bitmap)"},
    {kSlotAdvanced, SlotValue::kNeither, &NewAdvancedKovaPage, "advanced (KOVA)"},

    // Slot 2: dithering.
    {kSlotDithering, SlotValue::kOne, &NewDitheringPage, "dithering"},

    // Slot 3: barcode fonts.
    {kSlotBarcode, SlotValue::kOne, &NewBarcodePage, "barcode fonts"},

    // Slot 4: custom commands.
    {kSlotCustomCommand, SlotValue::kOne, &NewCustomCommandPage, "custom commands"},

    // Slot 5: command fonts.
    {kSlotCommandFont, SlotValue::kOne, &NewCommandFontPage, "command fonts"},

    // Slot 6: import and export.
    {kSlotImport, SlotValue::kOne, &NewImportPage, "import and export"},

    // Slot 7: tools.
    {kSlotTools, SlotValue::kOne, &NewToolsPage, "tools"},

    // Slot 8: language.
    {kSlotLanguage, SlotValue::kOne, &NewLanguagePage, "language"},

    // Slot 9 and the device sheet: version.
    {kSlotVersion, SlotValue::kOne, &NewVersionPage, "version"},
    {kSlotVersion, SlotValue::kNotOne, &NewVersionOemPage, "version (OEM)"},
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
