// UI text tables: the files in the temporary folder, language switching,
// combo relabelling, a dialog's texts in both languages, and both text
// resources complete for every control name and message key in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "barcode/barcodeui/window/ui_text_table.h"
#include "barcode/barcodeui/window/window_kit.h"
#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/resources/resources.h"

namespace {

// Each test runs under a fresh UI engine and its own test machine root.
class UiTexts : public ::testing::Test {
 protected:
  void SetUp() override { kov::ui::ResetEngine(); }
  void TearDown() override { kov::ui::ResetEngine(); }
  kov::TestMachineRoot root;
};

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(UiTexts, FilesAreWrittenReadAndDeletedWithTheTable) {
  std::u16string cn, en;
  {
    // Per the checks below, constructing the table writes both language files. Path(0) is the
    // Chinese file and Path(1) the English one.
    UiTextTable table(u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"Label 1", 1);
    cn = table.Path(0);
    en = table.Path(1);
    EXPECT_TRUE(Exists(cn));
    EXPECT_TRUE(Exists(en));
    EXPECT_NE(en.find(u"Label 1_EN.ini"), std::u16string::npos);
    EXPECT_EQ(table.GetText(u"IDC_ADVANCED_STATIC_COPY"), u"Copies:");
    // A file another table deleted is written again at the next read.
    ASSERT_TRUE(DeleteFileW(en.c_str()));
    EXPECT_EQ(table.GetText(u"IDC_ADVANCED_STATIC_COPY"), u"Copies:");
    table.SetLanguage(0);
    EXPECT_EQ(table.GetText(u"IDC_ADVANCED_STATIC_COPY"), kov::Utf8ToUtf16("份数："));
    table.SetLanguage(1);
    EXPECT_EQ(table.GetText(u"WINDOW_TITLE"), u"Advanced");
    // An unknown key and a null key both read as empty strings, not as failures.
    EXPECT_EQ(table.GetText(u"NO_SUCH_KEY"), u"");
    EXPECT_EQ(table.GetText(static_cast<const char16_t*>(nullptr)), u"");
    // A stored language byte other than 0 and 1 reads the Chinese texts.
    table.SetLanguage(7);
    EXPECT_EQ(table.Language(), 0);
    EXPECT_EQ(table.GetText(u"WINDOW_TITLE"), kov::Utf8ToUtf16("高级设置"));
  }
  // Leaving the scope destroys the table, and both files must be gone with it.
  EXPECT_FALSE(Exists(cn));
  EXPECT_FALSE(Exists(en));
  // With a null section and language 200, the expected outcome is language 0 and empty texts.
  UiTextTable noSection(nullptr, u"Label 1", 200);
  EXPECT_EQ(noSection.Language(), 0);
  EXPECT_EQ(noSection.GetText(u"WINDOW_TITLE"), u"");
}

// A temporary folder emptied and removed while a table is open (a cleaner
// ran) is made again for the file the next read writes.
TEST_F(UiTexts, ARemovedTemporaryFolderIsMadeAgain) {
  UiTextTable table(u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"Label 1", 1);
  const std::u16string en = table.Path(1);
  // The folder is everything before the last slash or backslash of the English path. Both files
  // must be deleted first, because RemoveDirectoryW only removes an empty folder.
  const std::u16string folder = en.substr(0, en.find_last_of(u"\\/"));
  ASSERT_TRUE(DeleteFileW(table.Path(0).c_str()));
  ASSERT_TRUE(DeleteFileW(en.c_str()));
  ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
  ASSERT_FALSE(Exists(folder));
  // This read must both recreate the folder and rewrite the English file.
  EXPECT_EQ(table.GetText(u"IDC_ADVANCED_STATIC_COPY"), u"Copies:");
  EXPECT_TRUE(Exists(en));
}

// Texts the user reads word for word, in both languages: the name dialog's
// title and the Dithering page's message when the image library is missing.
TEST_F(UiTexts, TheNameDialogsTitleAndTheLibraryMessageInBothLanguages) {
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char* en;
    const char* zh;
  } rows[] = {
      {u"IDD_NAME_INPUT", u"WINDOW_TITLE", "Input", "输入"},
      {u"IDD_DOC_DITHERING", u"IDS_ALG_LIBRARY_LOAD_FAILED",
       "Image processing library failed to load, dither unavailable.", "图像处理库加载失败，抖动不可用。"},
  };
  // Each row is checked in English first (the table is built with language 1), then in Chinese
  // after switching to 0.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    UiTextTable table(rows[i].section, u"Texts", 1);
    EXPECT_EQ(table.GetText(rows[i].key), kov::Utf8ToUtf16(rows[i].en)) << "row " << i;
    table.SetLanguage(0);
    EXPECT_EQ(table.GetText(rows[i].key), kov::Utf8ToUtf16(rows[i].zh)) << "row " << i;
  }
}

