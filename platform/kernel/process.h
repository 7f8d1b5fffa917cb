// Processes of the simulated machine: the running program as a simulated
// process (executable name, process id, WOW64 flag), the process snapshot,
// programs started through ShellExecuteW and CreateProcessW (recorded in a
// launch log under the machine root, never executed), and named mutexes and
// events that every process sharing one machine root sees.
//
// Under the root:
//   processes/<pid>.ini   other processes of the machine ("Name=explorer.exe"),
//                         written by tools and tests (AddMachineProcess)
//   launch.log            one line per launch (see LaunchRecord)
//   objects/              named kernel objects (lock files; a name exists
//                         while a process holds a handle to it)
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

// ---- The running process -----------------------------------------------------

DWORD GetCurrentProcessId();

namespace kov {

// What the running program is as a process of the machine. Defaults: the
// host program's file name with ".exe" ("kovui.exe"), the host process id,
// and the WOW64 flag of the machine settings.
struct ProcessIdentity {
  std::string exeName;
  DWORD processId = 0;
  bool wow64 = false;
};
ProcessIdentity CurrentProcess();
// The same with the WOW64 flag's default taken from machine settings the
// caller has read (one look at machine.ini for both).
struct MachineSettings;
ProcessIdentity CurrentProcess(const MachineSettings& settings);
// A tool or test sets what the program stands for ("rundll32.exe", a 32-bit
// process); fields left empty or 0 keep their defaults. wow64Set false keeps
// the machine's flag.
void SetCurrentProcess(const std::string& exeName, DWORD processId = 0, bool wow64Set = false,
                       bool wow64 = false);
// Back to the defaults.
void ResetCurrentProcess();

// Other processes of the machine, as the snapshot lists them. False when the
// root is missing or the file cannot be written.
bool AddMachineProcess(const std::string& exeName, DWORD processId);
bool RemoveMachineProcess(DWORD processId);

}  // namespace kov

// ---- Debug output -------------------------------------------------------------

// What the program tells a debugger. No debugger is attached: the texts are
// kept in order for the tools and tests that show them.
void OutputDebugStringW(LPCWSTR lpOutputString);

namespace kov {
// The texts sent since the program started (or since the last clear).
std::vector<std::u16string> DebugOutput();
void ClearDebugOutput();
}  // namespace kov

// ---- Process snapshot ---------------------------------------------------------

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32W = PROCESSENTRY32W*;

// The current process first, then the machine's other processes by id.
// Only TH32CS_SNAPPROCESS is supported (else INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER). Close the snapshot with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
// dwSize must be at least sizeof(PROCESSENTRY32W) (else FALSE with
// ERROR_INSUFFICIENT_BUFFER). The end: FALSE with ERROR_NO_MORE_FILES.
BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
constexpr LONG ERROR_NO_MORE_FILES = 18;

// ---- Starting programs ----------------------------------------------------------

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;

// Records the launch and answers the settable result (default 42, success:
// a value above 32).
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR lpDirectory, INT nShowCmd);

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Records the launch. With a success answer the process and thread handles
// are signalled at once (the program "ran") and GetExitCodeProcess answers
// the settable exit code; with a failure answer FALSE and the set error.
// lpApplicationName or lpCommandLine must be given (else
// ERROR_INVALID_PARAMETER).
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
constexpr DWORD STILL_ACTIVE = 259;

namespace kov {

// One line of the launch log: "<call>\t<program>\t<arguments>\t<show>\t<operation>\t<folder>",
// tabs and line breaks inside a field written as blanks.
struct LaunchRecord {
  std::string call;  // "ShellExecuteW" or "CreateProcessW"
  std::string program;
  std::string arguments;
  int show = 0;
  std::string operation;  // ShellExecuteW's verb ("open", empty for the default)
  std::string folder;
};
std::vector<LaunchRecord> ReadLaunchLog();

// What the next launches answer (process-wide): ShellExecuteW's result, and
// for CreateProcessW success or the error code, and the exit code.
struct LaunchAnswer {
  LONG_PTR shellResult = 42;
  bool createSucceeds = true;
  DWORD createError = ERROR_FILE_NOT_FOUND;
  DWORD exitCode = 0;
};
void SetLaunchAnswer(const LaunchAnswer& answer);

}  // namespace kov

// ---- Named mutexes and events -------------------------------------------------

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD EVENT_MODIFY_STATE = 0x00000002;
constexpr LONG ERROR_NOT_OWNER = 288;

// A named object exists while any process of the machine holds a handle to
// it. Creating an existing one answers a handle to it with
// ERROR_ALREADY_EXISTS (a mutex is then not owned, whatever bInitialOwner
// says); the other kind under the same name: null with ERROR_INVALID_HANDLE.
// Names may not contain '\\' except the "Global\\" and "Local\\" prefixes,
// which are ignored. Unnamed objects are the process's own.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// The owning thread may release; others: FALSE with ERROR_NOT_OWNER.
BOOL ReleaseMutex(HANDLE hMutex);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                    BOOL bInitialState, LPCWSTR lpName);
HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Mutexes (recursive for their owner; an owner that ended leaves it
// abandoned: WAIT_ABANDONED), events (an auto-reset event is reset by the
// wait it satisfies) and CreateProcessW's process handles. The timeout runs
// on the machine's clock (clock.h): in virtual time a wait that cannot be
// satisfied advances the clock by the timeout (the clock's listeners may
// satisfy it meanwhile) and answers WAIT_TIMEOUT at once; an INFINITE wait,
// and any wait in real time, polls until another thread or process of the
// machine satisfies it.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
