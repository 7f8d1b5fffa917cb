// The uninstaller on printers the engine installed: what it lists, what
// stops it, and what each removal takes with it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/unidrv/store/new_printer_devmode.h"
#include "platform/devices/usb_devices.h"
#include "platform/devices/setupapi.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/process.h"
#include "platform/kernel/wow64.h"
#include "platform/registry/registry.h"
#include "platform/kernel/profile.h"
#include "platform/shell/shell.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"
#include "setup/app/printer_reads.h"
#include "setup/engine/install_service.h"
#include "setup/uninstall/uninstall_service.h"
#include "tests/setup/setup_fixture.h"

namespace setuptest {
namespace {

constexpr char16_t kModelZ[] = u"TLX-R102(KOVZ)";

class Uninstall : public InstallerMachine {
 protected:
  void SetUp() override {
    InstallerMachine::SetUp();
    kov::SetNewPrinterDevModeProvider(&kovhost::UiPluginDefaultDevMode);
    spoolerLibrary_ = kov::SystemModuleReferences("winspool.drv");
  }
  void TearDown() override {
    // The spooler library the uninstaller loads is freed with it.
    EXPECT_EQ(kov::SystemModuleReferences("winspool.drv"), spoolerLibrary_);
    kov::SetNewPrinterDevModeProvider(nullptr);
    InstallerMachine::TearDown();
  }
  int spoolerLibrary_ = 0;
  void InstallOn(const char16_t* port, int type, int internalId = 0) {
    setup::CInstallService service;
    ASSERT_EQ(service.Install(kModelZ, port, type, 0, nullptr, internalId), 0) << SetupLog();
  }
  // A USB printer plugged in and the model installed on its API port.
  void PlugUsbPrinter() {
    kov::UsbPrinterToPlug printer;
    printer.model = "TLX-R102";
    std::string error;
    ASSERT_TRUE(kov::PlugUsbPrinter(printer, &error)) << error;
  }
  void InstallOnPluggedUsbPrinter() {
    ASSERT_NO_FATAL_FAILURE(PlugUsbPrinter());
    InstallOn(u"USB_TLX-R102(KOVZ)_1", setup::kPortUsbApi);
  }
  // The package's USB device driver's file in the system's drivers folder.
  static void PutThePackagesUsbDriver() {
    kov::detail::NativePathScope native;
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\System32\\drivers"));
    std::ofstream(kov::HostPath("C:\\Windows\\System32\\drivers\\TUPUSB.sys")) << "driver";
  }
  // Deletes this printer, leaving its driver and its port behind.
  static void RemovePrinter(const char16_t* name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, &all));
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  }
  static std::vector<std::u16string> Names(setup::CUninstallService& u) {
    std::vector<std::u16string> out;
    for (const setup::UninstallItem& i : u.Items()) out.push_back(i.name);
    return out;
  }
  static void Check(setup::CUninstallService& u, const std::u16string& name) {
    for (setup::UninstallItem& i : u.Items())
      if (i.name == name) i.checked = true;
  }
  static std::string Lines(const setup::CUninstallService& u) {
    std::string all;
    for (const std::u16string& l : u.Messages()) all += kov::Utf16ToUtf8(l) + "\n";
    return all;
  }
  // Installs the serial port's monitor, then removes it with the uninstaller.
  static void InstallAndRemoveSerialMonitor(std::size_t row) {
    setup::CInstallService service;
    std::u16string text;
    ASSERT_EQ(service.InstallPortMonitor(&text, setup::kPortSerial), setup::kMonitorCurrent) << "row " << row;
    setup::CUninstallService u;
    u.FillList();
    Check(u, u"TU Serial Port");
    ASSERT_TRUE(u.Uninstall(false)) << "row " << row;
    EXPECT_NE(Lines(u).find("TU Serial Port was removed."), std::string::npos) << "row " << row << "\n" << Lines(u);
  }
  // A printer of another maker: a DEVMODE whose private part is 16 bytes,
  // its bytes 4 to 7 given.
  static void OtherPrinter(const char16_t* name, const char16_t* driver, const char mark[5], WORD privateSize = 16,
                           const char16_t* port = u"LPT2:") {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    BYTE priv[16] = {};
    std::memcpy(priv + 4, mark, std::min<size_t>(4, std::strlen(mark)));  // "" leaves no mark
    ASSERT_TRUE(kov::AddTestPrinter(name, driver, port, kov::MakeDevMode(dm, priv, privateSize)));
  }
};

// The package's printers by driver name; a private part marked "MDTN" is
// not listed (and a private part too short for the mark is never read past);
// with PRINTERNAME2 missing, every driver name with a 0 is listed.
TEST_F(Uninstall, ListingFollowsTheDriverNamesAndTheMark) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  OtherPrinter(u"Marked", u"TLX-R102(KOVZ)", "MDTN");
  OtherPrinter(u"Short", u"TLX-R102(KOVZ)", "MDTN", 4);
  // The mark's last byte is the private part's eighth.
  OtherPrinter(u"Seven", u"TLX-R102(KOVZ)", "MDTN", 7);
  OtherPrinter(u"Eight", u"TLX-R102(KOVZ)", "MDTN", 8);
  OtherPrinter(u"Other maker", u"Office 2000", "ABCD");
  // Without a DEVMODE nobody can tell whose it is: not listed.
  ASSERT_TRUE(kov::AddTestPrinter(u"No record", u"TLX-R102(KOVZ)", u"LPT2:", {}));
  setup::CUninstallService u;
  u.FillList();
  EXPECT_EQ(Names(u), (std::vector<std::u16string>{u"TLX-R102(KOVZ)(P)", u"Short", u"Seven"}));
  EXPECT_EQ(Lines(u), "Check what to remove, then press Uninstall.\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"TUPRINTER", u"PRINTERNAME2", nullptr,
                                         OwnPackageFile("DRVCONFIG/Uninstall.ini").c_str()));
  u.FillList();
  EXPECT_EQ(Names(u), (std::vector<std::u16string>{u"TLX-R102(KOVZ)(P)", u"Short", u"Seven", u"Other maker"}));
}

