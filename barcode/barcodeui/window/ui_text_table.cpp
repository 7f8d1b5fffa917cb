// UiTextTable: the texts of one page or dialog in the two UI languages.
#include "barcode/barcodeui/window/ui_text_table.h"

#include <string>

#include "barcode/barcodeui/window/control_helpers.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/resources/resources.h"

namespace {

constexpr std::size_t kSectionChars = 255;
constexpr DWORD kTextChars = 512;  // a text has at most 511 characters
constexpr std::size_t kPathChars = 260;
// Index 0 and 1 select the two languages' files; m_paths and m_resIds use the same index.
constexpr const char16_t* kSuffixes[2] = {u"_CN.ini", u"_EN.ini"};

bool FileExists(const std::u16string& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Defined by the plug-in's compiled resources (res/kovzui.rc); referring to
// it keeps them linked wherever this code is.
extern const int kovzui_resources;

HMODULE TextModule() {
  if (kovzui_resources != 1) return nullptr;  // never: the resources are linked
  // The module is found from this function's own address, so the texts come from whichever module
  // holds this code.
  return kov::ModuleFromAddress(reinterpret_cast<const void*>(&TextModule));
}

std::u16string ControlName(UINT controlId) {
  // A buffer of 256 characters, four times larger while the name fills it.
  for (std::size_t size = 256; size <= 256 * 64; size *= 4) {
    std::u16string buf(size, u'\0');
    int n = LoadStringW(TextModule(), controlId, buf.data(), static_cast<int>(size));
    // LoadStringW answers the characters copied without the terminator, at most size − 1. Reaching
    // that may mean the name was cut, so the buffer grows through 256, 1024, 4096 and 16384, and
    // after that the answer is empty. A missing string (0) answers empty.
    if (n < static_cast<int>(size) - 1) {
      buf.resize(static_cast<std::size_t>(n > 0 ? n : 0));
      return buf;
    }
  }
  return {};
}

UiTextTable::UiTextTable(const char16_t* section, const std::u16string& printerName, int language)
    : m_language(LanguageIndex(language)) {
  if (section) m_section = std::u16string(section).substr(0, kSectionChars);
  WCHAR temp[kPathChars + 1] = {};
  // GetTempPathW answers the length without the terminator when the path fits, else the size it
  // would need, so an n above kPathChars means there is no usable folder.
  DWORD n = GetTempPathW(static_cast<DWORD>(kPathChars + 1), temp);
  for (int i = 0; i < 2; ++i) {
    std::u16string path = std::u16string(temp, n <= kPathChars ? n : 0) + printerName + kSuffixes[i];
    // A path past the platform's limit names no file: the texts stay empty.
    m_paths[i] = n > 0 && n <= kPathChars && path.size() <= kPathChars ? path : std::u16string();
  }
  // Both languages' files are written at once, so switching the language finds its file ready.
  for (int i = 0; i < 2; ++i) ExtractText(m_resIds[i], i);
}

UiTextTable::~UiTextTable() {
  // The extracted files are removed along with the table; an empty path was never written.
  for (const std::u16string& path : m_paths)
    if (!path.empty()) DeleteFileW(path.c_str());
}

void UiTextTable::WriteBufferToFile(const std::u16string& path, const void* data, DWORD size) {
  if (path.empty()) return;
  std::size_t slash = path.find_last_of(u"\\/");
  if (slash != std::u16string::npos) {
    std::u16string folder = path.substr(0, slash);
    // Only the last folder level is made; a deeper missing path makes CreateFileW fail, and
    // nothing is written.
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder.c_str(), nullptr);
  }
  // CREATE_ALWAYS replaces any file already at this path, such as one written by an earlier table
  // for the same printer and language.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, data, size, &written, nullptr);
  CloseHandle(file);
}

void UiTextTable::ExtractText(UINT resourceId, int index) {
  HMODULE module = TextModule();
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(resourceId), u"RES");
  if (!res) return;
  // The resource data is not copied: it is written straight from the loaded module.
  const void* data = LockResource(LoadResource(module, res));
  if (!data) return;
  WriteBufferToFile(m_paths[index], data, SizeofResource(module, res));
}

void UiTextTable::EnsureCurrentFile() {
  // The file is written again when it has gone since construction, for example when another table
  // for the same printer name was destroyed.
  if (!FileExists(m_paths[m_language])) ExtractText(m_resIds[m_language], m_language);
}

void UiTextTable::SetLanguage(int language) {
  m_language = LanguageIndex(language);
  EnsureCurrentFile();
}

std::u16string UiTextTable::GetText(const char16_t* key) {
  EnsureCurrentFile();
  if (key == nullptr || m_section.empty() || m_paths[m_language].empty()) return {};
  WCHAR buf[kTextChars] = {};
  // A missing key or file yields the empty default; texts longer than 511 characters are cut.
  GetPrivateProfileStringW(m_section.c_str(), key, u"", buf, kTextChars, m_paths[m_language].c_str());
  return buf;
}

void UiTextTable::CacheComboKey(UINT controlId, LPARAM value, const std::u16string& key) {
  m_comboKeys[{controlId, value}] = key;
}

std::u16string UiTextTable::GetComboItemText(UINT controlId, LPARAM value) {
  EnsureCurrentFile();
  if (m_comboKeys.empty() || m_section.empty()) return {};
  auto it = m_comboKeys.find({controlId, value});
  std::u16string key = it == m_comboKeys.end() ? std::u16string() : it->second;
  return GetText(key.c_str());
}

void UiTextTable::TranslateCombo(HWND combo, UINT controlId) {
  std::u16string name = ControlName(controlId);
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  std::vector<LPARAM> values;
  for (LRESULT i = 0; i < count; ++i) {
    LPARAM d = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    values.push_back(d);
    // Each entry's key is the control's resource name followed by its item data in decimal; the
    // printer-setting entry, with data 255, gets the name followed by "255".
    CacheComboKey(controlId, d, name + kov::Utf8ToUtf16(std::to_string(static_cast<int>(d))));
  }
  // The list is rebuilt with translated texts; each text gets its old item data back, so values
  // stay with their entries.
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (LPARAM d : values) {
    std::u16string text = GetComboItemText(controlId, d);
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), d);
  }
  // The old selection index is set again; with no selection it was CB_ERR (-1), which clears the
  // selection.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void UiTextTable::SetTitleFromTable(CWnd* window) {
  std::u16string title = GetText(u"WINDOW_TITLE");
  // A property page takes the title through SetTitle; any other window that has a handle gets it
  // as window text, and one without a handle gets nothing.
  if (auto* page = dynamic_cast<CPropertyPage*>(window)) {
    page->SetTitle(title);
  } else if (window && window->GetHwnd()) {
    window->SetWindowText(title);
  }
}

void UiTextTable::ApplyChildTexts(HWND parent, const std::vector<int>& skip) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(child);
    bool skipped = false;
    for (int s : skip) skipped = skipped || s == id;
    if (skipped) continue;
    const std::u16string className = ClassNameOf(child);
    // Edit controls keep what the user typed or the page filled in.
    if (className == u"Edit") continue;
    if (className == u"ComboBox") {
      TranslateCombo(child, static_cast<UINT>(id));
      continue;
    }
    // Every other child, such as a static or a button, takes the text whose key is the string
    // resource with its id.
    SetWindowTextW(child, GetText(ControlName(static_cast<UINT>(id))).c_str());
  }
}
