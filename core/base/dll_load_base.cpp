#include "core/base/dll_load_base.h"

#include "platform/kernel/loader.h"

Dll_LoadBase::~Dll_LoadBase() { Free(); }

bool Dll_LoadBase::Load() {
  if (m_strPath.empty()) return false;
  m_hModule = LoadLibraryA(m_strPath.c_str());
  if (m_hModule == nullptr) return false;
  GetProcs();
  if (IsValid()) return true;
  FreeLibrary(m_hModule);
  m_hModule = nullptr;
  return false;
}

void Dll_LoadBase::Free() {
  if (m_hModule != nullptr) {
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
  }
}

FARPROC Dll_LoadBase::Proc(const char* name) const {
  if (m_hModule == nullptr) return nullptr;
  return GetProcAddress(m_hModule, name);
}
