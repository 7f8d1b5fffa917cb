// The USB driver set-up: version texts compared part by part, the driver
// setup's launch and its bounded window wait, the class printer numbers from
// Tranzo's list, and the class driver installer's command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/process.h"
#include "platform/resources/version.h"
#include "setup/app/setup_ui.h"
#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/version_compare.h"
#include "tests/usb/usb_fixture.h"

namespace {

using kov::UsbDriverKind;

// The package's driver setup, whose version decides whether it runs and which appears as the
// launched file.
constexpr char16_t kPontix[] = u"C:\\Package\\USBDRV\\Pontix.exe";
// The installed driver the package's version is compared against; with no version recorded it
// counts as 0.0.0.0.
constexpr char16_t kSysDriver[] = u"C:\\Windows\\system32\\drivers\\TUPUSB.sys";

// Adds nothing to UsbMachineTest; the tests read launches, message boxes and log lines back from
// g_usb.
class UsbDriver : public UsbMachineTest {};

// Machine settings with wow64 set, for the fixture that runs the installer as a 32-bit process on
// a 64-bit system.
kov::MachineSettings Wow64Machine() {
  kov::MachineSettings s;
  s.wow64 = true;
  return s;
}
class UsbDriverOnWow64 : public UsbMachineTest {
 protected:
  UsbDriverOnWow64() : UsbMachineTest(Wow64Machine()) {}
};

TEST(VersionTexts, CompareLikeVersionsPartByPart) {
  const struct {
    const char16_t *a, *b;
    int result;
  } rows[] = {
      /*0*/ {u"1.0.3.4", u"1.0.3.5", -1},
      /*1*/ {u"1.9", u"1.10", -1},
      /*2*/ {u"2.0.0.0", u"1.10.0.0", 1},  // stripping the dots would say 2000 < 11000
      /*3*/ {u"1.0", u"1.0.0.0", 0},
      /*4*/ {u"1, 0, 3, 5", u"1.0.3.4", 1},
      /*5*/ {u"", u"0.0.0.0", 0},
      /*6*/ {u"10.0.19041.1", u"10.0.19041.1", 0},
      /*7*/ {u"1.2beta", u"1.2", 0},
      /*8*/ {u"99999999999999999999999.1", u"1.1", 1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(CompareVersionTexts(rows[i].a, rows[i].b), rows[i].result) << "row " << i;
    EXPECT_EQ(CompareVersionTexts(rows[i].b, rows[i].a), -rows[i].result) << "row " << i;
  }
  EXPECT_TRUE(IsZeroVersion(u"0.0.0.0"));
  EXPECT_FALSE(IsZeroVersion(u"0.0.0.1"));
}

// Each row sets the two recorded versions, leaving either out to mean no version resource, and
// expects CompareUsbVersion's answer and as many launches: row 4 with no installed driver
// launches, rows 2 and 3 with an equal or older package do not, and row 6 shows 1.9 is older than
// 1.10; a launch has no verb, the /VERYSILENT argument and SW_SHOWNORMAL.
TEST_F(UsbDriver, TheDriverSetupStartsOnlyWhenThePackageHoldsANewerDriver) {
  const struct {
    const char16_t* package;  // null: no version resource
    const char16_t* system;
    int newer;
  } rows[] = {
      /*0*/ {nullptr, nullptr, 0},  // both "0.0.0.0"
      /*1*/ {u"1.0.3.5", u"1.0.3.4", 1},
      /*2*/ {u"1.0.3.5", u"1.0.3.5", 0},
      /*3*/ {u"1.0.3.4", u"1.0.3.5", 0},
      /*4*/ {u"1.0.0.0", nullptr, 1},  // no driver installed
      /*5*/ {u"2.0.0.0", u"1.10.0.0", 1},
      /*6*/ {u"1.9.0.0", u"1.10.0.0", 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    g_usb.versions.clear();
    g_usb.launches.clear();
    if (rows[i].package) g_usb.versions[kPontix] = rows[i].package;
    if (rows[i].system) g_usb.versions[kSysDriver] = rows[i].system;
    EXPECT_EQ(CompareUsbVersion(), rows[i].newer) << "row " << i;
    SetupUSBDeviceDriver();
    ASSERT_EQ(g_usb.launches.size(), static_cast<std::size_t>(rows[i].newer)) << "row " << i;
    if (rows[i].newer) {
      EXPECT_EQ(g_usb.launches[0].file, kPontix) << "row " << i;
      EXPECT_EQ(g_usb.launches[0].verb, u"") << "row " << i;
      EXPECT_EQ(g_usb.launches[0].parameters, u"/VERYSILENT") << "row " << i;
      EXPECT_EQ(g_usb.launches[0].show, SW_SHOWNORMAL) << "row " << i;
    }
  }
  // The log is not cleared between rows, so it holds the comparison failure line and row 6's
  // version line, whose isWow64 is 0 on this fixture.
  EXPECT_TRUE(g_usb.Logged("CInstallService::SetupUSBDeviceDriver---CompareUsbVersion Failed"));
  EXPECT_TRUE(g_usb.Logged("strCurUsb 1.9.0.0;strSysUsb 1.10.0.0;isWow64 0"));
}

// A translation table shorter than its one entry (4 bytes) gives no version.
UINT g_translationBytes = 4;
// Used as VerQueryValueW, it reads the block as a translation table in its first 4 bytes and a
// UTF-16 version text from byte 4: a translation query gets the table's start with the size in
// g_translationBytes, and any other query gets the text with its length plus terminator but
// succeeds only for the 040904b0 FileVersion path.
BOOL QueryWithTranslationOf(LPCVOID block, LPCWSTR sub, LPVOID* buffer, UINT* size) {
  auto* bytes = static_cast<BYTE*>(const_cast<void*>(block));
  if (std::u16string(sub) == u"\\VarFileInfo\\Translation") {
    *buffer = bytes;
    *size = g_translationBytes;
    return TRUE;
  }
  *buffer = bytes + 4;
  *size = static_cast<UINT>(kov::U16Len(reinterpret_cast<char16_t*>(bytes + 4)) + 1);
  return std::u16string(sub) == u"\\StringFileInfo\\040904b0\\FileVersion";
}

TEST_F(UsbDriver, AShortTranslationTableGivesNoVersion) {
  g_usb.versions[kPontix] = u"1.0.3.5";
  UsbEnv().VerQueryValueW = QueryWithTranslationOf;
  for (const auto& [bytes, version] : {std::pair{4u, u"1.0.3.5"}, std::pair{3u, u"0.0.0.0"}}) {
    g_translationBytes = bytes;
    EXPECT_EQ(GetFileVersionString(kPontix), version) << bytes;
  }
}

TEST_F(UsbDriver, VersionsComeFromTheMachinesVersionTable) {
  UsbEnv().GetFileVersionInfoSizeW = ::GetFileVersionInfoSizeW;
  UsbEnv().GetFileVersionInfoW = ::GetFileVersionInfoW;
  UsbEnv().VerQueryValueW = ::VerQueryValueW;
  for (const char* file : {"C:\\Package\\USBDRV\\Pontix.exe", "C:\\Windows\\system32\\drivers\\TUPUSB.sys"}) {
    std::filesystem::create_directories(std::filesystem::path(m_machine.Host(file)).parent_path());
    std::ofstream(m_machine.Host(file)) << "stub";
  }
  std::ofstream(m_machine.Path() + "/versions.ini")
      << "[C:\\Package\\USBDRV\\Pontix.exe]\nFileVersion=1.10.0.0\n[TUPUSB.sys]\nFileVersion=1.9.0.0\n";
  EXPECT_EQ(GetFileVersionString(u"C:\\Package\\USBDRV\\Pontix.exe"), u"1.10.0.0");
  EXPECT_EQ(GetFileVersionString(u"C:\\Package\\USBDRV\\Other.exe"), u"0.0.0.0");
  EXPECT_EQ(CompareUsbVersion(), 1);
}

TEST_F(UsbDriver, TheInstallersOwnServicesRecordTheLaunchAndTheMessage) {
  ResetUsbEnv();  // the installer's log, texts, message boxes, launch log, versions and clock
  kov::SetClockMode(kov::ClockMode::kVirtual);
  std::filesystem::create_directories(m_machine.Host("C:\\Package\\language"));
  // The English language file supplies the caption and the hardware-id message the message box
  // shows below.
  std::ofstream(m_machine.Host("C:\\Package\\language\\setup_EN.ini"))
      << "[Setup]\r\nCaption=Label printer setup\r\n[Message]\r\nIDS_ERR_HARDWAREIDNULL=No hardware id for this printer.\r\n";
  for (const char* file : {"C:\\Package\\USBDRV\\Pontix.exe"}) {
    std::filesystem::create_directories(std::filesystem::path(m_machine.Host(file)).parent_path());
    std::ofstream(m_machine.Host(file)) << "stub";
  }
  std::ofstream(m_machine.Path() + "/versions.ini") << "[Pontix.exe]\nFileVersion=1.0.0.2\n";
  setup::ClearMessageTranscript();

  // With the setup's window never appearing, SetupUSBDeviceDriver waits its full appear time on
  // the clock before returning.
  const DWORD before = GetTickCount();
  SetupUSBDeviceDriver();  // no driver installed: the setup starts; its window never shows
  EXPECT_GE(GetTickCount() - before, kDriverSetupAppearWait);
  // The launch log written by the launch service holds one entry with program, arguments and show
  // mode.
  const std::vector<kov::LaunchRecord> launches = kov::ReadLaunchLog();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "C:\\Package\\USBDRV\\Pontix.exe");
  EXPECT_EQ(launches[0].arguments, "/VERYSILENT");
  EXPECT_EQ(launches[0].show, SW_SHOWNORMAL);

  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  // No section for this model exists in setup.ini, so InstalledVirtualClassDriver returns 0 after
  // one OK box with the translated caption and text, and launches nothing more.
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVZ)"), 0);  // setup.ini names no hardware id
  const std::vector<setup::MessageRecord> boxes = setup::MessageTranscript();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Label printer setup");
  EXPECT_EQ(boxes[0].text, u"No hardware id for this printer.");
  EXPECT_EQ(boxes[0].style, setup::MB_OK);
  EXPECT_EQ(kov::ReadLaunchLog().size(), 1u);
  // The real clock is restored so later tests do not inherit the virtual one.
  kov::SetClockMode(kov::ClockMode::kReal);
}

TEST_F(UsbDriverOnWow64, A32BitInstallerReadsTheNativeDriverWithRedirectionOff) {
  UsbEnv().GetFileVersionInfoSizeW = ::GetFileVersionInfoSizeW;
  UsbEnv().GetFileVersionInfoW = ::GetFileVersionInfoW;
  UsbEnv().VerQueryValueW = ::VerQueryValueW;
  // The driver lives in the native system folder, which a 32-bit process
  // sees only with redirection off (its "system32" is SysWOW64).
  for (const char* file : {"C:\\Package\\USBDRV\\Pontix.exe"}) {
    std::filesystem::create_directories(std::filesystem::path(m_machine.Host(file)).parent_path());
    std::ofstream(m_machine.Host(file)) << "stub";
  }
  // The driver sits only in the native system folder; each row sets its version and whether
  // kernel32 exports the two redirection calls, and without them the comparison answers 0 even
  // though the package is newer (row 2).
  const std::string native = m_machine.Path() + "/c/Windows/system32/drivers";
  std::filesystem::create_directories(native);
  std::ofstream(native + "/TUPUSB.sys") << "driver";
  const struct {
    const char* installed;
    bool exportsPresent;
    int newer;
  } rows[] = {
      /*0*/ {"1.0.3.4", true, 1},
      /*1*/ {"1.0.3.5", true, 0},
      /*2*/ {"1.0.3.4", false, 0},  // a system without the calls: nothing is started
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    g_usb.log.clear();
    std::ofstream(m_machine.Path() + "/versions.ini")
        << "[Pontix.exe]\nFileVersion=1.0.3.5\n[TUPUSB.sys]\nFileVersion=" << rows[i].installed << "\n";
    for (const char* name : {"Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"})
      kov::SetSystemExportPresent("kernel32.dll", name, rows[i].exportsPresent);
    EXPECT_EQ(CompareUsbVersion(), rows[i].newer) << "row " << i;
    // Redirected, the first look finds no driver.
    EXPECT_TRUE(g_usb.Logged("strCurUsb 1.0.3.5;strSysUsb 0.0.0.0;isWow64 1")) << "row " << i;
  }
  // The exports are restored so later tests see a kernel32 that has both calls.
  for (const char* name : {"Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"})
    kov::SetSystemExportPresent("kernel32.dll", name, true);
}

// Each row sets when the setup window appears, how long it stays (-1: never closes) and what the
// launch returns, then bounds how often the window was looked for and how much clock time passed:
// row 1's window shows at once and the wait is exactly 1000 ms, a window that never shows or never
// closes stops the wait at kDriverSetupAppearWait or kDriverSetupOpenWait within one second over,
// and a launch result of 2 counts as failed, so nothing is waited for.
TEST_F(UsbDriver, TheWaitForTheSetupWindowIsBounded) {
  const struct {
    int appearsAfter, staysFor;
    std::intptr_t launch;
    int looksAtMost;
    DWORD waitedAtLeast, waitedAtMost;
  } rows[] = {
      /*0*/ {2, 3, 42, 6, 4000, 5000},    // appears late, closes: waited for both
      /*1*/ {0, 2, 42, 3, 1000, 1000},    // shows at once, closes after one second
      /*2*/ {1000000, 0, 42, 12, kDriverSetupAppearWait, kDriverSetupAppearWait + 1000},  // never shows
      /*3*/ {0, -1, 42, 602, kDriverSetupOpenWait, kDriverSetupOpenWait + 1000},  // never closes
      /*4*/ {0, -1, 2, 0, 0, 0},          // the launch failed: no window to wait for
  };
  // Only the package version is set, so with no installed driver every row launches the setup.
  g_usb.versions[kPontix] = u"1.0.0.1";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    g_usb.windowAppearsAfter = rows[i].appearsAfter;
    g_usb.windowStaysFor = rows[i].staysFor;
    g_usb.windowLooks = 0;
    g_usb.launchResult = rows[i].launch;
    // g_usb.clock is the clock the waits advance, so waited time is measured on it rather than on
    // the real clock.
    const DWORD start = g_usb.clock;
    SetupUSBDeviceDriver();
    EXPECT_LE(g_usb.windowLooks, rows[i].looksAtMost) << "row " << i;
    EXPECT_GE(g_usb.clock - start, rows[i].waitedAtLeast) << "row " << i;
    EXPECT_LE(g_usb.clock - start, rows[i].waitedAtMost) << "row " << i;
  }
}

