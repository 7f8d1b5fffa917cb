// The job's [GPD] choices against the model's data file: the options it
// names, and the colour mode each page prints in.
#include "host/print/gpd_options.h"

#include <string>
#include <vector>

namespace kovhost {

void CheckGpdOptions(const std::map<std::string, int>& gpdOptions, const std::string& jobFile,
                     const kov::GpdFile& dataFile) {
  // Option values come from the [GPD] section as 1 to 99, so only the upper bound against the
  // feature's option count is checked here.
  for (const auto& [feature, option] : gpdOptions) {
    const kov::GpdFeature* f = dataFile.Feature(feature);
    if (f == nullptr || static_cast<size_t>(option) > f->options.size())
      throw JobError(JobPlace(jobFile, "GPD", feature) + ": the model's data file offers options 1 to " +
                     std::to_string(f ? f->options.size() : 0));
  }
}

kov::GpdColorMode ChooseColorMode(const JobContents& job, const kov::GpdFile& dataFile,
                                  const PageContents& page) {
  std::vector<kov::GpdColorMode> modes = dataFile.ColorModes();
  auto chosen = job.gpdOptions.find("ColorMode");
  if (chosen != job.gpdOptions.end()) {
    if (chosen->second < 1 || static_cast<size_t>(chosen->second) > modes.size())
      throw JobError(JobPlace(job.file, "GPD", "ColorMode") + ": the model's data file offers colour modes 1 to " +
                     std::to_string(modes.size()));
    // ColorMode numbers are 1-based: ColorMode=2 selects modes[1].
    return modes[static_cast<size_t>(chosen->second - 1)];
  }
  // A page with no image, or a 1-bit one, takes the first 1-bit mode; when the file has none, the
  // default is used instead.
  if (!page.hasImage || page.image.bitCount == 1)
    for (const kov::GpdColorMode& m : modes)
      if (m.bitsPerPixel == 1) return m;
  const kov::GpdFeature& feature = *dataFile.Feature("ColorMode");
  // The default is the position of the ColorMode feature's default option among its options.
  return modes[static_cast<size_t>(feature.IndexOf(feature.defaultOption))];
}

}  // namespace kovhost
