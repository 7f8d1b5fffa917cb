// The installer's process-wide functions: its folders, the readers of
// "DRVCONFIG/setup.ini", the 32-on-64-bit and Windows-version tests, the
// spooler service helpers, the process test, and the registry key class that
// always addresses the 64-bit registry view.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace setup {

// The text holds the part somewhere.
inline bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

// The program folder, ending in a separator. It is the running program's
// folder unless a runner names the package folder (kovsetup --package).
std::u16string GetExeDir();
void SetExeDir(std::u16string_view folder);
// A file below the program folder: "DRVCONFIG/setup.ini", "W64\x.dll". A
// host folder gets '/' separators, a Windows folder keeps what is given.
std::u16string ExePath(std::u16string_view relative);
// The licence agreement in the machine's language ("License/License_CN.txt"
// on a Chinese PRC system, else "License/License_EN.txt").
std::u16string LicenseFile();
std::u16string GetWindowsDir();
// The system folder (GetSystemDirectoryW, "<Windows>\system32"), without a
// trailing separator; empty when it cannot be had.
std::u16string GetSystemDir();
// GetPrinterDriverDirectoryW (local machine, this process's environment,
// level 1) with a trailing backslash; empty when the spooler cannot say.
std::u16string GetDriverDir();
std::u16string GetProgramFilesDir();

// A name from the package's data that becomes part of a path (a file of the
// package or of the driver or system folder, a program of Utility\): one
// plain name, no folder, drive, stream (':') or "..", at most 255 units, no
// control or wildcard characters, no trailing dot or space (which Windows
// drops) and no device name (CON, NUL.dll, COM1, ...).
bool IsPlainFileName(std::u16string_view name);

// GetPrivateProfileIntW / GetPrivateProfileStringW on the program's
// "DRVCONFIG/setup.ini".
UINT ReadSetupInt(const char16_t* section, const char16_t* key, INT fallback);
std::u16string ReadSetupString(const char16_t* section, const char16_t* key,
                               const char16_t* fallback, DWORD size = 2048);
// The largest count of entries setup.ini may give (DEVICENUMBER, ...).
constexpr int kMaxSetupCount = 4095;
// A count in setup.ini: 0 when the key is missing; -1 when its value is no
// plain decimal number from 0 to kMaxSetupCount (a damaged package: "-5"
// would otherwise read as four billion).
int ReadSetupCount(const char16_t* section, const char16_t* key);

// A 32-bit process on 64-bit Windows.
bool IsWow64();
// The thread's file-system redirection switched off while the object lives,
// on a 64-bit system only: there this 32-bit program sees SysWOW64 where it
// names system32, and the files it looks for or writes live in the native
// folder. Both switches are looked up in "Kernel32.dll"; when the library or
// either switch is missing, or switching off fails, Ready() is false and the
// caller touches nothing it meant for the native folder. On a 32-bit system
// nothing is switched and Ready() is true.
class CRedirectionOff {
 public:
  CRedirectionOff() : CRedirectionOff(IsWow64()) {}
  explicit CRedirectionOff(bool active);
  ~CRedirectionOff() { Revert(); }
  CRedirectionOff(const CRedirectionOff&) = delete;
  CRedirectionOff& operator=(const CRedirectionOff&) = delete;

  bool Ready() const { return m_ready; }
  // Switches redirection back on before the object's end; false when that
  // fails.
  bool Revert();

 private:
  HMODULE m_kernel = nullptr;
  BOOL (*m_revert)(PVOID) = nullptr;
  PVOID m_old = nullptr;
  bool m_ready = true;
  bool m_off = false;
};

// 0 Windows XP (and a 64-bit XP workstation), 1 Server 2003, 2 the others.
int GetOsClass();
// The spooler's dwCurrentState, 0 when it cannot be asked.
DWORD GetSpoolerState();
// 1 when a process of the machine runs this executable (without case).
int IsProcessRunning(const char16_t* exeName);
// Last-write time of the program file (throws std::runtime_error naming
// the failed step).
FILETIME GetExeWriteTime();
// Among the parent's child windows in z-order, the enabled, visible child
// with WS_TABSTOP: the first one (wantFirst) or the last one; null when the
// parent is null or no child qualifies.
HWND FindTabStop(HWND parent, BOOL wantFirst);
// The program file's version from its version resource, "%d.%d.%d.%d";
// "Failed to get version information" when any step fails.
std::u16string GetExeVersionText();

// Names the installer writes and the uninstaller removes: the monitors' and
// the package's port keys (HKEY_LOCAL_MACHINE, each ending in a separator),
// the status monitor's program, folder (under Program Files) and its Run key,
// and the name of the user-defined paper.
inline constexpr char16_t kMonitorsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\";
inline constexpr char16_t kPortNameKey[] = u"SOFTWARE\\TULMERO\\PORTNAME\\";
inline constexpr char16_t kPrinterPortKey[] = u"SOFTWARE\\TULMERO\\PRINTERPORT\\";
inline constexpr char16_t kStatusMonitorProgram[] = u"TUStatusMonitor.exe";
inline constexpr char16_t kStatusMonitorFolder[] = u"\\TUMonitorService\\";
inline constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
inline constexpr char16_t kUserDefinedPaperName[] = u"User defined";

// One step on the spooler service: SERVICE_START or SERVICE_STOP; false
// when the service manager refuses it.
bool ControlSpooler(DWORD right);
// Restarts the spooler: stop, wait 300 ms, start, and poll for up to 90 s.
// Answers the spooler's state at the end (4 running); a stop that fails and
// a spooler that does not come back are logged at error level.
DWORD ResetSpool();

// The state word a worker writes and the progress dialog reads: 0 running,
// 1 failed, 2 done.
enum ProgressState : LONG { kProgressRunning = 0, kProgressFailed = 1, kProgressDone = 2 };
struct ProgressChannel {
  std::atomic<LONG> state{kProgressRunning};
  std::u16string textKey;  // section "Progress"
  // Kept by RunWithProgress for its view's waits (WaitForProgressWorker):
  // whether the worker still runs, and the worker's clock moves seen so far.
  std::atomic<bool> workerRunning{false};
  uint64_t clockMovesSeen = 0;
};
// The spooler start thread's body: start, poll every 500 ms for up to
// 90000 ms (restarting a stopped service), and set the channel's state.
DWORD StartSpoolerProc(ProgressChannel* channel);

// A registry key opened with the installer's mask: KEY_READ | KEY_WRITE |
// KEY_WOW64_64KEY under WOW64, KEY_ALL_ACCESS otherwise.
class CSetupRegKey {
 public:
  CSetupRegKey() = default;
  ~CSetupRegKey();
  CSetupRegKey(const CSetupRegKey&) = delete;
  CSetupRegKey& operator=(const CSetupRegKey&) = delete;

  int Open(HKEY root, const char16_t* subKey);
  int SetDword(const char16_t* name, DWORD value);
  int SetString(const char16_t* name, const char16_t* text);
  // Creates (or opens) the key under HKEY_LOCAL_MACHINE and closes it again.
  int CreateKey(const char16_t* subKey);
  DWORD LastError() const { return m_dwLastError; }

  static REGSAM AccessMask();

 private:
  void Close();

  HKEY m_hKey = nullptr;
  DWORD m_dwLastError = 0;
  DWORD m_dwLastKind = 0;  // 4 after a DWORD, 2000 after a string
  std::u16string m_strPath;
};

}  // namespace setup
