// RtlGetNtVersionNumbers and the recorded ExitWindowsEx.
#include "platform/shell/shell.h"

#include <cstdio>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"

namespace {
std::string LogFile() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/shell/exitwindows.log";
}
}  // namespace

void RtlGetNtVersionNumbers(LPDWORD MajorVersion, LPDWORD MinorVersion, LPDWORD BuildNumber) {
  const kov::MachineSettings s = kov::ReadMachineSettings();
  if (MajorVersion) *MajorVersion = s.majorVersion;
  if (MinorVersion) *MinorVersion = s.minorVersion;
  if (BuildNumber) *BuildNumber = 0xF0000000u | (s.buildNumber & 0xFFFF);
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
  const std::string file = LogFile();
  if (file.empty() || !kov::detail::MakeDirs(kov::MachineRoot() + "/shell")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::FILE* f = std::fopen(file.c_str(), "a");
  if (f == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::fprintf(f, "flags=0x%08X reason=0x%08X\n", uFlags, dwReason);
  std::fclose(f);
  return TRUE;
}

namespace kov {
std::vector<std::string> ExitWindowsRequests() {
  std::vector<std::string> out;
  std::string text;
  if (!detail::ReadWholeFile(LogFile(), &text)) return out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}
}  // namespace kov