// Every printer the installer can make is one the uninstaller lists: a
// printer on each driver name of every model setup.ini offers (the RQ
// models' names carry no language).
TEST_F(Uninstall, EveryModelTheInstallerOffersIsListed) {
  const std::u16string setupIni = OwnPackageFile("DRVCONFIG/setup.ini");
  const int count = static_cast<int>(GetPrivateProfileIntW(u"DEVICENAME", u"DEVICENUMBER", 0, setupIni.c_str()));
  ASSERT_GT(count, 0);
  std::vector<std::u16string> printers;
  for (int i = 1; i <= count; ++i) {
    WCHAR model[256] = {};
    GetPrivateProfileStringW(u"DEVICENAME", (u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(i))).c_str(), u"", model,
                             256, setupIni.c_str());
    for (const char16_t* key : {u"DriverNameS", u"DriverName", u"DriverNameE", u"DriverNameU", u"DriverNameA"}) {
      WCHAR driver[256] = {};
      GetPrivateProfileStringW(model, key, u"", driver, 256, setupIni.c_str());
      ASSERT_NE(driver[0], 0) << kov::Utf16ToUtf8(model) << " " << kov::Utf16ToUtf8(key);
      const std::u16string printer = std::u16string(driver) + u" printer";
      if (std::find(printers.begin(), printers.end(), printer) != printers.end()) continue;
      ASSERT_NO_FATAL_FAILURE(OtherPrinter(printer.c_str(), driver, ""));
      printers.push_back(printer);
    }
  }
  setup::CUninstallService u;
  u.FillList();
  const std::vector<std::u16string> listed = Names(u);
  std::string unlisted;
  for (const std::u16string& printer : printers)
    if (std::find(listed.begin(), listed.end(), printer) == listed.end()) unlisted += kov::Utf16ToUtf8(printer) + "\n";
  EXPECT_EQ(unlisted, "");
}

// The list file's counts are read whatever digits they hold, from 0 to
// 4095, each name there; any other text is named.
TEST_F(Uninstall, TheListFilesCountsAreDigitsUpTo4095) {
  const struct {
    const char* count;
    const char* problem;  // "" none
  } rows[] = {
      {"0", ""},   {"1", ""},   {"23", ""},  {"45", ""},
      {"67", ""},  {"89", ""},  {"0012", ""},  {"4096", "[TUPRINTER] PRINTERNUM=4096: not a count from 0 to 4095"},
      {"+1", "[TUPRINTER] PRINTERNUM=+1: not a count from 0 to 4095"},
      {"0x1", "[TUPRINTER] PRINTERNUM=0x1: not a count from 0 to 4095"},
  };
  const std::u16string file = OwnPackageFile("DRVCONFIG/Uninstall.ini");
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string text = std::string("[TUPRINTER]\r\nPRINTERNUM=") + rows[i].count + "\r\n";
    for (int n = 1; n <= std::atoi(rows[i].count); ++n)
      text += "PRINTERNAME" + std::to_string(n) + "=(KOV" + std::to_string(n) + ")\r\n";
    text += "[TUMONITOR]\r\nMonitorNUM=0\r\n";
    std::ofstream(kov::Utf16ToUtf8(file), std::ios::binary | std::ios::trunc) << text;
    setup::CUninstallService u;
    EXPECT_EQ(kov::Utf16ToUtf8(u.ListFileProblem()), rows[i].problem) << "row " << i;
  }
}

// A list of 4096 names (one past what the list file holds) is read to its
// 4095th: a printer named only by the 4096th is not the package's.
TEST_F(Uninstall, TheListFilesNamesAreReadUpToThe4095th) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  const struct {
    int count;
    bool listed;
  } rows[] = {{4095, true}, {4096, false}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string text = "[TUPRINTER]\r\nPRINTERNUM=" + std::to_string(rows[i].count) + "\r\n";
    for (int n = 1; n < rows[i].count; ++n) text += "PRINTERNAME" + std::to_string(n) + "=(KOVX)\r\n";
    text += "PRINTERNAME" + std::to_string(rows[i].count) + "=TLX-R102(KOVZ)\r\n[TUMONITOR]\r\nMonitorNUM=0\r\n";
    std::ofstream(kov::Utf16ToUtf8(OwnPackageFile("DRVCONFIG/Uninstall.ini")), std::ios::binary | std::ios::trunc)
        << text;
    setup::CUninstallService u;
    u.FillList();
    EXPECT_EQ(std::ranges::count(Names(u), u"TLX-R102(KOVZ)(P)"), rows[i].listed ? 1 : 0) << "row " << i;
  }
}

// What a removed printer left (its driver and its package port, which no
// printer uses now) is listed unchecked: a run goes only where the user
// checked.
TEST_F(Uninstall, LeftoversAreListedUnchecked) {
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  ASSERT_NO_FATAL_FAILURE(RemovePrinter(u"TLX-R102(KOVZ)(E)"));
  setup::CUninstallService u;
  u.FillList();
  std::vector<std::string> leftovers;
  for (const setup::UninstallItem& i : u.Items()) {
    if (i.kind != setup::UninstallItemKind::Driver && i.kind != setup::UninstallItemKind::Port) continue;
    leftovers.push_back(kov::Utf16ToUtf8(i.name) + (i.checked ? " [x]" : ""));
  }
  EXPECT_EQ(leftovers, (std::vector<std::string>{"TUIP_lab", "TLX-R102(KOVZ)"})) << Lines(u);
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_NE(std::ranges::count(Names(u), u"TLX-R102(KOVZ)"), 0) << Lines(u);
  EXPECT_NE(std::ranges::count(Names(u), u"TUIP_lab"), 0) << Lines(u);
  Check(u, u"TLX-R102(KOVZ)");
  Check(u, u"TUIP_lab");
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_EQ(std::ranges::count(Names(u), u"TLX-R102(KOVZ)"), 0) << Lines(u);
  EXPECT_EQ(std::ranges::count(Names(u), u"TUIP_lab"), 0) << Lines(u);
  // The port says it went; the driver's removal says so in its own words.
  EXPECT_NE(Lines(u).find("TUIP_lab was removed.\n"), std::string::npos) << Lines(u);
  EXPECT_EQ(Lines(u).find("TLX-R102(KOVZ) was removed."), std::string::npos) << Lines(u);
}

