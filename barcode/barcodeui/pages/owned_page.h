// The base of the plug-in's property pages: a kit page owned by the COemUI
// object, with the UI text table of its template's section. The tab title
// is the section's "WINDOW_TITLE" in the owner's UI language.
#pragma once

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class CPrinter;

class COwnedPage : public CPropertyPage {
 public:
  COwnedPage(COemUI& owner, UINT templateId, const char16_t* section)
      : CPropertyPage(templateId, u""), m_owner(owner), m_texts(section, owner.m_szPrinterName, owner.m_bLanguage) {
    m_texts.SetTitleFromTable(this);
  }

  COemUI& Owner() const { return m_owner; }
  CPrinter* Printer() const { return m_owner.m_pPrinter; }
  UiTextTable& Texts() { return m_texts; }

 protected:
  COemUI& m_owner;
  UiTextTable m_texts;
};
