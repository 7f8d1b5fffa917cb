// The machine a job runs on (a kept root or a fresh one of its own) and the
// root's lock files that keep processes sharing a root out of each other's
// way.
#include "host/unidrv/job/job_machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"

namespace kovhost {

MachineScope::MachineScope(const std::string& root) {
  std::string folder = root;
  if (folder.empty()) {
    // A machine for this run alone, in memory where the system offers a
    // memory file system: on a disk, creating and removing its twenty-odd
    // files costs several times the job (bench/README.md, "A batch of
    // labels"). Held while this run lives: the next run removes it when a
    // kill left it.
    folder = m_temporary = kov::MakeHeldTemporaryFolder("kovprint", true, &m_held);
    if (folder.empty()) {
      m_fallback = std::make_unique<kov::TestMachineRoot>();
      return;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const char* old = std::getenv("KOV_ROOT");
  if (old) m_saved = old;
  m_hadSaved = old != nullptr;
  setenv("KOV_ROOT", kov::detail::AbsolutePath(folder).c_str(), 1);
  kov::MachineSettings settings = kov::ReadMachineSettings();
  if (std::error_code ec; !std::filesystem::exists(std::filesystem::path(folder) / "machine.ini", ec))
    kov::WriteMachineSettings(settings);
  for (const std::string& windowsFolder :
       {settings.windowsDirectory, settings.commonDocuments, settings.tempDirectory,
        settings.windowsDirectory + "\\system32\\spool\\drivers\\x64\\3",
        settings.windowsDirectory + "\\system32\\spool\\drivers\\w32x86\\3"})
    kov::EnsureWindowsDirectory(windowsFolder);
}

MachineScope::~MachineScope() {
  if (m_fallback) return;
  if (m_hadSaved)
    setenv("KOV_ROOT", m_saved.c_str(), 1);
  else
    unsetenv("KOV_ROOT");
  if (!m_temporary.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_temporary, ec);
  }
  if (m_held >= 0) ::close(m_held);
}

RootFileLock::RootFileLock(const std::string& name, bool shared) {
  const std::string folder = kov::MachineRoot() + "/locks";
  const std::string file = folder + "/" + name + ".lock";
  std::string why;
  m_fd = kov::detail::OpenLockFile(folder, file, &why);
  if (m_fd >= 0 && !kov::detail::FlockWaiting(m_fd, shared ? LOCK_SH : LOCK_EX, file)) {
    why = std::strerror(errno);
    ::close(m_fd);
    m_fd = -1;
  }
  // Unlocked, the job or change would meet another one mid-way: nothing is
  // done instead.
  if (m_fd < 0)
    throw HostError("cannot take the lock " + file + ": " + (why.empty() ? std::strerror(errno) : why));
}

RootFileLock::~RootFileLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string NameLock(const char* kind, const std::u16string& name) {
  uint64_t hash = 1469598103934665603ull;
  for (char16_t c : name) {
    const char16_t upper = kov::U16ToUpper(c);
    hash = (hash ^ (upper & 0xFF)) * 1099511628211ull;
    hash = (hash ^ (upper >> 8)) * 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof(text), "%s-%016llx", kind, static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace kovhost
