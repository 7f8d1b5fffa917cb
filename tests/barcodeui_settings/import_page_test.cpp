// The import/export page in a sheet: the confirmation, the file dialogs with
// their filters and preset path, the language check, and the sheet told of
// every import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "barcode/barcodeui/settings/import_page.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"
#include "platform/kernel/profile.h"
#include "platform/user/commdlg.h"
#include "platform/user/prsht.h"
#include "tests/barcodeui/page_sheet.h"
#include "tests/barcodeui_settings/import_page_side.h"
#include "tests/support/picture_match.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kExport = 1218, kImport = 1219;

class ImportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ui::ResetEngine();
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\settings"));
    page = new CDocPage_Import(*side.Owner());
    sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
    ASSERT_NE(page->GetHwnd(), nullptr);
  }
  void TearDown() override {
    if (sheet) DestroyWindow(sheet);
    delete page;
    kov::ui::ResetEngine();
  }
  void Click(int id) { kov::ui::Click(GetDlgItem(page->GetHwnd(), id)); }
  int Changes() const {
    int n = 0;
    for (const std::string& line : kov::ui::SheetLog(sheet)) n += line.rfind("PSM_CHANGED", 0) == 0;
    return n;
  }
  // The file dialog answers with path and filter index; the message box with answer.
  void Script(const std::u16string& path, DWORD filter = 1, int answer = IDOK) {
    kov::ui::SetFileDialogScript([path, filter](const kov::ui::FileDialogCall&) {
      return kov::ui::FileDialogAnswer{true, path, filter};
    });
    kov::ui::SetMessageBoxScript([answer](const kov::ui::MessageBoxCall&) { return answer; });
  }
  int Darkness() {
    BYTE v = 0;
    side.Printer()->GetPropertyData(PIDX_bDarkness, &v, 0);
    return v;
  }

  import_test::ImportSide side{u"TLX-R102(KOVZ)"};
  CDocPage_Import* page = nullptr;
  HWND sheet = nullptr;
};

TEST_F(ImportPage, TextsComeFromTheTableWhenShown) {
  WCHAR text[64] = {};
  GetWindowTextW(GetDlgItem(page->GetHwnd(), kExport), text, 64);
  EXPECT_EQ(std::u16string(text), u"Export");
  GetWindowTextW(GetDlgItem(page->GetHwnd(), 1216), text, 64);
  EXPECT_EQ(std::u16string(text), u"Export Settings");
  // Each showing writes them again (the language may have changed meanwhile).
  SetWindowTextW(GetDlgItem(page->GetHwnd(), kExport), u"stale");
  ShowWindow(page->GetHwnd(), SW_HIDE);
  ShowWindow(page->GetHwnd(), SW_SHOW);
  GetWindowTextW(GetDlgItem(page->GetHwnd(), kExport), text, 64);
  EXPECT_EQ(std::u16string(text), u"Export");
}

TEST_F(ImportPage, ExportAppendsTheExtensionAndPresetsTheNextDialog) {
  Script(u"C:\\settings\\mine");
  Click(kExport);
  ASSERT_EQ(kov::ui::FileDialogLog().size(), 1u);
  const auto& call = kov::ui::FileDialogLog()[0];
  EXPECT_TRUE(call.save);
  EXPECT_EQ(call.filter, u"Config Files (*.drvs)|*.drvs");
  EXPECT_EQ(call.flags, 0x202C06u);
  EXPECT_EQ(page->SettingsPath(), u"C:\\settings\\mine.drvs");
  EXPECT_TRUE(std::filesystem::exists(side.Host("C:\\settings\\mine.drvs")));
  EXPECT_EQ(Changes(), 0);  // an export changes nothing

  // Cancel in the confirmation: no dialog, nothing changed.
  kov::ui::SetMessageBoxScript([](const kov::ui::MessageBoxCall&) { return IDCANCEL; });
  Click(kImport);
  EXPECT_EQ(kov::ui::FileDialogLog().size(), 1u);
  EXPECT_EQ(Changes(), 0);

  // The import dialog opens at the last file, with both filters.
  Script(u"C:\\settings\\mine.drvs");
  Click(kImport);
  ASSERT_EQ(kov::ui::FileDialogLog().size(), 2u);
  EXPECT_EQ(kov::ui::FileDialogLog()[1].initialFile, u"C:\\settings\\mine.drvs");
  EXPECT_EQ(kov::ui::FileDialogLog()[1].filter,
            u"Config Files (*.drvs)|*.drvs|Other Files (*.ds)|*.ds");
  EXPECT_EQ(Changes(), 1);
}

