// Property sheets opened in process as Unidrv's UI side opens them, with the
// UI plug-in loaded from the printer's driver folder: the tabs per model and
// helper, the language switch across sheets and processes, what OK, Apply
// and Cancel store, and the version pages with their link.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "host/print/job.h"
#include "host/sheets/printer_sheet.h"
#include "host/sheets/property_snapshot.h"
#include "host/unidrv/unidrv_host.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/user/user.h"
#include "tests/host/runtime_printer.h"
#include "tests/support/picture_match.h"
#include "tests/support/last_of.h"
#include "tests/support/temp_folder.h"

namespace {

using kovhost::PrinterSheet;
using kovhost::PublishedHelper;
using kovhost::SheetKind;
using kovhost::SheetSetup;
using kovhost::TabTitles;

// Control id of the language list on the Language page, looked up on the current page after that
// tab is selected.
constexpr int kLanguageList = 1310;
// Control id of the link on the full version page; on the OEM version page the same id stays
// hidden and empty.
constexpr int kLink = 1011;
// Process id handed to Open so that one sheet counts as another process's sheet, which a language
// switch here must leave alone.
constexpr DWORD kOtherProcess = 4242;

// Joins tab titles with " | " only between them, so {"A","B"} gives "A | B" and an empty list
// gives "".
std::u16string Join(const std::vector<std::u16string>& tabs) {
  std::u16string s;
  for (const auto& t : tabs) s += (s.empty() ? u"" : u" | ") + t;
  return s;
}

// Index of the first tab whose title matches exactly, or -1 when no tab has it.
int TabOf(HWND sheet, const std::u16string& title) {
  const auto tabs = TabTitles(sheet);
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i] == title) return static_cast<int>(i);
  return -1;
}

// The sheet's current page window, asked of the sheet itself and cast back from the message's
// result.
HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

using host_test::InstallRuntimePrinter;

// Each test starts on a machine root of its own, and log gathers the lines every sheet it opens
// reports.
class PrinterSheets : public ::testing::Test {
 protected:
  // Builds the setup and opens the sheet at once; language -1 and pid 0 are the defaults the row
  // tables leave unset, and the logger captures this, so a sheet must not outlive the fixture.
  std::unique_ptr<PrinterSheet> Open(const std::u16string& printer, SheetKind kind, PublishedHelper helper,
                                     int language = -1, DWORD pid = 0) {
    SheetSetup setup;
    setup.kind = kind;
    setup.helper = helper;
    setup.language = language;
    setup.processId = pid;
    setup.runtimeDir = KOV_RUNTIME_DIR;
    auto sheet = std::make_unique<PrinterSheet>(printer, setup, [this](const std::string& l) { log.push_back(l); });
    sheet->Open();
    return sheet;
  }
  // The stored level-9 DEVMODE's setting.
  std::string Stored(const std::u16string& printer, int id, bool level2 = false) {
    // A fresh host per call reads whatever is stored at that moment; level2 reads the printer's
    // own DEVMODE instead of the user's level-9 one, and the setting is taken at record 0.
    kovhost::UiHostOptions options;
    options.runtimeDir = KOV_RUNTIME_DIR;
    kovhost::UnidrvUiHost host(printer, options);
    const std::vector<BYTE> dm = level2 ? kovhost::PrinterDevMode(host) : host.StoredDevMode();
    return kovhost::SnapshotProperties(printer, host.DriverName(), dm)[{id, 0}];
  }
  // Sheets opened with MakeCurrent or a foreign pid change the current process, so it is reset
  // before the next test.
  void TearDown() override { kov::ResetCurrentProcess(); }

  kov::TestMachineRoot root;
  std::vector<std::string> log;
};

