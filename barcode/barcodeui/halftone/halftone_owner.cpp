// The owner's services for the halftone windows.
#include "barcode/barcodeui/halftone/halftone_owner.h"

#include "barcode/barcodeui/oem_ui.h"
#include "platform/base/strings.h"

namespace kov::halftone {

// Each accessor accepts a null owner and then answers nullptr, an empty name, language 0 or false.
CPrinter* OwnerPrinter(const COemUI* owner) { return owner ? owner->m_pPrinter : nullptr; }

std::u16string OwnerPrinterName(const COemUI* owner) {
  if (owner == nullptr) return {};
  // The length comes from U16LenBounded with the array size kPrinterNameChars as its bound.
  return std::u16string(owner->m_szPrinterName,
                        kov::U16LenBounded(owner->m_szPrinterName, kPrinterNameChars));
}

int OwnerLanguage(const COemUI* owner) { return owner ? owner->m_bLanguage : 0; }

// True only when there is an owner and its core helper pointer is set.
bool OwnerHasCoreHelper(const COemUI* owner) { return owner && owner->m_pCoreHelper != nullptr; }

}  // namespace kov::halftone