// Every kind of port the package makes is a leftover when no printer uses
// it, whatever its monitor; a port of another name is never one.
TEST_F(Uninstall, UnusedPortsOfEveryPackageMarkAreLeftovers) {
  for (const char16_t* name : {u"TUIP_a", u"DRAX_b", u"USB_c", u"TUUSBC_d", u"IP_other", u"DRAXIP_x"})
    ASSERT_NO_FATAL_FAILURE(AddTcpPort(name));
  setup::CUninstallService u;
  u.FillList();
  std::vector<std::u16string> ports;
  for (const setup::UninstallItem& i : u.Items())
    if (i.kind == setup::UninstallItemKind::Port) ports.push_back(i.name);
  std::ranges::sort(ports);
  EXPECT_EQ(ports, (std::vector<std::u16string>{u"DRAX_b", u"TUIP_a", u"TUUSBC_d", u"USB_c"})) << Lines(u);
}

// Without a printer count in the list file no printer and no unused driver
// is the package's.
TEST_F(Uninstall, WithoutAPrinterCountNothingIsThePackages) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  ASSERT_NO_FATAL_FAILURE(RemovePrinter(u"TLX-R102(KOVZ)(P)"));
  setup::CUninstallService u;
  u.FillList();
  ASSERT_EQ(std::ranges::count(Names(u), u"TLX-R102(KOVZ)"), 1) << Lines(u);  // the unused driver
  ASSERT_TRUE(WritePrivateProfileStringW(u"TUPRINTER", u"PRINTERNUM", nullptr,
                                         OwnPackageFile("DRVCONFIG/Uninstall.ini").c_str()));
  u.FillList();
  EXPECT_EQ(std::ranges::count(Names(u), u"TLX-R102(KOVZ)"), 0) << Lines(u);
}

// A monitor's files are removed from the system folder by their plain names
// only: a name the list file gives with a folder, a stream (':') or a device
// in it, or "..", is left, and is no leftover of the monitor once it is gone.
TEST_F(Uninstall, MonitorFilesOutsideTheSystemFolderAreLeft) {
  const struct {
    const char* name;
    const char* kept;  // the file the name would reach, planted (null: none)
  } rows[] = {
      {"drivers\\keep.sys", "C:\\Windows\\system32\\drivers\\keep.sys"},
      {"..\\keep.dll", "C:\\Windows\\keep.dll"},
      {"..", nullptr},
      {"a:b.dll", nullptr},  // no file of the machine has that name
      {"NUL.dll", "C:\\Windows\\system32\\NUL.dll"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"TUSerialPort", u"MONitorPUIDLLName",
                                           kov::Utf8ToUtf16(rows[i].name).c_str(),
                                           OwnPackageFile("DRVCONFIG/Uninstall.ini").c_str()));
    if (rows[i].kept != nullptr) {
      kov::detail::NativePathScope native;
      ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\system32\\drivers"));
      std::ofstream(kov::HostPath(rows[i].kept)) << "keep";
      // A monitor without "USB" in its name has no USB file: nothing named "1" goes.
      std::ofstream(kov::HostPath("C:\\Windows\\system32\\1")) << "keep";
    }
    ASSERT_NO_FATAL_FAILURE(InstallAndRemoveSerialMonitor(i));
    EXPECT_FALSE(Exists("C:\\Windows\\system32\\tucomport.dll")) << "row " << i;
    if (rows[i].kept != nullptr) {
      EXPECT_TRUE(Exists(rows[i].kept)) << "row " << i;
      EXPECT_TRUE(Exists("C:\\Windows\\system32\\1")) << "row " << i;
    }
    // What is left of the monitor is nothing the uninstaller removes: it is
    // not offered as the monitor's files.
    setup::CUninstallService after;
    after.FillList();
    EXPECT_EQ(std::ranges::count(Names(after), u"TU Serial Port"), 0) << "row " << i << "\n" << Lines(after);
  }
}

// A monitor's file name is a field of 63 characters and a terminator: a
// name of 62 or 63 is removed; a longer one, which the field would hold cut,
// is not, nor is a file named by its first 63 or 64 characters.
TEST_F(Uninstall, MonitorFileNamesOfUpTo63CharactersAreRemoved) {
  const struct {
    std::size_t length;
    bool removed;
  } rows[] = {{62, true}, {63, true}, {64, false}, {65, false}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = std::string(rows[i].length - 4, 'm') + ".dll";
    ASSERT_TRUE(WritePrivateProfileStringW(u"TUSerialPort", u"MONitorPUIDLLName", kov::Utf8ToUtf16(name).c_str(),
                                           OwnPackageFile("DRVCONFIG/Uninstall.ini").c_str()));
    const std::string folder = "C:\\Windows\\system32\\", path = folder + name;
    std::vector<std::string> cuts;
    for (std::size_t cut : {63, 64})
      if (name.size() > cut) cuts.push_back(folder + name.substr(0, cut));
    {
      kov::detail::NativePathScope native;
      std::ofstream(kov::HostPath(path)) << "monitor";
      for (const std::string& cut : cuts) std::ofstream(kov::HostPath(cut)) << "another file";
    }
    ASSERT_NO_FATAL_FAILURE(InstallAndRemoveSerialMonitor(i));
    EXPECT_EQ(Exists(path), !rows[i].removed) << "row " << i;
    for (const std::string& cut : cuts) EXPECT_TRUE(Exists(cut)) << "row " << i << ": " << cut.size() - folder.size();
  }
}

// A printer of the package the user may not administer is not listed: the
// uninstaller could not remove it.
TEST_F(Uninstall, APrinterThatCannotBeOpenedIsNotListed) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  InstallOn(u"COM1:", setup::kPortSerial);
  ASSERT_TRUE(kov::WriteSpoolerSettings({.refuseAdminister = u"TLX-R102(KOVZ)(P)"}));
  setup::CUninstallService u;
  u.FillList();
  EXPECT_EQ(Names(u), (std::vector<std::u16string>{u"TLX-R102(KOVZ)(S)"}));
}

