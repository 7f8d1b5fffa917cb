// Installers in several processes on one machine: the spooler's drivers,
// monitors and ports are checked and changed under the machine root's store
// locks, so one add wins, no reader sees a driver half written, and a driver
// is never deleted from under a printer being added on it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spooler.h"
#include "tests/platform_install/test_support.h"

namespace {

using kovtest::PutFile;

constexpr int kProcesses = 8;
constexpr int kRounds = 12;
constexpr char kDriverDir[] = "C:\\Windows\\system32\\spool\\drivers\\x64";

// Runs work(i) in kProcesses child processes at once; each child's result is
// its exit code (0 to 250). Answers the codes, or nothing when a child died.
std::vector<int> InChildren(const std::function<int(int)>& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work(i));
    if (pid < 0) return {};
    children.push_back(pid);
  }
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return {};
    codes.push_back(WEXITSTATUS(status));
  }
  return codes;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Adds (or updates) the level-3 driver "TLX" on Unidrv's files, with the
// given dependent files (a list ending in an empty string) or none.
bool AddTlxDriver(LPWSTR dependentFiles = nullptr) {
  std::u16string name = u"TLX", driver = u"UNIDRV.DLL", data = u"TLX.GPD", config = u"UNIDRVUI.DLL";
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = name.data();
  d.pDriverPath = driver.data();
  d.pDataFile = data.data();
  d.pConfigFile = config.data();
  d.pDependentFiles = dependentFiles;
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) != FALSE;
}

// Each round every process adds the round's monitor and its one port: exactly
// one process wins each of them, the others hear that it exists.
TEST(SpoolerProcesses, EachMonitorAndPortIsAddedByOneProcessOnly) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(PutFile("C:\\Windows\\system32\\tuport.dll", "m"));
  const std::vector<int> wins = InChildren([](int) {
    int won = 0;
    for (int k = 0; k < kRounds; ++k) {
      char text[32];
      std::snprintf(text, sizeof text, "TU Port %d", k);
      std::u16string name = U16(text), dll = u"tuport.dll";
      MONITOR_INFO_2W m{name.data(), nullptr, dll.data()};
      if (AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&m))) {
        won += 1;
      } else if (GetLastError() != static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED) &&
                 GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
        return 250;
      }
      HANDLE x = nullptr;
      std::u16string xcv = u",XcvMonitor " + name;
      // The monitor may still be on its way in from another process.
      while (!OpenPrinterW(xcv.data(), &x, nullptr)) usleep(100);
      BYTE input[64] = {};
      std::snprintf(text, sizeof text, "TUUSBC_R%d", k);
      const std::u16string port = U16(text);
      std::memcpy(input, port.c_str(), port.size() * 2);
      DWORD needed = 0, status = 1;
      if (!XcvDataW(x, u"AddPort", input, sizeof input, nullptr, 0, &needed, &status)) return 250;
      ClosePrinter(x);
      if (status == ERROR_SUCCESS) won += 100;
      else if (status != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) return 250;
    }
    return won % 100 + won / 100 * 16;  // monitors in the low bits, ports above
  });
  ASSERT_EQ(wins.size(), static_cast<std::size_t>(kProcesses));
  int monitors = 0, ports = 0;
  for (int w : wins) {
    ASSERT_NE(w, 250);
    monitors += w % 16;
    ports += w / 16;
  }
  EXPECT_EQ(monitors, kRounds);
  EXPECT_EQ(ports, kRounds);
}

// Half the processes reinstall one driver over and over; the other half list
// the drivers meanwhile and must always find it whole (every file named, its
// dependent files ending with the model file) or not at all.
TEST(SpoolerProcesses, ReadersNeverSeeADriverHalfWritten) {
  kov::TestMachineRoot machine;
  for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "TLX.GPD", "KOVZUNI.DLL", "KOVLABEL.lbpm"})
    ASSERT_TRUE(PutFile(std::string(kDriverDir) + "\\" + f, f));
  const std::vector<int> codes = InChildren([](int i) {
    std::u16string dependent{u"TLX.GPD\0KOVZUNI.DLL\0KOVLABEL.lbpm\0\0", 35};
    for (int k = 0; k < kRounds * 2; ++k) {
      if (i % 2 == 0) {
        if (!AddTlxDriver(dependent.data())) return 1;
        continue;
      }
      DWORD count = 0;
      const std::vector<BYTE> buf = kovtest::TwoCalls(
          [](BYTE* b, DWORD n, DWORD* need, DWORD* c) { return EnumPrinterDriversW(nullptr, nullptr, 3, b, n, need, c); },
          &count);
      const auto* r = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
      for (DWORD j = 0; j < count && !buf.empty(); ++j) {
        const std::u16string lastDependent = [&] {
          std::u16string last;
          for (const char16_t* p = r[j].pDependentFiles; p && *p; p += std::char_traits<char16_t>::length(p) + 1)
            last = p;
          return last;
        }();
        if (!r[j].pDataFile || std::u16string(r[j].pDataFile).find(u"TLX.GPD") == std::u16string::npos ||
            !r[j].pConfigFile || !*r[j].pConfigFile || lastDependent.find(u"KOVLABEL.lbpm") == std::u16string::npos)
          return 2;
      }
    }
    return 0;
  });
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(kProcesses));
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(codes[i], 0) << "process " << i;
}

// Some processes add printers on a driver while others delete the driver and
// put it back (the deletion holds the drivers' and the printers' locks, the
// addition the printers' only): no process waits forever, and afterwards
// every printer's driver is installed.
TEST(SpoolerProcesses, ADriverIsNeverDeletedFromUnderANewPrinter) {
  kov::TestMachineRoot machine;
  for (const char* f : {"UNIDRV.DLL", "UNIDRVUI.DLL", "TLX.GPD"})
    ASSERT_TRUE(PutFile(std::string(kDriverDir) + "\\" + f, f));
  ASSERT_TRUE(AddTlxDriver());
  const std::vector<int> codes = InChildren([&](int i) {
    for (int k = 0; k < kRounds; ++k) {
      if (i % 2 == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "P%d_%d", i, k);
        std::u16string printer = U16(text), port = u"LPT1:",
                       driver = u"TLX", processor = u"winprint";
        PRINTER_INFO_2W p{};
        p.pPrinterName = printer.data();
        p.pPortName = port.data();
        p.pDriverName = driver.data();
        p.pPrintProcessor = processor.data();
        if (HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p))) {
          ClosePrinter(h);
          // Deleted again at once, so the deleting processes get their chance.
          PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
          if (!OpenPrinterW(printer.data(), &h, &all)) return 1;
          const bool kept = k == kRounds - 1;  // the last one stays for the check
          if (!kept && !DeletePrinter(h)) return 2;
          ClosePrinter(h);
        } else if (GetLastError() != static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER)) {
          return 3;
        }
      } else {
        std::u16string driver = u"TLX";
        if (DeletePrinterDriverExW(nullptr, nullptr, driver.data(), DPD_DELETE_UNUSED_FILES, 0)) AddTlxDriver();
      }
    }
    return 0;
  });
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(kProcesses));
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(codes[i], 0) << "process " << i;
  DWORD count = 0;
  const std::vector<BYTE> buf = kovtest::TwoCalls(
      [](BYTE* b, DWORD n, DWORD* need, DWORD* c) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, c);
      },
      &count);
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  for (DWORD j = 0; j < count; ++j) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(printers[j].pPrinterName, &h, nullptr));
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    EXPECT_GT(needed, 0u) << "printer without its driver";
    ClosePrinter(h);
  }
}

}  // namespace
