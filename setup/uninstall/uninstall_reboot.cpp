// The restart a run that removed a printer or monitor offers.
#include "setup/uninstall/uninstall_service.h"

#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"
#include "platform/shell/shell.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_texts.h"
#include "setup/app/setup_ui.h"

namespace setup {

// Enables SeShutdownPrivilege in the process's own token, then asks for a reboot. It returns false
// if the token cannot be opened, the privilege cannot be enabled, or ExitWindowsEx fails.
bool RestartWindows() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges succeeds even when the privilege is not held, setting
  // ERROR_NOT_ALL_ASSIGNED. The last-error check catches that case.
  bool enabled = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
                 AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                 GetLastError() == static_cast<DWORD>(ERROR_SUCCESS);
  CloseHandle(token);
  if (!enabled) {
    GetSetupLogger().Error(u"RestartWindows: SeShutdownPrivilege err:%d", static_cast<int>(GetLastError()));
    return false;
  }
  return ExitWindowsEx(EWX_REBOOT, 0) != FALSE;
}

// Joins the three notes of the UninstallReboot texts. True only when the user picks Yes.
bool AskToRestart() {
  const CMyString texts(u"UninstallReboot");
  const std::u16string text = texts.Read(u"Note1") + u"\n" + texts.Read(u"Note2") + u"\n" + texts.Read(u"Note3");
  return SetupMessageBox(nullptr, text, texts.Read(u"Title"), MB_YESNO) == IDYES;
}

// Records the offer even when no prompt is set. The restart runs only when rebootPrompt exists and
// returns true, and RestartWindows's result is not used.
void CUninstallService::OfferReboot() {
  m_rebootOffered = true;
  if (rebootPrompt && rebootPrompt()) RestartWindows();
}

}  // namespace setup
