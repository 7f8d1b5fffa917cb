// The language page (document sheet, last but one tab): which language the
// driver's own pages and dialogs speak. Picking a language stores it at
// once (PIDX_bLanguage); applying it re-texts this sheet's current page and
// its tabs, and the last tab (the version page) of every other open sheet
// of the same printer in this process.
#pragma once

#include "barcode/barcodeui/pages/owned_page.h"
#include "barcode/barcodeui/pages/page_factory.h"
#include "barcode/barcodeui/window/static_pro.h"

class CDocPage_Language : public COwnedPage, public LanguageApplyingPage {
 public:
  enum Control : UINT { kHeading = 1308, kSeparator = 1309, kLanguageList = 1310 };

  explicit CDocPage_Language(COemUI& owner);

  // Sets the owner's language, re-texts the current page and this sheet's
  // tabs, then the version tab of the printer's other sheets. Answers the
  // window enumeration's result.
  int ApplyLanguage(int language) override;
  BYTE LastApplied() const { return m_lastApplied; }

  void DoDataExchange() override;
  BOOL OnInitDialog() override;
  INT_PTR DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnApply() override;
  const MessageMap* GetMessageMap() const override;

 private:
  void OnLanguagePicked();
  void FillLanguages();
  static BOOL RetitleOwnTabs(HWND child, LPARAM page);
  static BOOL FindOtherSheet(HWND window, LPARAM page);
  static BOOL RetitleVersionTab(HWND child, LPARAM page);

  CComboBox m_languages;
  CStaticPro m_heading;
  BYTE m_lastApplied = 0;
};
