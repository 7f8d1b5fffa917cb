// Result codes of the printer core and the typed copy that moves one property
// value between a caller's variable and the field that stores it.
#pragma once

#include <cstddef>
#include <cstdint>

// Every operation of the core answers an int: 0 done, a positive value only
// from buffer properties (the capacity a read needs, or the size a write
// refused), and these negative codes.
enum CoreResult : int {
  kOk = 0,
  kNotSupported = -1,     // null objects, a group without width
  kMissingPointer = -2,   // null buffer, unbound output, bad table index on removal
  kNoDevMode = -3,        // no DEVMODE bound / no printer handle
  kUnknownHandle = -4,    // printer handle not registered
  kNotHandled = -7,       // this layer does not hold the id
  kWriteFailed = -8,      // sink failed, table full, record index outside 0..11
  kOutOfRange = -9,       // command generator argument out of range
};

// The thousands group of an id decides how many bytes its value has.
constexpr int PropertyGroup(int id) { return id / 1000 * 1000; }

// Width in bytes of a value property of this id's group; 0 for groups that
// have no fixed-width value (text and byte buffers, unknown groups).
constexpr int PropertyWidth(int id) {
  switch (PropertyGroup(id)) {
    case 2000: case 32000: return 1;
    case 3000: case 33000: return 2;
    case 1000: case 4000: case 34000: case 36000: case 37000: return 4;
    case 0: case 5000: case 46000: return 8;
    default: return 0;
  }
}

// Copies the group's width from field to destination. -2 when the field is
// null, -1 when the group has no width. The destination is the caller's.
int CopyValueOut(int id, void* destination, const void* field);
// The same from source into field.
int CopyValueIn(int id, const void* source, void* field);

// Read or write of a value: copies out when bGet, in otherwise.
inline int CopyValue(int id, void* value, void* field, bool bGet) {
  return bGet ? CopyValueOut(id, value, field) : CopyValueIn(id, value, field);
}

// Buffer properties have a fixed capacity. A read with a smaller buffer copies
// nothing and answers the capacity; a write larger than the capacity copies
// nothing and answers its size; a shorter write keeps the rest of the field.
int CopyBuffer(void* buffer, int size, void* field, int capacity, bool bGet);
