#include "platform/kernel/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/actctx.h"
#include "platform/kernel/files.h"
#include "platform/kernel/process.h"
#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/base/strings.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/wow64.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_list.h"

namespace {

thread_local std::string t_loaderError;

// Failed loads of library files, for the host to read after a run (the
// calling code often only logs or skips what the library would have done).
// Bounded: a program that keeps retrying one name cannot grow it for ever.
constexpr std::size_t kMaxFailedLoads = 64;

std::mutex& FailedLoadsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<kov::FailedLoad>& FailedLoadList() {
  static auto* list = new std::vector<kov::FailedLoad>();  // lives to exit
  return *list;
}

// A load of path that failed with error, for reason: the thread's error
// code and message, and the process's record.
HMODULE FailLoad(const std::string& path, DWORD error, const std::string& reason) {
  {
    std::lock_guard<std::mutex> guard(FailedLoadsLock());
    if (FailedLoadList().size() < kMaxFailedLoads) FailedLoadList().push_back({path, error, reason});
  }
  SetLastError(error);
  return nullptr;
}

// The system modules: no file, their exports are this library's own
// functions (or what other platform areas register). Each handle is the
// address of its table entry, never freed.
struct SystemModule {
  const char* name;
  bool present = true;
  int references = 0;  // loads not yet freed
  // Export name -> function, and whether a test hid it.
  std::map<std::string, std::pair<FARPROC, bool>> exports;
};

UINT DefaultDpiForWindow(HWND hwnd);

std::mutex& SystemLock() {
  static std::mutex lock;
  return lock;
}

template <class Fn>
FARPROC AsProc(Fn* fn) {
  return reinterpret_cast<FARPROC>(fn);
}

std::vector<SystemModule>& SystemModules() {
  static auto* modules = [] {
    auto* m = new std::vector<SystemModule>(5);  // lives to exit; entries never move
    (*m)[0].name = "kernel32.dll";
    (*m)[0].exports = {
        {"IsWow64Process", {AsProc(&IsWow64Process), true}},
        {"GetNativeSystemInfo", {AsProc(&GetNativeSystemInfo), true}},
        {"GetSystemInfo", {AsProc(&GetSystemInfo), true}},
        {"GetVersionExW", {AsProc(static_cast<BOOL (*)(LPOSVERSIONINFOW)>(&GetVersionExW)), true}},
        {"CreateActCtxW", {AsProc(&CreateActCtxW), true}},
        {"ReleaseActCtx", {AsProc(&ReleaseActCtx), true}},
        {"ActivateActCtx", {AsProc(&ActivateActCtx), true}},
        {"DeactivateActCtx", {AsProc(&DeactivateActCtx), true}},
        {"Wow64DisableWow64FsRedirection", {AsProc(&Wow64DisableWow64FsRedirection), true}},
        {"Wow64RevertWow64FsRedirection", {AsProc(&Wow64RevertWow64FsRedirection), true}},
    };
    (*m)[1].name = "shell32.dll";
    (*m)[1].exports = {
        {"SHGetSpecialFolderPathW", {AsProc(&SHGetSpecialFolderPathW), true}},
        {"SHGetFolderPathW", {AsProc(&SHGetFolderPathW), true}},
        {"ShellExecuteW", {AsProc(&ShellExecuteW), true}},
    };
    (*m)[2].name = "user32.dll";
    (*m)[2].exports = {{"GetDpiForWindow", {AsProc(&DefaultDpiForWindow), true}}};
    (*m)[3].name = "comdlg32.dll";
    (*m)[4].name = "winspool.drv";
    (*m)[4].exports = {
        {"DeletePrinterDriverW", {AsProc(&DeletePrinterDriverW), true}},
        {"DeletePrinterDriverExW", {AsProc(&DeletePrinterDriverExW), true}},
        {"DeletePrinterDriverPackageW", {AsProc(&DeletePrinterDriverPackageW), true}},
        {"SetDefaultPrinterW", {AsProc(&SetDefaultPrinterW), true}},
    };
    return m;
  }();
  return *modules;
}

// The system module of a handle, or null.
SystemModule* SystemModuleOf(HMODULE module) {
  for (SystemModule& m : SystemModules())
    if (module == &m) return &m;
  return nullptr;
}

// The entry for a lower-case file name, or null.
SystemModule* FindSystemModule(const std::string& lowerName) {
  for (SystemModule& m : SystemModules())
    if (lowerName == m.name) return &m;
  return nullptr;
}

std::mutex& ModulesLock() {
  static std::mutex lock;
  return lock;
}

// Live dlopen handles and how often each was loaded.
std::map<void*, int>& Modules() {
  static auto* modules = new std::map<void*, int>();  // lives to exit
  return *modules;
}

std::string SystemDirectory() { return kov::ReadMachineSettings().windowsDirectory + "\\system32"; }

// Splits "folder\name" at the last separator; folder empty for a plain name.
void Split(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t sep = path.find_last_of("\\/");
  *folder = sep == std::string::npos ? std::string() : path.substr(0, sep);
  *name = sep == std::string::npos ? path : path.substr(sep + 1);
}

// The pseudo module a name stands for, or null.
HMODULE PseudoModule(const std::string& folder, const std::string& name) {
  std::string lower = kov::AsciiLower(name);
  if (lower.find('.') == std::string::npos) lower += ".dll";
  std::lock_guard<std::mutex> guard(SystemLock());
  SystemModule* entry = FindSystemModule(lower);
  if (entry == nullptr || !entry->present) return nullptr;
  HMODULE module = entry;
  if (folder.empty()) return module;
  // By full path only in the system directory.
  const std::string given = kov::HostPath(folder);
  const std::string system = kov::HostPath(SystemDirectory());
  return !given.empty() && given == system ? module : nullptr;
}

HMODULE Load(const std::string& path) {
  t_loaderError.clear();
  std::string folder, name;
  Split(path, &folder, &name);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (HMODULE pseudo = PseudoModule(folder, name)) {
    SystemModule* system = SystemModuleOf(pseudo);
    std::lock_guard<std::mutex> guard(SystemLock());
    ++system->references;
    return pseudo;
  }
  {
    // A hidden system module is missing, not looked for on disk.
    std::string lower = kov::AsciiLower(name);
    if (lower.find('.') == std::string::npos) lower += ".dll";
    std::lock_guard<std::mutex> guard(SystemLock());
    if (FindSystemModule(lower) != nullptr) {
      t_loaderError = "system module not present: " + name;
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  // A trailing '.' means "no extension"; without one ".dll" is implied.
  if (name.back() == '.')
    name.pop_back();
  else if (name.find('.') == std::string::npos)
    name += ".dll";

  std::string host;
  if (folder.empty() && path[0] != '/') {
    const kov::MachineSettings s = kov::ReadMachineSettings();
    for (const std::string& dir : {s.windowsDirectory + "\\system32", s.windowsDirectory}) {
      const std::string candidate = kov::HostPath(dir + "\\" + name);
      if (!candidate.empty() && kov::detail::Exists(candidate)) {
        host = candidate;
        break;
      }
    }
  } else {
    host = kov::HostPath(folder.empty() ? name : folder + "\\" + name);
    if (path[0] == '/') host = folder + "/" + name;  // a host path stays one
  }
  // Something that stands at the name but is no library (a link, a FIFO, a
  // folder) is named by the check below, not taken for a missing file.
  struct stat standing {};
  if (host.empty() || (!kov::detail::StatStoreEntry(host, &standing) && errno != ELOOP)) {
    t_loaderError = "no such library: " + path;
    return FailLoad(path, ERROR_MOD_NOT_FOUND, "no such file");
  }
  // Checked on an open descriptor first: dlopen itself would wait for ever
  // on a FIFO and follow a link out of the machine.
  std::string refused;
  const int checked = kov::detail::OpenRegularForReading(host, &refused);
  if (checked < 0) {
    t_loaderError = host + ": " + refused;
    return FailLoad(path, ERROR_BAD_EXE_FORMAT, refused);
  }
  // Loaded by its name, not by the descriptor, so the module keeps the file
  // name GetModuleFileName answers with.
  ::close(checked);
  void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* msg = dlerror();
    t_loaderError = msg ? msg : "dlopen failed";
    const bool badFormat = t_loaderError.find("ELF") != std::string::npos ||
                           t_loaderError.find("too short") != std::string::npos;
    return FailLoad(path, badFormat ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND, t_loaderError);
  }
  std::lock_guard<std::mutex> guard(ModulesLock());
  ++Modules()[handle];
  return handle;
}

bool IsLoaded(void* handle) {
  std::lock_guard<std::mutex> guard(ModulesLock());
  return Modules().count(handle) != 0;
}

// A system module's export, or null when it has none or a test hid it.
FARPROC PseudoExport(SystemModule* module, const char* name) {
  if (std::strcmp(module->name, "kernel32.dll") == 0) {
    // The machine settings can take these two away, as older systems lack them.
    const kov::MachineSettings s = kov::ReadMachineSettings();
    if (std::strcmp(name, "IsWow64Process") == 0 && !s.hasIsWow64Process) return nullptr;
    if (std::strcmp(name, "GetNativeSystemInfo") == 0 && !s.hasGetNativeSystemInfo) return nullptr;
  }
  std::lock_guard<std::mutex> guard(SystemLock());
  auto it = module->exports.find(name);
  return it != module->exports.end() && it->second.second ? it->second.first : nullptr;
}

// Without a window engine every window is on a 96-dpi screen.
UINT DefaultDpiForWindow(HWND hwnd) { return hwnd != nullptr ? 96 : 0; }

// Host file of a module handle or of an address inside a module.
std::string ModuleHostPath(HMODULE module) {
  if (module == nullptr) return kov::detail::OwnProgramFile();
  if (IsLoaded(module)) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
      return map->l_name;
    return std::string();
  }
  Dl_info info{};
  if (dladdr(module, &info) != 0 && info.dli_fname != nullptr) return info.dli_fname;
  return std::string();
}

std::string ModuleWindowsPath(HMODULE module) {
  if (SystemModule* system = SystemModuleOf(module))
    return SystemDirectory() + "\\" + system->name;
  const std::string host = ModuleHostPath(module);
  return host.empty() ? host : kov::WindowsPathOf(host);
}

template <class CharT>
DWORD CopyModuleName(const std::basic_string<CharT>& text, CharT* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() + 1 > size) {
    std::memcpy(buffer, text.data(), (size - 1) * sizeof(CharT));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(CharT));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr || lpLibFileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(kov::detail::AnsiPathIn(lpLibFileName));
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (lpLibFileName == nullptr || lpLibFileName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Load(kov::detail::Narrow(lpLibFileName));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (lpProcName == nullptr || reinterpret_cast<ULONG_PTR>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals: no export table to look in
    return nullptr;
  }
  if (SystemModule* system = SystemModuleOf(hModule)) {
    FARPROC f = PseudoExport(system, lpProcName);
    if (f == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return f;
  }
  if (hModule == nullptr || !IsLoaded(hModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(hModule, lpProcName);
  // dlsym also finds what the library's own dependencies define; an export
  // is only what the library itself defines.
  link_map* map = nullptr;
  Dl_info info{};
  if (symbol == nullptr || dlinfo(hModule, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      dladdr(symbol, &info) == 0 || info.dli_fname == nullptr || map->l_name == nullptr ||
      std::strcmp(info.dli_fname, map->l_name) != 0) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (SystemModule* system = SystemModuleOf(hLibModule)) {
    std::lock_guard<std::mutex> guard(SystemLock());
    if (system->references > 0) --system->references;
    return TRUE;
  }
  {
    std::lock_guard<std::mutex> guard(ModulesLock());
    auto it = Modules().find(hLibModule);
    if (it == Modules().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second == 0) Modules().erase(it);
  }
  dlclose(hLibModule);
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  const std::string path = ModuleWindowsPath(hModule);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModuleName(kov::Utf8ToUtf16(path), lpFilename, nSize);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  const std::string path = ModuleWindowsPath(hModule);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyModuleName(kov::detail::AnsiPathOut(path), lpFilename, nSize);
}

namespace kov {
const char* KovLoaderError() { return t_loaderError.c_str(); }

std::vector<FailedLoad> FailedLoads() {
  std::lock_guard<std::mutex> guard(FailedLoadsLock());
  return FailedLoadList();
}

void ClearFailedLoads() {
  std::lock_guard<std::mutex> guard(FailedLoadsLock());
  FailedLoadList().clear();
}

void RegisterSystemExport(const char* module, const char* name, FARPROC function) {
  std::lock_guard<std::mutex> guard(SystemLock());
  if (SystemModule* m = FindSystemModule(kov::AsciiLower(module))) m->exports[name] = {function, true};
}

void SetSystemModulePresent(const char* module, bool present) {
  std::lock_guard<std::mutex> guard(SystemLock());
  if (SystemModule* m = FindSystemModule(kov::AsciiLower(module))) m->present = present;
}

void SetSystemExportPresent(const char* module, const char* name, bool present) {
  std::lock_guard<std::mutex> guard(SystemLock());
  SystemModule* m = FindSystemModule(kov::AsciiLower(module));
  if (m == nullptr) return;
  auto it = m->exports.find(name);
  if (it != m->exports.end()) it->second.second = present;
}

int SystemModuleReferences(const char* module) {
  std::lock_guard<std::mutex> guard(SystemLock());
  const SystemModule* m = FindSystemModule(kov::AsciiLower(module));
  return m ? m->references : 0;
}

void ResetSystemModules() {
  std::lock_guard<std::mutex> guard(SystemLock());
  for (SystemModule& m : SystemModules()) {
    m.present = true;
    for (auto& entry : m.exports) entry.second.second = true;
  }
}
}  // namespace kov
