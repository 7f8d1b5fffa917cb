// The installer's ground: texts, the log binding, the shared functions, the
// registry key class, the spooler start and reset, and the Kelvo binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/spooler.h"
#include "setup/app/kelvo_binding.h"
#include "setup/app/setup_texts.h"
#include "setup/engine/install_service.h"
#include "setup/engine/model_setup_info.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

class Ground : public InstallerMachine {};

TEST_F(Ground, TextsReplaceTheFirstLineBreakMarkerOfEachDigitOnly) {
  // D:\language\setup_EN.ini, changed through the host path (the drive is
  // read-only to the machine's programs).
  const std::u16string ownFile = OwnPackageFile("language/setup_EN.ini");
  const char16_t* file = ownFile.c_str();
  struct Row {
    const char16_t* stored;
    const char16_t* read;
  } rows[] = {
      {u"a\\1b\\1c", u"a\r\nb\\1c"},
      {u"x\\3y\\1z", u"x\r\ny\r\nz"},
      {u"\\2", u"\r\n"},
      {u"plain", u"plain"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"Message", u"IDS_TEST", rows[i].stored, file));
    EXPECT_EQ(setup::CMyString().Read(u"IDS_TEST"), rows[i].read) << "row " << i;
  }
  EXPECT_EQ(setup::CMyString().Read(u"IDS_NO_SUCH_KEY"), u"");
  EXPECT_EQ(setup::GetSetupText().Read(u"Caption"), u"TAVR Label Printer Driver Setup");
}

