// The status monitor's removal: the program stopped, its folders, its Run
// value and its settings.
#include "setup/uninstall/uninstall_service.h"

#include "platform/kernel/files.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/status_monitor.h"

namespace setup {

namespace {

constexpr char16_t kTrayKey[] = u"Software\\TAVRMonitor\\";

// Deletes every file of a folder and the folder; false when the files could
// not be deleted. A folder whose base could not be found is not touched (it
// would be the drive's root).
bool DeleteFolder(const std::u16string& base, const char16_t* failureLog) {
  if (base.empty()) {
    GetSetupLogger().Error(failureLog, static_cast<int>(ERROR_PATH_NOT_FOUND));
    return false;
  }
  const std::u16string folder = base + kStatusMonitorFolder;
  std::u16string from = folder + u"*.*";
  from.push_back(u'\0');
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  const int result = SHFileOperationW(&op);
  if (result != 0 && result != static_cast<int>(ERROR_FILE_NOT_FOUND) &&
      result != static_cast<int>(ERROR_PATH_NOT_FOUND)) {
    GetSetupLogger().Error(failureLog, result);
    return false;
  }
  RemoveDirectoryW(folder.substr(0, folder.size() - 1).c_str());
  return true;
}

}  // namespace

bool CUninstallService::UninstallTray() {
  StopStatusMonitor(kTrayExitWaitMs);
  if (!DeleteFolder(GetProgramFilesDir(), u"delete tray file failed! err:%d")) return false;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
    RegDeleteValueW(h, u"Status Monitor");
    RegCloseKey(h);
  }
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTrayKey, 0, CSetupRegKey::AccessMask(), &h) == ERROR_SUCCESS) {
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD length = 256;
      if (RegEnumKeyExW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      subkeys.push_back(Text(name));
    }
    for (const std::u16string& s : subkeys) RegDeleteTreeW(h, s.c_str());
    RegCloseKey(h);
  }
  WCHAR programs[MAX_PATH] = {};
  const bool havePrograms = SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE) != FALSE;
  return DeleteFolder(havePrograms ? Text(programs) : std::u16string(), u"delete file failed! err:%d");
}

}  // namespace setup