// Rows vary model, helper and sheet kind; kNone shows Unidrv's Layout and Paper/Quality before the
// plug-in's tabs, and a device sheet with kCore keeps only Version.
TEST_F(PrinterSheets, TabsAndTitlesPerModelAndHelper) {
  struct Row {
    const char16_t* model;
    PublishedHelper helper;
    SheetKind kind;
    const char16_t* tabs;
  };
  const Row rows[] = {
      /* 0*/ {u"TLX-R102(KOVZ)", PublishedHelper::kCore, SheetKind::kDocument, u"Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /* 1*/ {u"TLX-R102(KOVZ)", PublishedHelper::kNone, SheetKind::kDocument,
              u"Layout | Paper/Quality | Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /* 2*/ {u"TLX-R102(KOVZ)", PublishedHelper::kDriverUI, SheetKind::kDocument,
              u"Layout | Paper/Quality | Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /* 3*/ {u"TLX-Bitmap(KOVZ)", PublishedHelper::kCore, SheetKind::kDocument, u"Page Setup | Advanced | Dithering | Import/Export | Language | Version"},
      /* 4*/ {u"TLX-R102(KOVA)", PublishedHelper::kCore, SheetKind::kDocument, u"Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /* 5*/ {u"RQ301", PublishedHelper::kCore, SheetKind::kDocument, u"Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /* 6*/ {u"TLX-R102(KOVZ)", PublishedHelper::kCore, SheetKind::kDevice, u"Version"},
      /* 7*/ {u"TLX-R102(KOVZ)", PublishedHelper::kNone, SheetKind::kDevice, u"General | Device Settings | Version"},
      /* 8*/ {u"TLX-Bitmap(KOVZ)", PublishedHelper::kNone, SheetKind::kDocument,
              u"Layout | Paper/Quality | Page Setup | Advanced | Dithering | Import/Export | Language | Version"},
      /* 9*/ {u"TLX-R102(KOVA)", PublishedHelper::kNone, SheetKind::kDocument,
              u"Layout | Paper/Quality | Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version"},
      /*10*/ {u"RQ301", PublishedHelper::kNone, SheetKind::kDevice, u"General | Device Settings | Version"},
  };
  // Each row installs a printer named after its row, so no row reuses another's printer or
  // settings.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::u16string name = u"Row " + kov::Utf8ToUtf16(std::to_string(i));
    InstallRuntimePrinter(name, rows[i].model);
    // Language 1 gives the English titles the rows expect; language 0 gives the Chinese ones seen
    // in the next test.
    auto sheet = Open(name, rows[i].kind, rows[i].helper, 1);
    EXPECT_EQ(kov::Utf16ToUtf8(Join(TabTitles(sheet->Window()))), kov::Utf16ToUtf8(rows[i].tabs)) << "row " << i;
    WCHAR title[128] = {};
    GetWindowTextW(sheet->Window(), title, 128);
    // A document sheet is titled "<printer> Printing Preferences", a device sheet "<printer>
    // Properties".
    EXPECT_EQ(std::u16string(title), name + (rows[i].kind == SheetKind::kDocument ? u" Printing Preferences"
                                                                                  : u" Properties"))
        << "row " << i;
    // The document sheet starts at the plug-in's first page.
    const int first = static_cast<int>(SendMessageW(sheet->Window(), PSM_HWNDTOINDEX,
                                                    reinterpret_cast<WPARAM>(CurrentPage(sheet->Window())), 0));
    // With two standard tabs ahead of the plug-in's, the document sheet's first page is index 2;
    // with none it is 0, and a device sheet always opens at 0.
    EXPECT_EQ(first, rows[i].kind == SheetKind::kDocument ? sheet->StandardTabs() : 0) << "row " << i;
  }
}

// Applying English on one document sheet re-titles its tabs and the version
// tab of the printer's device sheet in the same process; a sheet of another
// process and a sheet of a printer whose name only begins the same stay.
TEST_F(PrinterSheets, ApplyingALanguageRetitlesTheSheetsOfThePrinterInThisProcess) {
  // Both helpers run the same scenario, each on a machine of its own so printers and stored
  // settings of the first pass do not carry over.
  for (PublishedHelper helper : {PublishedHelper::kCore, PublishedHelper::kNone}) {
    kov::TestMachineRoot machine;
    InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)");
    InstallRuntimePrinter(u"P2", u"TLX-R102(KOVZ)");
    auto document = Open(u"P", SheetKind::kDocument, helper, 0);
    auto device = Open(u"P", SheetKind::kDevice, helper, 0);
    // Same printer and kind as document, but registered under kOtherProcess, so the switch must
    // not reach it.
    auto otherProcess = Open(u"P", SheetKind::kDocument, helper, 0, kOtherProcess);
    // P2 only begins with "P", which tests that matching takes the whole printer name.
    auto longerName = Open(u"P2", SheetKind::kDevice, helper, 0);
    // With no helper the two Unidrv tabs lead the list, and they are not part of what the switch
    // re-titles in this comparison.
    const std::u16string standard = helper == PublishedHelper::kCore ? u"" : u"Layout | Paper/Quality | ";
    ASSERT_EQ(Join(TabTitles(document->Window())), standard + u"页面设置 | 高级设置 | 图像抖动 | 条码字体 | 自定义命令 | 命令字体 | 导入/导出 | 工具 | 语言 | 版本");

    // The document sheet's process is made current before its controls are used.
    document->MakeCurrent();
    ASSERT_TRUE(document->SelectTab(TabOf(document->Window(), u"语言")));
    HWND list = GetDlgItem(CurrentPage(document->Window()), kLanguageList);
    // Picking a different language marks the page changed: the sheet log's last entry names the
    // Language tab's index.
    ASSERT_TRUE(kov::ui::PickItem(list, 1));  // English
    EXPECT_EQ(kovtest::LastOf(kov::ui::SheetLog(document->Window())),
              "PSM_CHANGED " + std::to_string(TabOf(document->Window(), u"语言")));
    // Only Apply re-titles; picking alone changes no title.
    ASSERT_TRUE(document->Apply());

    // The applying sheet gets English titles and the same-process device sheet its English Version
    // tab; the two others keep the Chinese one.
    EXPECT_EQ(Join(TabTitles(document->Window())), standard + u"Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version");
    EXPECT_EQ(kovtest::LastOf(TabTitles(device->Window())), u"Version");
    EXPECT_EQ(kovtest::LastOf(TabTitles(otherProcess->Window())), u"版本");
    EXPECT_EQ(kovtest::LastOf(TabTitles(longerName->Window())), u"版本");
    WCHAR heading[64] = {};
    // The Language page's heading is re-texted in place, not only the tab titles.
    GetDlgItemTextW(CurrentPage(document->Window()), 1308, heading, 64);
    EXPECT_EQ(std::u16string(heading), u"Language of the driver dialogs");
    // The applied choice is stored in the user's DEVMODE as language 1.
    EXPECT_EQ(Stored(u"P", PIDX_bLanguage), "1");

    // Applying again with the same choice changes nothing.
    HWND deviceTab = reinterpret_cast<HWND>(SendMessageW(device->Window(), PSM_GETTABCONTROL, 0, 0));
    std::u16string marker = u"kept";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = marker.data();
    // Index size - 1 is the last tab, the Version one; marker must stay alive while the message is
    // sent.
    SendMessageW(deviceTab, TCM_SETITEMW, TabTitles(device->Window()).size() - 1, reinterpret_cast<LPARAM>(&item));
    document->MakeCurrent();
    // The same item again raises no PSM_CHANGED, and a forced PSM_APPLY must then leave the marker
    // in place.
    ASSERT_TRUE(kov::ui::PickItem(list, 1));
    EXPECT_NE(kovtest::LastOf(kov::ui::SheetLog(document->Window())).rfind("PSM_CHANGED", 0), 0u);
    SendMessageW(document->Window(), PSM_APPLY, 0, 0);
    EXPECT_EQ(kovtest::LastOf(TabTitles(device->Window())), u"kept");
  }
}

