/*
 * Tests for the machine root that the kernel layer maps Windows paths into, for the machine
 * settings file kept in that root, and for the system-information calls that answer from those
 * settings. Most tests create a kov::TestMachineRoot first, because path mapping, settings reads
 * and the API answers all depend on it, and its lifetime bounds the root on disk. Settings handed
 * to its constructor are what ReadMachineSettings and calls such as GetSystemInfo, GetVersionExW
 * and GetWindowsDirectoryW must report back. Failing rows are told apart by their index in the
 * assertion message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"

namespace {

namespace fs = std::filesystem;

// Drive letters become lower-case folders under the root, and existing entries are matched without
// case. Map.LBPM is created with mixed case so row 1 can show that the spelling on disk wins over
// the request's. Parts that do not exist, such as x.dll or new\deeper, keep the spelling they were
// given.
TEST(MachineRoot, MapsWindowsPathsIntoTheRootResolvingCase) {
  kov::TestMachineRoot machine;
  const std::string root = machine.Path();
  fs::create_directories(root + "/c/Program Files/Kov");
  std::ofstream(root + "/c/Program Files/Kov/Map.LBPM") << "x";

  // Each row pairs a Windows-style request with the exact host path MapPath must produce for it.
  const struct {
    const char* windows;
    std::string host;
  } rows[] = {
      /*0*/ {"C:\\WINDOWS\\SYSTEM32\\x.dll", root + "/c/Windows/system32/x.dll"},
      /*1*/ {"c:/program files/KOV/map.lbpm", root + "/c/Program Files/Kov/Map.LBPM"},
      /*2*/ {"\\Windows\\x", root + "/c/Windows/x"},  // rooted: drive C
      /*3*/ {"D:\\data\\f.bin", root + "/d/data/f.bin"},
      /*4*/ {"C:\\Windows\\..\\..\\..\\etc", root + "/c/etc"},  // never above the drive
      /*5*/ {"C:\\Windows\\.\\new\\deeper", root + "/c/Windows/new/deeper"},
      /*6*/ {"C:\\Windows\\name. ", root + "/c/Windows/name"},  // trailing dots and blanks go
      /*7*/ {"\\\\?\\C:\\Windows", root + "/c/Windows"},
      /*8*/ {"/tmp/host.txt", "/tmp/host.txt"},  // host paths pass unchanged
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string host;
    ASSERT_TRUE(kov::MapPath(std::string_view(rows[i].windows), &host)) << "row " << i;
    EXPECT_EQ(host, rows[i].host) << "row " << i;
  }

  // MapPath must return false for each of these: an empty path, a server share, the characters <
  // and ?, and a colon after the drive part.
  const char* refused[] = {"", "\\\\server\\share\\x", "C:\\a<b", "C:\\a\\b?", "C:\\con:x"};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    std::string host;
    EXPECT_FALSE(kov::MapPath(std::string_view(refused[i]), &host)) << "refused row " << i;
  }
}

// A host path inside a one-letter drive folder of the root comes back in drive-letter form with
// backslashes, and a bare drive folder gives "D:\". Paths outside the root, and root folders that
// are not drives such as registry, come back unchanged.
TEST(MachineRoot, WindowsPathOfReversesTheMapping) {
  kov::TestMachineRoot machine;
  EXPECT_EQ(kov::WindowsPathOf(machine.Path() + "/c/Windows/x.dll"), "C:\\Windows\\x.dll");
  EXPECT_EQ(kov::WindowsPathOf(machine.Path() + "/d"), "D:\\");
  EXPECT_EQ(kov::WindowsPathOf("/usr/lib/x.so"), "/usr/lib/x.so");
  EXPECT_EQ(kov::WindowsPathOf(machine.Path() + "/registry/HKLM.reg"),
            machine.Path() + "/registry/HKLM.reg");
}

TEST(MachineRoot, WithoutRootDrivePathsAreRefused) {
  // The value is copied into keep before unsetenv because the string getenv returned may be
  // overwritten by later environment changes. It is restored only if it was set, so later tests
  // see the environment they started with.
  const char* saved = std::getenv("KOV_ROOT");
  const std::string keep = saved ? saved : "";
  unsetenv("KOV_ROOT");
  std::string host;
  // The error is cleared first so the check below sees the error MapPath set, not one left over
  // from earlier.
  SetLastError(0);
  EXPECT_FALSE(kov::MapPath(std::string_view("C:\\Windows"), &host));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  if (saved) setenv("KOV_ROOT", keep.c_str(), 1);
}