TEST_F(UiTexts, TranslateComboKeepsOrderDataAndSelection) {
  UiTextTable table(u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"P", 1);
  HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 50, 20, parent,
                               reinterpret_cast<HMENU>(1228), nullptr, nullptr);
  // The test rests on id 1228 having this control name in the string table.
  ASSERT_EQ(ControlName(1228), u"IDC_ADVANCED_COMBO_MEDIATYPE");
  // The items are added in this order with these data values. The translated texts are expected to
  // follow the data value, not the position, so the item with data 7 becomes empty.
  const LPARAM data[] = {255, 0, 1, 7};  // 7: a value without a key
  for (LPARAM d : data) {
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), d);
  }
  // The selection is set to index 2 so the test can check that relabelling keeps it.
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  table.TranslateCombo(combo, 1228);
  const char16_t* want[] = {u"Default", u"Thermal Transfer", u"Thermal Direct", u""};
  for (int i = 0; i < 4; ++i) {
    WCHAR buf[64];
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::u16string(buf), want[i]) << "entry " << i;
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), data[i]) << "entry " << i;
  }
  // Translating does not move the selection.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  table.SetLanguage(0);
  table.TranslateCombo(combo, 1228);
  WCHAR buf[64];
  SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_EQ(std::u16string(buf), kov::Utf8ToUtf16("热转印"));
  DestroyWindow(parent);
}