// Each row looks a model name up in a list of '@'-ended entries: a digit 1 to 4 up to three
// characters before the '@' is the index (rows 0, 5, 6), even one inside the name itself (row 4),
// a matching entry without one gives 999 and no matching entry 0; the "Thermal" entries count only
// for the names in rows 8, 12 and 13, take numbers of several digits saturating at 999999999, and
// row 9 passes them, while names compare only before their first "(" (row 11).
TEST(ClassPrinterList, TheNumberEndingAnEntryIsThePrintersIndex) {
  const struct {
    const char16_t* list;
    const char16_t* name;
    int index;
  } rows[] = {
      /*0*/ {u"TAVR TLX-R102(KOVZ) 1@", u"TLX-R102", 1},
      /*1*/ {u"TLX-R102@", u"TLX-R102", 999},
      /*2*/ {u"TLX-R115 2@TLX-R102(KOVZ) 3@", u"TLX-R102", 3},
      /*3*/ {u"TLX-R102(KOVZ)@", u"TLX-R102", 999},  // no digit 1 to 4 near the "@"
      /*4*/ {u"TLX-R102 7@", u"TLX-R102", 2},        // three characters back reach the name's own 2
      /*5*/ {u"TLX-R102 2xx@", u"TLX-R102", 2},      // the third character before the "@"
      /*6*/ {u"TLX-R102 2xxx@", u"TLX-R102", 999},
      /*7*/ {u"TLX-R115 1@", u"TLX-R102", 0},
      /*8*/ {u"Thermal Printer(USB)3@", u"TLX-R134", 3},
      /*9*/ {u"Thermal Printer(USB)3@TLX-R102 4@", u"TLX-R102", 4},  // not R134: the Thermal entry is passed
      /*10*/ {u"", u"TLX-R102", 0},
      /*11*/ {u"TLX-(R102) 1@", u"R102", 0},  // compared before its first "("
      /*12*/ {u"Thermal(x)9999999999999999999999999999999999@", u"R134", 999999999},  // saturates
      /*13*/ {u"Thermal Printer(USB)10@", u"TLX-R134", 10},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(ClassPrinterIndexInList(rows[i].list, rows[i].name), rows[i].index) << "row " << i;

  // The model named inside the hardware id is looked up in the list the same way, giving 2 and 999
  // as above; an id whose model part lacks the package's model, as in the last two checks, gives
  // 0.
  EXPECT_EQ(ClassPrinterIndexOfHardwareId(u"TAVR TLX-R102(KOVZ) 2@", u"USBPRINT\\TAVR_TLX-R102(KOVZ)7B4F"), 2);
  EXPECT_EQ(ClassPrinterIndexOfHardwareId(u"TAVR TLX-R102(KOVZ)@", u"USBPRINT\\TAVR_TLX-R102(KOVZ)7B4F"), 999);
  EXPECT_EQ(ClassPrinterIndexOfHardwareId(u"TAVR TLX-R102(KOVZ) 2@", u"USBPRINT\\TAVR_R102(KOVZ)7B4F"), 0);
  EXPECT_EQ(ClassPrinterIndexOfHardwareId(u"TLX-R102 2@", u"TLX-"), 0);
}

TEST_F(UsbDriver, TheClassDriverInstallerGetsTheInfHardwareIdAndKey) {
  // setup.ini lists hardware ids per model under keys ending "(U)" and a printer number; the
  // number found for the printer picks the key, and the installer gets 3, the inf, that key's
  // hardware id, 1 and the key's name.
  WriteSetupIni(
      "[TLX-R102(KOVA)]\r\nTLX-R102(KOVA)(U)4=USBPRINT\\TAVR_TLX-R102(KOVA)1A2B\r\n"
      "TLX-R102(KOVA)(U)3=USBPRINT\\TAVR_TLX-R102(KOVA)3C3C\r\n"
      "[TLX-R102(KOVZ)]\r\nTLX-R102(KOVZ)(U)1=USBPRINT\\TAVR_TLX-R102(KOVZ)7B4F\r\n"
      "TLX-R102(KOVZ)(U)=USBPRINT\\TAVR_TLX-R102(KOVZ)0000\r\n"
      "[TLX-R115(KOVZ)]\r\nTLX-R115(KOVZ)(U)1=USBPRINT\\TAVR_TLX-R115\"(KOVZ)0000\r\n");
  // A KOVA model looks for its base name with 2 appended, then 3, then alone:
  // with both plugged, the "2" printer (number 3) is taken; alone, the "3"
  // printer (number 4).
  auto kova = Plug("TLX-R1023", "KOVA", 203, UsbDriverKind::Class);
  // The class name's trailing number, 4 here and 3 for the next printer, is the number that
  // selects the key "(U)4" or "(U)3".
  kova.className = "TLX-R1023 4";
  ASSERT_TRUE(kov::SaveUsbDevice(&kova));
  auto kova2 = Plug("TLX-R1022", "KOVA", 203, UsbDriverKind::Class);
  kova2.className = "TLX-R1022 3";
  ASSERT_TRUE(kov::SaveUsbDevice(&kova2));
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVA)"), 1);
  kov::UnplugUsbDevice(kova2.id);
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVA)"), 1);
  // One launch per successful install: first with the "2" printer's key (U)3, then with the "3"
  // printer's key (U)4.
  ASSERT_EQ(g_usb.launches.size(), 2u);
  EXPECT_EQ(g_usb.launches[0].parameters,
            u"3 \"C:\\Package\\W32\\Vellum.inf\" \"USBPRINT\\TAVR_TLX-R102(KOVA)3C3C\" 1 \"TLX-R102(KOVA)(U)3\"");
  EXPECT_EQ(g_usb.launches[1].verb, u"open");
  EXPECT_EQ(g_usb.launches[1].file, u"C:\\Package\\W32\\Install.exe");
  EXPECT_EQ(g_usb.launches[1].parameters,
            u"3 \"C:\\Package\\W32\\Vellum.inf\" \"USBPRINT\\TAVR_TLX-R102(KOVA)1A2B\" 1 \"TLX-R102(KOVA)(U)4\"");
  // Each of the two installs copies the log tool once.
  EXPECT_EQ(g_usb.logToolCopies, 2);
  kov::UnplugUsbDevice(kova.id);
  // The first launch is dropped so the next install's launch lands at index 1.
  g_usb.launches.erase(g_usb.launches.begin());

  // Not in the list by name: found by the hardware id's model part; an entry
  // without a number uses the key without one.
  auto kovz = Plug("X", "KOVZ", 203, UsbDriverKind::Class);
  kovz.className = "Label TLX-R102(KOVZ)";
  ASSERT_TRUE(kov::SaveUsbDevice(&kovz));
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVZ)"), 1);
  ASSERT_EQ(g_usb.launches.size(), 2u);
  EXPECT_EQ(g_usb.launches[1].parameters,
            u"3 \"C:\\Package\\W32\\Vellum.inf\" \"USBPRINT\\TAVR_TLX-R102(KOVZ)0000\" 1 \"TLX-R102(KOVZ)(U)\"");

  // Missing hardware ids, a quote in one, and a printer in no list.
  g_usb.boxes.clear();
  // A model with no section in setup.ini shows the class-printer-id message, and the second
  // model's hardware id holds a quote and shows the missing-hardware-id message; under this
  // fixture the box text is the message id itself and the caption is "Test caption".
  const struct {
    const char16_t* printer;
    const char16_t* box;
  } failures[] = {
      {u"TLX-R999(KOVZ)", u"IDS_ERR_CLASSPRINTERIDERROR"},
      {u"TLX-R115(KOVZ)", u"IDS_ERR_HARDWAREIDNULL"},
  };
  auto r115 = Plug("TLX-R115", "KOVZ", 203, UsbDriverKind::Class);
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    g_usb.boxes.clear();
    EXPECT_EQ(InstalledVirtualClassDriver(failures[i].printer), 0) << "row " << i;
    ASSERT_FALSE(g_usb.boxes.empty()) << "row " << i;
    EXPECT_EQ(g_usb.boxes.back().text, failures[i].box) << "row " << i;
    EXPECT_EQ(g_usb.boxes.back().caption, u"Test caption") << "row " << i;
    EXPECT_EQ(g_usb.boxes.back().type, setup::MB_OK) << "row " << i;
  }
  // Neither failure launched the installer.
  EXPECT_EQ(g_usb.launches.size(), 2u);
  // A missing key of the hardware-id lookup shows its own message first.
  g_usb.boxes.clear();
  // Asking for the index of a model with no section shows the missing-hardware-id message once and
  // returns 0.
  EXPECT_EQ(GetClassPrinterIndexByHardwareId(u"TLX-R999(KOVZ)"), 0);
  ASSERT_EQ(g_usb.boxes.size(), 1u);
  EXPECT_EQ(g_usb.boxes[0].text, u"IDS_ERR_HARDWAREIDNULL");
}