TEST(MachineRoot, TestRootIsRemovedAndFormerRootRestored) {
  // The outer KOV_ROOT names a folder that need not exist. It only has to be visible again once
  // the test root is gone, which shows that TestMachineRoot overrides it while alive and restores
  // it afterwards.
  setenv("KOV_ROOT", "/nonexistent/outer", 1);
  std::string inner;
  {
    kov::TestMachineRoot machine;
    inner = machine.Path();
    EXPECT_EQ(kov::MachineRoot(), inner);
    // A fresh root already holds the spooler driver folders for both x64 and w32x86 and the public
    // documents folder.
    EXPECT_TRUE(fs::is_directory(inner + "/c/Windows/system32/spool/drivers/x64/3"));
    EXPECT_TRUE(fs::is_directory(inner + "/c/Windows/system32/spool/drivers/w32x86/3"));
    EXPECT_TRUE(fs::is_directory(inner + "/c/Users/Public/Documents"));
  }
  EXPECT_FALSE(fs::exists(inner));
  EXPECT_EQ(kov::MachineRoot(), "/nonexistent/outer");
  unsetenv("KOV_ROOT");
}

// hasIsWow64Process is left at its default and reads back true. Because windowsDirectory is on
// drive D, the root creates the spooler folders under /d/WinNT rather than /c/Windows.
TEST(MachineSettings, RoundTripThroughTheSettingsFile) {
  kov::MachineSettings s;
  s.processorArchitecture = 6;
  s.wow64 = true;
  s.majorVersion = 5;
  s.minorVersion = 2;
  s.productType = 3;
  s.defaultLangId = 2052;
  s.windowsDirectory = "D:\\WinNT";
  s.hasGetNativeSystemInfo = false;
  kov::TestMachineRoot machine(s);
  const kov::MachineSettings r = kov::ReadMachineSettings();
  EXPECT_EQ(r.processorArchitecture, 6);
  EXPECT_TRUE(r.wow64);
  EXPECT_EQ(r.majorVersion, 5u);
  EXPECT_EQ(r.minorVersion, 2u);
  EXPECT_EQ(r.productType, 3);
  EXPECT_EQ(r.defaultLangId, 2052);
  EXPECT_EQ(r.windowsDirectory, "D:\\WinNT");
  EXPECT_FALSE(r.hasGetNativeSystemInfo);
  EXPECT_TRUE(r.hasIsWow64Process);
  EXPECT_TRUE(fs::is_directory(machine.Path() + "/d/WinNT/system32/spool/drivers/x64/3"));
}

// The settings are kept between calls, yet every change of the file shows
// at once: a file replaced, one rewritten in place at the same size, another
// root, a file that is gone or no regular file.
TEST(MachineSettings, EveryChangeOfTheFileShowsAtOnce) {
  kov::TestMachineRoot machine;
  // machine.ini at the top of the root is the settings file that each row changes behind the kept
  // settings.
  const std::string file = machine.Path() + "/machine.ini";
  // Same inode, same size: only the modification time tells (set a second
  // on, as a clock tick between two writes would).
  const auto writeInPlace = [&file](const std::string& text) {
    const fs::file_time_type before = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << text;
    fs::last_write_time(file, before + std::chrono::seconds(1));
  };
  const struct {
    std::function<void()> change;
    int langId;
  } rows[] = {
      /* 0*/ {[] {
                kov::MachineSettings s = kov::ReadMachineSettings();
                s.defaultLangId = 1031;
                kov::WriteMachineSettings(s);
              },
              1031},
      /* 1*/ {[&] {
                std::ofstream(file, std::ios::binary) << "[Machine]\nDefaultLangId=2052\n";
              },
              2052},
      /* 2*/ {[&] { writeInPlace("[Machine]\nDefaultLangId=1041\n"); }, 1041},
      /* 3*/ {[&] { fs::remove(file); }, kov::MachineSettings().defaultLangId},
      /* 4*/ {[&] { fs::create_directory(file); }, kov::MachineSettings().defaultLangId},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Reading first makes the settings kept, so the read after the change must notice that change
    // instead of answering from memory.
    kov::ReadMachineSettings();  // kept from here
    rows[i].change();
    EXPECT_EQ(kov::ReadMachineSettings().defaultLangId, rows[i].langId) << "row " << i;
  }
  // A second root with other settings must answer 1036 from its own file. Settings kept from the
  // first root must not leak into it.
  fs::remove(file);
  kov::MachineSettings other;
  other.defaultLangId = 1036;
  kov::TestMachineRoot second(other);
  EXPECT_EQ(kov::ReadMachineSettings().defaultLangId, 1036);
}

