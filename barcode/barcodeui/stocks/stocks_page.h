// CPrinterProperty_Stocks_KOVZ: the first page of the printing preferences.
// The user picks one of the printer's papers (or the user-defined paper with
// a typed width and length), its sensing type, the orientation as one of four
// turns and the unit lengths are shown in; a preview draws the label strip as
// it leaves the printer. Two buttons open the custom paper dialog. The paper
// choice reaches the DEVMODE when the sheet applies; every other setting is
// written at once.
#pragma once

#include <map>

#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/paper/stocks_preview_geometry.h"
#include "barcode/barcodeui/window/decimal_edit.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "platform/user/commdlg.h"

class CPrinterProperty_Stocks_KOVZ : public COwnedPage, public PaperSelectingPage {
 public:
  explicit CPrinterProperty_Stocks_KOVZ(COemUI& owner);
  ~CPrinterProperty_Stocks_KOVZ() override;

  // Makes the paper of this id the current one and selects the first entry
  // with it of the list built anew (the forms as they are now), else the
  // first user-defined entry, else none (-1); the entry selected is then
  // the current paper.
  int SelectPaperById(int paperId) override;

  // What the preview is drawn from now (the frame's size, the type and
  // orientation lists, the focused field, the limits and the typed sizes).
  PreviewInput CurrentPreviewInput() const;
  const PaperRecord& CurrentPaper() const { return m_current; }

  void DoDataExchange() override;
  void OnDraw(HDC dc) override;
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnDestroy() override;
  const MessageMap* GetMessageMap() const override;

 private:
  void OnPaperChange();
  void OnWidthChange() { StoreTypedSize(true); }
  void OnHeightChange() { StoreTypedSize(false); }
  void OnTypeChange();
  void OnAddForm() { RunCustomPaper(true); }
  void OnEditForm() { RunCustomPaper(false); }
  void OnUnitChange();
  void OnWidthKillFocus() { CorrectSize(true); }
  void OnHeightKillFocus() { CorrectSize(false); }
  void OnSizeSetFocus() { RepaintPreview(); }
  void OnOrientationChange();

  // Each showing of the page: the lists filled anew from the printer, the
  // paper list rebuilt, the texts in the owner's language.
  void OnShowing();
  void FillUnitList(CPrinter* printer);
  void FillTypeList(CPrinter* printer);
  void FillOrientationList(CPrinter* printer);

  int Unit() const;
  int Selected() const;
  void Rebuild();
  // Selects the current paper's id in the list as it is (see
  // SelectPaperById); its position.
  int SelectCurrentPaper();
  // The list rebuilt and the current paper selected in it (copied from the
  // entry when copyEntry); its position.
  int Reload(bool copyEntry);
  // The buttons by the host, the size fields by the list's selection (set
  // it first).
  void UpdateEnabled();
  void ShowDimensions();
  void StoreTypedSize(bool width);
  void CorrectSize(bool width);
  void RunCustomPaper(bool add);
  void RepaintPreview();

  PaperList m_papers;
  std::map<int, PaperRecord> m_byPosition;
  PaperRecord m_current{};
  int m_minWidth = 0, m_maxWidth = 0, m_minLength = 0, m_maxLength = 0;
  COLORREF m_background = 0;
  HTHEME m_theme = nullptr;

  CComboBox m_paper, m_units, m_type, m_orientation;
  CDecimalEdit m_width, m_height;
};
