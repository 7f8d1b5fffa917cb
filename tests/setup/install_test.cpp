// The install engine on a simulated machine with the built package: the
// cases of the check table, the failure paths and the mended faults.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/devices/usb_devices.h"
#include "platform/kernel/file_search.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"
#include "platform/user/user.h"
#include "platform/kernel/loader.h"
#include "host/unidrv/store/new_printer_devmode.h"
#include "setup/app/kelvo_binding.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_texts.h"
#include "setup/engine/install_service.h"
#include "setup/engine/printer_file_manager.h"
#include "setup/usb/usb_auto_install.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

constexpr char kDriverDir[] = "C:\\Windows\\system32\\spool\\drivers\\x64\\";
constexpr char16_t kModelZ[] = u"TLX-R102(KOVZ)";
constexpr char16_t kModelA[] = u"TLX-R102(KOVA)";

class Install : public InstallerMachine {
 protected:
  std::vector<BYTE> DriverOf(const char16_t* printer, DWORD level) {
    HANDLE h = nullptr;
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (!GetPrinterDriverW(h, nullptr, level, buf.data(), needed, &needed)) buf.clear();
    ClosePrinter(h);
    return buf;
  }
  std::u16string LastMessage() {
    const auto t = setup::MessageTranscript();
    return t.empty() ? std::u16string() : t.back().text;
  }
};

TEST_F(Install, KovzPrinterOnAnXcvTcpPortIsInstalledAsOnWindows) {
  kov::SetNewPrinterDevModeProvider(&kovhost::UiPluginDefaultDevMode);
  AddTcpPort(u"TUIP_lab");
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"TUIP_lab", setup::kPortTcp, 1, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVZ)(E)");
  EXPECT_EQ(LastMessage(), u"The printer was installed.");

  // Files: the package's in the driver folder, all of them in "\3\", the
  // Unidrv files taken from the driver store.
  for (const char* f : {"KOVZUNI30012.DLL", "KOVZUI.DLL", "KOVZ.INI", "KOVLABEL.LBPM", "KOVZ_LABEL.GPD", "ZIPWELL.DLL"})
    EXPECT_TRUE(Exists(std::string(kDriverDir) + f)) << f;
  for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "UNIDRV.HLP", "UNIRES.DLL", "STDNAMES.GPD", "TTFSUB.GPD"}) {
    EXPECT_EQ(Read(std::string(kDriverDir) + "3\\" + f), std::string("stand-in: Unidrv ") + f + "\n") << f;
  }
  const std::vector<BYTE> d8 = DriverOf(u"TLX-R102(KOVZ)(E)", 8);
  ASSERT_FALSE(d8.empty());
  const auto* info = reinterpret_cast<const DRIVER_INFO_8W*>(d8.data());
  EXPECT_EQ(info->cVersion, 3u);
  EXPECT_EQ(std::u16string(info->pszProvider), u"TAVR");
  EXPECT_EQ(info->dwlDriverVersion, (3ULL << 48) | (0ULL << 32) | (1ULL << 16));
  std::vector<std::u16string> dependent;
  for (const WCHAR* p = info->pDependentFiles; *p; p += kov::U16Len(p) + 1)
    dependent.push_back(std::u16string(p).substr(std::u16string(p).find_last_of(u'\\') + 1));
  const std::vector<std::u16string> expected = {
      u"kovz_label.gpd", u"TTFSUB.GPD", u"UNIRES.DLL", u"STDNAMES.GPD", u"KOVZUI.DLL", u"KOVZUNI30012.DLL",
      u"KOVZ.INI", u"Zipwell.dll", u"Gaugor.dll", u"Stackor.dll", u"Strimo.dll", u"Tesselo.dll", u"Vorne.dll",
      u"Rastrum.dll", u"KOVLABEL.lbpm"};
  EXPECT_EQ(dependent, expected);

  // The printer core maps the printer to its model through the ".lbpm".
  {
    setup::CFramePrinterHandle handle(u"TLX-R102(KOVZ)(E)", u"TLX-R102(KOVZ)");
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_EQ(setup::CGlobalDLL_Kelvo::GetInstance()->GetDevModeSize(handle.Get()), 21320);
  }
  WCHAR def[64];
  DWORD cch = 64;
  ASSERT_TRUE(GetDefaultPrinterW(def, &cch));
  EXPECT_EQ(std::u16string(def), u"TLX-R102(KOVZ)(E)");
  // The spooler asked the UI plug-in for the new printer's default DEVMODE.
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"TLX-R102(KOVZ)(E)"), &printer, nullptr));
  DWORD needed = 0;
  GetPrinterW(printer, 8, nullptr, 0, &needed);
  std::vector<BYTE> level8(needed ? needed : 1);
  ASSERT_TRUE(GetPrinterW(printer, 8, level8.data(), needed, &needed));
  ClosePrinter(printer);
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(level8.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->dmDriverExtra, 21320);
  kov::SetNewPrinterDevModeProvider(nullptr);
  const std::vector<kov::LaunchRecord> launches = kov::ReadLaunchLog();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "D:\\Utility\\TUStatusMonitorSetup.exe");
  EXPECT_EQ(launches[0].arguments, "/VERYSILENT");
  EXPECT_NE(SetupLog().find("Start Copy Files......\nStart Add PrinterDriver......\nStart Add Printer......\n"
                            "Start Set Default Printer......PrinterName:TLX-R102(KOVZ)(E)\n"),
            std::string::npos)
      << SetupLog();
}

TEST_F(Install, TwiceOnASerialPortNumbersTheSecondPrinter) {
  setup::CInstallService service;
  setup::SerialPortSettings serial;
  serial.portName = u"COM1:";
  service.WriteComPortSettings(&serial);
  ASSERT_EQ(service.Install(kModelA, u"COM1:", setup::kPortSerial, 0, nullptr, 0), 0);
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVA)(S)");
  setup::CInstallService again;
  ASSERT_EQ(again.Install(kModelA, u"COM1:", setup::kPortSerial, 0, nullptr, 0), 0);
  EXPECT_EQ(again.PrinterName(), u"TLX-R102(KOVA)(S)(1)");
  const auto ports = [](const char16_t* name) {
    HKEY h = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", 0, KEY_READ, &h);
    WCHAR text[64] = {};
    DWORD size = sizeof text, type = 0;
    RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(h);
    return std::u16string(text);
  };
  EXPECT_EQ(ports(u"COM1:"), u"9600,n,8,1,p");
  struct Row {
    double stop;
    char16_t parity;
    const char16_t* stored;
  } rows[] = {{1.5, u'E', u"19200,e,7,1.5,x"}, {2, u'O', u"19200,o,7,2,x"}, {1, u'N', u"19200,n,7,1,x"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    setup::SerialPortSettings s{u"COM2:", 19200, 7, rows[i].stop, rows[i].parity, u'x'};
    service.WriteComPortSettings(&s);
    EXPECT_EQ(ports(u"COM2:"), rows[i].stored) << "row " << i;
    EXPECT_EQ(s.parity, kov::U16ToLower(rows[i].parity)) << "row " << i;
  }
}

