// The two font list pages of the document sheet: "Barcode Fonts"
// (CDocPage_BarCode, template 126) and "Command Fonts" (CDocPage_CMD,
// template 135). Both list the records of their table by name, in record
// order, and add, change and delete them; New and Change run the font's
// definition dialog, Delete removes the record at once. Outside the shell
// (an application's document properties) fonts can be changed but not
// added or deleted.
#pragma once

#include <string>

#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

// The ids and properties that make a list page the barcode or the command one.
struct FontListIds {
  UINT templateId;
  const char16_t* section;
  int list, newButton, changeButton, deleteButton;
  int countId, nameId;
};

class CFontListPage : public COwnedPage {
 public:
  CFontListPage(COemUI& owner, const FontListIds& ids);
  ~CFontListPage() override;

  BOOL OnInitDialog() override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The handlers of the pages' maps.
  void OnNew();
  void OnChange();
  void OnDelete();
  void OnSelectionChange() { ApplyButtonStates(); }

  // Empties and refills the list, keeping the selection (else the last line).
  void RefreshList();
  void ApplyButtonStates();

 protected:
  // Runs the definition dialog for a record; answers its modal result.
  virtual INT_PTR RunDialog(int index, bool isNew) = 0;
  virtual void DeleteRecord(int index) = 0;
  void ApplyTexts();
  void SendChanged();

  FontListIds m_ids;
};

class CDocPage_BarCode : public CFontListPage {
 public:
  explicit CDocPage_BarCode(COemUI& owner);
  const MessageMap* GetMessageMap() const override;

 protected:
  INT_PTR RunDialog(int index, bool isNew) override;
  void DeleteRecord(int index) override;
};

class CDocPage_CMD : public CFontListPage {
 public:
  explicit CDocPage_CMD(COemUI& owner);
  const MessageMap* GetMessageMap() const override;

 protected:
  INT_PTR RunDialog(int index, bool isNew) override;
  void DeleteRecord(int index) override;
};

// The fonts of a table hold at most this many records.
constexpr int kMaxFontRecords = 12;
