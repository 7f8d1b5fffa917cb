// The table of loaded modules' resources and the calls that read them.
#include "platform/resources/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/strings.h"

namespace kov {
namespace {

// One registered table. UnregisterModuleResources looks it up by anchor; entries and count
// describe a static array that the registrant keeps alive until it unregisters.
struct ModuleResources {
  const void* anchor;
  const ResourceEntry* entries;
  std::size_t count;
};

// A function-local static, so it exists when the first registration arrives from another module's
// static constructor.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
// Base address -> the module's tables (one per module in practice).
std::map<const void*, std::vector<ModuleResources>>& Modules() {
  // Allocated and never deleted, so the map outlives static destruction, and unregistration from
  // destructors at exit still finds it.
  static auto* modules = new std::map<const void*, std::vector<ModuleResources>>();
  return *modules;
}

const void* BaseOf(const void* address) {
  Dl_info info;
  // An address outside every loaded object gives null, which Find then reports as data not found.
  if (dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

// Called only through dl_iterate_phdr; returning 1 stops the walk after the first object. For
// example, load address 0x400000 and lowest PT_LOAD vaddr 0 give base 0x400000.
int FirstObject(dl_phdr_info* info, std::size_t, void* data) {
  // The first object is the running program; its base is where its lowest
  // loadable segment starts (the ELF header).
  std::uintptr_t low = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < low)
      low = info->dlpi_phdr[i].p_vaddr;
  *static_cast<const void**>(data) = reinterpret_cast<const void*>(info->dlpi_addr + low);
  return 1;
}

// The base address a module handle stands for.
const void* ResolveModule(HMODULE module) {
  // A null handle stands for the running program.
  if (module == nullptr) {
    const void* base = nullptr;
    dl_iterate_phdr(&FirstObject, &base);
    return base;
  }
  {
    std::lock_guard<std::mutex> guard(Lock());
    // A handle that already equals a registered base, such as one from ModuleFromAddress, is used
    // as it is. The lock is released before dlinfo is called.
    if (Modules().count(module)) return module;
  }
  // A handle from LoadLibrary (dlopen's): its dynamic section lies in it.
  link_map* map = nullptr;
  // dlinfo gives the handle's link_map. Its dynamic section lies inside the module, so dladdr on
  // that address yields the module's base, the same key RegisterModuleResources used.
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_ld != nullptr)
    return BaseOf(map->l_ld);
  return nullptr;
}

bool NameMatches(std::uint16_t id, const char16_t* name, LPCWSTR wanted) {
  // An integer name matches only entries without a string name, and only by id.
  if (IS_INTRESOURCE(wanted)) return name == nullptr && id == reinterpret_cast<std::uintptr_t>(wanted);
  std::u16string w = wanted;
  // "#123" is the decimal form of id 123. A non-digit or a value above 0xFFFF makes it match
  // nothing, and a bare "#" parses as 0.
  if (!w.empty() && w[0] == u'#') {
    unsigned long v = 0;
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] < u'0' || w[i] > u'9') return false;
      v = v * 10 + (w[i] - u'0');
      if (v > 0xFFFF) return false;
    }
    return name == nullptr && id == v;
  }
  // Otherwise the name is compared case-insensitively with string names only; an entry that has
  // only an id never matches a string.
  return name != nullptr && U16EqualNoCase(name, w);
}

// Scans the module's tables in registration order and returns the first entry that matches both
// type and name. On failure, *error tells whether the module, the type, or only the name was not
// found. The result points into the registrant's static array.
const ResourceEntry* Find(HMODULE module, LPCWSTR name, LPCWSTR type, LONG* error) {
  const void* base = ResolveModule(module);
  std::lock_guard<std::mutex> guard(Lock());
  auto it = base ? Modules().find(base) : Modules().end();
  if (it == Modules().end()) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  bool typeSeen = false;
  for (const ModuleResources& table : it->second) {
    for (std::size_t i = 0; i < table.count; ++i) {
      const ResourceEntry& e = table.entries[i];
      if (!NameMatches(e.typeId, e.typeName, type)) continue;
      typeSeen = true;
      if (NameMatches(e.nameId, e.nameName, name)) return &e;
    }
  }
  *error = typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
  return nullptr;
}

// Accepts any pointer inside a registered entries array. This is how the HRSRC values handed out
// by FindResourceW are checked.
bool IsEntry(const void* p) {
  std::lock_guard<std::mutex> guard(Lock());
  for (const auto& module : Modules())
    for (const ModuleResources& table : module.second)
      if (p >= static_cast<const void*>(table.entries) &&
          p < static_cast<const void*>(table.entries + table.count))
        return true;
  return false;
}

}  // namespace

void RegisterModuleResources(const void* anchor, const ResourceEntry* entries, std::size_t count) {
  // The base is taken from the anchor's address, so the key matches what ResolveModule returns for
  // the same module. Several tables for one base are appended.
  const void* base = BaseOf(anchor);
  std::lock_guard<std::mutex> guard(Lock());
  Modules()[base].push_back({anchor, entries, count});
}

