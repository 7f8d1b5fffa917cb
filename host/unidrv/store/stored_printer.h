// Printing on a printer the machine already has (kovprint --printer): the
// job is checked against the printer and takes the printer's stored DEVMODE,
// so settings changed with kovui reach the stream.
#pragma once

#include <string>

#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"

namespace kovhost {

// In the machine KOV_ROOT names: the printer must exist, the job's model and
// driver name must be the printer's, and each [Settings] entry must equal the
// stored value (JobError naming the file, section and key otherwise). Then
// the job prints on that printer with its stored DEVMODE (options->storedDevMode).
void UseExistingPrinter(const std::u16string& printer, JobContents* job, RunOptions* options);

}  // namespace kovhost
