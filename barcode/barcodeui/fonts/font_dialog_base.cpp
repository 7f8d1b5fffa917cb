// The part both font definition dialogs share (font_dialog_base.h).
#include "barcode/barcodeui/fonts/font_dialog_base.h"

#include "barcode/barcodeui/fonts/font_names.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "core/printer/printer.h"

// A new font starts at index 0 until AppendIfNew assigns the appended record. The printer and the
// text table are taken from the context here, once.
FontDialogBase::FontDialogBase(UINT templateId, const char16_t* section, COemUI* context, int index, bool isNew,
                               int nameField)
    : CDialog(templateId),
      m_context(context),
      m_printer(ContextPrinter(context)),
      m_index(isNew ? 0 : index),
      m_isNew(isNew),
      m_texts(std::make_unique<UiTextTable>(section, ContextPrinterName(context), ContextLanguage(context))),
      m_nameField(nameField) {}

FontDialogBase::~FontDialogBase() = default;

void FontDialogBase::ShowNameField() {
  SendDlgItemMessageW(m_hWnd, m_nameField, EM_LIMITTEXT, kFontNameChars, 0);
  SetDlgItemTextW(m_hWnd, m_nameField, m_name.c_str());
  // The name can be edited only when the context is the shell host. Elsewhere the field just shows
  // the stored name.
  EnableWindow(GetDlgItem(m_nameField), ContextIsShellHost(m_context));
}

void FontDialogBase::UseUserLanguage() {
  // With no context, the table keeps the language it was built with.
  if (m_context) m_texts->SetLanguage(ContextLanguage(m_context));
}

void FontDialogBase::ApplyTexts(const std::vector<int>& keptTexts, const char16_t* boxTitleKey) {
  m_texts->ApplyChildTexts(m_hWnd, keptTexts);
  m_texts->SetTitleFromTable(this);
  // The box title is read only here, so a Message shown before ApplyTexts has an empty title.
  m_boxTitle = m_texts->GetText(boxTitleKey);
}

bool FontDialogBase::NameAccepted(const std::u16string& name, int language, const char16_t* emptyKey,
                                  const char16_t* takenKey) {
  const char16_t* refusal = nullptr;
  if (name.empty())
    refusal = emptyKey;
  else if (name != m_name && IsFontNameTaken(m_printer, name, language))
    refusal = takenKey;
  if (refusal == nullptr) return true;
  SetFocus(GetDlgItem(m_nameField));
  Message(refusal);
  return false;
}

bool FontDialogBase::AppendIfNew(int (CPrinter::*add)()) {
  if (!m_isNew) return true;
  // A missing printer counts as a failed append, the same as a negative result from add.
  const int added = m_printer ? (m_printer->*add)() : -1;
  if (added < 0) {
    // The dialog still ends with 1, which the list page takes as a change: it announces it and
    // refreshes.
    EndDialog(1);
    return false;
  }
  m_index = added;
  return true;
}

void FontDialogBase::Message(const char16_t* key) {
  const std::u16string text = m_texts->GetText(key);
  // The box shows an information icon and a single OK button.
  MessageBoxW(m_hWnd, text.c_str(), m_boxTitle.c_str(), MB_ICONINFORMATION | MB_OK);
}
