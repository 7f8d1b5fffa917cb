/*
 * Answers the system-information calls from the machine settings, which each call reads anew
 * through ReadMachineSettings. GetSystemInfo and GetNativeSystemInfo share one record filler and
 * differ only in the architecture they pass it. The version call fills the basic or the extended
 * record according to the size the caller declares. The time calls convert the host's real-time
 * clock, and the directory calls copy Windows-form paths out through the shared copy helpers.
 */
#include "platform/kernel/sysinfo.h"

#include <time.h>

#include <cstring>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/base/strings.h"

namespace {

// The value GetCurrentProcess hands out, as the system's pseudo handle.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

void FillSystemInfo(LPSYSTEM_INFO info, WORD architecture, const kov::MachineSettings& s) {
  // The record is zeroed first, so the fields not set here (wReserved, wProcessorRevision) read 0.
  std::memset(info, 0, sizeof *info);
  info->wProcessorArchitecture = architecture;
  info->dwPageSize = 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(0x10000));
  // Architecture 0 (x86) tops out at 0x7FFEFFFF; any other architecture gets ~0u, which is
  // 0xFFFFFFFF before it is widened.
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(architecture == 0 ? 0x7FFEFFFFu : ~0u));
  // A processor count of 0 is treated as 1. The mask sets the low n bits, so n = 4 gives 0xF; from
  // 64 on, every bit is set, because shifting by 64 or more would be undefined.
  const DWORD n = s.numberOfProcessors == 0 ? 1 : s.numberOfProcessors;
  info->dwActiveProcessorMask = n >= 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << n) - 1);
  info->dwNumberOfProcessors = n;
  // Architecture 9 gives type 8664, architecture 6 gives 2200, and any other architecture gives
  // 586.
  info->dwProcessorType = architecture == 9 ? 8664 : (architecture == 6 ? 2200 : 586);
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

void FillTime(LPSYSTEMTIME out, bool local) {
  timespec ts{};
  // The clock is read once, so the date, the time and the milliseconds all come from the same
  // instant.
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  if (local)
    localtime_r(&ts.tv_sec, &t);
  else
    gmtime_r(&ts.tv_sec, &t);
  // The tm fields count years from 1900 and months from 0, hence the additions; tm_wday already
  // counts Sunday as 0, as wDayOfWeek does.
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

// "C:\Windows" in the settings gives "C:\Windows\system32".
std::string SystemDirectory() { return kov::ReadMachineSettings().windowsDirectory + "\\system32"; }

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
  // The handle is checked before the pointer, so a foreign handle with a null pointer reports
  // ERROR_INVALID_HANDLE.
  if (hProcess != kCurrentProcess || Wow64Process == nullptr) {
    SetLastError(hProcess != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const kov::MachineSettings s = kov::ReadMachineSettings();
  // A setting can force this call to fail; it is tested only after the arguments have passed.
  if (s.isWow64ProcessFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *Wow64Process = kov::CurrentProcess(s).wow64 ? TRUE : FALSE;
  return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (lpSystemInfo == nullptr) return;
  const kov::MachineSettings s = kov::ReadMachineSettings();
  // A 32-bit process under WOW64 sees an x86 machine.
  const bool wow64 = kov::CurrentProcess(s).wow64;
  FillSystemInfo(lpSystemInfo, wow64 ? PROCESSOR_ARCHITECTURE_INTEL : s.processorArchitecture, s);
}

void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (lpSystemInfo == nullptr) return;
  const kov::MachineSettings s = kov::ReadMachineSettings();
  FillSystemInfo(lpSystemInfo, s.processorArchitecture, s);
}

BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (lpVersionInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // Any other size fails before anything is written, so the caller's record is left untouched.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const kov::MachineSettings s = kov::ReadMachineSettings();
  lpVersionInformation->dwMajorVersion = s.majorVersion;
  lpVersionInformation->dwMinorVersion = s.minorVersion;
  lpVersionInformation->dwBuildNumber = s.buildNumber;
  lpVersionInformation->dwPlatformId = s.platformId;
  // Clearing the field leaves it empty when there is no service pack.
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  if (s.servicePackMajor != 0) {
    const std::u16string sp = kov::Utf8ToUtf16("Service Pack " + std::to_string(s.servicePackMajor));
    // A servicePackMajor of 2 gives "Service Pack 2", cut to fit the 128-unit field.
    kov::U16CopyTruncated(lpVersionInformation->szCSDVersion, 128, sp);
  }
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation);
    ex->wServicePackMajor = s.servicePackMajor;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0x100;  // single user
    ex->wProductType = s.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOEXW lpVersionInformation) {
  // The extended record begins with the basic fields, and its own size field selects the extended
  // branch.
  return GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(lpVersionInformation));
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime != nullptr) FillTime(lpSystemTime, true);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime != nullptr) FillTime(lpSystemTime, false);
}

LANGID GetSystemDefaultLangID() { return kov::ReadMachineSettings().defaultLangId; }
// The user language and the system language both answer the single defaultLangId setting.
LANGID GetUserDefaultLangID() { return kov::ReadMachineSettings().defaultLangId; }

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return kov::detail::CopyOutW(kov::Utf8ToUtf16(kov::ReadMachineSettings().windowsDirectory),
                               lpBuffer, uSize);
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return kov::detail::CopyOutA(kov::detail::AnsiPathOut(kov::ReadMachineSettings().windowsDirectory),
                               lpBuffer, uSize);
}

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return kov::detail::CopyOutW(kov::Utf8ToUtf16(SystemDirectory()), lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return kov::detail::CopyOutA(kov::detail::AnsiPathOut(SystemDirectory()), lpBuffer, uSize);
}