// Without a "2" printer a KOVA model takes its "3" printer before a printer
// under its base name alone, even one listed first.
TEST_F(UsbDriver, AKovaModelTakesItsThreePrinterBeforeItsBaseName) {
  WriteSetupIni(
      "[TLX-R102(KOVA)]\r\nTLX-R102(KOVA)(U)4=USBPRINT\\TAVR_TLX-R102(KOVA)1A2B\r\n"
      "TLX-R102(KOVA)(U)1=USBPRINT\\TAVR_TLX-R102(KOVA)0001\r\n");
  auto base = Plug("TLX-R102", "KOVA", 203, UsbDriverKind::Class);
  base.className = "TLX-R102 1";
  ASSERT_TRUE(kov::SaveUsbDevice(&base));
  auto three = Plug("TLX-R1023", "KOVA", 203, UsbDriverKind::Class);
  three.className = "TLX-R1023 4";
  ASSERT_TRUE(kov::SaveUsbDevice(&three));
  // One launch with key (U)4: the "3" printer at number 4 is taken though the base-name printer,
  // with its own key (U)1, was plugged first.
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVA)"), 1);
  ASSERT_EQ(g_usb.launches.size(), 1u);
  EXPECT_EQ(g_usb.launches[0].parameters,
            u"3 \"C:\\Package\\W32\\Vellum.inf\" \"USBPRINT\\TAVR_TLX-R102(KOVA)1A2B\" 1 \"TLX-R102(KOVA)(U)4\"");
}

