// CDocDialog_CustomPaper: the modal dialog the paper-stock page opens to
// create a spooler form (mode add) or to change or delete one (mode modify).
// Its list shows every paper of the printer; its fields show the selected
// paper in the page's unit. Forms it creates, changes or deletes are in the
// spooler at once and stay there whatever the property sheet does later.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcodeui/paper/custom_paper_rules.h"
#include "barcode/barcodeui/paper/paper_record.h"
#include "barcode/barcodeui/window/decimal_edit.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class COemUI;

class CDocDialog_CustomPaper : public CDialog {
 public:
  explicit CDocDialog_CustomPaper(COemUI* owner);
  ~CDocDialog_CustomPaper() override;

  // Set up in this order before DoModal: the mode, the unit (0 cm, 1 mm,
  // 2 inch), the limits in 0.1 mm (turned into the unit, so the unit comes
  // first) and the paper to show first.
  void SetMode(CustomPaperMode mode) { m_mode = mode; }
  void SetUnit(int unit) { m_unit = unit; }
  void SetLimits(int minWidth, int maxWidth, int minLength, int maxLength);
  void SetInitialRecord(const PaperRecord& record) { m_initial = record; }

  // The margins' shown state and the two measured heights live as long as
  // the process; tests start over with this.
  static void ResetProcessState();

  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  const MessageMap* GetMessageMap() const override;

 private:
  // Save: the planned texts shown, a refusal told, else the form created
  // (mode add) or changed (mode modify) and the list's rows with it.
  void OnSave();
  void OnCancelButton();
  void OnDelete();
  void OnLeftChange() { KeepMarginInRange(Margin::kLeft); }
  void OnTopChange() { KeepMarginInRange(Margin::kTop); }
  void OnRightChange() { KeepMarginInRange(Margin::kRight); }
  void OnBottomChange() { KeepMarginInRange(Margin::kBottom); }
  void OnWidthKillFocus() { CorrectSizeField(1342, m_limits.minWidth, m_limits.maxWidth); }
  void OnHeightKillFocus() { CorrectSizeField(1344, m_limits.minLength, m_limits.maxLength); }
  void OnToggleMargins();

  void FillList();
  void ShowRecord(int row);
  void ApplyMarginState();
  void MoveButtons();
  void KeepMarginInRange(Margin margin);
  void CorrectSizeField(int id, double minimum, double maximum);
  PaperFieldTexts ReadFields() const;
  void WriteFields(const PaperFieldTexts& texts);
  void SetField(int id, const std::u16string& text);
  std::u16string UnitText();
  // A row's width and height texts, unit included.
  using RowSizes = std::array<std::u16string, 2>;
  void InsertRow(int row, const PaperRecord& record);
  // Answers the index the list gave the row.
  int InsertRow(int row, std::u16string name, const RowSizes& size);
  void SetRowSizes(int row, RowSizes size);
  void SelectRow(int row);
  // The steps of OnSave.
  void ShowPlannedFields(const PaperFieldTexts& texts);
  RowSizes SavedRowSizes(const PaperFieldTexts& texts);
  void SaveNewForm(const PaperRecord& record, const RowSizes& size);
  void SaveChangedForm(const PaperRecord& record, const RowSizes& size);
  void Message(const char* key);

  COemUI* m_owner;
  std::unique_ptr<UiTextTable> m_texts;
  CustomPaperMode m_mode = CustomPaperMode::kAdd;
  int m_unit = 0;
  PaperLimits m_limits;
  PaperRecord m_initial{};
  PaperList m_papers;
  std::vector<std::u16string> m_formNames;
  std::u16string m_messages[4];
  // True while the dialog writes a paper's values into its fields: they are
  // shown as they are, not kept against the paper shown before.
  bool m_showingRecord = false;

  CDecimalEdit m_width, m_height, m_left, m_top, m_right, m_bottom;
};