// Taken names are numbered (1) to (98); with (98) taken too the install
// fails with the too-many text and makes no (99).
TEST_F(Install, RenumberingEndsAt98) {
  const std::u16string base = u"TLX-R102(KOVA)(S)";
  ASSERT_TRUE(kov::AddTestPrinter(base, u"Other driver", u"LPT2:", {}));
  for (int k = 1; k <= 97; ++k)
    ASSERT_TRUE(kov::AddTestPrinter(base + u"(" + setup::Number(k) + u")", u"Other driver", u"LPT2:", {}));
  setup::CInstallService first;
  ASSERT_EQ(first.Install(kModelA, u"COM1:", setup::kPortSerial, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(first.PrinterName(), base + u"(98)");
  setup::CInstallService second;
  EXPECT_NE(second.Install(kModelA, u"COM1:", setup::kPortSerial, 0, nullptr, 0), 0);
  EXPECT_EQ(second.ResultText(), setup::CMyString().Read(u"IDS_ERR_TOOMANY"));
  HANDLE h = nullptr;
  std::u16string next = base + u"(99)";
  EXPECT_FALSE(OpenPrinterW(next.data(), &h, nullptr));
}

// A system file copied only when absent: one the system has stays as it is.
TEST_F(Install, SystemFilesCopiedOnlyWhenAbsentAreLeftAlone) {
  Boot({"--arch", "0"});  // a 32-bit system, whose package folder holds the file
  kov::SetCurrentProcess("kovsetup.exe", 0, true, false);
  const std::string target = "C:\\Windows\\system32\\srclient.dll";
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "present" : "absent");
    std::error_code ec;
    std::filesystem::remove(kov::HostPath(target), ec);
    if (present) std::ofstream(kov::HostPath(target)) << "the system's own";
    setup::CPrinterFileManager files;
    std::u16string text;
    EXPECT_EQ(files.CopyDriverFile(u"srclient.dll", setup::kDestSystemIfAbsent, 0, &text), 1) << kov::Utf16ToUtf8(text);
    std::string now;
    ASSERT_TRUE(kov::detail::ReadWholeFile(kov::HostPath(target), &now));
    if (present) EXPECT_EQ(now, "the system's own");
    else EXPECT_NE(now, "the system's own");
  }
}

TEST_F(Install, RefusedLevel8FallsBackToLevel3) {
  ASSERT_TRUE(kov::WriteSpoolerSettings({.refuseDriverLevel8 = true}));
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0);
  const std::vector<BYTE> d8 = DriverOf(u"TLX-R102(KOVZ)(P)", 8);
  ASSERT_FALSE(d8.empty());
  EXPECT_EQ(std::u16string(reinterpret_cast<const DRIVER_INFO_8W*>(d8.data())->pszProvider), u"");
}

TEST_F(Install, UnknownLanguageMonitorIsInstalledAndTheDriverAddedAgain) {
  setup::CInstallService service;
  service.Prepare(kModelZ, u"USB_TLX-R102(KOVZ)_1", setup::kPortUsbApi, 0);
  std::u16string text;
  ASSERT_EQ(service.FileManager().copyAllFile(kModelZ, setup::kPortUsbApi, &text), 1) << kov::Utf16ToUtf8(text);
  service.FileManager().copyCommonFile(kModelZ, setup::kPortUsbApi, &text);
  // The driver names the model's language monitor, which the spooler does
  // not know: 3000, the monitor is installed, and the second add works.
  ASSERT_EQ(std::u16string(service.DriverInfo().pMonitorName), u"TU Language Monitor");
  ASSERT_EQ(service.InstallPrinterDriver(&service.DriverInfo(), &text), 1) << kov::Utf16ToUtf8(text);
  EXPECT_TRUE(Exists("C:\\Windows\\system32\\tulangmon.dll"));  // the native folder, not SysWOW64
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE,
                                      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Language Monitor",
                                      u"DriverVersion"),
            10001u);
  // A model without a language monitor name never deletes "Monitors\": the
  // driver is added again without a monitor.
  SetSetupValue(kModelZ, u"LMonitorName", u"0");
  setup::CInstallService bare;
  bare.Prepare(kModelZ, u"USB_TLX-R102(KOVZ)_1", setup::kPortUsbApi, 0);
  std::u16string unknown = u"Nobody's Monitor";
  bare.DriverInfo().pMonitorName = unknown.data();
  EXPECT_EQ(bare.InstallPrinterDriver(&bare.DriverInfo(), &text), 1);
  EXPECT_EQ(std::u16string(bare.DriverInfo().pMonitorName), u"");
  for (const char16_t* monitor : {u"Local Port", u"Standard TCP/IP Port", u"TU Language Monitor"})
    EXPECT_TRUE(kov::detail::RegKeyExists(
        HKEY_LOCAL_MACHINE, std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") + monitor));
}

// The driver names a monitor the spooler does not know while the model's
// language monitor has a stale key of its own (an old version, its file
// gone): the stale key goes, the monitor is installed afresh with its file,
// and the driver is added naming it.
TEST_F(Install, AStaleLanguageMonitorKeyIsReplacedWhenTheDriverNamesAnUnknownMonitor) {
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Language Monitor";
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion", 1));
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, key, u"Stale", u"left by an old driver"));
  setup::CInstallService service;
  service.Prepare(kModelZ, u"USB_TLX-R102(KOVZ)_1", setup::kPortUsbApi, 0);
  std::u16string text;
  ASSERT_EQ(service.FileManager().copyAllFile(kModelZ, setup::kPortUsbApi, &text), 1) << kov::Utf16ToUtf8(text);
  service.FileManager().copyCommonFile(kModelZ, setup::kPortUsbApi, &text);
  std::u16string unknown = u"Nobody's Monitor";
  service.DriverInfo().pMonitorName = unknown.data();
  ASSERT_EQ(service.InstallPrinterDriver(&service.DriverInfo(), &text), 1) << kov::Utf16ToUtf8(text);
  EXPECT_EQ(std::u16string(service.DriverInfo().pMonitorName), u"TU Language Monitor");
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion"), 10001u);
  EXPECT_FALSE(kov::detail::RegReadString(HKEY_LOCAL_MACHINE, key, u"Stale"));
  EXPECT_TRUE(Exists("C:\\Windows\\system32\\tulangmon.dll"));
}

