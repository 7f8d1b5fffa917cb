// The simulated machine: one root folder (environment variable KOV_ROOT) that
// holds every piece of "Windows" state of one machine, the mapping of Windows
// paths into it, and the machine settings that the system-information calls
// answer from.
//
// Layout under the root:
//   machine.ini            machine settings (section "Machine")
//   c/ d/ ...              drive letters; "C:\Windows\x" is $KOV_ROOT/c/Windows/x
//   registry/HKLM.reg ...  registry hives (see registry.h)
//   spool/printers/<n>/    one folder per printer (see spooler.h)
//   spool/forms.txt        the forms users and drivers added (see forms.h)
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

namespace kov {

// Values the system-information calls report. Defaults: a 64-bit Windows 10
// workstation, English (1033), Windows in "C:\Windows".
struct MachineSettings {
  // Native processor architecture: 9 AMD64, 6 IA-64, 0 x86, other values as
  // given. GetNativeSystemInfo reports it; GetSystemInfo reports 0 (x86) in
  // a WOW64 process and this value otherwise.
  WORD processorArchitecture = 9;
  // The process is a 32-bit one on 64-bit Windows (IsWow64Process).
  bool wow64 = false;
  DWORD numberOfProcessors = 4;
  DWORD majorVersion = 10;
  DWORD minorVersion = 0;
  DWORD buildNumber = 19045;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  BYTE productType = 1;  // 1 workstation, 2 domain controller, 3 server
  WORD servicePackMajor = 0;
  LANGID defaultLangId = 1033;
  // The ANSI code page (strings.h): 65001 UTF-8, 936 Chinese, 1252 Western.
  UINT ansiCodePage = 65001;
  std::string windowsDirectory = "C:\\Windows";   // Windows form, no trailing '\'
  std::string commonDocuments = "C:\\Users\\Public\\Documents";
  std::string tempDirectory = "C:\\Windows\\Temp";
  std::string programFiles = "C:\\Program Files";
  std::string programFilesX86 = "C:\\Program Files (x86)";
  // What the pseudo module "kernel32.dll" exports (see loader.h), so the
  // fallbacks of code that looks these up at run time can be exercised.
  bool hasIsWow64Process = true;
  bool hasGetNativeSystemInfo = true;
  // IsWow64Process answers FALSE (ERROR_ACCESS_DENIED) instead of success.
  bool isWow64ProcessFails = false;
};

// The machine root from KOV_ROOT (no trailing '/'); empty when it is unset.
std::string MachineRoot();

// Settings from $KOV_ROOT/machine.ini; defaults for every missing entry (and
// all defaults when there is no root or no file).
MachineSettings ReadMachineSettings();
// A number that changes whenever the settings above are read again (another
// root, another content of machine.ini; 0 for the defaults): what a caller
// made of them stays good while it is the same. Costs one stat.
uint64_t MachineSettingsGeneration();
// Writes $KOV_ROOT/machine.ini (atomically). False without a root or on an
// I/O error.
bool WriteMachineSettings(const MachineSettings& settings);

// Maps a Windows path to the host path under the root.
//   "C:\Windows\x.dll"  -> $KOV_ROOT/c/Windows/x.dll (drive letter lower-cased)
//   "\x\y"              -> the same on drive C:
//   "x\y" (relative)    -> relative to the host's current directory (on drive
//                          C: once RestrictHostPaths below was called)
//   "/host/path"        -> taken as a host path unchanged (lets tests and tools
//                          hand in files they made outside the root), unless
//                          RestrictHostPaths below says otherwise
// '/' and '\' both separate; each component is resolved case-insensitively
// against what exists, and a component that does not exist is kept as written
// (so files can be created). "." and ".." are folded. Answers false (and sets
// ERROR_PATH_NOT_FOUND) for an empty path, a UNC or device path, or a drive
// path while KOV_ROOT is unset.
bool MapPath(std::string_view windowsPath, std::string* hostPath);
bool MapPath(std::u16string_view windowsPath, std::string* hostPath);
// From now on in this process, a "/..." path MapPath is given is a host path
// only inside the machine root or one of these host folders (those a
// command line named); any other is read as the machine's "\..." on drive
// C:, and a relative path is taken from the root of C:, so a path a simulated
// program takes from stored settings or a script never reaches a file of the
// host.
void RestrictHostPaths(std::vector<std::string> hostFolders);
// Convenience form: the host path, or empty when the path cannot be mapped.
std::string HostPath(std::string_view windowsPath);

// The reverse: a host path under the root as a Windows path
// ("$KOV_ROOT/c/x/y" -> "C:\x\y"); any other host path is returned unchanged.
std::string WindowsPathOf(const std::string& hostPath);

// Ensures every folder of a Windows path exists under the root (the path
// itself is taken as a folder). False when it cannot be mapped or created.
bool EnsureWindowsDirectory(std::string_view windowsPath);

// A new, empty folder of this process alone: the system's temporary folder
// (with inMemory, /dev/shm where it can be written) and prefix followed by
// six random characters, made by mkdtemp. It is never a name found there, so
// a link or folder planted in advance is not used. "" when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix, bool inMemory = false);
// The same for a folder a killed process must not leave for good: the
// folders of prefix no live process holds are removed first
// (detail::RemoveUnheldFolders), and the new one is held by this process
// (detail::HoldFolder) through *held until that is closed (-1 where the
// system has no such lock: the folder is then never taken for a dead one's).
std::string MakeHeldTemporaryFolder(const std::string& prefix, bool inMemory, int* held);

// Removes folder with everything in it when it goes (nothing while folder is
// empty): a temporary folder is gone on every way out.
struct TemporaryFolderRemoval {
  std::string folder;
  TemporaryFolderRemoval() = default;
  TemporaryFolderRemoval(const TemporaryFolderRemoval&) = delete;
  TemporaryFolderRemoval& operator=(const TemporaryFolderRemoval&) = delete;
  ~TemporaryFolderRemoval();
};

// A fresh machine for one test: makes a temporary root folder, writes the
// given settings, creates the Windows, system, spooler driver, common
// documents and temp folders, and points KOV_ROOT at it. The destructor
// restores the former KOV_ROOT and removes the folder with everything in it.
// One at a time per process (KOV_ROOT is process-wide).
class TestMachineRoot {
 public:
  explicit TestMachineRoot(const MachineSettings& settings = MachineSettings());
  ~TestMachineRoot();
  TestMachineRoot(const TestMachineRoot&) = delete;
  TestMachineRoot& operator=(const TestMachineRoot&) = delete;

  const std::string& Path() const { return m_root; }
  // Host path of a Windows path in this machine.
  std::string Host(std::string_view windowsPath) const { return HostPath(windowsPath); }
  // Rewrites the machine settings.
  void SetSettings(const MachineSettings& settings);

 private:
  std::string m_root;
  std::string m_savedRoot;
  bool m_hadSavedRoot = false;
};

}  // namespace kov