// The first block cancels after a change, the second presses OK with no change, the third OKs a
// device sheet; each block's sheet is gone before Stored reads.
TEST_F(PrinterSheets, OkAndApplyStoreTheDevModeAndCancelStoresNothing) {
  InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)");
  {
    auto sheet = Open(u"P", SheetKind::kDocument, PublishedHelper::kCore, 0);
    sheet->SelectTab(TabOf(sheet->Window(), u"语言"));
    // English is picked and then cancelled, so the stored language must stay at the model's
    // default of 1.
    kov::ui::PickItem(GetDlgItem(CurrentPage(sheet->Window()), kLanguageList), 1);
    sheet->Cancel();
    EXPECT_FALSE(sheet->IsOpen());
    EXPECT_FALSE(sheet->Applied());
  }
  EXPECT_EQ(Stored(u"P", PIDX_bLanguage), "1");  // the model's default, untouched
  log.clear();
  {
    auto sheet = Open(u"P", SheetKind::kDocument, PublishedHelper::kCore, 0);
    EXPECT_TRUE(sheet->Ok());
    EXPECT_FALSE(sheet->IsOpen());
  }
  // The sheet was opened with language 0, and OK stores that even though no control was touched.
  EXPECT_EQ(Stored(u"P", PIDX_bLanguage), "0");
  // OK logs the level-9 store and then the sheet's destruction, in that order, as the last two
  // lines.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "OK: the DEVMODE stored as the user's (level 9)");
  EXPECT_EQ(log.back(), "document sheet DESTROY");
  // The document sheet's OK leaves the printer's DEVMODE at 1; only the device sheet's OK below
  // brings it to 0.
  EXPECT_EQ(Stored(u"P", PIDX_bLanguage, true), "1");  // the printer's own is another DEVMODE
  {
    auto sheet = Open(u"P", SheetKind::kDevice, PublishedHelper::kCore, 0);
    EXPECT_TRUE(sheet->Ok());
  }
  EXPECT_EQ(Stored(u"P", PIDX_bLanguage, true), "0");
}

