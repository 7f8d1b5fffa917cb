// RtlGetNtVersionNumbers, the process token and the recorded ExitWindowsEx.
#include "platform/shell/shell.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/sysinfo.h"

namespace {
std::string LogFile() {
  const std::string root = kov::MachineRoot();
  // Empty without a machine root, and AppendLog then fails.
  return root.empty() ? std::string() : root + "/shell/exitwindows.log";
}

// Each call appends one line with its newline; fails without a root or when the shell folder
// cannot be made.
bool AppendLog(const char* line) {
  const std::string file = LogFile();
  if (file.empty() || !kov::detail::MakeDirs(kov::MachineRoot() + "/shell")) return false;
  return kov::detail::AppendWhole(file, std::string(line) + "\n");
}

constexpr DWORD kShutdownLuid = 19;  // the system's number for the privilege
// A single flag for the whole process, shared by every token handle; it starts false.
std::atomic<bool> g_shutdownEnabled{false};

struct Token : kov::detail::KernelObject {
  // The mask as asked; only TOKEN_ADJUST_PRIVILEGES is ever checked.
  DWORD access = 0;
};
}  // namespace

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle) {
  // Only the exact value GetCurrentProcess returns is accepted.
  if (TokenHandle == nullptr || ProcessHandle != GetCurrentProcess()) {
    SetLastError(TokenHandle == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto token = std::make_shared<Token>();
  token->access = DesiredAccess;
  *TokenHandle = kov::detail::AddHandle(token);
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
  if (lpLuid == nullptr || lpName == nullptr || (lpSystemName != nullptr && lpSystemName[0] != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The name is compared without case.
  if (!kov::U16EqualNoCase(std::u16string(lpName, kov::U16Len(lpName)), SE_SHUTDOWN_NAME)) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
  }
  lpLuid->LowPart = kShutdownLuid;
  lpLuid->HighPart = 0;
  return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                           DWORD /*BufferLength*/, PTOKEN_PRIVILEGES PreviousState, DWORD* /*ReturnLength*/) {
  const auto token = kov::detail::FindHandleAs<Token>(TokenHandle);
  if (!token || PreviousState != nullptr || (!DisableAllPrivileges && NewState == nullptr)) {
    SetLastError(token ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!(token->access & TOKEN_ADJUST_PRIVILEGES)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (DisableAllPrivileges) {
    g_shutdownEnabled = false;
  } else {
    // The walk stops at the first unknown LUID and returns TRUE with ERROR_NOT_ALL_ASSIGNED;
    // entries before it have already been applied.
    for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = NewState->Privileges[i];
      if (p.Luid.LowPart != kShutdownLuid || p.Luid.HighPart != 0) {
        SetLastError(ERROR_NOT_ALL_ASSIGNED);
        return TRUE;  // as the system: success, with the error to look at
      }
      const bool enable = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
      // Only a change from disabled to enabled is logged, so enabling twice writes one line.
      if (enable && !g_shutdownEnabled) AppendLog("privilege SeShutdownPrivilege enabled");
      g_shutdownEnabled = enable;
    }
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void RtlGetNtVersionNumbers(LPDWORD MajorVersion, LPDWORD MinorVersion, LPDWORD BuildNumber) {
  const kov::MachineSettings s = kov::ReadMachineSettings();
  if (MajorVersion) *MajorVersion = s.majorVersion;
  if (MinorVersion) *MinorVersion = s.minorVersion;
  // Only the low 16 bits are kept: buildNumber 0x12345 gives 0xF0002345.
  if (BuildNumber) *BuildNumber = 0xF0000000u | (s.buildNumber & 0xFFFF);
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
  if (!g_shutdownEnabled) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  char line[64];
  // The longest line is 34 characters ("flags=0x" plus 8 hex digits, " reason=0x" plus 8), well
  // within the buffer.
  std::snprintf(line, sizeof line, "flags=0x%08X reason=0x%08X", uFlags, dwReason);
  if (!AppendLog(line)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

namespace kov {
std::vector<std::string> ExitWindowsRequests() {
  std::vector<std::string> out;
  std::string text;
  if (!detail::ReadWholeFile(LogFile(), &text)) return out;
  std::size_t pos = 0;
  // A final newline adds no empty entry, since pos then equals the size; a missing log gives an
  // empty list.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}
}  // namespace kov
