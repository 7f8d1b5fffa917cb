// Shell and system calls the installer makes: the NT version numbers and the
// recorded shutdown request.
//
// ExitWindowsEx does not end anything: each call is appended to
// $KOV_ROOT/shell/exitwindows.log ("flags=0x%08X reason=0x%08X"), so a test
// or a user can see that the program asked for a restart.
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;

// Major and minor version from the machine settings; the build number with
// the two top bits set (0xF0000000), as the system reports a free build.
// Any pointer may be null.
void RtlGetNtVersionNumbers(LPDWORD MajorVersion, LPDWORD MinorVersion, LPDWORD BuildNumber);
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

namespace kov {
// The recorded ExitWindowsEx calls, oldest first.
std::vector<std::string> ExitWindowsRequests();
}  // namespace kov