TEST_F(Install, UnknownPortCyclesTheSpoolerAndFailsWithTheSystemsText) {
  setup::CInstallService service;
  EXPECT_EQ(service.Install(kModelZ, u"TUIP_nowhere", setup::kPortTcp, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), u"The printer could not be added.\nThe specified port is unknown.");
  const std::string log = SetupLog();
  EXPECT_NE(log.find("CInstallService::QtuAddprinter failed dwErr:1796......\nResetSpool===in\n"), std::string::npos) << log;
  EXPECT_EQ(setup::GetSpoolerState(), SERVICE_RUNNING);
}

TEST_F(Install, AFailureWithoutATextOfItsOwnIsNotShownAsSuccess) {
  // A required file whose key is missing ("0").
  SetSetupValue(u"COMMON", u"HelpFile", nullptr);
  setup::CInstallService service;
  EXPECT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), u"A driver file named in the setup data is missing.");
  // A data file that is not in the package: the copy's own text.
  Boot({});
  SetSetupValue(kModelZ, u"GDIDataFile", u"missing.gpd");
  setup::CInstallService second;
  EXPECT_EQ(second.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage().substr(0, 30), u"The file could not be copied:C");
  EXPECT_TRUE(kov::ReadLaunchLog().empty());  // nothing started after a failure
}

TEST_F(Install, BoundsHoldForLongNamesAndLists) {
  // An RC list that would take the dependent-file list past its 2048 units
  // is refused whole instead of losing the model map at its end.
  std::u16string longList;
  for (int i = 0; i < 200; ++i) longList += u"FILE" + kov::Utf8ToUtf16(std::to_string(i)) + u".DLL,";
  SetSetupValue(kModelZ, u"LanguageRCFile", longList.c_str());
  setup::CInstallService service;
  EXPECT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), u"A driver file named in the setup data is missing.");

  // A 200-character name that exists: "name(k)" stays within 130 units.
  Boot({});
  setup::CInstallService first;
  ASSERT_EQ(first.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0);
  std::u16string name(200, u'N');
  PRINTER_INFO_2W p{};
  std::u16string port = u"LPT1:", driver = kModelZ, processor = u"WinPrint";
  p.pPrinterName = name.data();
  p.pPortName = port.data();
  p.pDriverName = driver.data();
  p.pPrintProcessor = processor.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(h, nullptr);
  ClosePrinter(h);
  std::u16string text;
  ASSERT_EQ(first.QtuAddprinter(&p, false, &text), 1);
  EXPECT_EQ(std::u16string(p.pPrinterName), std::u16string(125, u'N') + u"(1)");
}

TEST_F(Install, SerialPrinterUsesTheSerialDataFileAndDriverName) {
  SetSetupValue(kModelA, u"STDDataFile", u"kova_2inch.gpd");
  SetSetupValue(kModelA, u"DriverNameS", u"TLX-R102(KOVA) Serial");
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelA, u"COM3:", setup::kPortSerial, 0, nullptr, 0), 0);
  const std::vector<BYTE> d3 = DriverOf(u"TLX-R102(KOVA)(S)", 3);
  ASSERT_FALSE(d3.empty());
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(d3.data());
  EXPECT_EQ(std::u16string(info->pName), u"TLX-R102(KOVA) Serial");
  const std::u16string data = info->pDataFile;
  EXPECT_EQ(data.substr(data.find_last_of(u'\\') + 1), u"kova_2inch.gpd");
}

TEST_F(Install, MonitorInUseIsWrittenUnderItsNPrefixedNameAndTheSpoolerComesBack) {
  setup::CInstallService service;
  std::u16string text;
  ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorCurrent);
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Serial Port";
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion"), 10003u);
  EXPECT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorCurrent);  // equal: untouched
  // An older installed version: updated through a spooler restart. The
  // loaded DLL stays in use while it stops, so the new one goes beside it.
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion", 10002));
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.startDelayMs = 2000, .stopDelayMs = 1000}));
  ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kPortMonitorOlder);
  {
    kov::detail::NativePathScope native;
    kov::SetFilesInUse("another-process", {kov::HostPath("C:\\Windows\\system32\\tucomport.dll")});
  }
  EXPECT_EQ(service.RestartSpoolerAndUpdateMonitor(&text, false, setup::kPortSerial), 1);
  EXPECT_EQ(kov::detail::RegReadString(HKEY_LOCAL_MACHINE, key, u"Driver"), u"ntucomport.dll");
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion"), 10003u);
  EXPECT_TRUE(Exists("C:\\Windows\\system32\\ntucomport.dll"));
  EXPECT_EQ(setup::GetSpoolerState(), SERVICE_RUNNING);
  kov::SetFilesInUse("another-process", {});
  // A key without "DriverVersion" counts as older.
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, key, u"Driver", u"tucomport.dll"));
  HKEY h = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h);
  RegDeleteValueW(h, u"DriverVersion");
  RegCloseKey(h);
  EXPECT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kPortMonitorOlder);
  // A spooler that never comes back is reported.
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.neverStarts = true}));
  text.clear();
  EXPECT_EQ(service.RestartSpoolerAndUpdateMonitor(&text, false, setup::kPortSerial), 0);
  EXPECT_EQ(text, u"The print spooler service could not be started.\r\nStart it in the service manager and run the setup again.");
}

