// The base of every property page of the plug-in: a kit page made for the
// COemUI object it takes by reference, with the UI text table of its
// template's section. The tab title is the section's "WINDOW_TITLE" in the
// owner's UI language. The owner is read through the same services
// (page_context.h) as the dialogs the pages open.
#pragma once

#include "barcode/barcodeui/oem_ui.h"
#include "barcode/barcodeui/pages/page_context.h"
#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"

class CPrinter;

class COwnedPage : public CPropertyPage {
 public:
  COwnedPage(COemUI& owner, UINT templateId, const char16_t* section)
      : CPropertyPage(templateId, u""), m_owner(owner), m_texts(section, ContextPrinterName(&owner), ContextLanguage(&owner)) {
    m_texts.SetTitleFromTable(this);
  }

  COemUI& Owner() const { return m_owner; }
  CPrinter* Printer() const { return ContextPrinter(&m_owner); }
  // The UI language index the owner holds now.
  int Language() const { return ContextLanguage(&m_owner); }
  UiTextTable& Texts() { return m_texts; }

 protected:
  COemUI& m_owner;
  UiTextTable m_texts;
};
