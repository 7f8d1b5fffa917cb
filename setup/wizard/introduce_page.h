// Wizard page 0: automatic installation, manual installation or uninstall.
#pragma once

#include <functional>
#include <string>

#include "setup/wizard/wizard_common.h"

namespace setup {

// What the printer search leaves: 0 abandoned or failed, 1 a printer was
// found and installed, 2 the user asked for manual installation.
struct PrinterSearchResult {
  int result = 0;
  std::u16string printerName;
  std::u16string gpdName;
  std::u16string modelName;
};
using PrinterSearch = std::function<PrinterSearchResult(HWND owner)>;
// The search the automatic installation runs (the printer search dialog);
// without one it asks for manual installation.
void SetPrinterSearch(PrinterSearch search);

class CIntroduce : public mfc::CPropertyPage {
 public:
  CIntroduce();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;

 private:
  // The package's side picture (DRVCONFIG/Left.bmp) stretched over the
  // picture frame; nothing when the file is missing or unreadable.
  void PaintSidePicture() const;

  CMyString m_texts{u"Setup"};
};

}  // namespace setup
