// The page factory: which page classes a printer's sheets get, decided by
// the model's capability properties, and in which order.
//
// Document sheet, slot by slot (slot: deciding property -> page):
//   0 PIDX_bStocksPage (2064)        any value: paper stocks
//   1 PIDX_bAdvancedPage (2055)      1: advanced KOVZ; 0: advanced KOVZ bitmap;
//                                    other: advanced KOVA
//   2 PIDX_bDitheringPage (2061)     1: dithering
//   3 PIDX_bBarcodePage (2056)       1: barcode fonts
//   4 PIDX_bCustomCommandPage (2057) 1: custom commands
//   5 PIDX_bCMDFontPage (2060)       1: command fonts
//   6 PIDX_bImportPage (2059)        1: import and export
//   7 PIDX_bToolsPage (2058)         1: tools
//   8 PIDX_bLanguagePage (2062)      1: language
//   9 PIDX_bVersionPage (2063)       1: version; other: version without the
//                                    maker's lines
// The device sheet has one page, chosen by the rule of slot 9.
//
// Adding a page: add its class's row (maker MakePageOf<class>) to
// kPageClasses in page_registry.cpp, under its slot's comment. A slot whose
// page has no row stays empty.
#pragma once

#include "platform/base/win_types.h"

class COemUI;
class CPropertyPage;

enum DocumentSlot : int {
  kSlotStocks = 0,
  kSlotAdvanced = 1,
  kSlotDithering = 2,
  kSlotBarcode = 3,
  kSlotCustomCommand = 4,
  kSlotCommandFont = 5,
  kSlotImport = 6,
  kSlotTools = 7,
  kSlotLanguage = 8,
  kSlotVersion = 9,
};

// The value of the deciding property that selects a page class.
enum class SlotValue : BYTE {
  kAny,        // whatever the value
  kZero,       // 0
  kOne,        // 1
  kNotOne,     // anything but 1
  kNeither,    // neither 0 nor 1
};

// Makes a page owned by owner; null when it cannot be made.
using PageMaker = CPropertyPage* (*)(COemUI& owner);

struct PageClassRow {
  int slot;
  SlotValue value;
  PageMaker make;
  const char* name;  // for logs and tests
};

// The rows of page_registry.cpp, in slot order.
const PageClassRow* PageClasses(int* count);
// The deciding property of a slot (kSlotStocks..kSlotVersion), in the order
// the sheet creates them.
int SlotProperty(int slot);
// The first row of the slot that the value selects, or null.
const PageClassRow* FindPageClass(int slot, BYTE value);

// The maker of page class P, the one way the sheets' pages are made: the
// page built for owner, which deletes it when its sheet goes. A
// constructor that throws (memory) reaches the sheet's fence and no page is
// made.
template <class P>
CPropertyPage* MakePageOf(COemUI& owner) {
  return new P(owner);
}

// What the owner asks of two pages after a settings file was imported; the
// paper-stock and language pages implement these.
class PaperSelectingPage {
 public:
  virtual ~PaperSelectingPage() = default;
  // Selects the paper of that id on the page; the page's answer.
  virtual int SelectPaperById(int paperId) = 0;
};
class LanguageApplyingPage {
 public:
  virtual ~LanguageApplyingPage() = default;
  // Re-texts the sheets in the language (0 Chinese, 1 English).
  virtual int ApplyLanguage(int language) = 0;
};
