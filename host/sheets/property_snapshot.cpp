// Every driver setting of a DEVMODE image as text (see property_snapshot.h).
#include "host/sheets/property_snapshot.h"

#include <cstring>
#include <iterator>

#include "core/printer/printer.h"
#include "host/print/pidx_names.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

// Properties kept in records, and how many records each table has.
struct RecordTable {
  // An inclusive range of property ids, first to last, whose values repeat once per record;
  // records is how many indexes SnapshotProperties reads for each id in the range.
  int first;
  int last;
  int records;
};
// No two ranges overlap, so the order the loop in Records walks them does not change any answer.
constexpr RecordTable kRecordTables[] = {
    {2023, 2043, 12}, {2077, 2077, 12}, {5003, 5003, 12}, {44002, 44002, 12},  // barcode fonts
    {2044, 2047, 12}, {33010, 33011, 12}, {44003, 44003, 12}, {45008, 45009, 12},  // command fonts
    {4000, 4002, 8},  {36000, 36015, 8},  {44012, 44012, 8},  // halftone presets
};

// An id in no range counts as one record, so its only index is 0: 2030 falls in 2023..2043 and
// gives 12, while 2048 gives 1.
int Records(int id) {
  for (const RecordTable& t : kRecordTables)
    if (id >= t.first && id <= t.last) return t.records;
  return 1;
}

// A printer object bound to the image's two parts.
struct BoundPrinter {
  // The public DEVMODEW is bound from the buffer's start, and the private part as its last
  // PrivateSize bytes. An image shorter than a DEVMODEW leaves core created but unbound.
  BoundPrinter(const std::u16string& printer, const std::u16string& driver, std::vector<BYTE>* dm) {
    core = GetPrinterHandle(printer.c_str(), driver.c_str());
    if (!core || dm->size() < sizeof(DEVMODEW)) return;
    core->InitDataPublicDM(reinterpret_cast<DEVMODEW*>(dm->data()));
    const std::size_t priv = PrivateSize(*dm);
    if (priv) core->InitDataPrivateDM(dm->data() + dm->size() - priv);
  }
  // Releasing in the destructor frees the handle on every return path of the callers, the
  // exception paths included.
  ~BoundPrinter() {
    if (core) DeletePrinterHandle(core);
  }
  CPrinter* core = nullptr;
};

}  // namespace

std::string PropertyName(int id) {
  for (const PidxName& p : kPidxNames)
    if (p.id == id) return p.name;
  return std::to_string(id);
}

std::string PropertyLabel(int id, int index) {
  return PropertyName(id) + (Records(id) > 1 ? "[" + std::to_string(index) + "]" : "");
}

// Folds the index to 0 for a one-record property, matching the key SnapshotProperties stores it
// under.
std::pair<int, int> SnapshotKey(int id, int index) { return {id, Records(id) > 1 ? index : 0}; }

PropertySnapshot SnapshotProperties(const std::u16string& printerName, const std::u16string& driverName,
                                    const std::vector<BYTE>& devmode) {
  PropertySnapshot snapshot;
  // BoundPrinter takes a mutable buffer, so a copy is bound and the caller's image is left as
  // given.
  std::vector<BYTE> copy(devmode);
  BoundPrinter bound(printerName, driverName, &copy);
  if (!bound.core) return snapshot;
  for (const PidxName& p : kPidxNames) {
    for (int index = 0; index < Records(p.id); ++index) {
      // A throw at one index ends that property's records: later indexes are skipped, and the ones
      // already read stay in the snapshot.
      try {
        snapshot[{p.id, index}] = GetValue(bound.core, p.id, index);
      } catch (const std::exception&) {
        break;  // not a property of this printer's record
      }
    }
  }
  return snapshot;
}

std::vector<PropertyChange> CompareSnapshots(const PropertySnapshot& before, const PropertySnapshot& after) {
  std::vector<PropertyChange> lines;
  // Only keys of after are walked, so a key found in before alone is never reported. A key new in
  // after shows "(none)" as its old value.
  for (const auto& [key, value] : after) {
    auto it = before.find(key);
    const std::string old = it == before.end() ? "(none)" : it->second;
    if (old == value) continue;
    lines.push_back({PropertyLabel(key.first, key.second), key.first, key.second, old, value});
  }
  return lines;
}

bool WriteProperty(const std::u16string& printerName, const std::u16string& driverName, const PrinterModel& model,
                   std::vector<BYTE>* devmode, int id, int index, const std::string& value) {
  // Binds the caller's own buffer rather than a copy.
  BoundPrinter bound(printerName, driverName, devmode);
  if (!bound.core) return false;
  // Only std::exception becomes false; other exception types pass through to the caller.
  try {
    SetValue(bound.core, model, id, index, value);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kovhost
