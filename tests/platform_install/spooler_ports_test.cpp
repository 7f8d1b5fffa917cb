// Ports, monitors, the Xcv channel and the port sinks of the spooler stand-in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "platform/base/host_io.h"
#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "tests/platform_install/test_support.h"
#include "tests/support/another_process.h"

namespace {

using kovtest::PutFile;

// Each test gets its own machine through this member; the language test below also changes that
// machine's settings through it.
class PortTest : public ::testing::Test {
 protected:
  kov::TestMachineRoot machine;
};

// Uses the size-then-data pattern of kovtest::TwoCalls, and EnumPortsW sets count. Any level other
// than 1 is read as PORT_INFO_2W, so only levels 1 and 2 make sense here.
std::vector<std::u16string> PortNames(DWORD level) {
  DWORD count = 0;
  std::vector<BYTE> buf = kovtest::TwoCalls(
      [level](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPortsW(nullptr, level, b, n, need, c); }, &count);
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < count; ++i)
    out.push_back(level == 1 ? reinterpret_cast<PORT_INFO_1W*>(buf.data())[i].pName
                             : reinterpret_cast<PORT_INFO_2W*>(buf.data())[i].pPortName);
  return out;
}

// The record a TCP/IP port is added with, built field by field.
PORT_DATA_1 TcpRecord(const char16_t* name, const char16_t* address) {
  // Value-initialised so that every byte the code does not set is zero. The name, address and
  // community copies below rely on this for their terminators, and the byte-for-byte comparison in
  // the first test relies on it for the unused bytes.
  PORT_DATA_1 d{};
  // Copies the characters without the terminator, so the name must be shorter than sztPortName.
  // For example, u"TUIP_lab" has 8 characters, so 16 bytes are copied.
  std::memcpy(d.sztPortName, name, std::char_traits<char16_t>::length(name) * 2);
  d.dwVersion = 1;
  d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  d.cbSize = sizeof d;
  std::memcpy(d.sztHostAddress, address, std::char_traits<char16_t>::length(address) * 2);
  // The 12 bytes are the 6 characters of u"public"; the zeroed record supplies the terminator.
  std::memcpy(d.sztSNMPCommunity, u"public", 12);
  d.dwDoubleSpool = 1;
  d.dwPortNumber = 9100;
  d.dwSNMPEnabled = 0;
  d.dwSNMPDevIndex = 1;
  return d;
}

// Adds the TCP/IP port "TUIP_lab" through the monitor's Xcv channel, as the
// installer does; whether the monitor took it.
bool AddLabPort() {
  HANDLE x = nullptr;
  // An Xcv channel to a monitor is opened by the name ",XcvMonitor " followed by the monitor's
  // name, with no server part.
  if (!OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Standard TCP/IP Port"), &x, nullptr)) return false;
  PORT_DATA_1 in = TcpRecord(u"TUIP_lab", u"192.0.2.15");
  // status starts at 99 so that a call which never writes it cannot pass as success (0).
  DWORD needed = 0, status = 99;
  // Both checks are needed: XcvDataW returning TRUE only means the monitor was reached, and its
  // own answer is in status.
  const bool added =
      XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&in), sizeof in, nullptr, 0, &needed, &status) && status == 0;
  ClosePrinter(x);
  return added;
}