// Without comdlg32's file dialogs (the module missing, or its two functions)
// both buttons end as after a dialog that failed: no file chosen, nothing
// written or changed. Once they are back, the dialog runs again; what was
// found is then kept, comdlg32 loaded once, for every later dialog. The
// plug-in keeps it for the process, so the rows run in a process of their
// own in which no dialog has been looked up yet.
TEST_F(ImportPage, WithoutTheCommonFileDialogsNoFileIsChosen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int row = 0; row < 2; ++row) {
          if (row == 0) {
            kov::SetSystemModulePresent("comdlg32.dll", false);
          } else {
            kov::SetSystemExportPresent("comdlg32.dll", "GetSaveFileNameW", false);
            kov::SetSystemExportPresent("comdlg32.dll", "GetOpenFileNameW", false);
          }
          Script(u"C:\\settings\\none");
          Click(kExport);
          Click(kImport);
          kov::ResetSystemModules();
          EXPECT_TRUE(kov::ui::FileDialogLog().empty()) << "row " << row;
          EXPECT_FALSE(std::filesystem::exists(side.Host("C:\\settings\\none.drvs"))) << "row " << row;
          EXPECT_EQ(page->SettingsPath(), u"") << "row " << row;
          EXPECT_EQ(Changes(), 0) << "row " << row;
        }
        Click(kExport);
        EXPECT_EQ(kov::ui::FileDialogLog().size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(side.Host("C:\\settings\\none.drvs")));
        Click(kExport);
        Click(kImport);
        EXPECT_EQ(kov::ui::FileDialogLog().size(), 3u);
        EXPECT_EQ(kov::SystemModuleReferences("comdlg32.dll"), 1);
        // exit() skips the fixture's end: its machine goes here.
        const int code = ::testing::Test::HasFailure() ? 1 : 0;
        const std::string root = kov::MachineRoot();
        TearDown();
        sheet = nullptr;
        page = nullptr;
        std::filesystem::remove_all(root);
        std::exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// An export that cannot be written says so with the file and the reason,