TEST_F(Ground, LanguageFileFollowsTheSystemDefaultLanguage) {
  struct Row {
    LANGID lang;
    const char16_t* file;
  } rows[] = {{2052, u"setup_CN.ini"}, {1028, u"setup_EN.ini"}, {1033, u"setup_EN.ini"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::MachineSettings s = kov::ReadMachineSettings();
    s.defaultLangId = rows[i].lang;
    ASSERT_TRUE(kov::WriteMachineSettings(s));
    const std::u16string path = setup::CMyString().Path();
    EXPECT_EQ(path.substr(path.size() - 12), rows[i].file) << "row " << i;
    if (rows[i].lang == 2052) {
      EXPECT_EQ(setup::CMyString().Read(u"IDS_INF_NTRESTART"), u"打印机已安装。");
    }
  }
}

TEST_F(Ground, LogWritesTheBareLinesAtEachLevel) {
  setup::GetSetupLogger().Trace(u"Step%d:%s", 3, u"copy");
  setup::GetSetupLogger().Error(u"%.1f,%c", 1.5, u'x');
  setup::GetSetupLogger().Info(u"%%%03d", 7);
  EXPECT_NE(SetupLog().find("Step3:copy\n1.5,x\n%007\n"), std::string::npos) << SetupLog();
}

// The log library gets its lines in the machine's ANSI code page: a Chinese
// system's 936 (two bytes a character), UTF-8 by default, and "?" for a
// character a Western code page lacks.
TEST_F(Ground, LogLinesReachTheLibraryInTheAnsiCodePage) {
  struct Row {
    std::vector<std::string> init;
    const char* line;
  } rows[] = {
      {{"--acp", "936"}, "\xB0\xB2\xD7\xB0\xCA\xA7\xB0\xDC\nSelect Port:USB_\xD6\xD0\xCE\xC4_1\n"},
      {{}, "\xE5\xAE\x89\xE8\xA3\x85\xE5\xA4\xB1\xE8\xB4\xA5\nSelect Port:USB_\xE4\xB8\xAD\xE6\x96\x87_1\n"},
      {{"--acp", "1252"}, "????\nSelect Port:USB_??_1\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Boot(rows[i].init);
    setup::GetSetupLogger().Error(u"安装失败");
    setup::GetSetupLogger().Trace(u"Select Port:%s", u"USB_中文_1");
    EXPECT_NE(SetupLog().find(rows[i].line), std::string::npos) << "row " << i << "\n" << SetupLog();
  }
}

// A program file without a version resource (this test program) gives the
// failure text, not a made-up version.
TEST_F(Ground, ProgramWithoutAVersionResourceSaysSo) {
  EXPECT_EQ(setup::GetExeVersionText(), u"Failed to get version information");
}

TEST_F(Ground, OsClassAndWow64FromTheMachine) {
  struct Row {
    DWORD major, minor;
    BYTE product;
    WORD arch;
    int osClass;
  } rows[] = {
      {5, 1, 1, 0, 0},  // XP
      {5, 2, 3, 9, 1},  // Server 2003
      {5, 2, 1, 9, 0},  // XP x64 workstation
      {5, 0, 1, 0, 2},  // 2000
      {6, 1, 1, 9, 2},  // 7
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::MachineSettings s = kov::ReadMachineSettings();
    s.majorVersion = rows[i].major;
    s.minorVersion = rows[i].minor;
    s.productType = rows[i].product;
    s.processorArchitecture = rows[i].arch;
    ASSERT_TRUE(kov::WriteMachineSettings(s));
    EXPECT_EQ(setup::GetOsClass(), rows[i].osClass) << "row " << i;
  }
  EXPECT_TRUE(setup::IsWow64());
  EXPECT_EQ(setup::CSetupRegKey::AccessMask(), 0x2011Fu);
  kov::SetCurrentProcess("kovsetup.exe", 0, true, false);
  EXPECT_EQ(setup::CSetupRegKey::AccessMask(), 0xF003Fu);
}

TEST_F(Ground, RegistryKeyClassReportsFailuresByResult) {
  setup::CSetupRegKey key;
  EXPECT_EQ(key.SetDword(u"x", 1), 0);  // nothing open
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\NONE"), 0);
  EXPECT_EQ(key.LastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(key.CreateKey(u"SOFTWARE\\TULMERO\\PRINTERPORT"), 1);
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\PRINTERPORT"), 1);
  EXPECT_EQ(key.SetString(u"s", u"text"), 1);
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\PRINTERPORT", 0, KEY_READ, &h), ERROR_SUCCESS);
  WCHAR text[16];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExW(h, u"s", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(size, 10u);  // the terminator is stored
}

// The start-up wait: a spooler still stopping when the wait begins refuses
// the first start and is started again once it has stopped.
TEST_F(Ground, SpoolerStartWaitsOnTheVirtualClock) {
  struct Row {
    kov::ServiceSettings settings;
    DWORD initial;
    LONG state;
    DWORD atLeastMs;
  } rows[] = {
      {{.startDelayMs = 3000}, SERVICE_STOPPED, setup::kProgressDone, 3000},
      {{.neverStarts = true}, SERVICE_STOPPED, setup::kProgressFailed, 90000},
      {{.startDelayMs = 1000, .stopDelayMs = 2000}, SERVICE_STOP_PENDING, setup::kProgressDone, 3000},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, rows[i].settings));
    if (rows[i].initial == SERVICE_STOP_PENDING) {
      ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_RUNNING));
      ASSERT_TRUE(setup::ControlSpooler(SERVICE_STOP));
    } else {
      ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, rows[i].initial));
    }
    EXPECT_EQ(setup::GetSpoolerState(), rows[i].initial) << "row " << i;
    const DWORD start = GetTickCount();
    setup::ProgressChannel channel;
    EXPECT_EQ(setup::RunWithProgress(channel, [](setup::ProgressChannel* c) { setup::StartSpoolerProc(c); }),
              rows[i].state)
        << "row " << i;
    EXPECT_GE(GetTickCount() - start, rows[i].atLeastMs) << "row " << i;
  }
}

// The spooler's process is found whatever the case of the name asked for.
TEST_F(Ground, ProcessNamesCompareWithoutCase) {
  for (const char16_t* name : {u"spoolsv.exe", u"SPOOLSV.EXE", u"SpoolSv.Exe"})
    EXPECT_EQ(setup::IsProcessRunning(name), 1) << kov::Utf16ToUtf8(name);
  EXPECT_EQ(setup::IsProcessRunning(u"spoolsv"), 0);
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  EXPECT_EQ(setup::IsProcessRunning(u"spoolsv.exe"), 0);
}

