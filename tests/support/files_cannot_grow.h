// A change made where files may not grow: a child process whose limit on
// the size of a file it writes (RLIMIT_FSIZE) is the size a given file has
// now, so a write that makes that file (or any file) larger fails (EFBIG)
// while the rest of the process works as usual.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>

#include "tests/support/another_process.h"

namespace test_support {

// Whether change, run in such a child, said it failed (answered false).
inline bool FailsWhereFilesCannotGrow(const std::filesystem::path& file, const std::function<bool()>& change) {
  return another_process::Runs([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(file));
    const rlimit limit{size, size};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return !change();
  });
}

}  // namespace test_support
