// Helpers of the installer platform tests: a machine, files in it, and the
// two-call pattern of the Enum/Get calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace kovtest {

inline bool PutFile(const std::string& windowsPath, const std::string& content = "x") {
  const std::size_t cut = windowsPath.find_last_of('\\');
  return kov::EnsureWindowsDirectory(windowsPath.substr(0, cut)) &&
         kov::detail::WriteFileAtomic(kov::HostPath(windowsPath), content);
}

inline bool HasFile(const std::string& windowsPath) {
  const std::string host = kov::HostPath(windowsPath);
  return !host.empty() && kov::detail::Exists(host);
}

inline std::string ReadFile(const std::string& windowsPath) {
  std::string out;
  kov::detail::ReadWholeFile(kov::HostPath(windowsPath), &out);
  return out;
}

// Calls f(buffer, size, &needed, &count) twice: for the size, then for the data.
template <class F>
std::vector<BYTE> TwoCalls(F f, DWORD* count) {
  DWORD needed = 0;
  f(nullptr, 0, &needed, count);
  std::vector<BYTE> buf(needed ? needed : 1);
  if (!f(buf.data(), needed, &needed, count)) buf.clear();
  return buf;
}

}  // namespace kovtest
