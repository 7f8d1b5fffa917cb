// Stopping a running status monitor: the exit event, then its mutex polled.
#include "setup/engine/status_monitor.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"

namespace setup {

bool StopStatusMonitor(unsigned waitMs) {
  HANDLE exitEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"EXIT_MONITOR");
  if (exitEvent == nullptr) return true;
  SetEvent(exitEvent);
  CloseHandle(exitEvent);
  // The running monitor holds its mutex until it has exited.
  const DWORD start = GetTickCount();
  for (HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"TUStatusMonitor_"); m != nullptr;
       m = OpenMutexW(SYNCHRONIZE, FALSE, u"TUStatusMonitor_")) {
    CloseHandle(m);
    if (GetTickCount() - start >= waitMs) return false;
    Sleep(100);
  }
  return true;
}

}  // namespace setup