// Reading the printer's DEVMODE and the user's through the plug-in leaves
// none of its objects alive: the module can be unloaded after each.
TEST_F(PrinterSheets, ReadingTheDevModesLeavesNoPluginObjectAlive) {
  // DllCanUnloadNow answering S_OK after each read shows that no plug-in object outlived it.
  InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)");
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  // The export is looked up in the host's loaded plug-in module; a missing export fails here
  // before any call.
  const auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(host.Module(), "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_FALSE(kovhost::PrinterDevMode(host).empty());
  EXPECT_EQ(canUnload(), S_OK) << "after the printer's DEVMODE";
  EXPECT_FALSE(host.StoredDevMode().empty());
  EXPECT_EQ(canUnload(), S_OK) << "after the user's DEVMODE";
  // Once the printer has a DEVMODE of its own, it is merged through the plug-in.
  {
    // A device sheet's OK gives the printer a DEVMODE of its own, so the next read takes the merge
    // path through the plug-in.
    auto sheet = Open(u"P", SheetKind::kDevice, PublishedHelper::kCore, 0);
    EXPECT_TRUE(sheet->Ok());
  }
  EXPECT_FALSE(kovhost::PrinterDevMode(host).empty());
  EXPECT_EQ(canUnload(), S_OK) << "after the printer's stored DEVMODE";
}

// The properties kept in a table's records are named with their record and
// snapshotted record by record, as many records as their table has; every
// other property once. Each row is a table's edge.
TEST_F(PrinterSheets, RecordPropertiesAreLabelledAndSnapshottedPerRecord) {
  // Each id sits at a table's edge: e.g. 2023 has 12 records, so record 3 is labelled name + "[3]"
  // and keyed (2023, 3), while 2022 just before it keeps its plain name and key (2022, 0).
  const struct {
    int id;
    int records;  // 1: not a record's property
  } rows[] = {
      {2022, 1},  {2023, 12}, {2043, 12}, {2044, 12}, {2047, 12}, {2048, 1},  {2076, 1},  {2077, 12},
      {2078, 1},  {3999, 1},  {4000, 8},  {4002, 8},  {4003, 1},  {5002, 1},  {5003, 12}, {5004, 1},
      {33009, 1}, {33010, 12}, {33011, 12}, {33012, 1}, {35999, 1}, {36000, 8}, {36015, 8}, {36016, 1},
      {44001, 1}, {44002, 12}, {44003, 12}, {44004, 1}, {44011, 1}, {44012, 8}, {44013, 1}, {45007, 1},
      {45008, 12}, {45009, 12}, {45010, 1},
  };
  // Record 3 is past the end of no table here, so every record property is expected to keep 3 as
  // given.
  for (const auto& row : rows) {
    const std::string name = kovhost::PropertyName(row.id);
    EXPECT_EQ(kovhost::PropertyLabel(row.id, 3), row.records > 1 ? name + "[3]" : name) << row.id;
    EXPECT_EQ(kovhost::SnapshotKey(row.id, 3), std::make_pair(row.id, row.records > 1 ? 3 : 0)) << row.id;
  }
  InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)");
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  const kovhost::PropertySnapshot snapshot =
      kovhost::SnapshotProperties(u"P", host.DriverName(), host.StoredDevMode());
  // A property of n records has keys 0 to n-1: bBarcodeType has (id, 11) but not (id, 12), and
  // bLanguage has (id, 0) only.
  for (const auto& [id, records] : {std::pair{PIDX_bBarcodeType, 12}, std::pair{PIDX_iHalftoneMethod, 8},
                                    std::pair{PIDX_strPresetName, 8},
                                    std::pair{PIDX_bLanguage, 1}}) {
    EXPECT_EQ(snapshot.count({id, records - 1}), 1u) << id;
    EXPECT_EQ(snapshot.count({id, records}), 0u) << id;
  }
}

