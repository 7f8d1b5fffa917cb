// A machine root made once per process for the setup.ini benchmarks, with
// the built package mounted as D: and the installer's folder there.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/kernel/host_machine.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/model_setup_info.h"
#include "setup/engine/printer_file_manager.h"

inline void MountBuiltPackage() {
  static const bool made = [] {
    char tmpl[] = "/tmp/setup-ini-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return false;
    setenv("KOV_ROOT", tmpl, 1);
    kov::WriteMachineSettings(kov::MachineSettings());
    kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
    if (kov::host::MountFolderAsDrive(KOV_PACKAGE_DIR) != u"D:\\") return false;
    setup::SetExeDir(u"D:\\");
    return true;
  }();
  if (!made) std::abort();
}

// The records the installer builds for one model from setup.ini: its
// printer, its driver and the driver's dependent files.
inline void ReadModelRecords(const std::u16string& model) {
  setup::ModelSetupInfo info;
  PRINTER_INFO_2W printer{};
  DRIVER_INFO_3W driver{};
  info.BuildPrinterInfo(model, &printer, setup::kPortTcp);
  info.DriverFileSet(model, &driver, setup::kPortTcp);
  setup::CPrinterFileManager files;
  setup::DriverFileList list;
  files.ReadDriverFileList(model, &list, setup::kPortTcp);
  benchmark::DoNotOptimize(list);
}
