/*
 * Tests the loader against a host shared library, the probe, which SetUp copies into the machine's
 * driver and system folders. LoadLibraryA/W find it by Windows path, by plain name or by host
 * path, and GetProcAddress resolves only its own exports; any other name gives
 * ERROR_PROC_NOT_FOUND. Pseudo modules (kernel32, shell32, user32, comdlg32) answer from the
 * machine. MachineSettings, SetSystemExportPresent, SetSystemModulePresent and
 * RegisterSystemExport decide which of their exports and modules exist. Each test builds its own
 * kov::TestMachineRoot before calling the loader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/host_io.h"
#include "platform/kernel/actctx.h"
#include "platform/resources/resources.h"
#include "platform/kernel/files.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"

namespace {

namespace fs = std::filesystem;

// Ends in a backslash so a file name can be appended. The first test expects GetModuleFileNameW to
// give this path plus "Probe.dll", in this exact case.
constexpr char kDriverDir[] = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One copy goes in the driver folder for the mapped-path test and one in system32 for the
    // plain-name lookups.
    fs::copy_file(KOV_PLATFORM_PROBE, machine.Host(std::string(kDriverDir) + "Probe.dll"));
    fs::copy_file(KOV_PLATFORM_PROBE, machine.Host("C:\\Windows\\system32\\Probe.dll"));
  }
  kov::TestMachineRoot machine;
};

TEST_F(LoaderTest, LoadsByMappedPathAndResolvesOnlyItsOwnExports) {
  // Differs in case from the copied path in the drive letter, WINDOWS, System32, SPOOL and
  // probe.DLL, so the load works only if mapping to host paths ignores case.
  HMODULE m = LoadLibraryA("c:\\WINDOWS\\System32\\SPOOL\\drivers\\x64\\3\\probe.DLL");
  ASSERT_NE(m, nullptr) << kov::KovLoaderError();
  using Add = int (*)(int, int);
  auto add = reinterpret_cast<Add>(GetProcAddress(m, "KovProbeAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  // Each row must fail: an unknown name, the right name in the wrong case (lookup keeps case), and
  // malloc, which the probe uses from the C library but does not export.
  const char* missing[] = {"KovProbeMissing", "kovprobeadd", "malloc"};
  for (std::size_t i = 0; i < std::size(missing); ++i) {
    // Cleared on each row so that an error left by an earlier row cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, missing[i]), nullptr) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << "row " << i;
  }

  WCHAR name[MAX_PATH];
  const std::u16string expected = kov::Utf8ToUtf16(std::string(kDriverDir) + "Probe.dll");
  // The returned length excludes the terminator. The name keeps the case of the copy made in
  // SetUp, not the case passed to LoadLibraryA.
  EXPECT_EQ(GetModuleFileNameW(m, name, MAX_PATH), expected.size());
  EXPECT_EQ(std::u16string(name), expected);
  char small[8];
  // The full name does not fit in 8 chars, so the call returns the buffer size and sets
  // ERROR_INSUFFICIENT_BUFFER. It writes 7 chars plus the terminator: C, :, \, W, i, n, d.
  EXPECT_EQ(GetModuleFileNameA(m, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(small, "C:\\Wind");

  // The first call drops the one reference. After that the handle names no module, so a second
  // free fails and a lookup sets ERROR_INVALID_HANDLE.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetProcAddress(m, "KovProbeAdd"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(LoaderTest, PlainNamesAreLookedForInTheSystemDirectory) {
  // A bare name with no extension and an upper-case name with one both find the system32 copy.
  for (const char* name : {"probe", "PROBE.DLL"}) {
    HMODULE m = LoadLibraryA(name);
    ASSERT_NE(m, nullptr) << name << ": " << kov::KovLoaderError();
    EXPECT_NE(GetProcAddress(m, "KovProbeAlloc"), nullptr) << name;
    FreeLibrary(m);
  }
  // A host path is loaded as it is.
  HMODULE m = LoadLibraryA(KOV_PLATFORM_PROBE);
  ASSERT_NE(m, nullptr) << kov::KovLoaderError();
  FreeLibrary(m);
}

TEST_F(LoaderTest, MissingAndBrokenLibrariesFail) {
  // Written straight to the host path, so the file exists but is no library. Row 2 therefore
  // expects ERROR_BAD_EXE_FORMAT rather than not found.
  std::ofstream(machine.Host("C:\\Windows\\system32\\Broken.dll")) << "not a library";
  const struct {
    const char* path;
    LONG error;
  } rows[] = {
      /*0*/ {"C:\\Windows\\system32\\Absent.dll", ERROR_MOD_NOT_FOUND},
      /*1*/ {"Absent.dll", ERROR_MOD_NOT_FOUND},
      /*2*/ {"C:\\Windows\\system32\\Broken.dll", ERROR_BAD_EXE_FORMAT},
      /*3*/ {"C:\\Windows\\system32", ERROR_MOD_NOT_FOUND},  // a folder
      /*4*/ {"C:\\Other\\kernel32.dll", ERROR_MOD_NOT_FOUND},  // no pseudo module elsewhere
  };
  // Rows tell absence (a full path, a plain name, a folder, a kernel32 outside system32) apart
  // from a bad file. Row 4 shows the pseudo kernel32 is not found by a path outside system32.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(rows[i].path), nullptr) << "row " << i;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(rows[i].error)) << "row " << i;
  }
  // An empty wide name fails as well; only the result is checked here.
  EXPECT_EQ(LoadLibraryW(u""), nullptr);
}

