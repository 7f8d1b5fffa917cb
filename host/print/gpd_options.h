// The job's [GPD] choices against the model's data file.
#pragma once

#include <map>
#include <string>

#include "host/print/job.h"
#include "platform/ddk/gpd_file.h"

namespace kovhost {

// Throws JobError naming the job file when a feature the job chooses is not
// in the data file or has fewer options.
void CheckGpdOptions(const std::map<std::string, int>& gpdOptions, const std::string& jobFile,
                     const kov::GpdFile& dataFile);

// The colour mode a page prints in: the one [GPD] ColorMode names, else the
// data file's first 1-bit mode for a page whose image is 1-bit (or that has
// none), else the file's default; as an application that sets the colour
// page by page (ResetDC between pages). Throws JobError for a ColorMode the
// data file does not offer.
kov::GpdColorMode ChooseColorMode(const JobContents& job, const kov::GpdFile& dataFile,
                                  const PageContents& page);

}  // namespace kovhost
