/*
 * Builds the path of a file in the version-3 spooler driver folder, x64 or w32x86 by processor
 * architecture.
 */
#include "barcode/common/driver_dll_path.h"

#include "platform/kernel/sysinfo.h"

std::string DriverFolderLibraryPath(const char* fileName) {
  char windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
  // An empty path when the directory can't be read or would not fit MAX_PATH.
  if (n == 0 || n >= MAX_PATH) return std::string();
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  bool wide = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
              info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
  std::string path(windows, n);
  path += wide ? "\\system32\\spool\\drivers\\x64\\3\\" : "\\system32\\spool\\drivers\\w32x86\\3\\";
  path += fileName;
  return path;
}
