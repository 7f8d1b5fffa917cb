// The page context of the font and command pages.
#include "barcode/barcodeui/fonts/page_context.h"

#include "barcode/barcodeui/oem_ui.h"

namespace {
constexpr int kEnglish = 1;  // PIDX_bLanguage 1; anything else is Chinese
}

CPrinter* ContextPrinter(const COemUI* context) { return context ? context->m_pPrinter : nullptr; }

std::u16string ContextPrinterName(const COemUI* context) {
  return context ? std::u16string(context->m_szPrinterName) : std::u16string();
}

int ContextLanguage(const COemUI* context) { return context && context->m_bLanguage == kEnglish ? 1 : 0; }

bool ContextIsShellHost(const COemUI* context) { return context && context->IsShellHost(); }
