/*
 * Moves property values between a caller's memory and storage fields: fixed-width values by the
 * width of the id's group, and buffers by an explicit size checked against a fixed capacity.
 */
#include "core/property/property.h"

#include <cstring>

int CopyValueOut(int id, void* destination, const void* field) {
  if (field == nullptr) return kMissingPointer;
  const int width = PropertyWidth(id);
  // Groups 44000, 45000 and unknown ones have width 0 and answer -1 before any copy.
  if (width == 0) return kNotSupported;
  std::memcpy(destination, field, static_cast<std::size_t>(width));
  return kOk;
}

int CopyValueIn(int id, const void* source, void* field) {
  if (field == nullptr) return kMissingPointer;
  const int width = PropertyWidth(id);
  if (width == 0) return kNotSupported;
  std::memcpy(field, source, static_cast<std::size_t>(width));
  return kOk;
}

// Example with capacity 80: a read with size 64 copies nothing and returns 80; a write of 100
// returns 100; a write of 30 copies 30 bytes and leaves the other 50 unchanged.
int CopyBuffer(void* buffer, int size, void* field, int capacity, bool bGet) {
  if (buffer == nullptr || field == nullptr) return kMissingPointer;
  if (bGet) {
    if (size < capacity) return capacity;
    std::memcpy(buffer, field, static_cast<std::size_t>(capacity));
    return kOk;
  }
  if (size > capacity) return size;
  // A negative size is nonsense from the caller: copy nothing.
  if (size < 0) return kOutOfRange;
  std::memcpy(field, buffer, static_cast<std::size_t>(size));
  return kOk;
}