// A class printer of each shape of the package's model names is found by
// its hardware id under the whole model name, and the hardware id setup.ini
// lists for the model finds the printer's number in Tranzo's list.
TEST_F(UsbDriver, AClassPrintersHardwareIdNamesItsModelAndFindsItsNumber) {
  const struct {
    const char* model;
    const char* lang;
    const char* listed;
  } rows[] = {
      {"TLX-R102", "KOVZ", "TLX-R102(KOVZ)"},
      {"TLX-R112(203DPI)", "KOVZ", "TLX-R112(203DPI)(KOVZ)"},
      {"TLX-R133(203DPI)", "KOVA", "TLX-R133(203DPI)(KOVA)"},
  };
  // Builds one [DEVICENAME] list of the three models plus a section per model whose key "(U)1"
  // holds the hardware id UsbClassPrinterHardwareId gives for it.
  std::string ini = "[DEVICENAME]\r\nDEVICENUMBER=3\r\n";
  for (int i = 0; i < 3; ++i) ini += "DEVICENAME" + std::to_string(i + 1) + "=" + rows[i].listed + "\r\n";
  for (const auto& row : rows)
    ini += std::string("[") + row.listed + "]\r\n" + row.listed + "(U)1=" +
           kov::Utf16ToUtf8(kov::UsbClassPrinterHardwareId(row.listed)) + "\r\n";
  WriteSetupIni(ini);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.listed);
    Plug(row.model, row.lang, 203, UsbDriverKind::Class);
    const kov::UsbDeviceRecord second = Plug(row.model, row.lang, 203, UsbDriverKind::Class);
    std::u16string model;
    EXPECT_TRUE(GetClassPrinterModelByHardwareId(&model));
    EXPECT_EQ(model, kov::Utf8ToUtf16(row.listed));
    // With two printers of the model plugged the index is 1; once every printer but the second is
    // unplugged it is 2, so the number follows that printer even when it is the only one left.
    EXPECT_EQ(GetClassPrinterIndexByHardwareId(kov::Utf8ToUtf16(row.listed)), 1);
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices())
      if (d.id != second.id) kov::UnplugUsbDevice(d.id);
    EXPECT_EQ(GetClassPrinterIndexByHardwareId(kov::Utf8ToUtf16(row.listed)), 2);
    kov::UnplugUsbDevice(second.id);
  }
  // None of the three models showed a message box.
  EXPECT_TRUE(g_usb.boxes.empty());
}