// A package that gives a port monitor no version has version 0: the monitor
// is registered with 0, and one registered with 0 is not taken for older.
TEST_F(Install, APortMonitorWithoutAVersionIsVersionZero) {
  const struct {
    int portType;
    const char16_t* versionKey;
    const char16_t* monitor;
  } rows[] = {
      {setup::kPortSerial, u"COMMONitorVersion", u"TU Serial Port"},
      {setup::kPortUsbApi, u"USBMONitorVersion", u"USB Printer Port"},
      {setup::kPortUsbClass, u"USBCLASSMONitorVersion", u"USB Class Printer Port"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetSetupValue(u"MONITOR", rows[i].versionKey, nullptr);
    setup::CInstallService service;
    std::u16string text;
    ASSERT_EQ(service.InstallPortMonitor(&text, rows[i].portType), setup::kMonitorCurrent) << "row " << i;
    const std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") + rows[i].monitor;
    EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion"), 0u) << "row " << i;
    EXPECT_EQ(service.InstallPortMonitor(&text, rows[i].portType), setup::kMonitorCurrent) << "row " << i;
  }
}

// An older monitor whose DLL nothing holds is updated in place: the new DLL
// under its own name, the package's version.
TEST_F(Install, AnOlderMonitorNotInUseIsUpdatedUnderItsOwnName) {
  setup::CInstallService service;
  std::u16string text;
  ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorCurrent);
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Serial Port";
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion", 10002));
  ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kPortMonitorOlder);
  EXPECT_EQ(service.RestartSpoolerAndUpdateMonitor(&text, false, setup::kPortSerial), 1) << kov::Utf16ToUtf8(text);
  EXPECT_EQ(kov::detail::RegReadString(HKEY_LOCAL_MACHINE, key, u"Driver"), u"tucomport.dll");
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"DriverVersion"), 10003u);
  EXPECT_FALSE(Exists("C:\\Windows\\system32\\ntucomport.dll"));
}

// Adding a monitor the spooler already has (whole: 3006, or a key without its
// driver: 183) is a success; a monitor whose DLL is missing is not.
TEST_F(Install, AMonitorTheSpoolerAlreadyHasIsAdded) {
  setup::CInstallService service;
  std::u16string text;
  ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorCurrent);
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Half",
                                  u"Other", u"x"));
  const struct {
    const char16_t* name;
    const char16_t* dll;
    int result;
    const char* logged;
  } rows[] = {
      {u"TU Serial Port", u"tucomport.dll", 1, "QtuAddmonitor--name:TU Serial Port-dwErr:3006"},
      {u"Half", u"tucomport.dll", 1, "QtuAddmonitor--name:Half-dwErr:183"},
      {u"Missing", u"nosuch.dll", 0, "QtuAddmonitor--name:Missing-dwErr:126"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    setup::MonitorRecord monitor;
    monitor.name = rows[i].name;
    monitor.dllName = rows[i].dll;
    text.clear();
    EXPECT_EQ(service.QtuAddmonitor(monitor, &text), rows[i].result) << "row " << i;
    EXPECT_EQ(text.empty(), rows[i].result == 1) << "row " << i;
    EXPECT_NE(SetupLog().find(rows[i].logged), std::string::npos) << "row " << i << "\n" << SetupLog();
  }
}

// A monitor DLL that cannot be copied is left to the spooler, which refuses
// the monitor: the add fails with the system's text, -15.
TEST_F(Install, MonitorWhoseDllCannotBeCopiedIsRefusedByTheSpooler) {
  SetSetupValue(u"MONITOR", u"COMMonitorPDLLName", u"nosuch.dll");
  setup::CInstallService service;
  std::u16string text;
  EXPECT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorAddFailed);
  EXPECT_NE(text.find(u"\nThe specified module could not be found."), std::u16string::npos) << kov::Utf16ToUtf8(text);
  EXPECT_NE(SetupLog().find("CInstallService::InstallPortMonitor---add port monitor failed"), std::string::npos)
      << SetupLog();
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Serial Port"));
}

TEST_F(Install, ProgramNameFromThePackageIsNeverAPath) {
  const char16_t* names[] = {u"..\\..\\Windows\\evil", u"C:evil", u"sub/evil", u".."};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    Boot({});
    SetSetupValue(u"DEVICENAME", u"SHELLEXENAME", names[i]);
    setup::CInstallService service;
    ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << "row " << i;
    EXPECT_TRUE(kov::ReadLaunchLog().empty()) << "row " << i;
    EXPECT_NE(SetupLog().find("Install---SHELLEXENAME refused:"), std::string::npos) << "row " << i;
  }
}

TEST_F(Install, OlderSystemsTakeUnidrvFromTheDriverCacheCabinet) {
  Boot({"--os", "5.1", "--arch", "0"});
  kov::SetCurrentProcess("kovsetup.exe", 0, true, false);
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(Read("C:\\Windows\\system32\\spool\\drivers\\w32x86\\3\\UNIDRV.DLL"), "stand-in: Unidrv UNIDRV.DLL\n");
  EXPECT_NE(SetupLog().find("CABFilePath:C:\\Windows\\Driver Cache\\i386\\driver.cab++++++++ret:1"), std::string::npos)
      << SetupLog();
  EXPECT_EQ(Read("C:\\Windows\\system32\\wbem\\FRAMEDYN.DLL"), "stand-in: WMI framework\n");
}

// A model that names a control font file and a USB id file: both go to the
// driver folder's "3" beside the Unidrv files, and the install closes every
// printer handle it opened.
TEST_F(Install, TheModelsFontAndUsbIdFilesGoToTheVersionFolder) {
  // The package's own driver files, and the two the model names beside them.
  const std::filesystem::path w64 = std::filesystem::path(kov::Utf16ToUtf8(OwnPackageFile("W64/KOVZFONT.CFT"))).parent_path();
  ASSERT_TRUE(kov::detail::WriteFileAtomic((w64 / "KOVZFONT.CFT").string(), "control fonts"));
  ASSERT_TRUE(kov::detail::WriteFileAtomic((w64 / "KOVZUSB.ID").string(), "usb ids"));
  SetSetupValue(kModelZ, u"ControlFontFile", u"KOVZFONT.CFT");
  SetSetupValue(kModelZ, u"USBInternalID", u"KOVZUSB.ID");
  const std::size_t handles = kov::OpenPrinterHandles();
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(kov::OpenPrinterHandles(), handles);
  EXPECT_EQ(Read(std::string(kDriverDir) + "3\\KOVZFONT.CFT"), "control fonts");
  EXPECT_EQ(Read(std::string(kDriverDir) + "3\\KOVZUSB.ID"), "usb ids");
  for (const char* f : {"KOVZFONT.CFT", "KOVZUSB.ID"}) EXPECT_FALSE(Exists(std::string(kDriverDir) + f)) << f;
}

