// The calling thread's last-error code, as the Win32 calls leave it.
#pragma once

#include "platform/base/win_types.h"

// Each thread has its own value (thread_local); a fresh thread starts at 0.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