TEST(PseudoModules, Kernel32AnswersTheRunTimeLookups) {
  kov::MachineSettings s;
  // With wow64 set, the pseudo IsWow64Process reports TRUE for the current process.
  s.wow64 = true;
  kov::TestMachineRoot machine(s);
  WCHAR system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string full = std::u16string(system) + u"\\kernel32.dll";
  // Three spellings: the file name, upper case without extension, and the full path built from
  // GetSystemDirectoryW. Each gives the same exports and the same file name.
  for (const char16_t* name : {u"kernel32.dll", u"KERNEL32", full.c_str()}) {
    HMODULE k = LoadLibraryW(name);
    ASSERT_NE(k, nullptr);
    using IsWow64 = BOOL (*)(HANDLE, PBOOL);
    auto isWow64 = reinterpret_cast<IsWow64>(GetProcAddress(k, "IsWow64Process"));
    ASSERT_NE(isWow64, nullptr);
    BOOL wow = FALSE;
    EXPECT_TRUE(isWow64(GetCurrentProcess(), &wow));
    EXPECT_TRUE(wow);
    EXPECT_NE(GetProcAddress(k, "GetNativeSystemInfo"), nullptr);
    // Only the looked-up run-time functions are offered; CreateProcessW resolves to nothing.
    EXPECT_EQ(GetProcAddress(k, "CreateProcessW"), nullptr);
    WCHAR file[MAX_PATH];
    GetModuleFileNameW(k, file, MAX_PATH);
    EXPECT_EQ(std::u16string(file), u"C:\\Windows\\system32\\kernel32.dll");
    EXPECT_TRUE(FreeLibrary(k));
  }
}

TEST(PseudoModules, SettingsCanHideKernel32Exports) {
  kov::MachineSettings s;
  // Hiding these two leaves the module loadable and GetSystemInfo still resolvable.
  s.hasIsWow64Process = false;
  s.hasGetNativeSystemInfo = false;
  kov::TestMachineRoot machine(s);
  HMODULE k = LoadLibraryA("kernel32.dll");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(GetProcAddress(k, "IsWow64Process"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(k, "GetNativeSystemInfo"), nullptr);
  EXPECT_NE(GetProcAddress(k, "GetSystemInfo"), nullptr);
}

TEST(PseudoModules, Shell32GivesTheSpecialFolderFunction) {
  kov::TestMachineRoot machine;
  HMODULE shell = LoadLibraryW(u"Shell32.dll");
  ASSERT_NE(shell, nullptr);
  using GetFolder = BOOL (*)(HWND, LPWSTR, int, BOOL);
  auto get = reinterpret_cast<GetFolder>(GetProcAddress(shell, "SHGetSpecialFolderPathW"));
  ASSERT_NE(get, nullptr);
  WCHAR path[MAX_PATH];
  // The fourth argument is TRUE, and the common documents folder comes back as the machine's
  // public documents path.
  ASSERT_TRUE(get(nullptr, path, CSIDL_COMMON_DOCUMENTS, TRUE));
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Public\\Documents");
}

}  // namespace

