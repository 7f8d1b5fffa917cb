// The job's [Settings] in the DEVMODE's private record.
#pragma once

#include "host/print/job.h"
#include "platform/win.h"

namespace kovhost {

// Writes the job's [Settings] into the private record through the printer
// core, as the UI plug-in would have done, then checks every value against
// the settings rules of the core, with the record as the values' context
// (masks of the model, resolution, paper-out mode). Throws JobError naming
// the job file and key, or HostError when the core cannot open the printer.
void ApplySettings(const JobContents& job, DEVMODEW* publicDM, void* privateDM);

}  // namespace kovhost
