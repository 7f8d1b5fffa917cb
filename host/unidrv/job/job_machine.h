// The machine a job runs on and the lock files of its root.
#pragma once

#include <memory>
#include <string>

#include "platform/kernel/machine.h"

namespace kovhost {

// The machine root for the run: a kept folder, or a fresh temporary one
// removed at the end. KOV_ROOT names it while the scope lives.
class MachineScope {
 public:
  explicit MachineScope(const std::string& root);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  std::unique_ptr<kov::TestMachineRoot> m_fallback;
  std::string m_temporary;  // removed at the end
  int m_held = -1;          // the lock that holds it
  std::string m_saved;
  bool m_hadSaved = false;
};

// A flock of its own on a lock file of the machine root, shared or
// exclusive; released when destroyed.
class RootFileLock {
 public:
  RootFileLock(const std::string& name, bool shared);
  ~RootFileLock();
  RootFileLock(const RootFileLock&) = delete;
  RootFileLock& operator=(const RootFileLock&) = delete;

 private:
  int m_fd = -1;
};

// The lock file name of a printer or driver name: the name folded to upper
// case and hashed (FNV-1a), so any name gives a plain file name.
std::string NameLock(const char* kind, const std::u16string& name);

}  // namespace kovhost
