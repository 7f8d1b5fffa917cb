// Shell and system calls the installer makes: the NT version numbers, the
// process token's shutdown privilege and the recorded shutdown request.
//
// ExitWindowsEx does not end anything: each call is appended to
// $KOV_ROOT/shell/exitwindows.log ("flags=0x%08X reason=0x%08X"), so a test
// or a user can see that the program asked for a restart. As on the system,
// it needs the process's "SeShutdownPrivilege" enabled first (else FALSE with
// ERROR_PRIVILEGE_NOT_HELD); enabling it is recorded in the same log
// ("privilege SeShutdownPrivilege enabled"). The privilege is the only one
// the token knows; it starts disabled in every process.
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;

constexpr LONG ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr LONG ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr LONG ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr char16_t SE_SHUTDOWN_NAME[] = u"SeShutdownPrivilege";

struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
using PLUID = LUID*;
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

// The current process's token (GetCurrentProcess() only; close it with
// CloseHandle). TOKEN_ADJUST_PRIVILEGES is needed to change it.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
// lpSystemName must be null; only SE_SHUTDOWN_NAME is known.
BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
// Enables or disables the privileges listed (DisableAllPrivileges disables
// them all). Succeeds with ERROR_SUCCESS, as the system does; the previous
// state is not reported (PreviousState must be null).
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, DWORD* ReturnLength);

// Major and minor version from the machine settings; the build number with
// the two top bits set (0xF0000000), as the system reports a free build.
// Any pointer may be null.
void RtlGetNtVersionNumbers(LPDWORD MajorVersion, LPDWORD MinorVersion, LPDWORD BuildNumber);
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

namespace kov {
// The recorded ExitWindowsEx calls, oldest first.
std::vector<std::string> ExitWindowsRequests();
}  // namespace kov
