// Copying a whole file inside the kernel (copy_file_range, sendfile), with
// the destination replaced whole or not at all.
#include "platform/base/file_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/base/host_io.h"

namespace kov::detail {
namespace {

// The ways to move the bytes, fastest first.
enum class Route { kRange, kSendfile, kBuffer };

// One read into a buffer and its whole write: the bytes moved, or -1.
ssize_t CopyThroughBuffer(int in, int out, size_t most) {
  char buffer[1 << 16];
  const ssize_t n = ::read(in, buffer, most < sizeof(buffer) ? most : sizeof(buffer));
  if (n <= 0) return n;
  for (ssize_t written = 0; written < n;) {
    const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    written += w;
  }
  return n;
}

// Copies count bytes from in to out, both at their start: copy_file_range,
// else sendfile where the kernel copies no range between the two file
// systems, else reads and writes.
bool CopyBytes(int in, int out, uint64_t count) {
  Route route = Route::kRange;
  uint64_t done = 0;
  while (done < count) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
    const ssize_t n = route == Route::kRange      ? ::copy_file_range(in, nullptr, out, nullptr, chunk, 0)
                      : route == Route::kSendfile ? ::sendfile(out, in, nullptr, chunk)
                                                  : CopyThroughBuffer(in, out, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0 && route != Route::kBuffer &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      route = route == Route::kRange ? Route::kSendfile : Route::kBuffer;
      continue;
    }
    if (n <= 0) return false;  // an error, or the file shrank under the copy
    done += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool CopyFileAtomic(const std::string& source, const std::string& destination) {
  struct stat st {};
  std::string why;
  const int in = OpenRegularForReading(source, &why, &st);
  if (in < 0) return false;
  const bool ok = WriteFileAtomicWith(destination, [&](int out) {
    return CopyBytes(in, out, static_cast<uint64_t>(st.st_size));
  });
  const int error = errno;
  ::close(in);
  errno = error;
  return ok;
}

}  // namespace kov::detail
