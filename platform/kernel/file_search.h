// Searching folders with wildcards (FindFirstFileW and its family), and the
// files that a running process of the machine holds open.
#pragma once

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"
#include "platform/kernel/process.h"  // ERROR_NO_MORE_FILES


struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// The last component may hold '*' (any run) and '?' (one character),
// matched without regard to case; "*.*" matches every name. Entries come in
// the order their names sort without case; "." and ".." are not reported.
// No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (a missing
// folder: ERROR_PATH_NOT_FOUND).
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// Past the last entry: FALSE with ERROR_NO_MORE_FILES.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

namespace kov {

// Whether a name matches a pattern of '*' and '?' without regard to case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

// Files held open by a process of the machine ("owner" names it, e.g. the
// spooler's loaded monitors): replaced as a whole, kept under the root, so
// every process sees them. Copying over or deleting such a file fails with
// ERROR_SHARING_VIOLATION.
bool SetFilesInUse(const std::string& owner, const std::vector<std::string>& hostPaths);

namespace detail {
bool FileInUse(const std::string& hostPath);
}  // namespace detail

}  // namespace kov
