// The owner's services for the pages (page_owner.h).
#include "barcode/barcodeui/page_owner.h"

#include "barcode/barcodeui/oem_ui.h"
#include "platform/base/strings.h"

// A null owner answers null here and kNoHandle below, so pages may call these before they have an
// owner.
CPrinter* OwnerPrinter(const COemUI* owner) { return owner ? owner->m_pPrinter : nullptr; }

HANDLE OwnerPrinterHandle(const COemUI* owner) { return owner ? owner->m_hPrinter : kNoHandle; }

std::u16string OwnerPrinterName(const COemUI* owner) {
  if (owner == nullptr) return {};
  // The count stops at kPrinterNameChars (32), so at most 32 characters are taken even when the
  // buffer holds no earlier terminator.
  return std::u16string(owner->m_szPrinterName, kov::U16LenBounded(owner->m_szPrinterName, kPrinterNameChars));
}

// The raw byte, unlike COemUI::UILanguage: a stored 2 answers 2 here, where UILanguage reads it as
// Chinese (0).
int OwnerLanguage(const COemUI* owner) { return owner ? owner->m_bLanguage : 0; }
