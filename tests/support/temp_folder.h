// A folder of a test's own in the temporary folder, made by mkdtemp: never
// a name known beforehand, so a link or folder planted there is not used.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {

// A new, empty folder "PREFIX.XXXXXX" in the temporary folder; throws when
// none can be made.
inline std::filesystem::path NewTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
  return pattern;
}

}  // namespace test_support
