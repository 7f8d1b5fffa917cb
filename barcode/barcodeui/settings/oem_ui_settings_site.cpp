// The settings files' site in a UI plug-in object.
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/settings/settings_file.h"
#include "platform/base/strings.h"
#include "platform/spooler/forms.h"

namespace kov::settings {

CPrinter* OemUiSettingsSite::Printer() { return m_owner != nullptr ? m_owner->m_pPrinter : nullptr; }

bool OemUiSettingsSite::HasPage(int slot) {
  return m_owner != nullptr && slot >= 0 && slot < kDocumentPageSlots &&
         m_owner->m_pDocumentPages[slot] != nullptr;
}

void OemUiSettingsSite::BuildPaperList(PaperList& list) {
  list.clear();
  if (m_owner != nullptr) m_owner->BuildPaperList(list);
}

void OemUiSettingsSite::AddForm(const FormSpec& spec) {
  if (m_owner == nullptr || m_owner->m_hPrinter == kNoHandle) return;
  std::u16string name = spec.name;
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = name.data();
  form.Size = {spec.width, spec.height};
  form.ImageableArea = {spec.left, spec.top, spec.right, spec.bottom};
  AddFormW(m_owner->m_hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
}

std::u16string OemUiSettingsSite::PrinterName() const {
  if (m_owner == nullptr) return {};
  return std::u16string(m_owner->m_szPrinterName,
                        kov::U16LenBounded(m_owner->m_szPrinterName, kPrinterNameChars));
}

int OemUiSettingsSite::Language() const { return m_owner != nullptr ? m_owner->m_bLanguage : 0; }

int OemUiSettingsSite::CommandSet() const {
  if (m_owner == nullptr || m_owner->m_pPrinter == nullptr) return 0;
  int32_t set = 0;
  m_owner->m_pPrinter->GetPropertyData(PIDX_bCommandSet, &set, 0);
  return set & 0xFF;
}

void OemUiSettingsSite::SelectPaper(WORD paperId) {
  if (selectPaperHook) {
    selectPaperHook(paperId);
    return;
  }
  // No paper-stock page to take the choice: it goes into the DEVMODE.
  if (m_owner == nullptr) return;
  PaperList papers;
  m_owner->BuildPaperList(papers);
  for (const PaperRecord& r : papers)
    if (r.paperId == paperId) {
      m_owner->ApplyPaper(r);
      return;
    }
}

int OemUiSettingsSite::GetOrientation() {
  CPrinter* printer = Printer();
  if (printer == nullptr) return 0;
  int32_t orientation = 0;
  printer->GetPropertyData(PIDX_iOrientation, &orientation, 0);
  return (orientation & 0xFFFF) == DMORIENT_LANDSCAPE ? 1 : 0;
}

void OemUiSettingsSite::SwitchOrientation(int orientation) {
  CPrinter* printer = Printer();
  if (printer == nullptr || (orientation != 0 && orientation != 1)) return;
  if (GetOrientation() == orientation) return;
  int32_t stored = orientation + 1;  // 1 portrait, 2 landscape
  // The core forwards the option to Unidrv when it holds the helper.
  printer->SetPropertyData(PIDX_iOrientation, &stored, m_owner->m_pCoreHelper != nullptr ? 1 : 0);
}

void OemUiSettingsSite::ApplyLanguage(int language) {
  if (language != 0 && language != 1) return;
  if (applyLanguageHook) {
    applyLanguageHook(language);
    return;
  }
  if (CPrinter* printer = Printer()) {
    int32_t value = language;
    printer->SetPropertyData(PIDX_bLanguage, &value, 0);
  }
  if (m_owner != nullptr) m_owner->m_bLanguage = static_cast<BYTE>(language);
}

}  // namespace kov::settings
