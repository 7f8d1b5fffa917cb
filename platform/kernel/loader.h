// Loading shared libraries by Windows path.
//
// A path is mapped into the machine root (machine.h) and handed to dlopen; a
// name without a folder is looked for in the system directory and then in the
// Windows directory of the machine (".dll" is appended when the name has no
// extension). The handle is dlopen's, validated on every call.
//
// The system modules (by plain name, or by full path in the system
// directory) need no file; GetProcAddress on them answers this library's own
// functions, or what another platform area registered:
//   kernel32.dll: IsWow64Process, GetNativeSystemInfo (each unless the machine
//                 settings hide it), GetSystemInfo, GetVersionExW, the
//                 activation-context functions (actctx.h) and the WOW64
//                 redirection calls (wow64.h)
//   shell32.dll:  SHGetSpecialFolderPathW, SHGetFolderPathW, ShellExecuteW
//   user32.dll:   GetDpiForWindow (96 for any window until the window engine
//                 registers its own)
//   comdlg32.dll: GetOpenFileNameW and GetSaveFileNameW, which the common
//                 dialogs (user/dialog.cpp) register
//   winspool.drv: DeletePrinterDriverW, DeletePrinterDriverExW and
//                 DeletePrinterDriverPackageW
// A test can make a module or one export absent, as on older systems.
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr LONG ERROR_BAD_EXE_FORMAT = 193;

// Null with ERROR_MOD_NOT_FOUND when the file (or a library it needs) does
// not exist, ERROR_BAD_EXE_FORMAT when it is no loadable library (the host
// loader's message is kept for KovLoaderError below).
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// Null with ERROR_PROC_NOT_FOUND for a missing export (only the library's own
// symbols count, not those of the libraries it uses); ordinals are not
// supported (ERROR_PROC_NOT_FOUND). An unknown handle: ERROR_INVALID_HANDLE.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
// The module's file as a Windows path when it lies under the machine root,
// else its host path. hModule null: the running program; a handle that is no
// loaded module but an address inside one (a module's base address): that
// module. Unknown: 0 with ERROR_MOD_NOT_FOUND. Result: characters
// copied without the terminator; a too small buffer is filled with nSize - 1
// characters and a terminator, answers nSize and sets
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

namespace kov {
// The host loader's message of the last failed load on this thread (empty
// when none), for diagnostics.
const char* KovLoaderError();

// A library file LoadLibrary could not load: the path it was given, the code
// GetLastError then answered, and why (no such file, not a regular file, the
// host loader's message, ...). Loads of system modules are not recorded.
struct FailedLoad {
  std::string library;
  DWORD error = 0;
  std::string reason;
};
// The failed loads of this process since it started or since
// ClearFailedLoads, oldest first (the first 64): a host reads them after a
// run whose code only logs a library it could not load.
std::vector<FailedLoad> FailedLoads();
void ClearFailedLoads();

// module: "kernel32.dll", "shell32.dll", "user32.dll", "comdlg32.dll" or
// "winspool.drv"
// (other names are ignored). Adds or replaces an export.
void RegisterSystemExport(const char* module, const char* name, FARPROC function);
// An absent module fails to load (ERROR_MOD_NOT_FOUND); an absent export is
// not found (ERROR_PROC_NOT_FOUND). Process-wide until reset.
void SetSystemModulePresent(const char* module, bool present);
void SetSystemExportPresent(const char* module, const char* name, bool present);
// Every system module and export present again.
void ResetSystemModules();
// Loads of a system module this process has not freed yet.
int SystemModuleReferences(const char* module);
}  // namespace kov