void UnregisterModuleResources(const void* anchor) {
  std::lock_guard<std::mutex> guard(Lock());
  for (auto it = Modules().begin(); it != Modules().end(); ++it) {
    auto& tables = it->second;
    for (auto t = tables.begin(); t != tables.end(); ++t) {
      if (t->anchor == anchor) {
        // Returns right after erasing, because both erases invalidate the iterators. Only the
        // first table with this anchor is removed.
        tables.erase(t);
        if (tables.empty()) Modules().erase(it);
        return;
      }
    }
  }
}

HMODULE ModuleFromAddress(const void* address) { return const_cast<void*>(BaseOf(address)); }

bool FindResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, const unsigned char** data,
                       DWORD* size) {
  // The error code is discarded, so callers learn only false.
  LONG error = 0;
  const ResourceEntry* e = Find(module, name, type, &error);
  if (e == nullptr) return false;
  *data = e->data;
  *size = e->size;
  return true;
}

}  // namespace kov

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  LONG error = 0;
  const kov::ResourceEntry* e = kov::Find(hModule, lpName, lpType, &error);
  if (e == nullptr) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
  }
  // The HRSRC is the entry's own address, which LoadResource and SizeofResource check with
  // IsEntry.
  return reinterpret_cast<HRSRC>(const_cast<kov::ResourceEntry*>(e));
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD) {
  // The language is ignored; only the argument order differs from FindResourceW.
  return FindResourceW(hModule, lpName, lpType);
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  if (hResInfo == nullptr || !kov::IsEntry(hResInfo)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The data is the registrant's static bytes, so the HGLOBAL is already a usable pointer, and
  // LockResource returns it unchanged.
  return const_cast<unsigned char*>(reinterpret_cast<const kov::ResourceEntry*>(hResInfo)->data);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
  if (hResInfo == nullptr || !kov::IsEntry(hResInfo)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const kov::ResourceEntry*>(hResInfo)->size;
}

// Nothing is released, because the resource data is never allocated.
BOOL FreeResource(HGLOBAL) { return FALSE; }

BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW proc, LONG_PTR lParam) {
  if (proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The names are copied first: the callback may load or free modules.
  std::vector<std::pair<std::uint16_t, std::u16string>> names;
  {
    const void* base = kov::ResolveModule(hModule);
    std::lock_guard<std::mutex> guard(kov::Lock());
    auto it = base ? kov::Modules().find(base) : kov::Modules().end();
    if (it != kov::Modules().end())
      for (const kov::ModuleResources& table : it->second)
        for (std::size_t i = 0; i < table.count; ++i)
          if (kov::NameMatches(table.entries[i].typeId, table.entries[i].typeName, lpType))
            names.emplace_back(table.entries[i].nameId, table.entries[i].nameName ? table.entries[i].nameName : u"");
  }
  // An unknown module and a type with no entries both end here.
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (auto& n : names) {
    // Entries without a string name are passed as integer ids. String names point into the copied
    // vector, which stays valid for the whole loop.
    LPWSTR name = n.second.empty() ? MAKEINTRESOURCEW(n.first) : n.second.data();
    // A callback that returns FALSE ends the enumeration early, and the function still returns
    // TRUE.
    if (!proc(hModule, lpType, name, lParam)) break;
  }
  return TRUE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (lpBuffer == nullptr) return 0;
  const unsigned char* data = nullptr;
  DWORD size = 0;
  // Strings are stored 16 per block, with block id (uID >> 4) + 1 and slot uID & 15: uID 35 is
  // slot 3 of block 3.
  if (!kov::FindResourceBytes(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING, &data, &size)) {
    if (cchBufferMax > 0) lpBuffer[0] = 0;
    return 0;
  }
  // Walk to the string's slot; every length is checked against the block.
  std::size_t pos = 0;
  // Each earlier slot is skipped as its length WORD plus two bytes per unit.
  for (UINT i = 0; i < (uID & 15); ++i) {
    if (pos + 2 > size) return 0;
    std::size_t len = data[pos] | (data[pos + 1] << 8);
    pos += 2 + 2 * len;
  }
  if (pos + 2 > size) return 0;
  std::size_t len = data[pos] | (data[pos + 1] << 8);
  pos += 2;
  if (pos + 2 * len > size) return 0;
  const WCHAR* text = reinterpret_cast<const WCHAR*>(data + pos);
  // With a zero buffer size, the buffer receives a pointer to the read-only, unterminated text
  // instead of a copy, and the full length is returned.
  if (cchBufferMax == 0) {
    *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
    return static_cast<int>(len);
  }
  if (cchBufferMax < 0) return 0;
  // At most cchBufferMax - 1 units are copied, leaving room for the terminator: a length of 10
  // into a buffer of 4 copies 3 units and returns 3.
  std::size_t n = len < static_cast<std::size_t>(cchBufferMax - 1) ? len : static_cast<std::size_t>(cchBufferMax - 1);
  for (std::size_t i = 0; i < n; ++i)
    lpBuffer[i] = static_cast<WCHAR>(data[pos + 2 * i] | (data[pos + 2 * i + 1] << 8));
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}
