/*
 * Tests of the spooler's printer calls, each run against its own kov::TestMachineRoot: adding
 * drivers and printers, opening printers by name, reading and writing printer records at levels 2
 * and 9, access checks, and how stored defaults and folders on disk are treated. GetInfo is the
 * shared reader, and it also checks the two-call size protocol of GetPrinterW. The tests then
 * check the returned buffer layout: strings after the fixed struct, and the DEVMODE with its
 * private bytes at the very end. Some tests change the store behind the API, by cutting files,
 * swapping folders for links or acting from another process, and then check what the API reports.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

#include "tests/support/another_process.h"

namespace {

// Builds a public DEVMODEW that marks only the paper size as set; the memcpy copies 8 bytes, which
// is four char16_t: the three letters and their terminator.
DEVMODEW PublicPart(SHORT paperSize) {
  DEVMODEW dm{};
  std::memcpy(dm.dmDeviceName, u"TLX", 8);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_PAPERSIZE;
  dm.dmPaperSize = paperSize;
  return dm;
}

// Fills the driver-private bytes with seed + 7·i modulo 256 (seed 3 gives 3, 10, 17, …), so a
// shifted or truncated copy fails the byte comparison.
std::vector<BYTE> Pattern(std::size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i * 7);
  return v;
}

// GetPrinterW the two-call way; empty when it fails.
std::vector<BYTE> GetInfo(HANDLE h, DWORD level) {
  DWORD needed = 0;
  // With no buffer the call must fail and report the size it needs.
  EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  // One byte short still fails.
  DWORD again = 0;
  // A buffer one byte short must still fail and report the same size, which shows the reported
  // size is exact rather than generous.
  EXPECT_FALSE(GetPrinterW(h, level, buf.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  if (!GetPrinterW(h, level, buf.data(), needed, &again)) return {};
  return buf;
}

class SpoolerTest : public ::testing::Test {
 protected:
  kov::TestMachineRoot machine;
};

// The private part is 21320 bytes, large enough that a size truncated to a narrower field, or a
// misplaced copy, would show up.
TEST_F(SpoolerTest, Level2PlacesTheDevModeLastWithThePrivatePartLast) {
  const std::vector<BYTE> priv = Pattern(21320, 3);
  ASSERT_TRUE(kov::AddTestPrinter(u"Label Printer", u"TLX Driver", u"USB001",
                                  kov::MakeDevMode(PublicPart(256), priv.data(), priv.size())));
  HANDLE h = nullptr;
  // The name is opened in different letter case from the one it was added under, so the lookup
  // must ignore case.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"LABEL printer"), &h, nullptr));

  const std::vector<BYTE> buf = GetInfo(h, 2);
  ASSERT_FALSE(buf.empty());
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Label Printer");
  EXPECT_EQ(std::u16string(info->pDriverName), u"TLX Driver");
  EXPECT_EQ(std::u16string(info->pPortName), u"USB001");
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmPaperSize, 256);
  EXPECT_EQ(info->pDevMode->dmDriverExtra, priv.size());
  // The DEVMODE's end is its public size plus dmDriverExtra; this must equal the buffer's end.
  const auto* dmEnd = reinterpret_cast<const BYTE*>(info->pDevMode) + info->pDevMode->dmSize +
                      info->pDevMode->dmDriverExtra;
  EXPECT_EQ(dmEnd, buf.data() + buf.size());  // nothing after the DEVMODE
  // The DEVMODE must start on an 8-byte boundary inside the buffer.
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(info->pDevMode) % 8, 0u);
  // The private bytes must be the last priv.size() bytes of the buffer, unchanged.
  EXPECT_TRUE(std::equal(priv.begin(), priv.end(), buf.end() - static_cast<long>(priv.size())));
  // Every string lies inside the buffer, before the DEVMODE.
  for (LPWSTR s : {info->pPrinterName, info->pPortName, info->pDriverName, info->pComment}) {
    // Each string pointer must lie between the end of the fixed struct and the start of the
    // DEVMODE.
    EXPECT_GE(reinterpret_cast<const BYTE*>(s), buf.data() + sizeof(PRINTER_INFO_2W));
    EXPECT_LT(reinterpret_cast<const BYTE*>(s), reinterpret_cast<const BYTE*>(info->pDevMode));
  }
  EXPECT_TRUE(ClosePrinter(h));
  // Once a handle is closed, closing it again fails.
  EXPECT_FALSE(ClosePrinter(h));
}

TEST_F(SpoolerTest, UserDevModeAtLevel9IsSetReadAndRemoved) {
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", {}));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));

  std::vector<BYTE> buf = GetInfo(h, 9);
  // With no user default, the level-9 answer is the bare struct and nothing follows it.
  ASSERT_EQ(buf.size(), sizeof(PRINTER_INFO_9W));  // no user default yet
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(buf.data())->pDevMode, nullptr);
  buf = GetInfo(h, 2);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode, nullptr);

  const std::vector<BYTE> priv = Pattern(100, 9);
  std::vector<BYTE> dm = kov::MakeDevMode(PublicPart(9), priv.data(), priv.size());
  PRINTER_INFO_9W set{reinterpret_cast<DEVMODEW*>(dm.data())};
  // The handle was opened with no defaults, yet setting the user default succeeds.
  ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&set), 0));  // no admin right needed
  buf = GetInfo(h, 9);
  const auto* got = reinterpret_cast<PRINTER_INFO_9W*>(buf.data())->pDevMode;
  ASSERT_NE(got, nullptr);
  // The bytes from pDevMode to the buffer's end equal the stored image's size, so the DEVMODE is
  // placed last.
  EXPECT_EQ(buf.size() - (reinterpret_cast<const BYTE*>(got) - buf.data()), dm.size());
  EXPECT_EQ(std::memcmp(got, dm.data(), dm.size()), 0);

  // A null pDevMode removes the user default, and level 9 shrinks back to the bare struct.
  set.pDevMode = nullptr;
  ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&set), 0));
  EXPECT_EQ(GetInfo(h, 9).size(), sizeof(PRINTER_INFO_9W));

  DEVMODEW bad = PublicPart(1);
  // A dmSize of 10 is smaller than the public DEVMODE, so the set is refused with
  // ERROR_INVALID_PARAMETER.
  bad.dmSize = 10;
  set.pDevMode = &bad;
  EXPECT_FALSE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&set), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD needed;
  // Level 5 is not served by this GetPrinterW.
  EXPECT_FALSE(GetPrinterW(h, 5, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, Level2WritesNeedAdministerAccess) {
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", {}));
  HANDLE user = nullptr, admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &user, nullptr));
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The same printer opened a second time, in lower case, asking for all access.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"p"), &admin, &defaults));

  std::vector<BYTE> buf = GetInfo(admin, 2);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string port = u"TCP_10.0.0.5";
  info->pPortName = port.data();
  std::vector<BYTE> dm = kov::MakeDevMode(PublicPart(70), nullptr, 0);
  info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  // The handle opened without defaults is refused the level-2 write.
  EXPECT_FALSE(SetPrinterW(user, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetPrinterW(admin, 2, buf.data(), 0));

  // The change made through the admin handle is read back through the user handle.
  buf = GetInfo(user, 2);  // the other handle sees the change
  info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(info->pPortName), port);
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmPaperSize, 70);
  ClosePrinter(user);
  ClosePrinter(admin);
}

TEST_F(SpoolerTest, AddPrinterNeedsAnInstalledDriverAndAUniqueName) {
  std::u16string name = u"New Printer", port = u"LPT1:", driver = u"TLX Driver",
                 processor = u"winprint";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  // No driver of this name is installed yet, so adding the printer fails.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, driver,
                                     {{u"KOVZUNI.DLL", "so"}, {u"TLX.lbpm", "[PrinterMap]\r\n"}}));
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr);
  // A second add under the same name fails, even though the first handle is still open.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
  // A comma in a printer name is refused.
  std::u16string badName = u"a,b";
  info.pPrinterName = badName.data();
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // AddPrinterW accepts only level 2 here; level 1 fails with ERROR_INVALID_LEVEL.
  EXPECT_EQ(AddPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  // After deletion the handle no longer serves reads, but ClosePrinter on it still succeeds, and
  // the name no longer opens.
  ASSERT_TRUE(DeletePrinter(h));
  DWORD needed;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(ClosePrinter(h));
  HANDLE again = nullptr;
  EXPECT_FALSE(OpenPrinterW(name.data(), &again, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(SpoolerTest, InstalledDriverListsItsDependentFiles) {
  ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX86, u"TLX Driver",
                                     {{u"A.DLL", "a"}, {u"map.lbpm", "[PrinterMap]\r\nx=y\r\n"}}));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT "
                          u"x86\\Drivers\\Version-3\\TLX Driver",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  BYTE data[1024] = {};
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"Dependent Files", nullptr, &type, data, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_MULTI_SZ);
  // "A.DLL" (5) + NUL + "map.lbpm" (8) + NUL + final NUL gives 16 char16_t; size / 2 turns the
  // byte count into that unit.
  const std::u16string expected(u"A.DLL\0map.lbpm\0\0", 16);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2), expected);
  // machine.Host maps the Windows path to the host file, whose bytes, CRLFs included, must match
  // what was installed.
  std::ifstream in(machine.Host("C:\\Windows\\system32\\spool\\drivers\\w32x86\\3\\map.lbpm"));
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "[PrinterMap]\r\nx=y\r\n");
}

// A driver's name is one registry key: a name holding a path separator or a
// control character is refused, and nothing is registered.
TEST_F(SpoolerTest, ADriverNameThatIsAPathIsRefused) {
  // The rows are a parent-path climb, a forward slash, a control character and an empty name.
  const char16_t* names[] = {u"..\\..\\Windows\\x", u"a/b", u"a\x01" u"b", u""};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_FALSE(kov::InstallTestDriver(kov::kEnvironmentX64, names[i], {{u"A.DLL", "a"}})) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "row " << i;
  }
  HKEY key = nullptr;
  // No key may have been created by resolving the ".." above the drivers key.
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\..",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  // Spaces, parentheses and digits are still accepted in a driver name.
  EXPECT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, u"TLX (a) 2", {{u"A.DLL", "a"}}));
}

TEST_F(SpoolerTest, TestPrinterRefusesADevModeWhoseSizeFieldsDisagree) {
  std::vector<BYTE> image = kov::MakeDevMode(PublicPart(1), Pattern(40, 1).data(), 40);
  // Dropping the last byte makes the image shorter than dmSize + dmDriverExtra claims.
  image.pop_back();  // one byte shorter than dmSize + dmDriverExtra
  EXPECT_FALSE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", image));
  // A call with an empty image and a ten-byte vector in the next argument also fails.
  EXPECT_FALSE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", {}, std::vector<BYTE>(10)));
  HANDLE h = nullptr;
  // Neither refused call left a printer behind.
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));
}

// A stored default cut short on disk is dropped, not handed out with size
// fields that reach past its end.
TEST_F(SpoolerTest, TruncatedStoredDevModeReadsAsNone) {
  const std::vector<BYTE> priv = Pattern(64, 5);
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", kov::MakeDevMode(PublicPart(9), priv.data(), priv.size())));
  int cut = 0;
  // Finds the stored default file on disk and cuts 10 bytes off its end.
  for (const auto& e : std::filesystem::recursive_directory_iterator(kov::MachineRoot() + "/spool/printers"))
    if (e.path().filename() == "devmode.bin") {
      std::filesystem::resize_file(e.path(), std::filesystem::file_size(e.path()) - 10);
      ++cut;
    }
  // Exactly one such file must exist; otherwise the cut did not hit this printer's default.
  ASSERT_EQ(cut, 1);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));
  const std::vector<BYTE> buf = GetInfo(h, 2);
  ASSERT_FALSE(buf.empty());
  // The record still reads, but the cut default comes back as none.
  EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pDevMode, nullptr);
  ClosePrinter(h);
}

TEST_F(SpoolerTest, UnknownPrinterCannotBeOpened) {
  // Set to a non-null value so the test can see that a failed open clears it.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Nobody"), &h, nullptr));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_FALSE(OpenPrinterW(nullptr, &h, nullptr));
}

// A printer this process found is found again as the store has it now:
// another process deletes it, makes another printer in its folder and makes
// it again in another folder, or renames it; each name then opens the
// printer that has it, and a name no printer has opens none.
TEST_F(SpoolerTest, APrinterIsFoundAsAnotherProcessLeftTheStore) {
  const auto inChild = another_process::Runs;
  // The port each name opens ("" for none).
  const auto portOf = [](const char16_t* name) {
    std::u16string n = name;
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return std::u16string();
    const std::vector<BYTE> info = GetInfo(h, 2);
    ClosePrinter(h);
    return info.empty() ? std::u16string(u"(no record)")
                        : std::u16string(reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pPortName);
  };
  ASSERT_TRUE(kov::AddTestPrinter(u"Alpha", u"TLX", u"LPT1:", {}));
  ASSERT_EQ(portOf(u"Alpha"), u"LPT1:");
  ASSERT_TRUE(inChild([] {
    std::u16string alpha = u"Alpha";
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    // The chain stops at the first failing step; ClosePrinter runs only after a successful delete.
    const bool deleted = OpenPrinterW(alpha.data(), &h, &admin) && DeletePrinter(h) && ClosePrinter(h);
    return deleted && kov::AddTestPrinter(u"Beta", u"TLX", u"LPT2:", {}) &&
           kov::AddTestPrinter(u"Alpha", u"TLX", u"LPT3:", {});
  }));
  // Alpha now resolves to the record made last, on LPT3:, not to the one this process first saw.
  EXPECT_EQ(portOf(u"Alpha"), u"LPT3:");
  EXPECT_EQ(portOf(u"Beta"), u"LPT2:");
  ASSERT_TRUE(inChild([] {
    std::u16string beta = u"Beta", gamma = u"Gamma";
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(beta.data(), &h, &admin)) return false;
    PRINTER_INFO_2W info{};
    info.pPrinterName = gamma.data();
    // A level-2 set carrying only a new name renames the printer.
    const bool renamed = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
    ClosePrinter(h);
    return renamed;
  }));
  // The old name opens nothing, while the new name opens the same printer on LPT2:.
  EXPECT_EQ(portOf(u"Beta"), u"");
  EXPECT_EQ(portOf(u"Gamma"), u"LPT2:");
}

}  // namespace

namespace {

// A user without settings of their own starts from the printer's default.
TEST(SpoolerUserDefault, Level9AnswersACopyOfThePrintersDefault) {
  kov::TestMachineRoot root;
  DEVMODEW pub{};
  pub.dmSize = sizeof pub;
  // Orientation is the one non-zero public field, so the byte comparison checks that it was kept.
  pub.dmOrientation = 2;
  const std::vector<BYTE> priv(40, 7);
  const std::vector<BYTE> dm = kov::MakeDevMode(pub, priv.data(), priv.size());
  ASSERT_TRUE(kov::AddTestPrinter(u"P", u"D", u"LPT1:", dm));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &h, nullptr));
  DWORD needed = 0;
  // The size query's result is not checked here; only the reported size is used.
  GetPrinterW(h, 9, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 9, buf.data(), needed, &needed));
  const DEVMODEW* got = reinterpret_cast<PRINTER_INFO_9W*>(buf.data())->pDevMode;
  ASSERT_NE(got, nullptr);
  // With no user default stored, level 9 hands back the printer's own default, byte for byte.
  EXPECT_EQ(std::memcmp(got, dm.data(), dm.size()), 0);
  // Reading level 9 added no printer; P is still the only one.
  EXPECT_EQ(kov::PrinterNames(), std::vector<std::u16string>{u"P"});
  ClosePrinter(h);
}

}  // namespace

namespace {

// A printer deleted, or a machine process's record removed, after its
// folder was swapped for a link out of the root: nothing outside the root
// is removed, and the call fails; in a plain folder both go as they did.
TEST(SpoolerFolders, RemovalsFollowNoLinkSwappedInForTheirFolder) {
  namespace fs = std::filesystem;
  // Runs once with plain folders and once with each folder swapped for a link to a copy outside
  // the root.
  for (const bool swapped : {false, true}) {
    kov::TestMachineRoot machine;
    // The outside copy is a sibling of the root, so removing the root does not reach it.
    const fs::path root = machine.Path(), outside = root.string() + ".outside";
    ASSERT_TRUE(kov::InstallTestDriver(kov::kEnvironmentX64, u"D", {{u"KOVZUNI.DLL", "so"}}));
    ASSERT_TRUE(kov::AddTestPrinter(u"Swapped", u"D", u"LPT1:", {}));
    std::u16string name = u"Swapped";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
    ASSERT_TRUE(kov::AddMachineProcess("tool.exe", 4242));
    if (swapped) {
      // The same folders, moved out of the root, a link in their place.
      fs::create_directories(outside);
      for (const char* folder : {"spool/printers", "processes"}) {
        fs::create_directories((outside / folder).parent_path());
        // Each folder is moved out, and a directory link pointing to it takes its place.
        fs::rename(root / folder, outside / folder);
        fs::create_directory_symlink(outside / folder, root / folder);
      }
    }
    // With links in place, both removals must fail; with plain folders, both succeed.
    EXPECT_EQ(DeletePrinter(h), swapped ? FALSE : TRUE) << "swapped " << swapped;
    EXPECT_EQ(kov::RemoveMachineProcess(4242), !swapped) << "swapped " << swapped;
    ClosePrinter(h);
    if (swapped) {
      // The printer's files and the process record must survive outside the root.
      EXPECT_TRUE(fs::exists(outside / "spool/printers/1/printer.ini"));
      EXPECT_TRUE(fs::exists(outside / "processes/4242.ini"));
    } else {
      EXPECT_FALSE(fs::exists(root / "spool/printers/1"));
      EXPECT_FALSE(fs::exists(root / "processes/4242.ini"));
    }
    // Removes the outside copy so the next pass starts without it.
    fs::remove_all(outside);
  }
}

}  // namespace