TEST_F(PortTest, TcpPortThroughXcvComesBackByteForByte) {
  HANDLE x = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Standard TCP/IP Port"), &x, nullptr));
  PORT_DATA_1 in = TcpRecord(u"TUIP_lab", u"192.0.2.15");
  DWORD needed = 0, status = 99;
  ASSERT_TRUE(XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&in), sizeof in, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, 0u);
  // A second add reaches the monitor (TRUE) and the monitor refuses it.
  ASSERT_TRUE(XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&in), sizeof in, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The comma in the name makes the monitor refuse the port with ERROR_INVALID_NAME, even though
  // the call itself succeeds.
  PORT_DATA_1 bad = TcpRecord(u"TUIP_a,b", u"192.0.2.16");
  ASSERT_TRUE(XcvDataW(x, u"AddPort", reinterpret_cast<LPBYTE>(&bad), sizeof bad, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_INVALID_NAME));
  ClosePrinter(x);

  // The port is opened in a different case from the one it was added under, so the Xcv port lookup
  // ignores case.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvPort tuip_LAB"), &x, nullptr));
  CONFIG_INFO_DATA_1 ask{};
  ask.dwVersion = 1;
  // 964 bytes is exactly the size that GetConfigInfo reports as needed, checked just below.
  BYTE out[964];
  // A 100-byte buffer is too small: the call still returns TRUE, but status says
  // ERROR_INSUFFICIENT_BUFFER and needed is set to 964.
  ASSERT_TRUE(XcvDataW(x, u"GetConfigInfo", reinterpret_cast<LPBYTE>(&ask), sizeof ask, out, 100, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, 964u);
  ASSERT_TRUE(XcvDataW(x, u"GetConfigInfo", reinterpret_cast<LPBYTE>(&ask), sizeof ask, out, sizeof out, &needed, &status));
  EXPECT_EQ(status, 0u);
  // Only the first sizeof in bytes are compared: the record given to AddPort comes back unchanged.
  EXPECT_EQ(std::memcmp(out, &in, sizeof in), 0);
  // ConfigPort replaces the stored record, so the port number read back changes from 9100 to 6101.
  in.dwPortNumber = 6101;
  ASSERT_TRUE(XcvDataW(x, u"ConfigPort", reinterpret_cast<LPBYTE>(&in), sizeof in, nullptr, 0, &needed, &status));
  ASSERT_TRUE(XcvDataW(x, u"GetConfigInfo", reinterpret_cast<LPBYTE>(&ask), sizeof ask, out, sizeof out, &needed, &status));
  EXPECT_EQ(reinterpret_cast<PORT_DATA_1*>(out)->dwPortNumber, 6101u);
  ClosePrinter(x);

  // Level 2 listing: the built-in COM1: comes first and the added TCP/IP port comes last.
  const std::vector<std::u16string> ports = PortNames(2);
  ASSERT_FALSE(ports.empty());
  EXPECT_EQ(ports.front(), u"COM1:");
  EXPECT_EQ(ports.back(), u"TUIP_lab");
  EXPECT_EQ(kov::PortMonitorOf(u"TUIP_LAB"), u"Standard TCP/IP Port");
  // The port's job bytes land in its sink.
  ASSERT_TRUE(kov::SendToPort(u"TUIP_lab", "^XA^XZ", 6));
  ASSERT_TRUE(kov::SendToPort(u"TUIP_lab", "!", 1));
  std::string sink;
  ASSERT_TRUE(kov::detail::ReadWholeFile(kov::PortSinkPath(u"TUIP_lab"), &sink));
  EXPECT_EQ(sink, "^XA^XZ!");
  EXPECT_TRUE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"TUIP_lab")));
  // Once the port has been deleted, a second delete fails and sets ERROR_UNKNOWN_PORT.
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"TUIP_lab")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  // An Xcv open fails for a monitor that is not installed.
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor No Monitor"), &x, nullptr));
}

