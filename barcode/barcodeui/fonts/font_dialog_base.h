// What the barcode-font and command-font dialogs share: the record they
// edit (its index, whether it is new, the name it had), the name field with
// its checks on OK, the record appended for a new font, the text table and
// the information box with the dialog's box title.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class COemUI;
class CPrinter;

class FontDialogBase : public CDialog {
 public:
  ~FontDialogBase() override;

  void OnOK() override { OnOkButton(); }
  void OnCancel() override { EndDialog(0); }
  virtual void OnOkButton() = 0;
  void OnCancelButton() { EndDialog(0); }

 protected:
  // nameField: the name edit's id; section: the dialog's text-table section.
  FontDialogBase(UINT templateId, const char16_t* section, COemUI* context, int index, bool isNew, int nameField);

  // The name field at OnInitDialog: limited to what one may type, showing
  // the stored name, enabled only in the shell.
  void ShowNameField();
  // The text table in the language the user chose.
  void UseUserLanguage();
  // The child texts (but those kept) and the title from the table; the box
  // title from its key.
  void ApplyTexts(const std::vector<int>& keptTexts, const char16_t* boxTitleKey);
  // OK's name checks: an empty name, or a changed name another font (or a
  // reserved one of the language's list) has, puts the focus on the field,
  // tells the user by the key and answers false.
  bool NameAccepted(const std::u16string& name, int language, const char16_t* emptyKey, const char16_t* takenKey);
  // For a new font, appends its record by add and edits that record from
  // now on. When no record can be appended the dialog ends with 1 and the
  // answer is false.
  bool AppendIfNew(int (CPrinter::*add)());
  void Message(const char16_t* key);

  COemUI* m_context;
  CPrinter* m_printer;
  int m_index;
  bool m_isNew;
  std::u16string m_name;
  std::unique_ptr<UiTextTable> m_texts;

 private:
  int m_nameField;
  std::u16string m_boxTitle;
};
