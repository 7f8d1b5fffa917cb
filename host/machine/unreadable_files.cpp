// What a command says about the stored files it could not use, and the check a
// run makes of the machine before its first change.
#include "host/machine/unreadable_files.h"

#include <cstdio>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"

namespace kovhost {

int ExitNamingUnreadable(const char* command, int code) {
  const auto files = kov::detail::UnreadableFiles();
  for (const kov::detail::UnreadableFile& f : files)
    std::fprintf(stderr, "%s: cannot read %s: %s\n", command, f.path.c_str(), f.why.c_str());
  const auto refused = kov::detail::RefusedWrites();
  for (const kov::detail::UnreadableFile& f : refused)
    std::fprintf(stderr, "%s: did not write %s: %s\n", command, f.path.c_str(), f.why.c_str());
  // A write the disk failed fails a run that went on past it (a dialog said
  // so in a message box, a driver's log goes on without it); a run that
  // failed has said why its own way.
  const auto failed = code == 0 ? kov::detail::FailedWrites() : std::vector<kov::detail::UnreadableFile>();
  for (const kov::detail::UnreadableFile& f : failed)
    std::fprintf(stderr, "%s: cannot write %s: %s\n", command, f.path.c_str(), f.why.c_str());
  return (files.empty() && refused.empty() && failed.empty()) || code != 0 ? code : 3;
}

std::string StoreTrouble() {
  const auto files = kov::detail::UnreadableFiles();
  if (!files.empty()) return ": cannot read " + files.front().path + ": " + files.front().why;
  const auto refused = kov::detail::RefusedWrites();
  if (!refused.empty()) return ": did not write " + refused.front().path + ": " + refused.front().why;
  return "";
}

std::string ChangeTrouble() {
  if (std::string trouble = StoreTrouble(); !trouble.empty()) return trouble;
  const auto failed = kov::detail::FailedWrites();
  return failed.empty() ? std::string() : ": cannot write " + failed.front().path + ": " + failed.front().why;
}

bool MachineChangeable(const char* command) { return MachineUsable(command, true); }

bool MachineUsable(const char* command, bool toChange) {
  // What the run met before it asked (the machine's settings it read, a
  // folder it could not make) stops it as well.
  std::string path, why;
  if (const auto files = kov::detail::UnreadableFiles(); !files.empty()) {
    path = files.front().path;
    why = files.front().why;
  } else if (const auto refused = kov::detail::RefusedWrites(); !refused.empty()) {
    path = refused.front().path;
    why = refused.front().why;
  } else if (const auto troubles = kov::host::UnusableMachine(toChange); !troubles.empty()) {
    path = kov::Utf16ToUtf8(troubles.front().path);
    why = troubles.front().why;
  } else {
    return true;
  }
  std::fprintf(stderr, "%s: %s%s cannot be used: %s\n", command, toChange ? "nothing was changed: " : "", path.c_str(),
               why.c_str());
  return false;
}

}  // namespace kovhost