// One port, one sink, whatever the case a printer spells the port in: the
// bytes go to the sink of the port's own name, every spelling reads them
// back (with a sink a machine kept under another spelling, older first), and
// deleting the port removes every sink of it.
TEST_F(PortTest, APortsSinkIsOneWhateverTheCaseOfItsName) {
  ASSERT_TRUE(AddLabPort());
  // The sink path depends on the spelling, so a sink kept under "tuip_LAB" is a separate file from
  // the sink of the port's own name.
  const std::string stray = kov::PortSinkPath(u"tuip_LAB");
  ASSERT_NE(stray, kov::PortSinkPath(u"TUIP_lab"));
  ASSERT_TRUE(kov::detail::MakeDirs(stray.substr(0, stray.rfind('/'))));
  ASSERT_TRUE(kov::detail::WriteFileAtomic(stray, "old"));
  // Backdated by an hour so that this stray sink is older than the canonical one, which fixes its
  // place first in the data read back.
  std::filesystem::last_write_time(stray, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // Both sends go to the canonical sink whatever the spelling, so that sink holds "AB" and the
  // stray file keeps "old".
  ASSERT_TRUE(kov::SendToPort(u"tuip_LAB", "A", 1));
  ASSERT_TRUE(kov::SendToPort(u"TUIP_LAB", "B", 1));
  std::string sink;
  ASSERT_TRUE(kov::detail::ReadWholeFile(kov::PortSinkPath(u"TUIP_lab"), &sink));
  EXPECT_EQ(sink, "AB");
  const char16_t* spellings[] = {u"TUIP_lab", u"tuip_LAB", u"Tuip_Lab"};
  for (std::size_t i = 0; i < std::size(spellings); ++i) {
    // Starts as "x" to show that ReadPortData replaces its output rather than appending to it:
    // every spelling yields "old" + "AB" = "oldAB".
    std::string data = "x";
    ASSERT_TRUE(kov::ReadPortData(spellings[i], &data)) << "row " << i;
    EXPECT_EQ(data, "oldAB") << "row " << i;
  }
  std::string none;
  EXPECT_FALSE(kov::ReadPortData(u"TUIP_other", &none));
  // Deleting by a lowercase spelling removes both the stray sink and the canonical one.
  ASSERT_TRUE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"tuip_lab")));
  EXPECT_FALSE(std::filesystem::exists(stray));
  EXPECT_FALSE(std::filesystem::exists(kov::PortSinkPath(u"TUIP_lab")));
}

// A process that has looked its ports up sees another process add a port
// and delete it again, in any case of its name, right after the change.
TEST_F(PortTest, APortAnotherProcessAddsOrDeletesIsSeen) {
  // The add and the delete happen through inChild, so this process's own listing and monitor
  // lookups must pick up the changes.
  const auto inChild = another_process::Runs;
  const auto listed = [] {
    const std::vector<std::u16string> names = PortNames(1);
    return std::find(names.begin(), names.end(), u"TUIP_lab") != names.end();
  };
  // Both lookups run before the change, so this process has already looked its ports up when the
  // port is added.
  ASSERT_FALSE(listed());
  EXPECT_EQ(kov::PortMonitorOf(u"tuip_LAB"), u"");
  ASSERT_TRUE(inChild(AddLabPort));
  EXPECT_EQ(kov::PortMonitorOf(u"tuip_LAB"), u"Standard TCP/IP Port");
  EXPECT_TRUE(listed());
  ASSERT_TRUE(inChild([] { return DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"TUIP_lab")) != FALSE; }));
  EXPECT_EQ(kov::PortMonitorOf(u"tuip_LAB"), u"");
  EXPECT_FALSE(listed());
}

