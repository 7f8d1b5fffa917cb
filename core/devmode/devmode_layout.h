// Where each property id of the private record and of its table records
// lives. Internal to the DEVMODE object's implementation.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "core/devmode/devmode_record.h"

struct DevModeField {
  int id;
  std::size_t offset;  // from the start of the record (or table record); width from the id's group
};

struct DevModeBufferField {
  int id;
  std::size_t offset;
  int capacity;  // bytes
};

struct DevModeLayout {
  int language;                 // value of 2076: 1 KOVZ, 2 KOVA
  DWORD recordSize;
  WORD optionsSize;             // the options block's own size word
  std::size_t barCodeOffset;
  std::size_t cmdFontOffset;
  std::size_t imageProcessOffset;
  std::span<const DevModeField> fields;          // the options block's ids
  std::span<const DevModeBufferField> buffers;   // the options block's buffers
  // Writes the options block's defaults (its size word first) into a cleared
  // record; languageByte is the value of 2014.
  void (*writeOptionDefaults)(BYTE* record, BYTE languageByte);
};

extern const DevModeLayout kDevModeLayout_KOVZ;
extern const DevModeLayout kDevModeLayout_KOVA;

// Typed copy between the caller's value and the field of this id inside
// base; -7 when the id is not among the fields.
int AccessField(std::span<const DevModeField> fields, BYTE* base, int id, void* value, bool bGet);
// The buffer rule for the buffer of this id inside base; -7 when absent.
int AccessBuffer(std::span<const DevModeBufferField> buffers, BYTE* base, int id, void* buffer,
                 int size, bool bGet);

// Little-endian store of a field at a byte offset of a record.
template <typename T>
inline void PutField(BYTE* record, std::size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}
