// Driver-setting writes as printer objects make them, for a tool that lists
// them as they happen (kovui's transcript). The host process and every
// plug-in it loads share this one record, while each holds a printer core
// of its own: a core reports each write here, and the tool's hook sees the
// writes of every copy in the order they are made.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

struct PropertyWrite {
  int id = 0;
  int index = 0;                // the record index of a table's property, else 0
  std::vector<uint8_t> before;  // the value's bytes before and after the write
  std::vector<uint8_t> after;
};

// The hook every reported write goes to; an empty function removes it.
void SetPropertyWriteHook(std::function<void(const PropertyWrite&)> hook);
// Whether a hook listens (a core reads the values around a write only then).
bool PropertyWritesWatched();
void ReportPropertyWrite(const PropertyWrite& write);

}  // namespace kov
