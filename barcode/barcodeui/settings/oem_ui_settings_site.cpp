// The settings files' site in a UI plug-in object.
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/settings/settings_file.h"
#include "platform/base/strings.h"
#include "platform/spooler/forms.h"

namespace kov::settings {

// Each member checks m_owner. Without an owner it answers nullptr, false, an empty value or 0, or
// does nothing, so the settings file can run without one.
CPrinter* OemUiSettingsSite::Printer() { return m_owner != nullptr ? m_owner->m_pPrinter : nullptr; }

bool OemUiSettingsSite::HasPage(int slot) { return m_owner != nullptr && m_owner->HasPage(slot); }

void OemUiSettingsSite::BuildPaperList(PaperList& list) {
  // The list is cleared first, so the caller starts from an empty list even without an owner.
  list.clear();
  if (m_owner != nullptr) m_owner->BuildPaperList(list);
}

void OemUiSettingsSite::AddForm(const FormRecord& record) {
  if (m_owner == nullptr || m_owner->m_hPrinter == kNoHandle) return;
  // pName needs a writable pointer, so the name is copied. The copy lives until AddFormW returns.
  std::u16string name = record.name;
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = name.data();
  form.Size = {record.width, record.height};
  form.ImageableArea = {record.left, record.top, record.right, record.bottom};
  AddFormW(m_owner->m_hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
}

std::u16string OemUiSettingsSite::PrinterName() const {
  if (m_owner == nullptr) return {};
  // The length is bounded by kPrinterNameChars, so a name that fills the field unterminated is not
  // read past it.
  return std::u16string(m_owner->m_szPrinterName,
                        kov::U16LenBounded(m_owner->m_szPrinterName, kPrinterNameChars));
}

int OemUiSettingsSite::Language() const { return m_owner != nullptr ? m_owner->UILanguage() : 0; }

int OemUiSettingsSite::CommandSet() const {
  return PrinterCommandSet(m_owner != nullptr ? m_owner->m_pPrinter : nullptr);
}

void OemUiSettingsSite::SelectPaper(WORD paperId) {
  if (m_owner != nullptr) m_owner->SelectPaperOnStocksPage(paperId);
}

int OemUiSettingsSite::GetOrientation() { return m_owner != nullptr ? m_owner->GetOrientation() : 0; }

void OemUiSettingsSite::SwitchOrientation(int orientation) {
  if (m_owner != nullptr) m_owner->SwitchOrientation(orientation, 1);
}

void OemUiSettingsSite::ApplyLanguage(int language) {
  // Only languages 0 and 1 are forwarded; any other value leaves the language page as it is.
  if (m_owner != nullptr && (language == 0 || language == 1))
    m_owner->ApplyLanguageOnLanguagePage(language);
}

}  // namespace kov::settings
