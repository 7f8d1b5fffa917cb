// The table of kernel-object handles the stand-ins hand out (files now,
// printers, and whatever later calls need). A handle is the address of a
// table entry's object; every call looks it up first, so a stale or foreign
// handle is refused instead of dereferenced.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/base/win_types.h"

namespace kov::detail {

struct KernelObject {
  virtual ~KernelObject() = default;
  // Whether CloseHandle may close it (printer handles need ClosePrinter).
  virtual bool ClosedByCloseHandle() const { return true; }
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
// Drops the entry; false when the handle is unknown.
bool RemoveHandle(HANDLE handle);
// The handles open now whose object matches.
std::size_t CountHandles(const std::function<bool(const KernelObject&)>& match);

// Maps errno to the nearest Win32 error code.
DWORD ErrorFromErrno(int err);

}  // namespace kov::detail