// and an older file at the path stays as it was. The full disk is a small
// file system of its own over the settings folder, already full, in a child
// process that makes its own page.
TEST(ImportPageExport, AFailedExportNamesTheFileAndWhyAndKeepsTheOlderFile) {
  char name[] = "/tmp/import_report_XXXXXX";
  const std::string dir = ::mkdtemp(name), report = dir + "/report.txt";
  const struct {
    const char16_t* path;
    bool fullDisk;
    const char16_t* reason;
  } rows[] = {
      /*0*/ {u"C:\\settings\\old.drvs", true, u"There is not enough space on the disk.\r\n"},
      /*1*/ {u"C:\\missing\\old.drvs", false, u"The system cannot find the path specified.\r\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The box's caption, icon and text, then the older file's bytes, go to
    // the report outside the small file system.
    auto exportOnce = [&](const small_disk::Mount& mount) {
      kov::ui::ResetEngine();
      import_test::ImportSide side(u"TLX-R102(KOVZ)");
      if (!kov::EnsureWindowsDirectory("C:\\settings")) return 1;
      if (rows[i].fullDisk && !mount(side.Host("C:\\settings"), 8192)) return 125;
      small_disk::Unmount unmount(rows[i].fullDisk ? side.Host("C:\\settings") : std::string());
      const std::string older = side.Host(kov::Utf16ToUtf8(rows[i].path));
      std::ofstream(older, std::ios::binary) << "older";
      std::ofstream(side.Host("C:\\settings\\fill"), std::ios::binary) << std::string(8192, 'f');
      auto* page = new CDocPage_Import(*side.Owner());
      HWND sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
      kov::ui::SetFileDialogScript([&](const kov::ui::FileDialogCall&) {
        return kov::ui::FileDialogAnswer{true, rows[i].path, 1};
      });
      kov::ui::Click(GetDlgItem(page->GetHwnd(), kExport));
      std::ostringstream seen;
      for (const kov::ui::MessageBoxCall& box : kov::ui::MessageBoxLog())
        seen << kov::Utf16ToUtf8(box.caption) << "|" << box.flags << "|" << kov::Utf16ToUtf8(box.text) << "|";
      std::ifstream kept(older, std::ios::binary);
      seen << kept.rdbuf();
      std::ofstream(report, std::ios::binary) << seen.str();
      DestroyWindow(sheet);
      delete page;
      kov::ui::ResetEngine();
      return 0;
    };
    std::filesystem::remove(report);
    const int code = rows[i].fullDisk ? small_disk::RunWithSmallDisks(exportOnce)
                                      : exportOnce([](const std::string&, std::size_t) { return false; });
    if (code < 0) {
      std::printf("row %zu: no small file system can be made here\n", i);
      continue;
    }
    ASSERT_EQ(code, 0) << "row " << i;
    std::ifstream in(report, std::ios::binary);
    std::stringstream seen;
    seen << in.rdbuf();
    EXPECT_EQ(seen.str(), "Information|16|The settings could not be saved to the file.\r\n\r\n" +
                              kov::Utf16ToUtf8(rows[i].path) + "\r\n" + kov::Utf16ToUtf8(rows[i].reason) + "|" +
                              (rows[i].fullDisk ? "older" : ""))
        << "row " << i;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ImportPage, AFileOfAnotherLanguageIsRefusedUnlessChosenAsDs) {
  const std::u16string path = u"C:\\settings\\kova.drvs";
  WritePrivateProfileStringW(u"DriverInfo", u"btCommandSet", u"2", path.c_str());
  WritePrivateProfileStringW(u"Option", u"btDarkness", u"7", path.c_str());
  const int before = Darkness();
  Script(path);
  Click(kImport);
  ASSERT_EQ(kov::ui::MessageBoxLog().size(), 2u);
  EXPECT_EQ(kov::ui::MessageBoxLog()[1].text,
            u"The current printer does not support this profile. The import operation has been "
            u"cancelled.");
  EXPECT_EQ(kov::ui::MessageBoxLog()[1].flags, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_EQ(Darkness(), before);
  EXPECT_EQ(Changes(), 0);

  // The same file through the ".ds" filter counts as a KOVZ file.
  Script(path, 2);
  Click(kImport);
  EXPECT_EQ(Darkness(), 7);
  EXPECT_EQ(Changes(), 1);

  // No language in the file at all: refused.
  const std::u16string bare = u"C:\\settings\\bare.drvs";
  WritePrivateProfileStringW(u"Option", u"btDarkness", u"9", bare.c_str());
  Script(bare);
  Click(kImport);
  EXPECT_EQ(Darkness(), 7);
}

TEST_F(ImportPage, AnImportWithNothingToApplyStillEnablesApply) {
  const std::u16string path = u"C:\\settings\\empty.drvs";
  WritePrivateProfileStringW(u"DriverInfo", u"btCommandSet", u"1", path.c_str());
  Script(path);
  Click(kImport);
  EXPECT_EQ(Changes(), 1);
}

// A path that ".drvs" makes longer than the dialog's buffer is kept whole,
// and the next dialog gets as much of it as fits.
TEST_F(ImportPage, ALongPathIsBoundedInTheNextDialog) {
  const std::u16string typed = u"C:\\settings\\" + std::u16string(258 - 12, u'a');
  ASSERT_EQ(typed.size(), 258u);
  Script(typed);
  Click(kExport);
  EXPECT_EQ(page->SettingsPath().size(), 263u);
  Script(u"");
  kov::ui::SetFileDialogScript([](const kov::ui::FileDialogCall&) { return kov::ui::FileDialogAnswer{}; });
  Click(kExport);
  ASSERT_EQ(kov::ui::FileDialogLog().size(), 2u);
  EXPECT_EQ(kov::ui::FileDialogLog()[1].initialFile, page->SettingsPath().substr(0, 259));
}

// The page as a user sees it in both languages, the same in every pixel as
// its reviewed picture under tests/barcodeui_settings/fixtures/
// (KOV_REGENERATE_UI_GOLDEN=1 rewrites them; look at every rewritten picture
// before committing it).
TEST(ImportPagePictures, BothLanguages) {
  const std::filesystem::path folder = test_support::NewTempFolder("kov_import_page");
  for (int language : {1, 0}) {
    const std::string name = std::string("import_page_") + (language == 1 ? "en" : "zh");
    kov::ui::ResetEngine();
    import_test::ImportSide side(u"TLX-R102(KOVZ)");
    side.SetLanguage(language);
    auto* page = new CDocPage_Import(*side.Owner());
    HWND sheet = ui_test::OpenPageSheet(page, u"P Printing Preferences");
    ASSERT_NE(page->GetHwnd(), nullptr);
    SetFocus(nullptr);
    kov::ui::PumpPaint();
    const std::filesystem::path out = folder / (name + ".png");
    EXPECT_TRUE(kov::gdi::RenderWindow(page->GetHwnd(), out.string())) << name;
    kovtest::ExpectSamePicture(
        out, std::filesystem::path(KOV_SOURCE_DIR) / "tests/barcodeui_settings/fixtures" / (name + ".png"), name);
    DestroyWindow(sheet);
    delete page;
    kov::ui::ResetEngine();
  }
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);  // a differing picture stays to be looked at
}

}  // namespace
