// The UI text table of a page or dialog: its texts in the two UI languages,
// read from the plug-in's two "RES" text resources (150 Chinese, 152
// English, UTF-16LE INI texts with a byte-order mark) through the profile
// calls. Both are written to the user's temporary folder as
// "<printer>_CN.ini" and "<printer>_EN.ini" when a table is made, re-written
// when one has gone missing (another table of the same printer deleted it),
// and deleted when a table goes. Sections are named after the dialog
// templates; keys are control names (from the string table), combo entries
// (control name + stored value), WINDOW_TITLE and message keys.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/user.h"

class CWnd;

// The plug-in's text resources.
constexpr UINT kChineseTextResource = 150;
constexpr UINT kEnglishTextResource = 152;
// Languages by PIDX_bLanguage: 1 English; any other value Chinese (the
// stored byte may hold anything an imported settings file put there).
constexpr int kLanguageChinese = 0;
constexpr int kLanguageEnglish = 1;
inline int LanguageIndex(int stored) { return stored == kLanguageEnglish ? kLanguageEnglish : kLanguageChinese; }

// The module whose resources the texts come from (the plug-in itself).
HMODULE TextModule();
// The control name of a control id, from the module's string table (empty
// when there is none).
std::u16string ControlName(UINT controlId);

class UiTextTable {
 public:
  // section: the dialog template's name, or null. Both files are written
  // anew.
  UiTextTable(const char16_t* section, const std::u16string& printerName, int language);
  ~UiTextTable();
  UiTextTable(const UiTextTable&) = delete;
  UiTextTable& operator=(const UiTextTable&) = delete;

  void SetLanguage(int language);
  int Language() const { return m_language; }
  // A key's text in the current language: empty when the key is null, the
  // table has no section or the key is missing; at most 511 characters.
  std::u16string GetText(const char16_t* key);
  std::u16string GetText(const std::u16string& key) { return GetText(key.c_str()); }

  void CacheComboKey(UINT controlId, LPARAM value, const std::u16string& key);
  std::u16string GetComboItemText(UINT controlId, LPARAM value);
  // Relabels a combo box whose entries carry their stored values as item
  // data: each entry gets the text of key "<control name><value>", order,
  // item data and selection kept.
  void TranslateCombo(HWND combo, UINT controlId);
  // The title ("WINDOW_TITLE"): a property page's tab title, a dialog's caption.
  void SetTitleFromTable(CWnd* window);
  // The child-text pass: Edit children keep their text, combo boxes are
  // relabelled, every other child gets its control name's text. Children
  // whose ids are in skip are left as they are.
  void ApplyChildTexts(HWND parent, const std::vector<int>& skip = {});

  const std::u16string& Path(int index) const { return m_paths[index]; }
  const std::u16string& Section() const { return m_section; }

  // Writes a buffer to a file (its folder made, one level); a file that
  // cannot be made is skipped.
  static void WriteBufferToFile(const std::u16string& path, const void* data, DWORD size);

 private:
  void ExtractText(UINT resourceId, int index);
  void EnsureCurrentFile();

  std::u16string m_section;
  std::u16string m_paths[2];
  UINT m_resIds[2] = {kChineseTextResource, kEnglishTextResource};
  std::map<std::pair<UINT, LPARAM>, std::u16string> m_comboKeys;
  int m_language = kLanguageChinese;
};