// The WMI framework file of the oldest systems goes to "wbem" unless that
// folder has it; from Windows Vista on a copy in the system folder is
// enough as well.
TEST_F(Install, TheWmiFileGoesToWbemUnlessTheSystemHasIt) {
  const struct {
    const char* os;
    bool inSystem;
    bool copied;
  } rows[] = {{"5.1", true, true}, {"5.1", false, true}, {"10.0", true, false}, {"10.0", false, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({"--os", rows[i].os, "--arch", "0"});
    kov::SetCurrentProcess("kovsetup.exe", 0, true, false);
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\system32"));
    if (rows[i].inSystem) {
      ASSERT_TRUE(kov::detail::WriteFileAtomic(kov::HostPath("C:\\Windows\\system32\\framedyn.dll"), "the system's"));
    }
    setup::CPrinterFileManager files;
    std::u16string text;
    EXPECT_EQ(files.CopyDriverFile(u"framedyn.dll", setup::kDestWbem, 0, &text), 1) << kov::Utf16ToUtf8(text);
    EXPECT_EQ(Exists("C:\\Windows\\system32\\wbem\\framedyn.dll"), rows[i].copied);
  }
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

class UsbInstall : public Install {
 protected:
  // Plugs a printer on the package's USB driver with that internal id.
  std::string Plug(const char* language, int internalId) {
    kov::UsbPrinterToPlug printer;
    printer.model = "TLX-R102";
    printer.language = language;
    printer.internalId = internalId;
    std::string error;
    const auto record = kov::PlugUsbPrinter(printer, &error);
    EXPECT_TRUE(record.has_value()) << error;
    return record ? record->id : std::string();
  }
  // Plugs a KOVZ printer on the system's class driver.
  std::optional<kov::UsbDeviceRecord> PlugClass() {
    kov::UsbPrinterToPlug printer;
    printer.model = "TLX-R102";
    printer.kind = kov::UsbDriverKind::Class;
    std::string error;
    auto record = kov::PlugUsbPrinter(printer, &error);
    EXPECT_TRUE(record.has_value()) << error;
    return record;
  }
  static std::optional<DWORD> Value(const char16_t* key, const char16_t* name) {
    return kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, name);
  }
};

// Port "_2" with internal id 9 (9 mod 8 + 1 = 2): no question; the printer
// "(U) 2", the port's number and the port value; the printer's port is the
// package's USB monitor's and a job on it reaches the printer. The same
// install again is refused: USB ports are not renumbered.
TEST_F(UsbInstall, ApiPortWithMatchingIdInstallsSilentlyAndASecondIsTooMany) {
  const std::string device = Plug("KOVZ", 9);
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"USB_TLX-R102(KOVZ)_2", setup::kPortUsbApi, 0, nullptr, 9), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVZ)(U) 2");
  ASSERT_EQ(setup::MessageTranscript().size(), 1u);
  EXPECT_EQ(LastMessage(), u"The printer was installed. Restart the printer before printing.");
  EXPECT_EQ(Value(u"SOFTWARE\\TULMERO\\PORTNAME", u"USB_TLX-R102(KOVZ)_2"), std::optional<DWORD>(1));
  EXPECT_EQ(Value(u"SOFTWARE\\TULMERO\\PRINTERPORT", u"USB_TLX-R102(KOVZ)_2"), std::optional<DWORD>(0));
  EXPECT_EQ(kov::PortMonitorOf(u"USB_TLX-R102(KOVZ)_2"), u"USB Printer Port");
  EXPECT_TRUE(kov::UsbPrinterCommands(device).empty());
  const std::size_t before = kov::UsbPrinterReceived(device).size();
  ASSERT_TRUE(kov::SendToPrinter(u"TLX-R102(KOVZ)(U) 2", "^XA^XZ", 6));
  EXPECT_EQ(kov::UsbPrinterReceived(device).substr(before), "^XA^XZ");

  setup::CInstallService again;
  EXPECT_EQ(again.Install(kModelZ, u"USB_TLX-R102(KOVZ)_2", setup::kPortUsbApi, 0, nullptr, 9), -1);
  EXPECT_EQ(LastMessage(), u"There are too many printers of this model on this port.");

  // Unplugged, the port reaches nothing: the job fails and lands nowhere.
  ASSERT_TRUE(kov::UnplugUsbDevice(device));
  EXPECT_FALSE(kov::SendToPrinter(u"TLX-R102(KOVZ)(U) 2", "lost", 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(std::filesystem::exists(kov::PortSinkPath(u"USB_TLX-R102(KOVZ)_2")));
  EXPECT_EQ(kov::UsbPrinterReceived(device).substr(before), "^XA^XZ");
}

// The number a USB port's name ends in gives the printer name's number and
// the printer id the port reaches (the model's first id counted in, modulo
// 8); names without a number of their own keep the old reading.
TEST(UsbApiPortNumber, TheNameEndsInThePortsNumberAndItGivesThePrintersId) {
  const struct {
    const char16_t* port;
    int number;
    DWORD firstId;
    int printerId;
  } rows[] = {
      /*0*/ {u"USB_TLX-R102(KOVZ)_1", 1, 0, 0},
      /*1*/ {u"USB_TLX-R102(KOVZ)_4", 4, 0, 3},
      /*2*/ {u"USB_TLX-R102(KOVZ)_5", 5, 0, 4},
      /*3*/ {u"USB_TLX-R102(KOVA)_8", 8, 0, 7},
      /*4*/ {u"USB_TLX-R102(KOVZ)_9", 9, 0, 0},
      /*5*/ {u"USB_TLX-R102(KOVZ)_13", 13, 0, 4},
      /*6*/ {u"USB_TLX-R102(KOVZ)_3", 3, 6, 0},
      /*7*/ {u"USB_TLX-R102_2(KOVZ)", 2, 0, 1},  // no number at the end: "_2" inside
      /*8*/ {u"USB_TLX-R102(KOVZ)_x", 4, 0, 3},
      /*9*/ {u"USB_TLX-R102(KOVZ)_0", 4, 0, 3},
      /*10*/ {u"USB_TLX-R102(KOVZ)_1000", 1, 0, 0},  // too long a number: its "_1"
      /*11*/ {u"USB_TLX-R102_3(KOVZ)", 3, 0, 2},
      /*12*/ {u"USB_TLX-R102(KOVZ)_10", 10, 0, 1},
      /*13*/ {u"USB_TLX-R102(KOVZ)_907", 907, 5, 7},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(setup::UsbApiPortNumber(rows[i].port), rows[i].number) << "row " << i;
    EXPECT_EQ(setup::UsbApiPortPrinterId(rows[i].firstId, rows[i].number), rows[i].printerId) << "row " << i;
  }
}

// Port "_6" with internal id 5: no question, "(U) 6", PORTNAME 5, and a job
// reaches the printer.
TEST_F(UsbInstall, ApiPortAboveFourKeepsTheIdTheNameAndThePortInStep) {
  const std::string device = Plug("KOVA", 5);
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelA, u"USB_TLX-R102(KOVA)_6", setup::kPortUsbApi, 0, nullptr, 5), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVA)(U) 6");
  EXPECT_EQ(setup::MessageTranscript().size(), 1u);
  EXPECT_TRUE(kov::UsbPrinterCommands(device).empty());
  EXPECT_EQ(Value(u"SOFTWARE\\TULMERO\\PORTNAME", u"USB_TLX-R102(KOVA)_6"), std::optional<DWORD>(5));
  const std::size_t before = kov::UsbPrinterReceived(device).size();
  ASSERT_TRUE(kov::SendToPrinter(u"TLX-R102(KOVA)(U) 6", "job", 3));
  EXPECT_EQ(kov::UsbPrinterReceived(device).substr(before), "job");
}