// A port's description (EnumPorts level 2) is its built-in monitor's word
// for it in the machine's language; a port of another monitor is described
// by the monitor's name. The monitors keep their names in every language.
TEST_F(PortTest, PortDescriptionsFollowTheMachinesLanguage) {
  // Each row pairs a machine default language with the descriptions expected for the built-in
  // Local Port and TCP/IP monitors.
  const struct {
    LANGID language;
    const char16_t* local;
    const char16_t* tcp;
  } rows[] = {
      {1033, u"Local Port", u"Standard TCP/IP Port"},
      {2052, u"本地端口", u"标准 TCP/IP 端口"},
  };
  ASSERT_TRUE(AddLabPort());
  // A third-party monitor is installed, and its port TU_1 is created directly as a key under the
  // monitor's Ports key rather than through Xcv.
  const std::string dll = "C:\\Windows\\system32\\tuport.dll";
  ASSERT_TRUE(PutFile(dll, "v1"));
  std::u16string name = u"TU Port", file = u"tuport.dll";
  MONITOR_INFO_2W m{name.data(), nullptr, file.data()};
  ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m))) << GetLastError();
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE,
                                  u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\TU Port\\Ports\\TU_1",
                                  u"Address", u"1"));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The settings are built fresh for each row, and only defaultLangId is set.
    kov::MachineSettings settings;
    settings.defaultLangId = rows[i].language;
    machine.SetSettings(settings);
    DWORD count = 0;
    std::vector<BYTE> buf = kovtest::TwoCalls(
        [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPortsW(nullptr, 2, b, n, need, c); }, &count);
    // operator[] on a port missing from the listing gives an empty pair, so a missing port fails
    // the expectation instead of crashing.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> seen;  // description, monitor
    for (DWORD p = 0; p < count; ++p) {
      const PORT_INFO_2W& r = reinterpret_cast<PORT_INFO_2W*>(buf.data())[p];
      seen[r.pPortName] = {r.pDescription, r.pMonitorName};
    }
    using Seen = std::pair<std::u16string, std::u16string>;
    EXPECT_EQ(seen[u"LPT1:"], Seen(rows[i].local, u"Local Port")) << "row " << i;
    EXPECT_EQ(seen[u"TUIP_lab"], Seen(rows[i].tcp, u"Standard TCP/IP Port")) << "row " << i;
    // The third-party port's description is its monitor's name in both languages.
    EXPECT_EQ(seen[u"TU_1"], Seen(u"TU Port", u"TU Port")) << "row " << i;
  }
}

TEST_F(PortTest, MonitorRulesAndTheLoadedDllStaysInUseUntilTheSpoolerRestarts) {
  const std::string dll = "C:\\Windows\\system32\\tuport.dll";
  ASSERT_TRUE(PutFile(dll, "v1"));
  std::u16string name = u"TU Port", file = u"tuport.dll";
  MONITOR_INFO_2W m{name.data(), nullptr, file.data()};
  ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m))) << GetLastError();
  // Adding the same monitor again fails with ERROR_PRINT_MONITOR_ALREADY_INSTALLED.
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED));
  std::u16string missing = u"none.dll", other = u"Other";
  MONITOR_INFO_2W m2{other.data(), nullptr, missing.data()};
  // none.dll is never placed in system32, so the add fails with ERROR_MOD_NOT_FOUND.
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m2)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A key without "Driver" (left by a half install) answers 183.
  ASSERT_TRUE(kov::RegWriteDword(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Other", u"DriverVersion", 1));
  EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m2)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // Loaded: copying over the DLL fails with 32 until the spooler restarts.
  ASSERT_TRUE(PutFile("C:\\pkg\\tuport.dll", "v2"));
  // While the spooler runs with the monitor loaded, overwriting its DLL fails with
  // ERROR_SHARING_VIOLATION.
  EXPECT_FALSE(CopyFileW(u"C:\\pkg\\tuport.dll", kov::Utf8ToUtf16(dll).c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  EXPECT_TRUE(CopyFileW(u"C:\\pkg\\tuport.dll", kov::Utf8ToUtf16(dll).c_str(), FALSE));
  // Restarting the spooler loads the DLL again, so deleting it fails.
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_RUNNING));
  EXPECT_FALSE(DeleteFileW(kov::Utf8ToUtf16(dll).c_str()));

  // A port of the monitor used by a printer keeps the monitor (3008).
  HANDLE x = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor TU Port"), &x, nullptr));
  BYTE input[2048] = {};
  // 26 bytes are the 12 characters of the port name plus the terminator; the rest of the 2048
  // zeroed bytes are sent as they are.
  std::memcpy(input, u"TUUSBC_TLX_1", 26);
  DWORD needed = 0, status = 1;
  ASSERT_TRUE(XcvDataW(x, u"AddPort", input, sizeof input, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, 0u);
  ClosePrinter(x);
  // The printer P uses the new port, which puts both the port and its monitor in use.
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"D", u"TUUSBC_TLX_1", {}));
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, name.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
  EXPECT_FALSE(DeletePortW(nullptr, nullptr, const_cast<LPWSTR>(u"TUUSBC_TLX_1")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  // The built-in Local Port monitor is refused as in use, like a monitor whose port a printer
  // uses.
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, const_cast<LPWSTR>(u"Local Port")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE));
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, const_cast<LPWSTR>(u"Nobody")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINT_MONITOR));

  DWORD count = 0;
  std::vector<BYTE> buf = kovtest::TwoCalls(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumMonitorsW(nullptr, 2, b, n, need, c); }, &count);
  // Other is counted because of the key written above, even though both of its adds failed; TU
  // Port is fourth.
  ASSERT_EQ(count, 4u);  // Local Port, Other, Standard TCP/IP Port, TU Port
  const auto* mi = reinterpret_cast<const MONITOR_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(mi[3].pName), u"TU Port");
  EXPECT_EQ(std::u16string(mi[3].pDLLName), u"tuport.dll");
}