// Only the WOW64 row changes what the process sees: architecture 9 is reported as 0 by
// GetSystemInfo, while GetNativeSystemInfo keeps 9. Every other architecture passes through
// unchanged in both calls.
TEST(SystemInfo, ArchitectureAsTheProcessAndTheMachineSeeIt) {
  const struct {
    WORD arch;
    bool wow64;
    WORD seenByProcess;
  } rows[] = {
      /*0*/ {9, false, 9},
      /*1*/ {9, true, 0},  // a 32-bit process on 64-bit Windows sees x86
      /*2*/ {6, false, 6},
      /*3*/ {0, false, 0},
      /*4*/ {12, false, 12},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    kov::MachineSettings s;
    s.processorArchitecture = rows[i].arch;
    s.wow64 = rows[i].wow64;
    s.numberOfProcessors = 3;
    kov::TestMachineRoot machine(s);
    SYSTEM_INFO si{}, native{};
    GetSystemInfo(&si);
    GetNativeSystemInfo(&native);
    EXPECT_EQ(si.wProcessorArchitecture, rows[i].seenByProcess) << "row " << i;
    EXPECT_EQ(native.wProcessorArchitecture, rows[i].arch) << "row " << i;
    EXPECT_EQ(si.dwNumberOfProcessors, 3u) << "row " << i;
    // wow starts at 7, which is neither TRUE nor FALSE, so the check below proves IsWow64Process
    // wrote the flag.
    BOOL wow = 7;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow)) << "row " << i;
    EXPECT_EQ(wow, rows[i].wow64 ? TRUE : FALSE) << "row " << i;
  }
}

// With isWow64ProcessFails set, the call fails even for the current process. An unknown handle
// fails with ERROR_INVALID_HANDLE left as the last error.
TEST(SystemInfo, IsWow64ProcessCanBeMadeToFail) {
  kov::MachineSettings s;
  s.isWow64ProcessFails = true;
  kov::TestMachineRoot machine(s);
  BOOL wow = 0;
  EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), &wow));
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(0x1234), &wow));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The service pack text is built from servicePackMajor, so 3 gives "Service Pack 3". Both the
// plain and the extended record size are accepted. Size 12 matches neither, so the call fails and
// leaves dwMajorVersion at 0.
TEST(SystemInfo, VersionNeedsAKnownRecordSize) {
  kov::MachineSettings s;
  s.majorVersion = 5;
  s.minorVersion = 1;
  s.productType = 1;
  s.servicePackMajor = 3;
  kov::TestMachineRoot machine(s);

  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(&ex));
  EXPECT_EQ(ex.dwMajorVersion, 5u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.wServicePackMajor, 3);
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 3");

  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  EXPECT_TRUE(GetVersionExW(&plain));

  OSVERSIONINFOEXW bad{};
  bad.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExW(&bad));
  EXPECT_EQ(bad.dwMajorVersion, 0u);
}

// When the buffer is large enough, the count excludes the terminator: "C:\Windows" gives 10. When
// it is too small, or null with size 0, the count needed includes the terminator: 11. The narrow
// and wide system directory calls agree on 19. The temp path ends in a backslash, giving 16.
TEST(SystemInfo, DirectoriesAnswerWithSizeRules) {
  kov::MachineSettings s;
  s.defaultLangId = 2052;
  kov::TestMachineRoot machine(s);
  EXPECT_EQ(GetSystemDefaultLangID(), 2052);

  WCHAR wide[64];
  EXPECT_EQ(GetWindowsDirectoryW(wide, 64), 10u);
  EXPECT_EQ(std::u16string(wide), u"C:\\Windows");
  EXPECT_EQ(GetWindowsDirectoryW(wide, 10), 11u);  // needs 11 with the terminator
  EXPECT_EQ(GetWindowsDirectoryW(nullptr, 0), 11u);
  char narrow[64];
  EXPECT_EQ(GetSystemDirectoryA(narrow, 64), 19u);
  EXPECT_STREQ(narrow, "C:\\Windows\\system32");
  EXPECT_EQ(GetSystemDirectoryW(wide, 64), 19u);

  char temp[64];
  EXPECT_EQ(GetTempPathA(64, temp), 16u);
  EXPECT_STREQ(temp, "C:\\Windows\\Temp\\");
}

TEST(SystemInfo, CommonDocumentsFolderCreatedOnlyWhenAsked) {
  kov::MachineSettings s;
  s.commonDocuments = "C:\\Shared\\Docs";
  kov::TestMachineRoot machine(s);
  // Removing c/Shared makes the folder absent. With the create flag FALSE the call fails, and with
  // TRUE it creates the folder under the root and answers its Windows path. SHGetFolderPathW
  // rejects the other CSIDL value with E_INVALIDARG.
  fs::remove_all(machine.Path() + "/c/Shared");
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, TRUE));
  EXPECT_EQ(std::u16string(path), u"C:\\Shared\\Docs");
  EXPECT_TRUE(fs::is_directory(machine.Path() + "/c/Shared/Docs"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, path), S_OK);
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path), E_INVALIDARG);
}

}  // namespace
