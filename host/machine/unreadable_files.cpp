#include "host/machine/unreadable_files.h"

#include <cstdio>

#include "platform/base/host_io.h"

namespace kovhost {

int ExitNamingUnreadable(const char* command, int code) {
  const auto files = kov::detail::UnreadableFiles();
  for (const kov::detail::UnreadableFile& f : files)
    std::fprintf(stderr, "%s: cannot read %s: %s\n", command, f.path.c_str(), f.why.c_str());
  const auto refused = kov::detail::RefusedWrites();
  for (const kov::detail::UnreadableFile& f : refused)
    std::fprintf(stderr, "%s: did not write %s: %s\n", command, f.path.c_str(), f.why.c_str());
  return (files.empty() && refused.empty()) || code != 0 ? code : 3;
}

std::string StoreTrouble() {
  const auto files = kov::detail::UnreadableFiles();
  if (!files.empty()) return ": cannot read " + files.front().path + ": " + files.front().why;
  const auto refused = kov::detail::RefusedWrites();
  if (!refused.empty()) return ": did not write " + refused.front().path + ": " + refused.front().why;
  return "";
}

}  // namespace kovhost