// Returns TRUE only for WM_INITDIALOG so the dialog sets its default focus. Every other message
// gets default dialog handling.
INT_PTR Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(UiTexts, ADialogsTextsFollowTheLanguage) {
  HWND dlg = CreateDialogParamW(TextModule(), MAKEINTRESOURCEW(116), nullptr, Quiet, 0);
  ASSERT_NE(dlg, nullptr);
  UiTextTable table(u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"P", 1);
  // The edit is given "3", and the rows below expect ApplyChildTexts to leave it alone in both
  // languages.
  SetDlgItemTextW(dlg, 1380, u"3");  // an edit keeps its text
  struct Row {
    int language;
    int id;
    const char* text;
  };
  // The rows switch English, then Chinese, then back to English. Each row re-applies the whole
  // table, so the last row checks that switching back really restores the English labels.
  const Row rows[] = {
      {1, 1379, "Copies:"}, {1, 1063, "Calibrate"}, {1, 1249, "Print Type:"}, {1, 1380, "3"},
      {0, 1379, "份数："}, {0, 1063, "校验"}, {0, 1241, "默认"}, {0, 1380, "3"},
      {1, 1379, "Copies:"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    table.SetLanguage(rows[i].language);
    table.ApplyChildTexts(dlg);
    WCHAR buf[128];
    GetDlgItemTextW(dlg, rows[i].id, buf, 128);
    EXPECT_EQ(kov::Utf16ToUtf8(buf), rows[i].text) << "row " << i;
  }
  DestroyWindow(dlg);
}

// The keys of a section of a text resource, read through the profile calls
// from a copy of the resource.
std::set<std::u16string> Keys(const std::u16string& file, const std::u16string& section) {
  std::vector<WCHAR> buf(65536);
  // With a null key, GetPrivateProfileStringW returns every key of the section as consecutive
  // null-terminated strings. n counts the characters copied, not counting the final null.
  DWORD n = GetPrivateProfileStringW(section.c_str(), nullptr, u"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  std::set<std::u16string> keys;
  // Each step moves past one string and its terminator. An empty string marks the end of the list.
  for (DWORD i = 0; i < n;) {
    std::u16string k = buf.data() + i;
    if (k.empty()) break;
    keys.insert(k);
    i += static_cast<DWORD>(k.size()) + 1;
  }
  return keys;
}

std::vector<std::u16string> Sections(const std::u16string& file) {
  std::vector<WCHAR> buf(65536);
  // With a null section, the same call lists the section names instead of keys.
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < n;) {
    std::u16string s = buf.data() + i;
    if (s.empty()) break;
    out.push_back(s);
    i += static_cast<DWORD>(s.size()) + 1;
  }
  return out;
}

TEST_F(UiTexts, BothTextResourcesAreCompleteForEveryNameAndMessageInUse) {
  // Only the table's two file paths are needed here. They serve as readable copies of the two text
  // resources.
  UiTextTable table(u"IDD_VERSION", u"Complete", 0);
  const std::u16string zh = table.Path(0), en = table.Path(1);
  // Both files: UTF-16LE with the byte-order mark.
  for (UINT id : {kChineseTextResource, kEnglishTextResource}) {
    HRSRC r = FindResourceW(TextModule(), MAKEINTRESOURCEW(id), u"RES");
    ASSERT_NE(r, nullptr) << id;
    const auto* b = static_cast<const unsigned char*>(LockResource(LoadResource(TextModule(), r)));
    // 0xFF 0xFE is the UTF-16 little-endian byte-order mark.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
  }
  const std::vector<std::u16string> expectedSections = {
      u"IDD_PRN_STOCKS_KOVZ", u"IDD_PRN_EDIT_STOCKS", u"IDD_DOC_ADVANCED_SETUP_KOVZ", u"IDD_DOC_ADVANCED_SETUP_KOVA",
      u"IDD_DOC_OTHER_KOVZ", u"IDD_DOC_OTHER_KOVA", u"IDD_DOC_LANGUAGE", u"IDD_DOC_IMPORT_KOVZ", u"IDD_DOC_CMDLIST_KOVZ",
      u"IDD_DOC_CMD_KOVZ", u"IDD_DOC_BARCODELIST_KOVZ", u"IDD_DOC_BARCODE_KOVZ", u"IDD_DOC_DITHERING",
      u"IDD_COMBINED_PREVIEW_SETTINGS", u"IDD_NAME_INPUT", u"IDD_DOC_CUSTOM_COMMAND_KOVZ", u"IDD_DOC_TOOLS_KOVZ", u"IDD_VERSION"};
  // The section lists are compared in order, so both files must have the same sections in the same
  // sequence.
  ASSERT_EQ(Sections(zh), expectedSections);
  ASSERT_EQ(Sections(en), expectedSections);
  std::set<std::u16string> all;
  for (const std::u16string& s : expectedSections) {
    // The key sets of each section must match between the languages, and each section must have a
    // WINDOW_TITLE. The union of all keys feeds the checks below.
    std::set<std::u16string> kz = Keys(zh, s), ke = Keys(en, s);
    EXPECT_EQ(kz, ke) << kov::Utf16ToUtf8(s);
    EXPECT_TRUE(kz.count(u"WINDOW_TITLE")) << kov::Utf16ToUtf8(s);
    all.insert(kz.begin(), kz.end());
  }
  EXPECT_GE(all.size(), 300u);
  // Every control name of the string table is a key of both files.
  int names = 0;
  // Every 16-bit id with a non-empty control name must appear as a key in some section. The count
  // guards against a string table that yields almost no names.
  for (UINT id = 1; id < 0x10000; ++id) {
    std::u16string name = ControlName(id);
    if (name.empty()) continue;
    ++names;
    EXPECT_TRUE(all.count(name)) << kov::Utf16ToUtf8(name) << " (" << id << ")";
  }
  EXPECT_GT(names, 150);
  // Every message key the plug-in's code names is a key of both files.
  std::regex key("\"((MSG|IDS|BTN_TEXT)_[A-Z0-9_]+)\"");
  int used = 0;
  // Walks every .cpp and .h file under the plug-in's source folder and requires each matched key
  // to exist in the union of keys.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KOV_SOURCE_DIR) + "/barcode/barcodeui")) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) {
      ++used;
      EXPECT_TRUE(all.count(kov::Utf8ToUtf16((*it)[1].str()))) << (*it)[1].str() << " in " << entry.path();
    }
  }
  (void)used;
}

}  // namespace