// Internal id 0 on port "_3": the user is asked; Yes sends the language
// switch (a KOVA model) and the new id to the printer, which answers to the
// port from then on; No ends the install with nothing sent.
TEST_F(UsbInstall, ApiPortWithAnotherIdAsksAndYesSetsTheId) {
  const std::string device = Plug("KOVA", 0);
  setup::SetQuestionAnswer(setup::IDNO);
  setup::CInstallService declined;
  EXPECT_EQ(declined.Install(kModelA, u"USB_TLX-R102(KOVA)_3", setup::kPortUsbApi, 0, nullptr, 0), -1);
  EXPECT_TRUE(kov::UsbPrinterCommands(device).empty());
  EXPECT_FALSE(Value(u"SOFTWARE\\TULMERO\\PORTNAME", u"USB_TLX-R102(KOVA)_3"));

  setup::SetQuestionAnswer(setup::IDYES);
  setup::ClearMessageTranscript();
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelA, u"USB_TLX-R102(KOVA)_3", setup::kPortUsbApi, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVA)(U) 3");
  const auto transcript = setup::MessageTranscript();
  ASSERT_EQ(transcript.size(), 2u);
  EXPECT_EQ(transcript[0].style & setup::MB_YESNO, setup::MB_YESNO);
  const std::vector<std::string> commands = kov::UsbPrinterCommands(device);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].substr(0, 4), "lang");
  EXPECT_EQ(commands[1].substr(0, 4), "id 2");
  EXPECT_EQ(Value(u"SOFTWARE\\TULMERO\\PORTNAME", u"USB_TLX-R102(KOVA)_3"), std::optional<DWORD>(2));
  const std::size_t before = kov::UsbPrinterReceived(device).size();
  ASSERT_TRUE(kov::SendToPrinter(u"TLX-R102(KOVA)(U) 3", "job", 3));
  EXPECT_EQ(kov::UsbPrinterReceived(device).substr(before), "job");
}

// A class printer on a "TUUSBC_" port: the class port is made through the
// class monitor's Xcv, the printer is "(U)1" with the class success text.
TEST_F(UsbInstall, ClassPortIsAddedThroughTheClassMonitor) {
  ASSERT_TRUE(PlugClass());
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"TUUSBC_TLX-R102(KOVZ)_1", setup::kPortUsbClass, 0, nullptr, 0), 0)
      << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVZ)(U)1");
  EXPECT_EQ(kov::PortMonitorOf(u"TUUSBC_TLX-R102(KOVZ)_1"), u"USB Class Printer Port");
  EXPECT_EQ(LastMessage(), u"The printer was installed. Reconnect the USB cable before printing.");
}

// The automatic install of a class printer whose class driver cannot be
// installed (the model has no hardware id): nothing is installed, the
// result says so instead of showing nothing, and the log names the step.
// A connected printer that is not the model asked for is a failure (-1),
// not a case for the manual installation (-2); nothing is installed.
TEST_F(UsbInstall, AutomaticInstallOfAnotherModelFails) {
  for (const bool api : {true, false}) {
    SCOPED_TRACE(api ? "USB printing" : "class");
    Boot({});
    if (api) ASSERT_FALSE(Plug("KOVZ", 0).empty());
    else ASSERT_TRUE(PlugClass());
    const setup::UsbAutoInstallResult r = setup::AutoInstallUsbPrinter(nullptr, u"TLX-R104(KOVZ)");
    EXPECT_EQ(r.outcome, -1);
    EXPECT_FALSE(r.text.empty());
    EXPECT_TRUE(r.printerName.empty());
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
    // The USB printing list's first name is logged for those printers only.
    EXPECT_EQ(SetupLog().find("SearchPrinterProc::USBAPI-Enum-szName:") != std::string::npos, api) << SetupLog();
  }
}

// A search cancelled once the printer is found installs nothing: a failure
// (-1) that says the printer was not installed.
TEST_F(UsbInstall, AnAutomaticInstallCancelledAfterTheSearchInstallsNothing) {
  for (const bool api : {true, false}) {
    SCOPED_TRACE(api ? "USB printing" : "class");
    Boot({});
    if (api) ASSERT_FALSE(Plug("KOVZ", 0).empty());
    else ASSERT_TRUE(PlugClass());
    const setup::UsbAutoInstallResult r =
        setup::AutoInstallUsbPrinterOfKind(nullptr, api ? 1 : 2, u"", [] { return true; });
    EXPECT_EQ(r.outcome, -1);
    EXPECT_EQ(r.text, u"The printer was not installed.");
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
  }
}

