// Every driver setting of a DEVMODE image as text, keyed by property and
// record index, so that two moments of a sheet can be compared: what a step
// wrote, what a stored DEVMODE holds beyond the printer's defaults.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/unidrv/store/property_text.h"
#include "platform/base/win_types.h"

namespace kovhost {

// (property id, record index) -> value as text.
using PropertySnapshot = std::map<std::pair<int, int>, std::string>;

// Reads every property of the image through a printer object of the
// printer's driver (the image is not changed).
PropertySnapshot SnapshotProperties(const std::u16string& printerName, const std::u16string& driverName,
                                    const std::vector<BYTE>& devmode);
// "PIDX_bLanguage" for 2014; the number when the id has no name.
std::string PropertyName(int id);
// The name with "[index]" for a property kept in a table's records.
std::string PropertyLabel(int id, int index);
// Where a write of (id, index) shows in a snapshot: the record index for a
// table's property, 0 for any other (whose index argument only chooses a
// road, as 1 for the colour mode through Unidrv's core helper).
std::pair<int, int> SnapshotKey(int id, int index);
struct PropertyChange {
  std::string name;  // "PIDX_bLanguage", with "[index]" for a record's property
  int id;
  int index;  // the record index, 0 outside tables
  std::string before;
  std::string after;
};
// Every entry that differs, in id order.
std::vector<PropertyChange> CompareSnapshots(const PropertySnapshot& before, const PropertySnapshot& after);
// Writes one property into the image (as the plug-in would); false when the
// core or the settings rules (for the printer's model) refuse it.
bool WriteProperty(const std::u16string& printerName, const std::u16string& driverName, const PrinterModel& model,
                   std::vector<BYTE>* devmode, int id, int index, const std::string& value);

}  // namespace kovhost