TEST_F(Ground, ResetSpoolCyclesTheSpoolerAndReportsOneLeftDown) {
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.startDelayMs = 1000, .stopDelayMs = 200}));
  EXPECT_EQ(setup::ResetSpool(), SERVICE_RUNNING);
  EXPECT_NE(SetupLog().find("ResetSpool===in\nResetSpool===end:"), std::string::npos);
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.neverStarts = true}));
  EXPECT_EQ(setup::ResetSpool(), SERVICE_STOPPED);
  EXPECT_NE(SetupLog().find("ResetSpool===spooler not running, state:1"), std::string::npos);
  // A spooler already down: the failed stop is logged too.
  EXPECT_EQ(setup::ResetSpool(), SERVICE_STOPPED);
  EXPECT_NE(SetupLog().find("ResetSpool===stop failed:1062"), std::string::npos);
}

TEST_F(Ground, KelvoListsTheModelsAndMapsAnInstalledPrinter) {
  setup::CGlobalDLL_Kelvo* kelvo = setup::CGlobalDLL_Kelvo::GetInstance();
  ASSERT_TRUE(kelvo->Available());
  const std::u16string list = kelvo->GetSupportPrinters();
  EXPECT_NE(list.find(u"TLX-R102(KOVZ);"), std::u16string::npos);
  EXPECT_NE(list.find(u"TLX-R102(KOVA);"), std::u16string::npos);
  EXPECT_EQ(kelvo->GetDevModeSize(nullptr), -4);
}

// A settings library without every export the installer needs is not
// taken for one: nothing of it is called.
TEST_F(Ground, KelvoWithoutOneExportIsNotAvailable) {
  struct Binding : setup::CGlobalDLL_Kelvo {};
  const fs::path resource = fs::path(machine_->Path()) / "package" / "Resource";
  fs::remove(resource);
  fs::create_directories(resource);
  for (const auto& e : fs::directory_iterator(fs::path(KOV_PACKAGE_DIR) / "Resource"))
    fs::create_symlink(e.path(), resource / e.path().filename());
  fs::remove(resource / "Kelvo.dll");
  fs::copy_file(PARTIAL_KELVO, resource / "Kelvo.dll");
  setup::GetSetupLogger().Init();  // the log library again, from the new folder
  {
    Binding partial;
    EXPECT_FALSE(partial.Available());
    EXPECT_EQ(partial.GetSupportPrinters(), u"");
    EXPECT_NE(SetupLog().find("Step---InitPrinterList: Result_LoadLibraryFail\n"), std::string::npos) << SetupLog();
    EXPECT_EQ(partial.GetDevModeSize(nullptr), -5);
    // No pointer into the freed library is left behind.
    const void* const procs[] = {
        reinterpret_cast<const void*>(partial.m_pfnGetSupportPrinters),
        reinterpret_cast<const void*>(partial.m_pfnGetPrinterHandle),
        reinterpret_cast<const void*>(partial.m_pfnDeletePrinterHandle),
        reinterpret_cast<const void*>(partial.m_pfnInitDataPublicDM),
        reinterpret_cast<const void*>(partial.m_pfnInitDataPrivateDM),
        reinterpret_cast<const void*>(partial.m_pfnInitDataGetGPDIndex),
        reinterpret_cast<const void*>(partial.m_pfnGetDevModeSize),
        reinterpret_cast<const void*>(partial.m_pfnSetDevDefault),
        reinterpret_cast<const void*>(partial.m_pfnConvertDevMode),
        reinterpret_cast<const void*>(partial.m_pfnGetPropertyData),
        reinterpret_cast<const void*>(partial.m_pfnSetPropertyData),
        reinterpret_cast<const void*>(partial.m_pfnGetPropertyString),
        reinterpret_cast<const void*>(partial.m_pfnSetPropertyString)};
    for (std::size_t i = 0; i < std::size(procs); ++i) EXPECT_EQ(procs[i], nullptr) << "export " << i;
  }
  // The whole library in the same place is taken.
  fs::remove(resource / "Kelvo.dll");
  fs::create_symlink(fs::path(KOV_PACKAGE_DIR) / "Resource" / "Kelvo.dll", resource / "Kelvo.dll");
  Binding whole;
  EXPECT_TRUE(whole.Available());
}