// An INF lists the printer in the maker's sections when Uninstall.ini names
// the maker, else in the four sections the package's INFs have used.
TEST_F(Uninstall, InfSectionsByTheMakerOrTheFourKnownOnes) {
  const struct {
    const char* section;
    bool withMaker, listed;
  } rows[] = {
      {"TAVR", true, true},           {"TAVR.NTamd64", true, true},     {"TULMERO", true, false},
      {"TULMERO", false, true},       {"TAVR", false, true},            {"TAVR.NTamd64", false, true},
      {"TULMERO.NTamd64", false, true}, {"TAVR.NTx86", false, false},
  };
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\inf"));
  const std::string inf = "C:\\Windows\\inf\\oem3.inf";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"TUPRINTER", u"MANUFACTURER", rows[i].withMaker ? u"TAVR" : nullptr,
                                           OwnPackageFile("DRVCONFIG/Uninstall.ini").c_str()));
    std::ofstream(kov::HostPath(inf)) << "[" << rows[i].section << "]\r\n\"TLX-R102(KOVZ)(U)1\"=TLX,USBPRINT\\TAVRTLX\r\n";
    setup::CUninstallService u;
    EXPECT_EQ(u.InfListsPrinter(kov::Utf8ToUtf16(inf), u"\"TLX-R102(KOVZ)(U)1\""), rows[i].listed) << "row " << i;
    EXPECT_FALSE(u.InfListsPrinter(kov::Utf8ToUtf16(inf), u"\"TLX-R102(KOVZ)(U)2\"")) << "row " << i;
  }
}

// Jobs on any local printer, of this package or not, stop the run before it
// starts.
TEST_F(Uninstall, JobsAnywhereStopTheRun) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  OtherPrinter(u"Other maker", u"Office", "ABCD");
  ASSERT_TRUE(kov::SetPrinterJobCount(u"Other maker", 2));
  setup::CUninstallService u;
  u.FillList();
  u.CheckAll();
  EXPECT_FALSE(u.Uninstall(false));
  EXPECT_NE(Lines(u).find("The printer Other maker has jobs waiting."), std::string::npos) << Lines(u);
  EXPECT_EQ(Names(u), (std::vector<std::u16string>{u"TLX-R102(KOVZ)(P)"}));
  EXPECT_FALSE(u.RebootOffered());
}

// A printer whose record cannot be read (its jobs are counted under the
// jobs' lock, which is a FIFO here) stops the check, saying so.
TEST_F(Uninstall, APrinterThatCannotBeReadStopsTheCheckSayingSo) {
  InstallOn(u"LPT1:", setup::kPortParallel);
  const std::string lock = machine_->Path() + "/locks/jobs.lock";
  std::filesystem::remove(lock);
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  setup::CUninstallService u;
  EXPECT_FALSE(u.CheckBeforeRun());
  EXPECT_EQ(Lines(u), "The printer's settings could not be read.\n");
  EXPECT_NE(SetupLog().find("CUninstall::Uninstall Failed:The printer's settings could not be read."), std::string::npos)
      << SetupLog();
}

// Two printers on one "TUIP_" port: the driver and the port go with the
// last printer only; the reboot is offered and declined.
TEST_F(Uninstall, ASharedTcpPortAndDriverGoWithTheirLastPrinter) {
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  setup::SetQuestionAnswer(setup::IDNO);
  setup::CUninstallService u;
  u.FillList();
  Check(u, u"TLX-R102(KOVZ)(E)");
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_NE(Lines(u).find("The printer driver is still used by another printer.    Err=3001"), std::string::npos)
      << Lines(u);
  // The printer's deletion is logged from its start to its end.
  EXPECT_NE(SetupLog().find("DeletePrinter===start"), std::string::npos) << SetupLog();
  EXPECT_NE(SetupLog().find("DeletePrinter===end"), std::string::npos) << SetupLog();
  EXPECT_EQ(kov::PortMonitorOf(u"TUIP_lab"), u"Standard TCP/IP Port");
  EXPECT_TRUE(u.RebootOffered());
  EXPECT_TRUE(kov::ExitWindowsRequests().empty());

  Check(u, u"TLX-R102(KOVZ)(E)(1)");
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_NE(Lines(u).find("The printer driver was removed."), std::string::npos) << Lines(u);
  EXPECT_TRUE(kov::PortMonitorOf(u"TUIP_lab").empty());
  EXPECT_TRUE(u.Items().empty());
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u);
}