// A hardware id is read as a 260-character field: one of 259 characters
// reaches the installer whole, one of 260 as its first 259.
TEST_F(UsbDriver, HardwareIdsAreReadUpTo259Characters) {
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  const std::string head = "USBPRINT\\TAVR_TLX-R102(KOVZ)";
  for (const std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    // The id is the model's prefix padded with 'F' to exactly 259 or 260 characters; the launch
    // carries at most its first 259.
    const std::string id = head + std::string(length - head.size(), 'F');
    WriteSetupIni("[TLX-R102(KOVZ)]\r\nTLX-R102(KOVZ)(U)1=" + id + "\r\n");
    g_usb.launches.clear();
    EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVZ)"), 1);
    ASSERT_EQ(g_usb.launches.size(), 1u);
    EXPECT_EQ(g_usb.launches[0].parameters, u"3 \"C:\\Package\\W32\\Vellum.inf\" \"" +
                                                kov::Utf8ToUtf16(id.substr(0, 259)) + u"\" 1 \"TLX-R102(KOVZ)(U)1\"");
  }
}

// A hardware id that names no model of the package ("TLX-") finds no
// printer, whatever is plugged in.
TEST_F(UsbDriver, AHardwareIdWithoutAModelFindsNoPrinter) {
  // The listed hardware id names the model without its leading "TLX-", so no printer matches and 0
  // comes back without any message box.
  WriteSetupIni("[TLX-R102(KOVZ)]\r\nTLX-R102(KOVZ)(U)1=USBPRINT\\TAVR_R102(KOVZ)7B4F\r\n");
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  EXPECT_EQ(GetClassPrinterIndexByHardwareId(u"TLX-R102(KOVZ)"), 0);
  EXPECT_TRUE(g_usb.boxes.empty());
}

