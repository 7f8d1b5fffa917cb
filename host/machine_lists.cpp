// The lists of kovmachine, one function per list, read through the platform
// stand-ins of the machine named by KOV_ROOT. Lists whose store the machine
// does not have yet (ports, monitors, forms, jobs) are empty.
#include "host/machine_lists.h"

#include "platform/base/strings.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// "NAME<tab>DRIVER<tab>PORT"
void ListPrinters(std::vector<std::string>* lines) {
  // A printer that does not open is skipped; each other name yields one line, with driver and port
  // only when the level-2 record fits and is read.
  for (std::u16string name : kov::PrinterNames()) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) continue;
    DWORD needed = 0;
    // With no buffer, this call only reports the record's size in needed.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    std::string line = U8(name);
    if (needed >= sizeof(PRINTER_INFO_2W) &&
        GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      line += "\t" + kov::Utf16ToUtf8(info->pDriverName ? info->pDriverName : u"") + "\t" +
              kov::Utf16ToUtf8(info->pPortName ? info->pPortName : u"");
    }
    ClosePrinter(printer);
    lines->push_back(line);
  }
}

// "NAME<tab>ENVIRONMENT", from the spooler's driver keys.
void ListDrivers(std::vector<std::string>* lines) {
  // Both environments are read, so a driver under each gives two lines; a missing key is skipped.
  for (const char16_t* environment : {kov::kEnvironmentX64, kov::kEnvironmentX86}) {
    const std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                               environment + u"\\Drivers\\Version-3";
    HKEY drivers = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &drivers) != ERROR_SUCCESS)
      continue;
    // Enumeration stops at the first RegEnumKeyExW result other than ERROR_SUCCESS, and length is
    // reset each time because the call overwrites it.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      DWORD length = 256;
      if (RegEnumKeyExW(drivers, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      lines->push_back(U8(std::u16string(name, length)) + "\t" + U8(environment));
    }
    RegCloseKey(drivers);
  }
}

// "CALL<tab>PROGRAM<tab>ARGUMENTS<tab>SHOW"
void ListLaunches(std::vector<std::string>* lines) {
  // One line per launch record, in log order.
  for (const kov::LaunchRecord& r : kov::ReadLaunchLog())
    lines->push_back(r.call + "\t" + r.program + "\t" + r.arguments + "\t" + std::to_string(r.show));
}

// Fills nothing, so ports, monitors, forms and jobs are known names that answer with no lines.
void ListNothingYet(std::vector<std::string>*) {}

struct ListRow {
  const char* name;
  void (*fill)(std::vector<std::string>*);
};

// Table order is the order MachineListNames returns; matching is case-sensitive.
constexpr ListRow kLists[] = {
    {"printers", &ListPrinters}, {"drivers", &ListDrivers},  {"ports", &ListNothingYet},
    {"monitors", &ListNothingYet}, {"forms", &ListNothingYet}, {"jobs", &ListNothingYet},
    {"launches", &ListLaunches},
};

}  // namespace

// Unknown names return false; a known name always returns true after appending its lines.
bool MachineList(const std::string& list, std::vector<std::string>* lines) {
  for (const ListRow& row : kLists) {
    if (list != row.name) continue;
    row.fill(lines);
    return true;
  }
  return false;
}

const std::vector<std::string>& MachineListNames() {
  // Computed once, on the first call.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const ListRow& row : kLists) n.push_back(row.name);
    return n;
  }();
  return names;
}

}  // namespace kovhost