// A USB API printer: its port leaves with both registry values. Its monitor,
// still used by the printer's port, is tried twice and stays "in use".
TEST_F(Uninstall, UsbPortLosesItsValuesAndABusyMonitorStays) {
  InstallOnPluggedUsbPrinter();
  setup::CUninstallService u;
  u.FillList();
  EXPECT_EQ(Names(u), (std::vector<std::u16string>{u"TLX-R102(KOVZ)(U) 1", u"TU Language Monitor", u"USB Printer Port"}));
  Check(u, u"USB Printer Port");
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_NE(Lines(u).find("USB Printer Port is in use and could not be removed."), std::string::npos) << Lines(u);
  EXPECT_EQ(Names(u).size(), 3u);
  EXPECT_NE(SetupLog().find("UninstallProc: Failed:USB Printer Port is in use"), std::string::npos);

  setup::CUninstallService all;
  all.FillList();
  all.CheckAll();
  ASSERT_TRUE(all.Uninstall(false));
  EXPECT_TRUE(all.Items().empty()) << Lines(all);
  EXPECT_FALSE(kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\PORTNAME", u"USB_TLX-R102(KOVZ)_1"));
  EXPECT_FALSE(
      kov::detail::RegReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TULMERO\\PRINTERPORT", u"USB_TLX-R102(KOVZ)_1"));
  EXPECT_FALSE(Exists("C:\\Windows\\system32\\tuusbport.dll"));
  // The language monitor went with the driver that named it; its listed item
  // then only takes its file.
  EXPECT_FALSE(Exists("C:\\Windows\\system32\\tulangmon.dll"));
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Language Monitor"));
}

// A monitor held by an open handle (its configuration channel) cannot be
// deleted while the spooler runs: the uninstaller restarts the spooler,
// which ends the handle, and the second try takes the monitor and its file.
TEST_F(Uninstall, AMonitorHeldOpenGoesAfterTheSpoolerRestarts) {
  InstallOnPluggedUsbPrinter();
  setup::SetQuestionAnswer(setup::IDNO);
  setup::CUninstallService printer;
  printer.FillList();
  Check(printer, u"TLX-R102(KOVZ)(U) 1");
  ASSERT_TRUE(printer.Uninstall(false));
  HANDLE held = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor USB Printer Port"), &held, nullptr));
  LPWSTR monitor = const_cast<LPWSTR>(u"USB Printer Port");
  ASSERT_FALSE(DeleteMonitorW(nullptr, nullptr, monitor));  // held: the first try fails
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));

  setup::CUninstallService u;
  u.FillList();
  Check(u, u"USB Printer Port");
  ASSERT_TRUE(u.Uninstall(false));
  // The language monitor went with the printer's driver; its file, which
  // only its own item takes, is listed still.
  EXPECT_EQ(Names(u), std::vector<std::u16string>{u"TU Language Monitor"}) << Lines(u);
  EXPECT_NE(Lines(u).find("USB Printer Port was removed."), std::string::npos) << Lines(u);
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\USB Printer Port"));
  EXPECT_FALSE(Exists("C:\\Windows\\system32\\tuusbport.dll"));
  // The restart ended the handle.
  DWORD needed = 0, status = 0;
  EXPECT_FALSE(XcvDataW(held, u"MonitorUI", nullptr, 0, nullptr, 0, &needed, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ClosePrinter(held);
}

// The spooler may still hold a printer's language monitor when the printer
// and its driver are gone (here: something opens the monitor's channel while
// the driver is removed). The printer's removal restarts the spooler, which
// ends the hold, and tries again: the monitor leaves with the printer.
TEST_F(Uninstall, ALanguageMonitorStillHeldGoesWithItsPrinterAfterARestart) {
  InstallOnPluggedUsbPrinter();
  setup::SetQuestionAnswer(setup::IDNO);
  static HANDLE held = nullptr;
  held = nullptr;
  const setup::DeletePrinterDriverExFn holding = [](LPWSTR server, LPWSTR environment, LPWSTR driver, DWORD flags,
                                    DWORD version) -> BOOL {
    const BOOL removed = DeletePrinterDriverExW(server, environment, driver, flags, version);
    OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor TU Language Monitor"), &held, nullptr);
    return removed;
  };
  kov::RegisterSystemExport("winspool.drv", "DeletePrinterDriverExW", reinterpret_cast<FARPROC>(holding));
  setup::CUninstallService u;
  u.FillList();
  Check(u, u"TLX-R102(KOVZ)(U) 1");
  const bool ran = u.Uninstall(false);
  kov::RegisterSystemExport("winspool.drv", "DeletePrinterDriverExW", reinterpret_cast<FARPROC>(&DeletePrinterDriverExW));
  ASSERT_TRUE(ran) << Lines(u);
  ASSERT_NE(held, nullptr);  // the first try met a held monitor
  EXPECT_NE(Lines(u).find("The printer driver was removed."), std::string::npos) << Lines(u);
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Language Monitor"));
  EXPECT_EQ(SetupLog().find("UninstallProc: Failed:TU Language Monitor"), std::string::npos) << SetupLog();
  DWORD needed = 0, status = 0;
  EXPECT_FALSE(XcvDataW(held, u"MonitorUI", nullptr, 0, nullptr, 0, &needed, &status));  // the restart ended it
  ClosePrinter(held);
}

// A USB printer and a TCP/IP printer on the same driver: the second
// installation registers the driver without the language monitor, so no
// driver names it when the printers go; the monitor is still the package's
// and leaves with its file.
TEST_F(Uninstall, ALanguageMonitorNoDriverNamesStillGoes) {
  InstallOnPluggedUsbPrinter();
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  setup::SetQuestionAnswer(setup::IDNO);
  setup::CUninstallService all;
  all.FillList();
  all.CheckAll();
  ASSERT_TRUE(all.Uninstall(false));
  EXPECT_TRUE(all.Items().empty()) << Lines(all);
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE,
                                         u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Language Monitor"));
  EXPECT_FALSE(Exists("C:\\Windows\\system32\\tulangmon.dll"));
}

// Only the status monitor removed: its files, folder, Run value and settings
// go, and no reboot is offered.
TEST_F(Uninstall, TheStatusMonitorAloneOffersNoReboot) {
  const std::string folder = "C:\\Program Files (x86)\\TUMonitorService";
  ASSERT_TRUE(kov::EnsureWindowsDirectory(folder));
  std::ofstream(kov::HostPath(folder + "\\TUStatusMonitor.exe")) << "monitor";
  ASSERT_TRUE(kov::RegWriteString(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  u"Status Monitor", u"x"));
  ASSERT_TRUE(kov::RegWriteDword(HKEY_CURRENT_USER, u"Software\\TAVRMonitor\\Printer1", u"Interval", 5));
  setup::CUninstallService u;
  u.FillList();
  ASSERT_EQ(Names(u), (std::vector<std::u16string>{setup::kStatusMonitorItem}));
  u.CheckAll();
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_FALSE(Exists(folder + "\\TUStatusMonitor.exe"));
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(kov::detail::RegReadString(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                                          u"Status Monitor"));
  EXPECT_TRUE(kov::detail::RegKeyExists(HKEY_CURRENT_USER, u"Software\\TAVRMonitor"));
  EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_CURRENT_USER, u"Software\\TAVRMonitor\\Printer1"));
  EXPECT_FALSE(u.RebootOffered());
}

