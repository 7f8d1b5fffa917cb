// Opens a built sibling stand-in from the runtime folder and resolves its C
// exports by name, as the renderer's loaders do.
#pragma once

#include <dlfcn.h>

#include <string>

class SiblingLib {
 public:
  explicit SiblingLib(const char* fileName)
      : m_handle(dlopen((std::string(KOV_RUNTIME_DIR) + "/" + fileName).c_str(),
                        RTLD_NOW | RTLD_LOCAL)) {}
  ~SiblingLib() {
    if (m_handle != nullptr) dlclose(m_handle);
  }
  SiblingLib(const SiblingLib&) = delete;
  SiblingLib& operator=(const SiblingLib&) = delete;

  bool Loaded() const { return m_handle != nullptr; }
  template <class Fn>
  Fn Get(const char* name) const {
    return m_handle != nullptr ? reinterpret_cast<Fn>(dlsym(m_handle, name)) : nullptr;
  }

 private:
  void* m_handle;
};
