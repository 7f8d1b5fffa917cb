// Base of every binding to a sibling library loaded at run time.
//
// A derived class names its exports: GetProcs resolves them by name, ClearProcs
// nulls them, IsValid says whether every required one is present. Load binds
// the library at m_strPath (the plug-ins pass full paths) and unloads it again
// when a required export is missing.
#pragma once

#include <string>

#include "platform/base/win_types.h"

class Dll_LoadBase {
 public:
  Dll_LoadBase() = default;
  virtual ~Dll_LoadBase();
  Dll_LoadBase(const Dll_LoadBase&) = delete;
  Dll_LoadBase& operator=(const Dll_LoadBase&) = delete;

  // Binds the library named by m_strPath. False for an empty path, a library
  // that cannot be loaded, or one that lacks a required export.
  bool Load();
  // Frees the library when loaded; its resolved exports are cleared (as after
  // a load that failed for a missing export).
  void Free();
  bool IsLoaded() const { return m_hModule != nullptr; }

 protected:
  virtual void GetProcs() = 0;
  virtual void ClearProcs() = 0;
  virtual bool IsValid() = 0;

  // Resolves one export of the bound library (null when absent or unbound).
  FARPROC Proc(const char* name) const;
  // Typed form: ResolveProc(m_pfnFoo, "Foo").
  template <class Fn>
  void ResolveProc(Fn& target, const char* name) const {
    target = reinterpret_cast<Fn>(Proc(name));
  }

  HMODULE m_hModule = nullptr;
  std::string m_strPath;
};
