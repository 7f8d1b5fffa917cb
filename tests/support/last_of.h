// The last entry of a log or list a test reads, or an empty one when there
// is none: a check on it then fails instead of reading past an empty vector.
#pragma once

#include <vector>

namespace kovtest {

template <class T>
T LastOf(const std::vector<T>& entries) {
  return entries.empty() ? T{} : entries.back();
}

}  // namespace kovtest