TEST(DriverVersion, DigitsBetweenUniAndTheDot) {
  struct Row {
    const char16_t* name;
    unsigned major, minor, build;
  } rows[] = {
      {u"KOVZUNI30012.DLL", 3, 0, 1},   {u"KOVZUNI.DLL", 0, 0, 0},      {u"KOVZUNI20000.DLL", 20, 0, 0},
      {u"KOVZUNI199999.DLL", 19, 9, 99}, {u"KOVZUNI200000.DLL", 200, 0, 0}, {u"KOVZUNI300123.DLL", 3, 0, 12},
      {u"NOVERSION.DLL", 0, 0, 0},      {u"KOVZUNI1290.DLL", 1, 2, 9},   {u"KOVZUNI312345.DLL", 3, 1, 234},
      {u"KOVZUNI123456.DLL", 12, 3, 45},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const ULONGLONG v = setup::DriverVersionOf(rows[i].name);
    EXPECT_EQ(v, (ULONGLONG{rows[i].major} << 48) | (ULONGLONG{rows[i].minor} << 32) | (ULONGLONG{rows[i].build} << 16))
        << "row " << i;
  }
}

// A name from the package's data becomes a path (of the package, of the
// driver or system folder, of a program): only one plain name of a folder
// is taken, and no name Windows would read as a stream or a device.
TEST(PackageFileNames, OnlyPlainNamesAreTaken) {
  const struct {
    std::u16string name;
    bool plain;
  } rows[] = {
      {u"KOVZUI.DLL", true},        {u"kov z.gpd", true},        {u"a.b.c", true},
      {std::u16string(255, u'a'), true}, {std::u16string(256, u'a'), false}, {u"", false},
      {u".", false},                {u"..", false},              {u"a..b", false},
      {u"sub\\x.dll", false},       {u"sub/x.dll", false},       {u"C:x.dll", false},
      {u"x*.dll", false},           {u"x?.dll", false},          {u"x\".dll", false},
      {u"x<.dll", false},           {u"x>.dll", false},          {u"x|.dll", false},
      {u"x\t.dll", false},          {std::u16string(u"x\0y", 3), false}, {u"\x1f.dll", false},
      // a stream of a file, a trailing dot or space Windows drops, a device
      {u"a:b.dll", false},          {u"x.dll.", false},          {u"x.dll ", false},
      {u"NUL", false},              {u"nul.dll", false},         {u"Con", false},
      {u"COM1.txt", false},         {u"lpt9", false},            {u"AUX .dll", false},
      {u"CONOUT$", false},          {u"PRN.a.b", false},
      // names that only begin like a device
      {u"CONSOLE.dll", true},       {u"COM10.dll", true},        {u"NULL", true},
      {u"AUX_1.dll", true},         {u"x.nul", true},            {u"LPT0", true},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(setup::IsPlainFileName(rows[i].name), rows[i].plain) << "row " << i;
}

TEST(PortTypes, FirstMatchingRuleDecides) {
  struct Row {
    const char16_t* port;
    int type;
  } rows[] = {{u"USB_TLX_1", 4}, {u"USB001", 3}, {u"TUUSBC_TLX_2", 3}, {u"COM1:", 0}, {u"LPT1:", 1},
              {u"TUIP_lab", 2},  {u"DRAXIP_x", 2}, {u"FILE:", 5},       {u"COMUSB_1", 4}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(setup::PortTypeOfName(rows[i].port), rows[i].type) << "row " << i;
}

}  // namespace
}  // namespace setuptest