// A language monitor that an installed driver names (in its own spelling
// or another case, in either environment) is in use: it cannot be deleted
// until that driver is gone, so no driver is left naming a monitor that is
// not there.
TEST_F(PortTest, ALanguageMonitorADriverNamesIsInUseUntilTheDriverGoes) {
  const struct {
    const char16_t* environment;
    const char16_t* named;
  } rows[] = {{kov::kEnvironmentX64, u"TU Lang"}, {kov::kEnvironmentX86, u"tu lang"}};
  // The DLL is placed once, before the loop. Each row adds the monitor again, which works because
  // the previous row ended by deleting it.
  ASSERT_TRUE(PutFile("C:\\Windows\\system32\\tulang.dll", "lm"));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::u16string name = u"TU Lang", file = u"tulang.dll", driver = u"Drv";
    MONITOR_INFO_2W m{name.data(), nullptr, file.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m))) << "row " << i << ": " << GetLastError();
    ASSERT_TRUE(kov::InstallTestDriver(rows[i].environment, driver, {{u"A.DLL", "a"}})) << "row " << i;
    // The Monitor value is written straight into the driver's Version-3 key under the row's
    // environment.
    ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE,
                                    std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                                        rows[i].environment + u"\\Drivers\\Version-3\\Drv",
                                    u"Monitor", rows[i].named));
    EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, name.data())) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_MONITOR_IN_USE)) << "row " << i;
    std::u16string environment = rows[i].environment;
    // Once the driver that names it is deleted, the monitor is no longer in use and can be
    // deleted.
    ASSERT_TRUE(DeletePrinterDriverW(nullptr, environment.data(), driver.data())) << "row " << i << ": " << GetLastError();
    EXPECT_TRUE(DeleteMonitorW(nullptr, nullptr, name.data())) << "row " << i << ": " << GetLastError();
  }
}

TEST_F(PortTest, SerialSettingsFromThePortsKey) {
  // The value is read as baud, parity, data bits, stop bits and flow control, in that order.
  ASSERT_TRUE(kov::RegWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports",
                                  u"COM2:", u"19200,e,7,1.5,x"));
  // Called after the registry write.
  kov::EnsureSpoolerBasics();
  COMMCONFIG cc{};
  DWORD size = sizeof cc;
  // The name is asked for without the colon, yet it finds the "COM2:" value.
  ASSERT_TRUE(GetDefaultCommConfigW(u"COM2", &cc, &size));
  EXPECT_EQ(cc.dcb.BaudRate, 19200u);
  // In a DCB, 2 is EVENPARITY, read from "e".
  EXPECT_EQ(cc.dcb.Parity, 2);
  EXPECT_EQ(cc.dcb.ByteSize, 7);
  // In a DCB, 1 is ONE5STOPBITS, read from "1.5".
  EXPECT_EQ(cc.dcb.StopBits, 1);
  // A port with no value under the Ports key fails with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(GetDefaultCommConfigW(u"COM9", &cc, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
