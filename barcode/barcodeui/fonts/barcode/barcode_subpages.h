// The five symbology sub-pages of the barcode-font dialog: modeless child
// dialogs placed over the dialog's placeholder, one visible at a time. Each
// keeps the values it loaded at construction (the record's, or a new
// font's defaults) and writes on SaveChanges only the fields that differ.
#pragma once

#include <string>

#include "barcode/barcodeui/window/decimal_edit.h"
#include "barcode/barcodeui/window/window_kit.h"

class CPrinter;
class UiTextTable;

// What a sub-page takes from its host dialog.
class BarcodeSubPageHost {
 public:
  virtual ~BarcodeSubPageHost() = default;
  virtual CPrinter* Printer() const = 0;
  virtual int RecordIndex() const = 0;
  virtual bool IsNewFont() const = 0;
  virtual int PrinterLanguage() const = 0;
  virtual UiTextTable& Texts() const = 0;
  virtual bool ShellHost() const = 0;
  // The symbology the host loaded (btType).
  virtual int StoredSymbology() const = 0;
  virtual HWND RotationList() const = 0;
  virtual HWND OkButton() const = 0;
};

class CBarcodeSubPage : public CDialog {
 public:
  CBarcodeSubPage(UINT templateId, BarcodeSubPageHost* host) : CDialog(templateId), m_host(host) {}
  // Writes the fields that differ from the loaded values; true when any was written.
  virtual bool SaveChanges() = 0;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}

 protected:
  // Reads a field of the record when the font exists, else keeps the default.
  template <class T>
  T Load(int id, T fallback) const;
  template <class T>
  bool WriteIfDiffers(int id, T value, T loaded) const;
  // Fills a list with the texts, item data = index, and selects the item at
  // index (the first item when there is none).
  void FillIndexList(int id, int count, const char* format, int first, int selected) const;
  int SelectedIndex(int id) const;

  BarcodeSubPageHost* m_host;
};

class CDocPage_BarCode_1D : public CBarcodeSubPage {
 public:
  explicit CDocPage_BarCode_1D(BarcodeSubPageHost* host);
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  bool SaveChanges() override;
  void RefreshForSymbology(int code);
  bool ValidateYDimension();

  void OnXDimensionChange();
  void OnBarHeightChange();
  void OnFontHeightClick();
  void OnRatioChange();

 private:
  // The bar height as a number, and the edit's text.
  double BarHeightText(std::u16string* text) const;

  BYTE m_xDimension = 0, m_fontHeight = 1, m_humanReadable = 1, m_ratio = 0, m_unit = 1;
  double m_barHeight = 20.0;
  std::u16string m_loadedHeightText;
  CDecimalEdit m_barHeightEdit;
  std::u16string m_hri[3], m_units[3], m_symbol, m_yDimension, m_boxTitle;
};

class CDocPage_BarCode_PDF417 : public CBarcodeSubPage {
 public:
  explicit CDocPage_BarCode_PDF417(BarcodeSubPageHost* host);
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  bool SaveChanges() override;
  void OnColumnsChange();
  void OnRowsChange();

 private:
  BYTE m_narrow = 0, m_height = 0, m_security = 0, m_columns = 1, m_rows = 0, m_truncate = 0;
};

class CDocPage_BarCode_Datamatrix : public CBarcodeSubPage {
 public:
  explicit CDocPage_BarCode_Datamatrix(BarcodeSubPageHost* host);
  BOOL OnInitDialog() override;
  const MessageMap* GetMessageMap() const override;
  bool SaveChanges() override;
  void OnEccChange();

 private:
  BYTE m_width = 0, m_cellsA = 0, m_cellsB = 0, m_ecc = 5, m_format = 0;
};

class CDocPage_BarCode_Maxicode : public CBarcodeSubPage {
 public:
  explicit CDocPage_BarCode_Maxicode(BarcodeSubPageHost* host);
  BOOL OnInitDialog() override;
  bool SaveChanges() override;

 private:
  BYTE m_mode = 0;
};

class CDocPage_BarCode_QR : public CBarcodeSubPage {
 public:
  explicit CDocPage_BarCode_QR(BarcodeSubPageHost* host);
  BOOL OnInitDialog() override;
  bool SaveChanges() override;

 private:
  BYTE m_xDimension = 0, m_type = 1, m_errorLevel = 1, m_mask = 9;
};

// Control ids of the sub-pages that the host and the tests use.
namespace subpage_ids {
constexpr int kXDimension = 1149, kMils = 1245, kBarHeight = 1152, kUnit = 1246, kFontHeight = 1153,
              kHumanReadable = 1145, kRatio = 1161, kBarNarrow = 1167, kBarWide = 1171, kSpaceNarrow = 1174,
              kSpaceWide = 1176;
constexpr int kPdfNarrow = 1179, kPdfHeight = 1181, kPdfSecurity = 1191, kPdfColumns = 1198, kPdfRows = 1199,
              kPdfTypeLabel = 1321, kPdfTruncate = 1323;
constexpr int kDmWidth = 1201, kDmCells = 1203, kDmEcc = 1205, kDmFormat = 1207;
constexpr int kMaxiMode = 1210;
constexpr int kQrXDimension = 1237, kQrType = 1238, kQrError = 1239, kQrMask = 1240;
}  // namespace subpage_ids