// A USB printer's INF files (a class port "TUUSBC_..." or a system USB port
// "USB00..."): every INF file of the Windows folder's inf\ that lists the
// printer in the maker's section (MANUFACTURER, or its ".NTamd64" form) goes,
// whatever its name, with its compiled companion; an INF file that lists
// another printer stays, and a printer on another port leaves every INF file
// alone. A compiled companion that is a link is neither deleted nor made
// writable: what it leads to, outside the machine, stays as it was.
TEST_F(Uninstall, TheInfsListingAUsbPrinterAreDeleted) {
  struct Row {
    const char16_t* port;  // null: a class printer plugged and installed
    const char* section;
    bool deleted;
  } rows[] = {
      {nullptr, "TAVR", true},
      {u"USB001", "TAVR.NTamd64", true},
      {u"LPT1:", "TAVR", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({});
    const std::u16string name = u"TLX-R102(KOVZ)(U)1";
    if (rows[i].port == nullptr) {
      kov::UsbPrinterToPlug printer;
      printer.model = "TLX-R102";
      printer.kind = kov::UsbDriverKind::Class;
      std::string error;
      ASSERT_TRUE(kov::PlugUsbPrinter(printer, &error)) << error;
      InstallOn(u"TUUSBC_TLX-R102(KOVZ)_1", setup::kPortUsbClass);
    } else {
      // The package's printer on a port the package did not make.
      OtherPrinter(name.c_str(), kModelZ, "", 16, rows[i].port);
    }
    const std::string inf = "C:\\Windows\\inf\\";
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\inf"));
    const std::string listing =
        "[" + std::string(rows[i].section) + "]\r\n\"TLX-R102(KOVZ)(U)1\"=TLX,USBPRINT\\TAVRTLX\r\n";
    for (const char* f : {"oem7.inf", "tavr.inf"}) std::ofstream(kov::HostPath(inf + f)) << listing;
    std::ofstream(kov::HostPath(inf + "oem7.PNF")) << "compiled";
    std::ofstream(kov::HostPath(inf + "oem8.inf")) << "[TAVR]\r\n\"Another\"=X,Y\r\n";
    // Outside the machine: a read-only compiled file, linked as tavr.inf's.
    const fs::path root = machine_->Path(), outside = root.parent_path() / (root.filename().string() + "-outside");
    fs::create_directories(outside);
    std::ofstream(outside / "linked.PNF") << "compiled outside";
    fs::permissions(outside / "linked.PNF", fs::perms::owner_read);
    fs::create_symlink(outside / "linked.PNF", kov::HostPath(inf + "tavr.PNF"));
    setup::CUninstallService u;
    u.FillList();
    ASSERT_EQ(std::ranges::count(Names(u), name), 1);
    Check(u, name);
    ASSERT_TRUE(u.Uninstall(false)) << Lines(u);
    EXPECT_EQ(std::ranges::count(Names(u), name), 0) << Lines(u);
    for (const char* f : {"oem7.inf", "oem7.PNF", "tavr.inf"}) EXPECT_EQ(Exists(inf + f), !rows[i].deleted) << f;
    EXPECT_TRUE(Exists(inf + "oem8.inf"));
    EXPECT_TRUE(fs::is_symlink(kov::HostPath(inf + "tavr.PNF")));
    std::string text;
    ASSERT_TRUE(kov::detail::ReadWholeFile((outside / "linked.PNF").string(), &text));
    EXPECT_EQ(text, "compiled outside");
    EXPECT_EQ(fs::status(outside / "linked.PNF").permissions() & fs::perms::all, fs::perms::owner_read);
    fs::permissions(outside / "linked.PNF", fs::perms::owner_all);
    fs::remove_all(outside);
  }
}

// A port is found by its name in any case wherever the spooler lists it,
// the first port included, with its monitor; a name not listed is not.
TEST_F(Uninstall, EveryListedPortIsFoundWithItsMonitor) {
  AddTcpPort(u"TUIP_lab");
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_GE(count, 2u);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::u16string name = ports[i].pPortName;
    std::u16string lower = name;
    for (char16_t& c : lower) c = kov::U16ToLower(c);
    for (const std::u16string& asked : {name, lower}) {
      std::u16string monitor;
      EXPECT_TRUE(setup::FindLocalPort(asked, &monitor)) << "port " << i;
      EXPECT_EQ(monitor, std::u16string(ports[i].pMonitorName)) << "port " << i;
    }
  }
  EXPECT_FALSE(setup::FindLocalPort(u"TUIP_lab2"));
  EXPECT_FALSE(setup::FindLocalPort(u"TUIP_la"));
}

// A search of the INF folder that fails is logged and written to standard
// output with its error, a search that finds no file of an installed package
// included; a search that finds files, or none made (another port), says
// nothing.
TEST_F(Uninstall, AFailedInfSearchIsLoggedWithItsError) {
  const struct {
    const char16_t* port;
    const char* files;  // in the INF folder, blank-separated
    const char* line;   // "": none
  } rows[] = {
      /*0*/ {u"USB001", "", "Invalid File Handle. Get Last Error reports 2"},
      /*1*/ {u"USB001", "oem7.PNF readme.txt", "Invalid File Handle. Get Last Error reports 2"},
      /*2*/ {u"USB001", "printer.inf", ""},
      /*3*/ {u"LPT1:", "", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({});
    const std::u16string name = u"TLX-R102(KOVZ)(U)1";
    OtherPrinter(name.c_str(), kModelZ, "", 16, rows[i].port);
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\inf"));
    std::istringstream files(rows[i].files);
    for (std::string f; files >> f;) std::ofstream(kov::HostPath("C:\\Windows\\inf\\" + f)) << "[TAVR]\r\n";
    setup::CUninstallService u;
    u.FillList();
    Check(u, name);
    testing::internal::CaptureStdout();
    const bool ran = u.Uninstall(false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ran);
    EXPECT_EQ(std::ranges::count(Names(u), name), 0) << Lines(u);
    if (*rows[i].line == '\0') {
      EXPECT_EQ(out.find("Invalid File Handle"), std::string::npos) << out;
      EXPECT_EQ(SetupLog().find("Invalid File Handle"), std::string::npos) << SetupLog();
    } else {
      EXPECT_NE(out.find(std::string(rows[i].line) + "\n"), std::string::npos) << out;
      EXPECT_NE(SetupLog().find(std::string("UninstallProc:") + rows[i].line + "\n"), std::string::npos) << SetupLog();
    }
  }
}

// A monitor is the package's when its name holds a listed name; a name
// missing from the list reads "0", so with one missing every monitor whose
// name holds a 0 is the package's.
TEST_F(Uninstall, AMissingMonitorNameReadsAsZero) {
  for (const char16_t* monitor : {u"Port 0 Monitor", u"Port 1 Monitor"})
    ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE,
                                    std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\") + monitor,
                                    u"Driver", u"none.dll"));
  const std::u16string list = OwnPackageFile("DRVCONFIG/Uninstall.ini");
  ASSERT_TRUE(WritePrivateProfileStringW(u"TUMONITOR", u"MonitorNUM", u"6", list.c_str()));
  setup::CUninstallService u;
  u.FillList();
  EXPECT_EQ(std::ranges::count(Names(u), u"Port 0 Monitor"), 1) << Lines(u);
  EXPECT_EQ(std::ranges::count(Names(u), u"Port 1 Monitor"), 0) << Lines(u);
  // The names are read up to the 4095th: a larger count reads no further.
  ASSERT_TRUE(WritePrivateProfileStringW(u"TUMONITOR", u"MonitorNUM", u"4096", list.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"TUMONITOR", u"MONITORNAME4096", u"Port 1", list.c_str()));
  u.FillList();
  EXPECT_EQ(std::ranges::count(Names(u), u"Port 1 Monitor"), 0) << Lines(u);
}

