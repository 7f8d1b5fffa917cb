// The other-options dialogs the advanced pages' Other buttons open: KOVZ
// (mirror, reverse, pause with its label interval, graphics compression,
// back feed, cancel before print, and a line-substitution list that stays
// hidden) and KOVA (mirror, reverse, reprint after an error). Every change is
// written at once and announced to the sheet through the owner page; closing
// the dialog, by OK, Esc or the close box, undoes nothing.
#pragma once

#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/value_change.h"
#include "barcode/barcodeui/window/window_kit.h"

class COemUI;
class CPrinter;

// What both dialogs share: the owner, the page that opened the run, the text
// table and the showing pass.
class OtherDialogBase : public CDialog {
 public:
  OtherDialogBase(UINT templateId, const char16_t* section, COemUI* owner);

  // The page whose sheet hears of the changes; set before each run.
  void SetOwnerPage(CWnd* page) { m_ownerPage = page; }
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  CPrinter* Printer() const;
  template <class T>
  T Read(int id) const {
    return ReadProperty<T>(Printer(), id);
  }
  // Write-on-change; PSM_CHANGED goes to the owner page's sheet.
  template <class T>
  bool Write(int id, T value) {
    return WriteIfChanged(Printer(), m_ownerPage ? m_ownerPage->GetHwnd() : nullptr, id, value);
  }
  void WriteSelection(int id, HWND list);
  HWND Item(UINT id) const { return ::GetDlgItem(m_hWnd, static_cast<int>(id)); }
  // Run at each showing, before the child texts.
  virtual void OnShowing() {}
  void OnOkButton();

  COemUI* m_owner;
  CWnd* m_ownerPage = nullptr;
  UiTextTable m_text;
};

class CDocDialog_Other_KOVZ : public OtherDialogBase {
 public:
  explicit CDocDialog_Other_KOVZ(COemUI* owner);

  void DoDataExchange() override;
  const MessageMap* GetMessageMap() const override;
  BOOL OnInitDialog() override;

 private:
  void FillControls();
  void OnPauseChange();
  void OnIntervalChange();
  void OnIntervalKillFocus();
  void OnBackFeedChange();
  void OnCancelBeforePrintChange();
  void OnCompressionChange();
  void OnLineSubstitutionChange();
  void OnMirrorChange();
  void OnReverseChange();

  CComboBox m_pauseList;
  CComboBox m_compressionList;
  CComboBox m_backFeedList;
  CComboBox m_cancelList;
  CComboBox m_lineSubstitutionList;
  CComboBox m_mirrorList;
  CComboBox m_reverseList;
  bool m_loading = true;
  CEdit m_intervalField;
};

class CDocDialog_Other_KOVA : public OtherDialogBase {
 public:
  explicit CDocDialog_Other_KOVA(COemUI* owner);

  void DoDataExchange() override;
  const MessageMap* GetMessageMap() const override;
  BOOL OnInitDialog() override;

 private:
  void FillControls();
  void OnShowing() override { FillControls(); }  // the lists are filled twice a run
  void OnErrorReprintChange();
  void OnMirrorChange();
  void OnReverseChange();

  CComboBox m_errorReprintList;
  CComboBox m_mirrorList;
  CComboBox m_reverseList;
};
