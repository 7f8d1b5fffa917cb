/*
 * Keeps every live kernel object in one map from its handle, which is the object's own address, to
 * a shared pointer, with each access under a single mutex. Lookups hand back a shared copy, so a
 * caller keeps the object alive even if the entry is removed meanwhile. ErrorFromErrno is
 * separate: it turns errno values into Win32 codes.
 */
#include "platform/base/handles.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace kov::detail {

namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::map<HANDLE, std::shared_ptr<KernelObject>>& Table() {
  static auto* table = new std::map<HANDLE, std::shared_ptr<KernelObject>>();  // lives to exit
  return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  // The key is the object's address, so adding the same object twice overwrites its entry instead
  // of making a second handle.
  HANDLE h = object.get();
  std::lock_guard<std::mutex> guard(TableLock());
  Table()[h] = std::move(object);
  return h;
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  // Declared before the guard so it is destroyed after the unlock: a destructor that uses this
  // table again cannot deadlock on the non-recursive mutex.
  std::shared_ptr<KernelObject> dropped;  // destroyed outside the lock
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(handle);
  if (it == Table().end()) return false;
  dropped = std::move(it->second);
  Table().erase(it);
  return true;
}

std::size_t CountHandles(const std::function<bool(const KernelObject&)>& match) {
  std::lock_guard<std::mutex> guard(TableLock());
  std::size_t n = 0;
  for (const auto& [handle, object] : Table())
    if (object && match(*object)) ++n;
  return n;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    // Any errno not listed, EACCES and EPERM among them, becomes ERROR_ACCESS_DENIED.
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace kov::detail
