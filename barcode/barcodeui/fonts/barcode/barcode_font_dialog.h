// "Define Barcode Font" (template 124): name, symbology, check digit and
// rotation of one barcode font, with the symbology's sub-page for the rest.
// OK checks the name and the bar height, appends the record for a new font
// and writes only what differs from what the dialog loaded; the modal
// result is 1 when anything was written, else 0.
#pragma once

#include <memory>
#include <string>

#include "barcode/barcodeui/fonts/barcode/barcode_subpages.h"
#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "barcode/barcodeui/fonts/font_dialog_base.h"

class CDocDialog_BarCode : public FontDialogBase, public BarcodeSubPageHost {
 public:
  CDocDialog_BarCode(COemUI* context, int index, bool isNew);
  ~CDocDialog_BarCode() override;

  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void OnSymbologyChange();
  void OnOkButton() override;
  void OnNothing() {}

  // BarcodeSubPageHost
  CPrinter* Printer() const override { return m_printer; }
  int RecordIndex() const override { return m_index; }
  bool IsNewFont() const override { return m_isNew; }
  int PrinterLanguage() const override { return m_language; }
  UiTextTable& Texts() const override { return *m_texts; }
  bool ShellHost() const override;
  int StoredSymbology() const override { return m_type; }
  HWND RotationList() const override { return GetDlgItem(kRotation); }
  HWND OkButton() const override { return GetDlgItem(kOk); }

  CBarcodeSubPage* SubPage(SymbologyPage page) const { return m_pages[static_cast<int>(page)].get(); }
  CBarcodeSubPage* VisibleSubPage() const;

  static constexpr int kSymbology = 1141, kName = 1182, kCheckDigit = 1143, kRotation = 1147, kPlaceholder = 1232,
                       kOk = 1244, kCancel = 1316;

 private:
  void FillCheckDigitAndRotation(int code);
  void ShowSubPageOf(int code);

  int m_language = 1;
  BYTE m_type = 0, m_checkDigit = 0, m_rotation = 0;
  std::unique_ptr<CBarcodeSubPage> m_pages[kSymbologyPageCount];
  CDocPage_BarCode_1D* m_page1D = nullptr;
  std::u16string m_checkDigitTexts[2];
};
