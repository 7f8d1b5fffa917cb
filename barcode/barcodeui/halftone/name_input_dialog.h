// CNameInputDlg: asks for the name of a new user preset. OK accepts a name
// of 1 to 20 units (blanks at either end removed) that no used preset and
// not "System Default" of the language shown carries; otherwise a message
// says why and the dialog stays open.
#pragma once

#include <string>

#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class COemUI;

class CNameInputDlg : public CDialog {
 public:
  explicit CNameInputDlg(COemUI* owner);

  const MessageMap* GetMessageMap() const override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  void OnOK() override { OnNameOK(); }

  void OnNameOK();
  void OnNameCancel() { EndDialog(IDCANCEL); }
  const std::u16string& Name() const { return m_name; }

 private:
  CEdit m_edit;
  std::u16string m_name;
  UiTextTable m_texts;
  COemUI* m_owner;
};