// The automatic install names the class port by the number ending the
// device's name, 1 to 4; any other ending takes port 1.
TEST_F(UsbInstall, AutomaticClassInstallNumbersThePortByTheDevicesName) {
  const struct {
    char last;
    const char16_t* port;
  } rows[] = {{'3', u"TUUSBC_TLX-R102(KOVZ)_3"}, {'5', u"TUUSBC_TLX-R102(KOVZ)_1"}, {'0', u"TUUSBC_TLX-R102(KOVZ)_1"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({});
    auto device = PlugClass();
    ASSERT_TRUE(device);
    device->className.back() = rows[i].last;
    ASSERT_TRUE(kov::SaveUsbDevice(&*device));
    const setup::UsbAutoInstallResult r = setup::AutoInstallUsbClassPrinter(nullptr, device->className);
    EXPECT_EQ(r.portName, rows[i].port) << kov::Utf16ToUtf8(r.text) << "\n" << SetupLog();
  }
}

TEST_F(UsbInstall, AutomaticClassInstallWithoutItsClassDriverSaysNotInstalled) {
  const auto device = PlugClass();
  ASSERT_TRUE(device);
  SetSetupValue(kModelZ, u"TLX-R102(KOVZ)(U)1", nullptr);
  const setup::UsbAutoInstallResult r = setup::AutoInstallUsbClassPrinter(nullptr, device->className);
  EXPECT_EQ(r.outcome, -1);
  EXPECT_EQ(r.text, u"The printer was not installed.");
  EXPECT_EQ(r.model, kModelZ);
  EXPECT_TRUE(r.printerName.empty());
  EXPECT_EQ(LastMessage(), u"The model has no hardware id in the setup data.");
  // The device's list entry alone finds its port.
  EXPECT_NE(SetupLog().find("GetUSBClassModePortID pPortName:USB001\n"), std::string::npos) << SetupLog();
  EXPECT_NE(SetupLog().find("CPortSelect::OnWizardNext---InstalledVirtualClassDriver failed\n"), std::string::npos)
      << SetupLog();
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  EXPECT_EQ(count, 0u);
}

// The same class port again is not renumbered (TOOMANY), the class port an
// existing one names in another letter case is that port, and a port name
// the monitor refuses is logged with why.
TEST_F(UsbInstall, ClassPortIsNotRenumberedAndItsNameIsComparedWithoutCase) {
  ASSERT_TRUE(PlugClass());
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"TUUSBC_TLX-R102(KOVZ)_1", setup::kPortUsbClass, 0, nullptr, 0), 0)
      << SetupLog();
  std::u16string text;
  EXPECT_EQ(service.QtuAddUSBClassPort(u"tuusbc_tlx-r102(kovz)_1", &text), 3);
  // A name the monitor refuses: the failure and the system's words are logged.
  text.clear();
  EXPECT_EQ(service.QtuAddUSBClassPort(u"TUUSBC_TLX-R102(KOVZ),2", &text), 2);
  EXPECT_NE(SetupLog().find("CInstallService::QtuAddUSBClassPort---XcvData AddPort failed:" + kov::Utf16ToUtf8(text)),
            std::string::npos)
      << SetupLog();
  setup::CInstallService again;
  EXPECT_EQ(again.Install(kModelZ, u"TUUSBC_TLX-R102(KOVZ)_1", setup::kPortUsbClass, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), u"There are too many printers of this model on this port.");
}

// A class printer whose id differs from the port's number: No ends the
// install with nothing sent; a printer that refuses the language switch
// shows IDS_ERR_CHANGEID and logs "SetKOVAPrinter failed"; Yes sends the
// switch and the id and installs "(U)2".
TEST_F(UsbInstall, ClassPortWithAnotherIdAsksAndARefusedChangeFails) {
  kov::UsbPrinterToPlug printer;
  printer.model = "TLX-R102";
  printer.language = "KOVA";
  printer.kind = kov::UsbDriverKind::Class;
  std::string error;
  const auto device = kov::PlugUsbPrinter(printer, &error);
  ASSERT_TRUE(device) << error;
  ASSERT_EQ(device->className.back(), '1');
  const char16_t port[] = u"TUUSBC_TLX-R102(KOVA)_2";

  setup::SetQuestionAnswer(setup::IDNO);
  setup::CInstallService declined;
  EXPECT_EQ(declined.Install(kModelA, port, setup::kPortUsbClass, 0, nullptr, 0), -1);
  EXPECT_TRUE(kov::UsbPrinterCommands(device->id).empty());
  ASSERT_EQ(setup::MessageTranscript().size(), 1u);
  EXPECT_EQ(setup::MessageTranscript()[0].style & setup::MB_YESNO, setup::MB_YESNO);

  // The printer takes nothing: its received bytes cannot be written.
  setup::SetQuestionAnswer(setup::IDYES);
  setup::ClearMessageTranscript();
  const std::filesystem::path received =
      std::filesystem::path(machine_->Path()) / "devices" / "usb" / device->id / "received.bin";
  std::filesystem::remove(received);
  std::filesystem::create_directories(received);
  setup::CInstallService refused;
  EXPECT_EQ(refused.Install(kModelA, port, setup::kPortUsbClass, 0, nullptr, 0), -1);
  EXPECT_EQ(LastMessage(), u"The printer id could not be changed.");
  EXPECT_NE(SetupLog().find("SetKOVAPrinter failed"), std::string::npos) << SetupLog();
  std::filesystem::remove_all(received);

  setup::ClearMessageTranscript();
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelA, port, setup::kPortUsbClass, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVA)(U)2");
  // The class port is made for the printer as it is now numbered.
  std::string identity = device->className;
  identity.back() = '2';
  EXPECT_NE(SetupLog().find("QtuAddUSBClassPort---m_CommPrnName:" + identity + ", wstrPortName:TUUSBC_TLX-R102(KOVA)_2"),
            std::string::npos)
      << SetupLog();
  const std::vector<std::string> commands = kov::UsbPrinterCommands(device->id);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].substr(0, 4), "lang");
  EXPECT_EQ(commands[1].substr(0, 4), "id 1");
}

