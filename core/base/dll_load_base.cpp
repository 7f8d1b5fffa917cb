#include "core/base/dll_load_base.h"

#include "platform/kernel/loader.h"

// The derived part is gone here, so its pointers are not cleared (nothing
// can call them any more).
Dll_LoadBase::~Dll_LoadBase() {
  if (m_hModule != nullptr) FreeLibrary(m_hModule);
}

bool Dll_LoadBase::Load() {
  if (m_strPath.empty()) return false;
  m_hModule = LoadLibraryA(m_strPath.c_str());
  if (m_hModule == nullptr) return false;
  GetProcs();
  if (IsValid()) return true;
  // Nothing may call into the freed library through a pointer resolved
  // before the missing export was found.
  FreeLibrary(m_hModule);
  m_hModule = nullptr;
  ClearProcs();
  return false;
}

void Dll_LoadBase::Free() {
  if (m_hModule != nullptr) {
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
  }
  ClearProcs();
}

FARPROC Dll_LoadBase::Proc(const char* name) const {
  if (m_hModule == nullptr) return nullptr;
  return GetProcAddress(m_hModule, name);
}