namespace {

// System modules a test makes present or absent, as older systems lack them.
TEST(SystemModules, PresentOrAbsentPerTest) {
  kov::TestMachineRoot root;
  // The destructor also runs when an ASSERT returns early, so hidden or replaced exports don't
  // carry into later tests.
  struct Reset {
    ~Reset() { kov::ResetSystemModules(); }
  } reset;
  HMODULE user32 = LoadLibraryW(u"user32.dll");
  ASSERT_NE(user32, nullptr);
  using DpiFn = UINT (*)(HWND);
  auto dpi = reinterpret_cast<DpiFn>(GetProcAddress(user32, "GetDpiForWindow"));
  ASSERT_NE(dpi, nullptr);
  int window = 0;
  EXPECT_EQ(dpi(&window), 96u);
  ASSERT_NE(LoadLibraryW(u"comdlg32"), nullptr);
  WCHAR path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(user32, path, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\system32\\user32.dll");

  // Hiding one export leaves user32 loaded. Hiding the module makes later loads of comdlg32 fail
  // with ERROR_MOD_NOT_FOUND.
  kov::SetSystemExportPresent("user32.dll", "GetDpiForWindow", false);
  EXPECT_EQ(GetProcAddress(user32, "GetDpiForWindow"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  kov::SetSystemModulePresent("comdlg32.dll", false);
  EXPECT_EQ(LoadLibraryW(u"comdlg32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // A registered export replaces the stand-in.
  kov::ResetSystemModules();
  // The unary + turns the captureless lambda into a plain function pointer that can be cast to
  // FARPROC. The handle obtained earlier resolves to the new function without a reload.
  kov::RegisterSystemExport("user32.dll", "GetDpiForWindow",
                            reinterpret_cast<FARPROC>(+[](HWND) -> UINT { return 144; }));
  dpi = reinterpret_cast<DpiFn>(GetProcAddress(user32, "GetDpiForWindow"));
  EXPECT_EQ(dpi(&window), 144u);
  kov::RegisterSystemExport("user32.dll", "GetDpiForWindow",
                            reinterpret_cast<FARPROC>(+[](HWND h) -> UINT { return h ? 96 : 0; }));
}

TEST(SystemModules, ActivationContextsFromKernel32) {
  kov::TestMachineRoot root;
  struct Reset {
    ~Reset() { kov::ResetSystemModules(); }
  } reset;
  HMODULE kernel32 = LoadLibraryW(u"kernel32.dll");
  // The four activation-context functions come from the pseudo kernel32 and are typed with the
  // PFN_ aliases.
  auto create = reinterpret_cast<PFN_CreateActCtxW>(GetProcAddress(kernel32, "CreateActCtxW"));
  auto activate = reinterpret_cast<PFN_ActivateActCtx>(GetProcAddress(kernel32, "ActivateActCtx"));
  auto deactivate = reinterpret_cast<PFN_DeactivateActCtx>(GetProcAddress(kernel32, "DeactivateActCtx"));
  auto release = reinterpret_cast<PFN_ReleaseActCtx>(GetProcAddress(kernel32, "ReleaseActCtx"));
  ASSERT_TRUE(create && activate && deactivate && release);

  // A manifest file: the context records what it asks for.
  const std::string manifest =
      "<?xml version=\"1.0\"?>\n<assembly manifestVersion=\"1.0\">\n<dependency><dependentAssembly>\n"
      "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/>\n"
      "</dependentAssembly></dependency>\n<application><windowsSettings>\n"
      "<dpiAware>true</dpiAware>\n</windowsSettings></application>\n</assembly>\n";
  // The folder must exist before the manifest and the plain text file can be written to its host
  // path.
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\app"));
  ASSERT_TRUE(kov::detail::WriteFileAtomic(root.Host("C:\\app\\app.manifest"), manifest));
  ASSERT_TRUE(kov::detail::WriteFileAtomic(root.Host("C:\\app\\notes.txt"), "no manifest"));
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.lpSource = u"C:\\app\\app.manifest";
  // Creation reads the manifest. The common-controls dependency gives its version and dpiAware
  // gives "true"; dpiAwareness is absent, so it stays empty.
  HANDLE h = create(&context);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  kov::ActivationContextInfo info;
  ASSERT_TRUE(kov::QueryActivationContextInfo(h, &info));
  EXPECT_EQ(info.commonControlsVersion, "6.0.0.0");
  EXPECT_EQ(info.dpiAware, "true");
  EXPECT_EQ(info.dpiAwareness, "");
  ULONG_PTR outer = 0, inner = 0;
  // Activations nest: deactivating the outer cookie while the inner one is active fails, so
  // cookies must come off innermost first.
  ASSERT_TRUE(activate(h, &outer));
  ASSERT_TRUE(activate(h, &inner));
  EXPECT_FALSE(deactivate(0, outer));  // not the innermost
  EXPECT_TRUE(deactivate(0, inner));
  EXPECT_TRUE(deactivate(0, outer));
  // Once released, the handle is unknown to QueryActivationContextInfo.
  release(h);
  EXPECT_FALSE(kov::QueryActivationContextInfo(h, &info));

  // Text that is no manifest, and a module without a manifest resource.
  context.lpSource = u"C:\\app\\notes.txt";
  EXPECT_EQ(create(&context), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), 14001u);  // no activation context could be made
  const std::u16string module = kov::Utf8ToUtf16(KOV_PLATFORM_PROBE);
  // With this flag, lpSource names a module and resource 2 is looked up in it. The probe has none,
  // hence ERROR_RESOURCE_DATA_NOT_FOUND. The flag stays set for the missing module below.
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = module.c_str();
  context.lpResourceName = MakeIntResourceW(2);
  EXPECT_EQ(create(&context), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

  context.lpSource = u"C:\\no\\such.dll";
  EXPECT_EQ(create(&context), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Hiding the export makes a later lookup on the already loaded kernel32 fail too.
  kov::SetSystemExportPresent("kernel32.dll", "CreateActCtxW", false);
  EXPECT_EQ(GetProcAddress(kernel32, "CreateActCtxW"), nullptr);
}

}  // namespace
