// The language page (see language_page.h).
#include "barcode/barcodeui/pages/language_page.h"

#include <string>

#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/value_change.h"
#include "core/property/pidx.h"
#include "platform/kernel/process.h"

namespace {

constexpr UINT kTemplate = 148;
// Characters read from a window's title in FindOtherSheet; a longer title is cut there, so a
// printer name beyond that point is never matched.
constexpr int kTitleChars = 1024;

// The languages as bits: Chinese stores 0, English 1.
const ComboItems& LanguageItems() {
  static const ComboItems items = {{1, u"Chinese"}, {2, u"English"}};
  return items;
}
constexpr DWORD kLanguageMask = 3;

// The tab text of each document slot, from this page's section.
constexpr const char16_t* kSlotTabKeys[kDocumentPageSlots] = {
    u"IDD_PRN_STOCKS_KOVZ", u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"IDD_DOC_DITHERING", u"IDD_DOC_BARCODE_KOVZ",
    u"IDD_DOC_CUSTOM_COMMAND_KOVZ", u"IDD_DOC_CMDLIST_KOVZ", u"IDD_DOC_IMPORT_KOVZ", u"IDD_DOC_TOOLS_KOVZ",
    u"WINDOW_TITLE", u"IDD_VERSION",
};

// text is taken by value so that pszText, which needs a writable pointer, points at a copy that
// lives until SendMessageW returns.
void SetTabText(HWND tab, int index, std::u16string text) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  SendMessageW(tab, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace


CDocPage_Language::CDocPage_Language(COemUI& owner) : COwnedPage(owner, kTemplate, u"IDD_DOC_LANGUAGE") {}

const MessageMap* CDocPage_Language::GetMessageMap() const {
  // Only the list's selection change is routed here; other commands go on to RootMessageMap. Both
  // tables are built on the first call and shared by every instance.
  static const MessageMapEntry kEntries[] = {
      CommandRow(CBN_SELCHANGE, kLanguageList, &CDocPage_Language::OnLanguagePicked),
      EndRow(),
  };
  static const MessageMap kMap{&RootMessageMap, kEntries};
  return &kMap;
}

void CDocPage_Language::DoDataExchange() {
  m_languages.AttachDlgItem(kLanguageList, m_hWnd);
  m_heading.AttachDlgItem(kHeading, m_hWnd);
}

void CDocPage_Language::FillLanguages() {
  FillComboByMask(m_languages, kLanguageMask, LanguageItems(), ReadProperty<BYTE>(Printer(), PIDX_bLanguage));
}

BOOL CDocPage_Language::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  FillLanguages();
  // The selection at open, so OnApply re-texts only after a different language has been picked.
  m_lastApplied = static_cast<BYTE>(GetSelectedItemData(m_languages));
  return TRUE;
}

INT_PTR CDocPage_Language::DialogProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Each time the page is shown (wParam 1), the list is refilled from the stored byte and the
  // texts follow the owner's language; ApplyLanguage sends this same message to the current page.
  if (msg == WM_SHOWWINDOW && wParam == 1) {
    FillLanguages();
    m_texts.SetLanguage(Language());
    m_texts.ApplyChildTexts(m_hWnd, {kSeparator});
  }
  return DialogProcDefault(msg, wParam, lParam);
}

void CDocPage_Language::OnLanguagePicked() {
  // The choice is stored as soon as it is picked; the re-texting waits for OnApply.
  WriteIfChanged<BYTE>(Printer(), m_hWnd, PIDX_bLanguage, static_cast<BYTE>(GetSelectedItemData(m_languages)));
}

BOOL CDocPage_Language::OnApply() {
  const BYTE chosen = static_cast<BYTE>(GetSelectedItemData(m_languages));
  // Nothing to re-text, yet TRUE still lets the sheet finish its apply.
  if (chosen == m_lastApplied) return TRUE;
  m_lastApplied = chosen;
  ApplyLanguage(chosen);
  return TRUE;
}

