// Host-side helpers shared by the stand-ins (not part of the Win32 surface).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace kov::detail {

// Whole file into *out. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& hostPath, std::string* out);
// Writes a sibling temporary file and renames it over the target, so readers
// see the old or the new content, never a part.
bool WriteFileAtomic(const std::string& hostPath, std::string_view data);
// mkdir -p. True when the folder exists afterwards.
bool MakeDirs(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);
bool Exists(const std::string& hostPath);

// UTF-16 text of a nullable wide pointer as UTF-8.
std::string Narrow(LPCWSTR text);

// Copies text and its terminator into a buffer of size units, the way the
// directory queries answer: units copied without the terminator, or when it
// does not fit, the size needed including the terminator and nothing copied.
UINT CopyOutW(std::u16string_view text, LPWSTR buffer, UINT size);
UINT CopyOutA(std::string_view text, LPSTR buffer, UINT size);

}  // namespace kov::detail
