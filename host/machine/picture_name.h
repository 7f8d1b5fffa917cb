// The names scripts give their pictures (kovui's and kovsetup's "shot").
#pragma once

#include <string>

namespace kovhost {

// A picture's name is a plain file name: it is written into the pictures
// folder and nowhere else (no separator, no leading '.').
inline bool IsPictureName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name[0] != '.';
}

}  // namespace kovhost
