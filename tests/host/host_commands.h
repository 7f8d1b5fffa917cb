// The commands of the build a host test runs on its machines, by the paths
// its target gives (kov_host_command_test in CMakeLists.txt).
#pragma once

#include <string>

namespace host_test {

inline const std::string kKovui = KOVUI_PATH;
inline const std::string kKovprint = KOVPRINT_PATH;
inline const std::string kKovmachine = KOVMACHINE_PATH;
inline const std::string kKovsetup = KOVSETUP_PATH;

}  // namespace host_test