// A printer the spooler will not delete stays listed with its driver and
// its port; the run says so and offers no restart for it.
TEST_F(Uninstall, APrinterTheSpoolerKeepsIsAFailure) {
  AddTcpPort(u"TUIP_lab");
  InstallOn(u"TUIP_lab", setup::kPortTcp);
  ASSERT_TRUE(kov::WriteSpoolerSettings({.refuseDelete = u"TLX-R102(KOVZ)(E)"}));
  setup::CUninstallService u;
  u.FillList();
  u.CheckAll();
  ASSERT_TRUE(u.Uninstall(false));
  EXPECT_EQ(Lines(u),
            "Check what to remove, then press Uninstall.\nRemoving the printer TLX-R102(KOVZ)(E)...\n"
            "The printer could not be removed.\nCheck what to remove, then press Uninstall.\n");
  EXPECT_EQ(Names(u), std::vector<std::u16string>{u"TLX-R102(KOVZ)(E)"});
  EXPECT_FALSE(u.RebootOffered());
  EXPECT_NE(SetupLog().find("UninstallProc:DeletePrinter Failed The printer could not be removed."), std::string::npos)
      << SetupLog();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"TLX-R102(KOVZ)(E)"), &h, nullptr));
  ClosePrinter(h);
  EXPECT_EQ(kov::PortMonitorOf(u"TUIP_lab"), u"Standard TCP/IP Port");
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  EXPECT_NE(needed, 0u);
}

// A driver that came with a driver package (its level-8 record names the
// package's INF) loses the package with it on the systems that have
// packages, whether it goes with its printer or as a leftover (its printer
// deleted before); on Windows XP and Server 2003 the INF path is not read
// and the file stays.
TEST_F(Uninstall, TheDriversPackageGoesWithItOnSystemsThatHavePackages) {
  const struct {
    const char* os;
    bool leftover, infRemoved;
  } rows[] = {{"10.0", false, true}, {"6.1", false, true}, {"5.2", false, false},
              {"10.0", true, true},  {"6.1", true, true},  {"5.2", true, false}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({"--os", rows[i].os});
    AddTcpPort(u"TUIP_lab");
    InstallOn(u"TUIP_lab", setup::kPortTcp);
    ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\INF"));
    {
      kov::detail::NativePathScope native;
      std::ofstream(kov::HostPath("C:\\Windows\\INF\\oem9.inf")) << "[Version]\r\nClass=Printer\r\n";
    }
    const std::u16string driverKey =
        std::u16string(kov::detail::kEnvironmentsKey) + u"\\Windows x64\\Drivers\\Version-3\\TLX-R102(KOVZ)";
    ASSERT_TRUE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE, driverKey));
    ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, driverKey, u"InfPath", u"C:\\Windows\\INF\\oem9.inf"));
    if (rows[i].leftover) {
      ASSERT_NO_FATAL_FAILURE(RemovePrinter(u"TLX-R102(KOVZ)(E)"));
    }
    setup::CUninstallService u;
    u.FillList();
    Check(u, rows[i].leftover ? u"TLX-R102(KOVZ)" : u"TLX-R102(KOVZ)(E)");
    ASSERT_TRUE(u.Uninstall(false));
    EXPECT_NE(Lines(u).find("The printer driver was removed."), std::string::npos) << Lines(u);
    EXPECT_FALSE(kov::detail::RegKeyExists(HKEY_LOCAL_MACHINE, driverKey));
    EXPECT_EQ(Exists("C:\\Windows\\INF\\oem9.inf"), !rows[i].infRemoved);
    EXPECT_EQ(SetupLog().find("f_DeletePrinterDriverPackage::wstrInfPath:C:\\Windows\\INF\\oem9.inf") !=
                  std::string::npos,
              rows[i].infRemoved)
        << SetupLog();
  }
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

