// The calling thread's last-error code, as the Win32 calls leave it.
#pragma once

#include <string>

#include "platform/base/win_types.h"

// Each thread has its own value (thread_local); a fresh thread starts at 0.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// FormatMessageW for the system's own messages (FORMAT_MESSAGE_FROM_SYSTEM,
// with or without FORMAT_MESSAGE_IGNORE_INSERTS; no other source, no
// allocated buffer, no arguments): the English text of the common errors,
// ending in "\r\n" as the system's do. Answers the units written without the
// terminator; 0 with ERROR_MR_MID_NOT_FOUND for an error without a text,
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small, or
// ERROR_INVALID_PARAMETER for what is not supported.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, void* Arguments);

namespace kov {
// The words a command's message gives for an error: "the disk is full" for a
// full disk (ERROR_DISK_FULL), the system's text in lower case without its
// full stop and with the code for the other common errors ("access is denied
// (error 5)"), else "error N".
std::string ErrorReason(DWORD error);
}  // namespace kov
