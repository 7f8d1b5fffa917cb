// What the pages and dialogs read from the UI plug-in's object (page_context.h).
#include "barcode/barcodeui/pages/page_context.h"

#include "barcode/barcodeui/oem_ui.h"
#include "platform/base/strings.h"

// A null object answers no printer.
CPrinter* ContextPrinter(const COemUI* context) { return context ? context->m_pPrinter : nullptr; }

std::u16string ContextPrinterName(const COemUI* context) {
  if (context == nullptr) return {};
  // The length is bounded by kPrinterNameChars, so at most that many units of the name buffer are
  // copied.
  return std::u16string(context->m_szPrinterName, kov::U16LenBounded(context->m_szPrinterName, kPrinterNameChars));
}

// A null object answers 0, which the header calls Chinese.
int ContextLanguage(const COemUI* context) { return context ? context->UILanguage() : 0; }

bool ContextIsShellHost(const COemUI* context) { return context && context->IsShellHost(); }

// True only for a non-null object whose core helper pointer is set.
bool ContextHasCoreHelper(const COemUI* context) { return context && context->m_pCoreHelper != nullptr; }
