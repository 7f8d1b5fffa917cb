// WOW64 file-system redirection: in a 32-bit process on 64-bit Windows
// (kov::CurrentProcess().wow64 on an AMD64 or IA-64 machine), paths in
// "<Windows>\system32" name "<Windows>\SysWOW64" instead, except the folders
// Windows exempts ("spool", "catroot", "catroot2", "driverstore",
// "logfiles", "drivers\etc"). Each thread can turn it off and on again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

// OldValue receives the thread's former state, to hand to the revert call.
BOOL Wow64DisableWow64FsRedirection(PVOID* OldValue);
BOOL Wow64RevertWow64FsRedirection(PVOID OlValue);

namespace kov::detail {

// While one lives, the thread's paths are not redirected (the spooler and
// other services work in their own 64-bit processes).
class NativePathScope {
 public:
  NativePathScope();
  ~NativePathScope();
  NativePathScope(const NativePathScope&) = delete;
  NativePathScope& operator=(const NativePathScope&) = delete;

 private:
  bool m_saved;
};

// Rewrites a drive path's components in place when this thread's paths are
// redirected now (the machine settings are read once per root and change of
// machine.ini). components: the folders and name below the drive, drive is
// the lower-case drive letter.
void RedirectComponents(char drive, std::vector<std::string>* components);

}  // namespace kov::detail
