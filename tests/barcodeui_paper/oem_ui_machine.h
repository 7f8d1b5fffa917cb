// The paper machine's printer "P" with a UI plug-in object bound to it over
// DEVMODE buffers the test keeps, holding the printer's defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "barcode/barcodeui/oem_ui.h"
#include "tests/barcodeui_paper/paper_test_support.h"

namespace paper_test {

class OemUIMachine : public PaperMachine {
 protected:
  // After Install: a new plug-in object bound to the printer and to default
  // DEVMODE buffers. The caller releases it.
  void BindOemUI() {
    oem = new COemUI();
    oem->BindPrinter(handle);
    ASSERT_NE(oem->m_pPrinter, nullptr);
    uiPrivate.assign(static_cast<std::size_t>(oem->m_pPrinter->GetDevModeSize()), 0);
    oem->m_pPrinter->SetDefaultDevMode(uiPrivate.data());
    uiPublic.dmSize = sizeof(DEVMODEW);
    uiPublic.dmSpecVersion = DM_SPECVERSION;
    uiPublic.dmDriverExtra = static_cast<WORD>(uiPrivate.size());
    oem->BindDevMode(&uiPublic, uiPrivate.data());
  }

  COemUI* oem = nullptr;
  DEVMODEW uiPublic{};
  std::vector<BYTE> uiPrivate;
};

}  // namespace paper_test
