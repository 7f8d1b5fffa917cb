// Copying a whole file inside the kernel, for installs that put many large
// files into a machine root.
#pragma once

#include <string>

namespace kov::detail {

// Replaces the file at destination with a copy of the regular file at
// source, whole or not at all (as WriteFileAtomic). The bytes move inside the
// kernel (copy_file_range, or sendfile where the two lie on different file
// systems), never through a buffer of the process. False when source is no
// regular file or the copy fails; the destination is then as it was.
bool CopyFileAtomic(const std::string& source, const std::string& destination);

}  // namespace kov::detail