// The package's USB device driver: offered while a printer runs on it, its
// removal starts the package's own installer from the program folder with
// "22" and uninstalls the driver's INF on Windows 10; without the INF's name
// the removal fails with its line. Nothing else was removed: no reboot.
TEST_F(Uninstall, TheUsbDeviceDriverGoesWithItsInf) {
  ASSERT_NO_FATAL_FAILURE(PlugUsbPrinter());
  ASSERT_NO_FATAL_FAILURE(PutThePackagesUsbDriver());
  const std::u16string inf = kov::AddOemInf("[Version]\r\nClass=USB\r\n");
  ASSERT_FALSE(inf.empty());
  int pollerStops = 0;
  setup::CUninstallService failing;
  failing.onUsbDriverRemoved = [&] { ++pollerStops; };
  failing.FillList();
  ASSERT_TRUE(failing.UsbDriverCheckEnabled());
  ASSERT_TRUE(failing.Uninstall(true));
  EXPECT_NE(Lines(failing).find("The USB device driver could not be removed."), std::string::npos) << Lines(failing);

  ASSERT_TRUE(kov::RegWriteMultiString(
      HKEY_LOCAL_MACHINE,
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%SystemRoot%/System32/Drivers/TUPUSB.sys",
      u"Owners", {inf, u"usb.inf"}));
  EXPECT_EQ(pollerStops, 0);
  setup::CUninstallService u;
  u.onUsbDriverRemoved = [&] { ++pollerStops; };
  u.FillList();
  ASSERT_TRUE(u.Uninstall(true));
  EXPECT_EQ(pollerStops, 1);  // the USB poller is stopped once the driver is gone
  EXPECT_NE(Lines(u).find("Removing the USB device driver...\nThe USB device driver was removed.\n"), std::string::npos)
      << Lines(u);
  EXPECT_FALSE(Exists("C:\\Windows\\INF\\" + kov::Utf16ToUtf8(inf)));
  EXPECT_FALSE(u.UsbDriverCheckEnabled());
  EXPECT_FALSE(u.RebootOffered());
  const std::vector<kov::LaunchRecord> launches = kov::ReadLaunchLog();
  ASSERT_FALSE(launches.empty());
  EXPECT_EQ(launches.back().program, "D:\\W64\\Install.exe");
  EXPECT_EQ(launches.back().arguments, "22");
}

// The driver's INF is uninstalled on Windows 10 only: on the systems
// before it the driver's own installer does all, and no INF need be named.
TEST_F(Uninstall, OnlyWindows10NeedsTheUsbDriversInf) {
  const struct {
    const char* os;
    const char* line;
  } rows[] = {
      {"6.0", "The USB device driver was removed."},
      {"6.1", "The USB device driver was removed."},
      {"10.0", "The USB device driver could not be removed."},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({"--os", rows[i].os});
    ASSERT_NO_FATAL_FAILURE(PlugUsbPrinter());
    ASSERT_NO_FATAL_FAILURE(PutThePackagesUsbDriver());
    setup::CUninstallService u;
    u.FillList();
    ASSERT_TRUE(u.UsbDriverCheckEnabled());
    ASSERT_TRUE(u.Uninstall(true));
    EXPECT_NE(Lines(u).find(rows[i].line), std::string::npos) << Lines(u);
  }
}

// A printer removed in the same run: the restart is offered when the USB
// device driver went too, not when its removal failed (the run ends there).
TEST_F(Uninstall, AFailedUsbDriverRemovalOffersNoRestartForThePrinterRemoved) {
  ASSERT_NO_FATAL_FAILURE(PlugUsbPrinter());
  ASSERT_NO_FATAL_FAILURE(PutThePackagesUsbDriver());
  const std::u16string inf = kov::AddOemInf("[Version]\r\nClass=USB\r\n");
  ASSERT_FALSE(inf.empty());
  const struct {
    bool infNamed;  // the driver's INF can be found, so its removal works
    const char* line;
    bool restartOffered;
  } rows[] = {
      {false, "The USB device driver could not be removed.", false},
      {true, "The USB device driver was removed.", true},
  };
  setup::SetQuestionAnswer(setup::IDNO);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].infNamed) {
      ASSERT_TRUE(kov::RegWriteMultiString(
          HKEY_LOCAL_MACHINE,
          u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\PnpLockdownFiles\\%SystemRoot%/System32/Drivers/TUPUSB.sys",
          u"Owners", {inf}));
    }
    InstallOn(u"LPT1:", setup::kPortParallel);
    setup::CUninstallService u;
    u.FillList();
    Check(u, u"TLX-R102(KOVZ)(P)");
    ASSERT_TRUE(u.Uninstall(true)) << "row " << i;
    EXPECT_NE(Lines(u).find("TLX-R102(KOVZ)(P) was removed."), std::string::npos) << "row " << i << "\n" << Lines(u);
    EXPECT_NE(Lines(u).find(rows[i].line), std::string::npos) << "row " << i << "\n" << Lines(u);
    EXPECT_EQ(u.RebootOffered(), rows[i].restartOffered) << "row " << i;
  }
}

}  // namespace
}  // namespace setuptest

namespace setuptest {
namespace {

// While the package's USB port monitor is listed (it would lose its driver),
// the USB device driver is not offered for removal.
TEST_F(Uninstall, AListedUsbMonitorKeepsTheUsbDeviceDriver) {
  InstallOnPluggedUsbPrinter();
  ASSERT_NO_FATAL_FAILURE(PutThePackagesUsbDriver());
  setup::CUninstallService u;
  u.FillList();
  ASSERT_EQ(std::ranges::count(Names(u), u"USB Printer Port"), 1) << Lines(u);
  EXPECT_TRUE(u.IsUsbDriverInstalled());
  EXPECT_FALSE(u.UsbDriverCheckEnabled());
}

// Where the spooler library lacks DeletePrinterDriverExW the older call
// removes the driver (its files stay, as that call leaves them).
TEST_F(Uninstall, WithoutTheExtendedCallTheOlderOneRemovesTheDriver) {
  struct Row {
    bool extended;
    bool filesLeft;
  } rows[] = {{true, false}, {false, true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    Boot({});
    AddTcpPort(u"TUIP_lab");
    InstallOn(u"TUIP_lab", setup::kPortTcp);
    kov::SetSystemExportPresent("winspool.drv", "DeletePrinterDriverExW", rows[i].extended);
    setup::CUninstallService u;
    kov::SetSystemExportPresent("winspool.drv", "DeletePrinterDriverExW", true);
    EXPECT_EQ(u.HasDeletePrinterDriverEx(), rows[i].extended);
    u.FillList();
    u.CheckAll();
    ASSERT_TRUE(u.Uninstall(false));
    EXPECT_NE(Lines(u).find("The printer driver was removed."), std::string::npos) << Lines(u);
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(Exists("C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TTFSUB.GPD"), rows[i].filesLeft);
    EXPECT_EQ(SetupLog().find("f_DeletePrinterDriverEx") != std::string::npos, rows[i].extended);
  }
}

}  // namespace
}  // namespace setuptest