// The OEM version page never shows the maker's lines or the link, also
// after a language switch; the full page's link underlines once on hover
// and opens the address on a click.
TEST_F(PrinterSheets, VersionPagesLayoutAndLink) {
  // RQ301 is the model whose device sheet shows the OEM version page.
  InstallRuntimePrinter(u"OEM", u"RQ301");
  auto oem = Open(u"OEM", SheetKind::kDevice, PublishedHelper::kCore, 1);
  HWND page = CurrentPage(oem->Window());
  // Controls 1003, 1004, 1009 and 1011 are the ones the OEM page hides.
  for (int id : {1003, 1004, 1009, 1011}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
  struct Place {
    int id, x, y;
  };
  // Expected positions of the remaining controls in page client coordinates, where the OEM layout
  // moves them.
  for (const Place& p : {Place{1005, 15, 35}, Place{1007, 15, 60}, Place{1013, 15, 90}, Place{1015, 15, 115}}) {
    RECT r;
    GetWindowRect(GetDlgItem(page, p.id), &r);
    // The rectangle is passed as its two corner points, mapped from screen to page coordinates.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, p.x) << p.id;
    EXPECT_EQ(r.top, p.y) << p.id;
  }
  // WM_SHOWWINDOW re-texts the page as a language switch does, and the hidden controls must stay
  // hidden after it.
  SendMessageW(page, WM_SHOWWINDOW, 1, 0);  // re-texted as after a language switch
  for (int id : {1003, 1004, 1009, 1011}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
  WCHAR text[128] = {};
  GetDlgItemTextW(page, 1011, text, 128);
  EXPECT_EQ(std::u16string(text), u"");  // the address is not even set

  InstallRuntimePrinter(u"P", u"TLX-R102(KOVZ)");
  // The full version page carries a non-empty address in its link control.
  auto full = Open(u"P", SheetKind::kDevice, PublishedHelper::kCore, 1);
  page = CurrentPage(full->Window());
  HWND link = GetDlgItem(page, kLink);
  GetWindowTextW(link, text, 128);
  const std::u16string address = text;
  ASSERT_FALSE(address.empty());
  RECT r;
  GetWindowRect(link, &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  // onText is 10 right and 7 below the link's top-left; away is 30 above its top, outside the
  // link.
  const LPARAM onText = MAKELPARAM(r.left + 10, r.top + 7), away = MAKELPARAM(r.left + 10, r.top - 30);
  // Reads the link's current font and reports whether it underlines.
  auto underlined = [&] {
    LOGFONTW lf{};
    GetObjectW(kov::ui::WindowFont(link), sizeof lf, &lf);
    return lf.lfUnderline != 0;
  };
  full->MakeCurrent();
  SendMessageW(page, WM_MOUSEMOVE, 0, onText);
  EXPECT_TRUE(underlined());
  HFONT hot = kov::ui::WindowFont(link);
  // A second move inside the link keeps the same font handle, so the hot font is made once per
  // entry.
  SendMessageW(page, WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 40, r.top + 8));
  EXPECT_EQ(kov::ui::WindowFont(link), hot);  // no second font while inside
  // Hovering sets the standard hand cursor (IDC_HAND, 32649); leaving sets the arrow (IDC_ARROW,
  // 32512).
  EXPECT_EQ(kovtest::LastOf(kov::ui::EventLog()), u"cursor 32649");
  SendMessageW(page, WM_MOUSEMOVE, 0, away);
  EXPECT_FALSE(underlined());
  EXPECT_EQ(kovtest::LastOf(kov::ui::EventLog()), u"cursor 32512");
  EXPECT_TRUE(kov::ReadLaunchLog().empty());
  // A button release away from the link launches nothing; only a release on its text does.
  SendMessageW(page, WM_LBUTTONUP, 0, away);
  EXPECT_TRUE(kov::ReadLaunchLog().empty());
  SendMessageW(page, WM_LBUTTONUP, 0, onText);
  const auto launches = kov::ReadLaunchLog();
  ASSERT_EQ(launches.size(), 1u);
  // The click opens the link's own text through ShellExecuteW, once.
  EXPECT_EQ(launches[0].call, "ShellExecuteW");
  EXPECT_EQ(launches[0].program, kov::Utf16ToUtf8(address));
}

// The language, version (the OEM one too) and Page Setup pages as a user
// sees them, in both languages, compared pixel by pixel with the reviewed
// pictures under tests/host/fixtures/sheets/ (KOV_REGENERATE_UI_GOLDEN=1
// rewrites them; look at every rewritten picture before committing it).
TEST_F(PrinterSheets, PagesMatchTheReviewedPictures) {
  // One full-page model and one OEM model cover both version pages.
  InstallRuntimePrinter(u"Label 1", u"TLX-R102(KOVZ)");
  InstallRuntimePrinter(u"Label 2", u"RQ301");  // a model with the OEM version page
  struct Row {
    const char* picture;
    const char16_t* printer;
    SheetKind kind;
    const char16_t* tab;  // empty: the device sheet's one page
    int language;
    PublishedHelper helper;
  };
  const Row rows[] = {
      /* 0*/ {"language_en", u"Label 1", SheetKind::kDocument, u"Language", 1, PublishedHelper::kCore},
      /* 1*/ {"language_zh", u"Label 1", SheetKind::kDocument, u"语言", 0, PublishedHelper::kCore},
      /* 2*/ {"version_en", u"Label 1", SheetKind::kDevice, u"", 1, PublishedHelper::kCore},
      /* 3*/ {"version_zh", u"Label 1", SheetKind::kDevice, u"", 0, PublishedHelper::kCore},
      /* 4*/ {"page_setup_en", u"Label 1", SheetKind::kDocument, u"Page Setup", 1, PublishedHelper::kCore},
      /* 5*/ {"page_setup_zh", u"Label 1", SheetKind::kDocument, u"页面设置", 0, PublishedHelper::kCore},
      /* 6*/ {"version_oem_en", u"Label 2", SheetKind::kDevice, u"", 1, PublishedHelper::kCore},
      /* 7*/ {"version_oem_zh", u"Label 2", SheetKind::kDevice, u"", 0, PublishedHelper::kCore},
      // Unidrv's own tabs, shown when the plug-in has no helper to hide them with.
      /* 8*/ {"layout_en", u"Label 1", SheetKind::kDocument, u"Layout", 1, PublishedHelper::kNone},
      /* 9*/ {"paper_quality_en", u"Label 1", SheetKind::kDocument, u"Paper/Quality", 1, PublishedHelper::kNone},
  };
  // Reviewed pictures live in the source tree; renders go to a temporary folder of their own.
  const std::filesystem::path fixtures = std::filesystem::path(KOV_SOURCE_DIR) / "tests/host/fixtures/sheets";
  const std::filesystem::path folder = test_support::NewTempFolder("kov_sheet");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto sheet = Open(rows[i].printer, rows[i].kind, rows[i].helper, rows[i].language);
    // An empty tab title keeps the page the sheet opens on, the device sheet's only page.
    if (rows[i].tab[0]) {
      ASSERT_TRUE(sheet->SelectTab(TabOf(sheet->Window(), rows[i].tab))) << "row " << i;
    }
    // Focus is cleared and pending paints pumped before rendering, so the picture shows no focus
    // mark and no stale paint.
    SetFocus(nullptr);
    kov::ui::PumpPaint();
    const std::string out = (folder / (std::string(rows[i].picture) + ".png")).string();
    ASSERT_TRUE(kov::gdi::RenderWindow(CurrentPage(sheet->Window()), out)) << "row " << i;
    const std::filesystem::path golden = fixtures / (std::string(rows[i].picture) + ".png");
    kovtest::ExpectSamePicture(out, golden, "row " + std::to_string(i));
  }
  // The folder is kept after any failure so a differing render can be compared with its reviewed
  // picture.
  if (!HasFailure()) std::filesystem::remove_all(folder);  // a differing picture stays to be looked at
}

}  // namespace