// A class port without a number ("USB001", the class driver's own): the
// printer is "(U)" and no id is asked for or sent.
TEST_F(UsbInstall, ClassPortWithoutANumberIsPlainUAndAsksNothing) {
  const auto device = PlugClass();
  ASSERT_TRUE(device);
  HANDLE x = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &x, nullptr));
  std::u16string name = u"USB001";
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(name.data()), static_cast<DWORD>((name.size() + 1) * 2),
                       nullptr, 0, &needed, &status));
  ClosePrinter(x);
  ASSERT_EQ(status, 0u);
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"USB001", setup::kPortUsbClass, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(service.PrinterName(), u"TLX-R102(KOVZ)(U)");
  for (const setup::MessageRecord& m : setup::MessageTranscript())
    EXPECT_NE(m.style & setup::MB_YESNO, setup::MB_YESNO) << kov::Utf16ToUtf8(m.text);
  EXPECT_TRUE(kov::UsbPrinterCommands(device->id).empty());
  // The class driver's own port is renumbered as other ports are: a second
  // printer on it is "(1)".
  setup::CInstallService again;
  ASSERT_EQ(again.Install(kModelZ, u"USB001", setup::kPortUsbClass, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(again.PrinterName(), u"TLX-R102(KOVZ)(U)(1)");
}

// The default printer: set through the spooler library's function looked up
// when needed, then announced to the running programs; without the function
// nothing is set or announced.
TEST_F(Install, DefaultPrinterIsSetThroughTheLookedUpFunctionAndAnnounced) {
  kov::ui::ClearBroadcasts();
  kov::SetSystemExportPresent("winspool.drv", "SetDefaultPrinterW", false);
  setup::CInstallService without;
  ASSERT_EQ(without.Install(kModelZ, u"LPT1:", setup::kPortParallel, 1, nullptr, 0), 0) << SetupLog();
  kov::SetSystemExportPresent("winspool.drv", "SetDefaultPrinterW", true);
  EXPECT_NE(SetupLog().find("SetDefaultPrinter failed:TLX-R102(KOVZ)(P)"), std::string::npos) << SetupLog();
  setup::CInstallService service;
  ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 1, nullptr, 0), 0) << SetupLog();
  char16_t name[256] = {};
  DWORD size = 256;
  ASSERT_TRUE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(std::u16string(name), u"TLX-R102(KOVZ)(P)(1)");
  // Announced after each try, as the system's own default may have changed.
  const std::vector<kov::ui::BroadcastRecord> sent = kov::ui::Broadcasts();
  ASSERT_EQ(sent.size(), 2u);
  for (const kov::ui::BroadcastRecord& b : sent) EXPECT_EQ(b.msg, WM_WININICHANGE);
}

// The USB port values are written with the file-system redirection off; a
// system without the switch gets none.
TEST_F(UsbInstall, PortValuesNeedTheRedirectionSwitch) {
  kov::SetSystemExportPresent("kernel32.dll", "Wow64DisableWow64FsRedirection", false);
  setup::CInstallService service;
  service.SetPrinterPortValue(u"USB_TLX-R102(KOVZ)_1");
  kov::SetSystemExportPresent("kernel32.dll", "Wow64DisableWow64FsRedirection", true);
  EXPECT_FALSE(Value(u"SOFTWARE\\TULMERO\\PRINTERPORT", u"USB_TLX-R102(KOVZ)_1"));
  EXPECT_NE(SetupLog().find("Wow64DisableWow64FsRedirection missing: nothing written\n"), std::string::npos)
      << SetupLog();
  service.SetPrinterPortValue(u"USB_TLX-R102(KOVZ)_1");
  EXPECT_EQ(Value(u"SOFTWARE\\TULMERO\\PRINTERPORT", u"USB_TLX-R102(KOVZ)_1"), std::optional<DWORD>(0));
}

// PRINTERPORT: a 32-bit system writes the value only where the key exists;
// a 64-bit one makes the key.
TEST_F(Install, PrinterPortValueOnA32BitSystemOnlyWhereTheKeyExists) {
  const char16_t key[] = u"SOFTWARE\\TULMERO\\PRINTERPORT";
  Boot({"--arch", "0"});
  kov::SetCurrentProcess("kovsetup.exe", 0, true, false);
  setup::CInstallService service;
  service.SetPrinterPortValue(u"USB_TLX-R102(KOVZ)_1");
  EXPECT_FALSE(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"USB_TLX-R102(KOVZ)_1"));
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, key, u"other", 3));
  service.SetPrinterPortValue(u"USB_TLX-R102(KOVZ)_1");
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"USB_TLX-R102(KOVZ)_1"), std::optional<DWORD>(0));
  Boot({});
  service.SetPrinterPortValue(u"USB_TLX-R102(KOVZ)_1");
  EXPECT_EQ(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, key, u"USB_TLX-R102(KOVZ)_1"), std::optional<DWORD>(0));
}

// The spool folder is set for a package with a driver log, on the older
// systems only, in the Windows folder.
TEST_F(Install, SpoolDirectoryIsSetOnOlderSystemsWithADriverLog) {
  const struct {
    std::vector<std::string> boot;
    bool wow64;
    bool written;
  } rows[] = {
      /*0*/ {{"--os", "5.1", "--arch", "0"}, false, true},
      /*1*/ {{}, true, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Boot(rows[i].boot);
    kov::SetCurrentProcess("kovsetup.exe", 0, true, rows[i].wow64);
    SetSetupValue(u"COMMON", u"DriverlogINI", u"tulangmon.dll");
    setup::CInstallService service;
    ASSERT_EQ(service.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << "row " << i << SetupLog();
    const auto folder = kov::detail::RegReadString(
        HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\TLX-R102(KOVZ)(P)",
        u"SpoolDirectory");
    if (rows[i].written)
      EXPECT_EQ(folder, std::optional<std::u16string>(u"C:\\Windows\\system32\\spool\\printers")) << "row " << i;
    else
      EXPECT_FALSE(folder) << "row " << i;
  }
}

// A driver file that another program holds open is left as it is: the
// install goes on (the copy's "in use" is not a failure).
TEST_F(Install, DriverFileInUseDoesNotStopTheInstall) {
  setup::CInstallService first;
  ASSERT_EQ(first.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << SetupLog();
  {
    kov::detail::NativePathScope native;
    ASSERT_TRUE(kov::SetFilesInUse("another-process", {kov::HostPath(std::string(kDriverDir) + "KOVZUI.DLL")}));
  }
  setup::CInstallService second;
  EXPECT_EQ(second.Install(kModelZ, u"LPT1:", setup::kPortParallel, 0, nullptr, 0), 0) << SetupLog();
  EXPECT_EQ(second.PrinterName(), u"TLX-R102(KOVZ)(P)(1)");
  kov::SetFilesInUse("another-process", {});
}

}  // namespace
}  // namespace setuptest
