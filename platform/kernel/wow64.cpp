// Per-thread WOW64 file-system redirection.
#include "platform/kernel/wow64.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"

namespace {

thread_local bool t_disabled = false;  // Wow64DisableWow64FsRedirection or a NativePathScope

struct RedirectionSetting {
  std::string root;
  long long stamp = -1;  // MachineSettingsGeneration() of the settings, -1 none
  bool wow64 = false;  // a 64-bit machine, where 32-bit processes run under WOW64
  char drive = 'c';
  std::vector<std::string> windows;  // the Windows folder's components
};

// The current setting, read again when the root or its settings changed.
RedirectionSetting Current() {
  static std::mutex lock;
  static RedirectionSetting cached;
  const std::string root = kov::MachineRoot();
  const long long stamp = root.empty() ? -1 : static_cast<long long>(kov::MachineSettingsGeneration());
  std::lock_guard<std::mutex> guard(lock);
  if (cached.root == root && cached.stamp == stamp) return cached;
  RedirectionSetting s;
  s.root = root;
  s.stamp = stamp;
  if (!root.empty()) {
    const kov::MachineSettings m = kov::ReadMachineSettings();
    s.wow64 = m.processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
              m.processorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    std::string_view w = m.windowsDirectory;
    if (w.size() >= 2 && w[1] == ':') {
      s.drive = static_cast<char>(w[0] | 0x20);
      w.remove_prefix(2);
    }
    std::size_t i = 0;
    while (i < w.size()) {
      while (i < w.size() && (w[i] == '\\' || w[i] == '/')) ++i;
      std::size_t j = i;
      while (j < w.size() && w[j] != '\\' && w[j] != '/') ++j;
      if (j > i) s.windows.emplace_back(w.substr(i, j - i));
      i = j;
    }
  }
  cached = s;
  return s;
}

}  // namespace

BOOL Wow64DisableWow64FsRedirection(PVOID* OldValue) {
  if (OldValue == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *OldValue = reinterpret_cast<PVOID>(static_cast<uintptr_t>(t_disabled ? 1 : 0));
  t_disabled = true;
  return TRUE;
}

BOOL Wow64RevertWow64FsRedirection(PVOID OlValue) {
  t_disabled = reinterpret_cast<uintptr_t>(OlValue) != 0;
  return TRUE;
}

namespace kov::detail {

NativePathScope::NativePathScope() : m_saved(t_disabled) { t_disabled = true; }
NativePathScope::~NativePathScope() { t_disabled = m_saved; }

void RedirectComponents(char drive, std::vector<std::string>* parts) {
  if (t_disabled) return;
  const RedirectionSetting s = Current();
  if (!s.wow64 || drive != s.drive) return;
  const std::size_t n = s.windows.size();
  if (parts->size() <= n + 1) return;  // "system32" itself is not redirected, only what is in it
  for (std::size_t i = 0; i < n; ++i)
    if (!U8EqualNoCase((*parts)[i], s.windows[i])) return;
  if (!U8EqualNoCase((*parts)[n], "system32")) return;
  const std::string& next = (*parts)[n + 1];
  for (const char* exempt : {"spool", "catroot", "catroot2", "driverstore", "logfiles"})
    if (U8EqualNoCase(next, exempt)) return;
  if (U8EqualNoCase(next, "drivers") && parts->size() > n + 2 && U8EqualNoCase((*parts)[n + 2], "etc")) return;
  // Asked last: who the process is costs more than the path's names.
  if (!kov::CurrentProcess().wow64) return;
  (*parts)[n] = "SysWOW64";
}

}  // namespace kov::detail