int CDocPage_Language::ApplyLanguage(int language) {
  // The owner's language is set first, so the page re-texted below and the tab texts read the new
  // one.
  m_owner.SetUILanguage(language);
  m_texts.SetLanguage(language);
  HWND current = m_owner.CurrentPageWindow();
  if (current != nullptr) {
    SendMessageW(current, WM_SHOWWINDOW, 1, 0);
    EnumChildWindows(::GetParent(current), &CDocPage_Language::RetitleOwnTabs, reinterpret_cast<LPARAM>(this));
  }
  return EnumWindows(&CDocPage_Language::FindOtherSheet, reinterpret_cast<LPARAM>(this));
}

BOOL CDocPage_Language::RetitleOwnTabs(HWND child, LPARAM lParam) {
  // Returning FALSE after the first tab control ends the enumeration, so only that control's tabs
  // are retitled.
  if (ClassNameOf(child) != u"SysTabControl32") return TRUE;
  auto* page = reinterpret_cast<CDocPage_Language*>(lParam);
  SendMessageW(child, TCM_GETITEMCOUNT, 0, 0);
  for (int slot = 0; slot < kDocumentPageSlots; ++slot) {
    // Empty slots answer -1 and keep their tab. With slots 0, 2 and 3 filled and no core helper,
    // slot 3 maps to 2 + 2 = tab 4.
    const int tab = page->m_owner.PageTabIndex(slot);
    if (tab >= 0) SetTabText(child, tab, page->m_texts.GetText(kSlotTabKeys[slot]));
  }
  return FALSE;
}

// A sheet of the same printer: its title is the printer's name (a network
// printer's share name) followed by a space and the sheet's kind.
BOOL CDocPage_Language::FindOtherSheet(HWND window, LPARAM lParam) {
  // Only dialog-class windows can be sheets; every path answers TRUE, so all top-level windows are
  // visited.
  if (ClassNameOf(window) != u"#32770") return TRUE;
  auto* page = reinterpret_cast<CDocPage_Language*>(lParam);
  std::u16string title(kTitleChars + 1, u'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), kTitleChars + 1)));
  std::u16string name = page->m_owner.m_szPrinterName;
  const std::size_t slash = name.rfind(u'\\');
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  // A title with text before the name is cut to start at it. With name "Lbl", "Lbl Properties"
  // reduces to "Lbl" and matches, while "Lbl2 Properties" keeps its "2" and is skipped.
  const std::size_t at = title.find(name);
  if (at != std::u16string::npos && at != 0) title = title.substr(at);
  if (title.compare(0, name.size(), name) == 0 && title.size() > name.size() && title[name.size()] == u' ')
    title.resize(name.size());
  if (title != name) return TRUE;
  HWND current = page->m_owner.CurrentPageWindow();
  // The sheet holding the current page was retitled by RetitleOwnTabs; only other sheets of this
  // process go on.
  if (current != nullptr && ::GetParent(current) == window) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  EnumChildWindows(window, &CDocPage_Language::RetitleVersionTab, lParam);
  return TRUE;
}

// The last tab of another sheet is its version page, the page the device
// sheet adds.
BOOL CDocPage_Language::RetitleVersionTab(HWND child, LPARAM lParam) {
  if (ClassNameOf(child) != u"SysTabControl32") return TRUE;
  auto* page = reinterpret_cast<CDocPage_Language*>(lParam);
  const int last = static_cast<int>(SendMessageW(child, TCM_GETITEMCOUNT, 0, 0)) - 1;
  // The sheet, parent of the tab control, answers the last page's window, which gets the same
  // WM_SHOWWINDOW with wParam 1 that ApplyLanguage sends the current page.
  auto versionPage = reinterpret_cast<HWND>(SendMessageW(::GetParent(child), PSM_INDEXTOHWND, static_cast<WPARAM>(last), 0));
  SendMessageW(versionPage, WM_SHOWWINDOW, 1, 0);
  SetTabText(child, last, page->m_texts.GetText(u"IDD_VERSION"));
  return FALSE;
}
