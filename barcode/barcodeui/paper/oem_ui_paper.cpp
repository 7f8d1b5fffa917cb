// COemUI's paper services: the printer's paper list through the spooler's
// DeviceCapabilitiesW and forms, and the chosen paper written into the
// handed-over DEVMODE with its result reported to the document sheet.
#include "barcode/barcodeui/oem_ui.h"

#include "barcode/barcodeui/no_throw.h"
#include "platform/spooler/devcaps.h"

namespace {

// The property sheet's callback and the two values the plug-in hands it.
using ComPropSheetProc = LONG_PTR (*)(HANDLE hComPropSheet, UINT function, LONG_PTR lParam1,
                                      LONG_PTR lParam2);
constexpr UINT kCpsFuncSetResult = 9;  // CPSFUNC_SET_RESULT
constexpr LONG_PTR kCpsuiOk = 1;        // CPSUI_OK

}  // namespace

void COemUI::BuildPaperList(PaperList& list) {
  NoThrow(0, [&] {
    list.clear();
    if (m_pPrinter == nullptr || m_hPrinter == kNoHandle) return 0;
    ReadPrinterPapers(m_hPrinter, *m_pPrinter, &DeviceCapabilitiesW, list);
    return 0;
  });
}

int COemUI::ApplyPaper(const PaperRecord& record) {
  return NoThrow(1, [&] {
    if (m_pPrinter == nullptr) return 1;
    const SheetContext& sheet = m_documentSheet;
    auto report = [&] {
      auto callback = reinterpret_cast<ComPropSheetProc>(sheet.pfnComPropSheet);
      if (callback != nullptr)
        callback(sheet.hSheet, kCpsFuncSetResult, reinterpret_cast<LONG_PTR>(sheet.hFirstPage),
                 kCpsuiOk);
    };
    return WritePaperChoice(*m_pPrinter, record, report);
  });
}
