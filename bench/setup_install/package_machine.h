// A machine root made once per process for the setup.ini benchmarks, with
// the built package mounted as D: and the installer's folder there.
#pragma once

#include <stdlib.h>

#include <cstdlib>

#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "setup/app/setup_shared.h"

inline void MountBuiltPackage() {
  static const bool made = [] {
    char tmpl[] = "/tmp/setup-ini-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    setenv("KOV_ROOT", tmpl, 1);
    kov::WriteMachineSettings(kov::MachineSettings());
    kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
    if (setup::MountPackage(KOV_PACKAGE_DIR) != u"D:\\") return false;
    setup::SetExeDir(u"D:\\");
    return true;
  }();
  if (!made) std::abort();
}
