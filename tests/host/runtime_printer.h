// A printer of one of the package's models, installed on the test's machine
// as the host does, with the driver's files from the build's runtime folder.
#pragma once

#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"

namespace host_test {

inline void InstallRuntimePrinter(const std::u16string& name, const std::u16string& model) {
  kovhost::JobContents job;
  job.printerName = name;
  job.model = job.driverName = model;
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::InstallPrinter(job, options);
}

}  // namespace host_test