TEST_F(UsbDriverOnWow64, A64BitSystemGetsThe64BitInstallerAndThe32BitInf) {
  WriteSetupIni("[TLX-R102(KOVZ)]\r\nTLX-R102(KOVZ)(U)1=USBPRINT\\TAVR_TLX-R102(KOVZ)7B4F\r\n");
  Plug("TLX-R102", "KOVZ", 203, UsbDriverKind::Class);
  // The plain-name lookup finds the one class printer as number 1.
  EXPECT_EQ(GetClassPrinterIndex(u"TLX-R102"), 1);
  EXPECT_EQ(InstalledVirtualClassDriver(u"TLX-R102(KOVZ)"), 1);
  ASSERT_EQ(g_usb.launches.size(), 1u);
  // On a 64-bit system the W64 installer is launched, while the inf still comes from W32.
  EXPECT_EQ(g_usb.launches[0].file, u"C:\\Package\\W64\\Install.exe");
  EXPECT_NE(g_usb.launches[0].parameters.find(u"\"C:\\Package\\W32\\Vellum.inf\""), std::u16string::npos);
}

// IsUsbClassMonitorConfigured is true only with all four [MONITOR] keys present; an empty
// setup.ini, a missing version key, or a port name of "Err" makes it false.
TEST_F(UsbDriver, TheClassMonitorIsConfiguredOnlyWithAllItsKeys) {
  const std::string full =
      "[MONITOR]\r\nUSBCLASSMonitorPName=USB Class Port\r\nUSBCLASSMonitorPDLLName=ucmon.dll\r\n"
      "USBCLASSMonitorPUIDLLName=ucmonui.dll\r\nUSBCLASSMONitorVersion=3\r\n";
  const struct {
    std::string ini;
    bool configured;
  } rows[] = {
      /*0*/ {full, true},
      /*1*/ {"", false},
      /*2*/ {"[MONITOR]\r\nUSBCLASSMonitorPName=USB Class Port\r\nUSBCLASSMonitorPDLLName=ucmon.dll\r\n"
             "USBCLASSMonitorPUIDLLName=ucmonui.dll\r\n", false},  // no version
      /*3*/ {"[MONITOR]\r\nUSBCLASSMonitorPName=Err\r\nUSBCLASSMonitorPDLLName=ucmon.dll\r\n"
             "USBCLASSMonitorPUIDLLName=ucmonui.dll\r\nUSBCLASSMONitorVersion=3\r\n", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    WriteSetupIni(rows[i].ini);
    EXPECT_EQ(IsUsbClassMonitorConfigured(), rows[i].configured) << "row " << i;
  }
}

}  // namespace
