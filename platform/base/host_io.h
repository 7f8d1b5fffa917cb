// Host-side helpers shared by the stand-ins (not part of the Win32 surface).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace kov::detail {

// Whole file into *out. False when it cannot be opened or read.
bool ReadWholeFile(const std::string& hostPath, std::string* out);
// Replaces the file at hostPath with data, so readers see the old or the new
// content, never a part. The data is written to an unnamed file in the same
// folder (O_TMPFILE) that gets its name only when complete: a process killed
// while writing leaves nothing behind. Where the file system has no unnamed
// files, a named temporary is written and renamed instead.
bool WriteFileAtomic(const std::string& hostPath, std::string_view data);
// The same, with the content written by fill into the new file's descriptor
// (false from fill: nothing is replaced).
bool WriteFileAtomicWith(const std::string& hostPath, const std::function<bool(int fd)>& fill);

// Removes the named temporaries in folder that a writer killed between
// naming and renaming left behind: names "<prefix>...<marker><pid>", with
// "_<n>" after the pid when counted (WriteFileAtomic's are "<name>.tmp<pid>_<n>":
// prefix "", marker ".tmp", counted), whose process no longer runs. Names of
// live processes are kept, so a write in progress is never disturbed.
void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix,
                            std::string_view marker, bool counted);

// An exclusive lock on one store of the machine root (the registry, the
// spooler's printers, the profile files, the driver folder, ...), held across
// processes for a read-modify-write of it: the lock file
// "<root>/locks/<store>.lock" of the machine root, locked with flock. Within one process it is a
// recursive lock, so a store's function may call another of the same store.
// Where the lock file cannot be made (a read-only root), only the threads of
// this process are kept apart. Several stores are always taken in the order
// drivers, spooler, registry, profiles.
class StoreLock {
 public:
  StoreLock(const std::string& machineRoot, std::string_view store);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  struct Entry;
  Entry* m_entry;
};
// mkdir -p. True when the folder exists afterwards.
bool MakeDirs(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);
bool Exists(const std::string& hostPath);

// UTF-16 text of a nullable wide pointer as UTF-8.
std::string Narrow(LPCWSTR text);

// Copies text and its terminator into a buffer of size units, the way the
// directory queries answer: units copied without the terminator, or when it
// does not fit, the size needed including the terminator and nothing copied.
UINT CopyOutW(std::u16string_view text, LPWSTR buffer, UINT size);
UINT CopyOutA(std::string_view text, LPSTR buffer, UINT size);

}  // namespace kov::detail
