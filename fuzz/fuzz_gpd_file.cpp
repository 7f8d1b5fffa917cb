// Fuzz target: the reader of the driver's data files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ddk/gpd_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::optional<kov::GpdFile> file =
      kov::ParseGpdText(std::string_view(reinterpret_cast<const char*>(data), size), "f.gpd", &error);
  // Only a file the parser accepted is queried, with every result discarded, so these accessors
  // must cope with any structure the parser lets through.
  if (file) {
    file->ColorModes();
    file->Papers();
    file->DefaultPaper();
    // Each parsed feature has its default looked up.
    for (const kov::GpdFeature& f : file->features) f.Default();
  }
  return 0;
}
