// The lists of kovmachine, one function per list, read through the platform
// stand-ins of the machine named by KOV_ROOT.
#include "host/machine/machine_lists.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/base/strings.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// "NAME<tab>DRIVER<tab>PORT"
void ListPrinters(std::vector<std::string>* lines) {
  // A printer that cannot be opened is left out of the list; every other name gives exactly one
  // line, even when its details cannot be read.
  for (std::u16string name : kov::PrinterNames()) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) continue;
    DWORD needed = 0;
    // Sizing call: with no buffer, GetPrinterW only writes into needed the bytes the level-2
    // record takes.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    std::string line = U8(name);
    // Driver and port are added only when the record is at least a PRINTER_INFO_2W and the second
    // call fills it; otherwise the line is the bare name with no tabs, and a null driver or port
    // becomes an empty field.
    if (needed >= sizeof(PRINTER_INFO_2W) &&
        GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      line += "\t" + kov::Utf16ToUtf8(info->pDriverName ? info->pDriverName : u"") + "\t" +
              kov::Utf16ToUtf8(info->pPortName ? info->pPortName : u"");
    }
    // The printer is closed on both paths, before its line is stored.
    ClosePrinter(printer);
    lines->push_back(line);
  }
}

// "NAME<tab>ENVIRONMENT", from the spooler's driver keys.
void ListDrivers(std::vector<std::string>* lines) {
  // Each environment key that opens is enumerated, so a driver installed for both x64 and x86
  // gives two lines; an environment whose key does not open adds nothing.
  for (const char16_t* environment : {kov::kEnvironmentX64, kov::kEnvironmentX86}) {
    const std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
                               environment + u"\\Drivers\\Version-3";
    HKEY drivers = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &drivers) != ERROR_SUCCESS)
      continue;
    // Subkeys are read by index until RegEnumKeyExW returns anything but ERROR_SUCCESS, which ends
    // the list at its last key or at the first failure.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256] = {};
      // The call overwrites length with the name's length, so it is reset to the buffer size
      // before each index.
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
  // One line per record, in the order ReadLaunchLog returns them, with show written as a decimal
  // number.
  for (const kov::LaunchRecord& r : kov::ReadLaunchLog())
    lines->push_back(r.call + "\t" + r.program + "\t" + r.arguments + "\t" + std::to_string(r.show));
}

// "NAME<tab>MONITOR", from the spooler's port list.
void ListPorts(std::vector<std::string>* lines) {
  DWORD needed = 0, count = 0;
  // Same two-call pattern as the printers: the first call only reports needed and count, and the
  // buffer has at least one byte so data() points at storage. If the second call fails, the list
  // stays empty and no reason is given.
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) lines->push_back(U8(ports[i].pPortName) + "\t" + U8(ports[i].pMonitorName));
}

// "NAME<tab>DLL"
void ListMonitors(std::vector<std::string>* lines) {
  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 2, nullptr, 0, &needed, &count);
  // Same sizing and silent-empty behaviour as the port list.
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!EnumMonitorsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return;
  const auto* monitors = reinterpret_cast<const MONITOR_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) lines->push_back(U8(monitors[i].pName) + "\t" + U8(monitors[i].pDLLName));
}

// "NAME<tab>WIDTH<tab>LENGTH<tab>KIND": the spooler's forms, sizes in
// thousandths of a millimetre, kind "builtin", "user" or "printer".
void ListForms(std::vector<std::string>* lines) {
  for (const kov::Form& f : kov::ListForms()) {
    // Only the exact values FORM_BUILTIN and FORM_PRINTER name their kinds; any other flags value
    // is reported as "user".
    const char* kind = f.flags == FORM_BUILTIN ? "builtin" : f.flags == FORM_PRINTER ? "printer" : "user";
    lines->push_back(U8(f.name) + "\t" + std::to_string(f.size.cx) + "\t" +
                     std::to_string(f.size.cy) + "\t" + kind);
  }
}

// "ID<tab>PRINTER<tab>DOCUMENT<tab>DATATYPE<tab>BYTES<tab>ended|open<tab>STATUS<tab>PORT"
void ListJobs(std::vector<std::string>* lines) {
  // STATUS gets " (REASON)" only for a nonzero error, and the last field is the output file when
  // the job has one, else its port.
  for (const kov::JobRecord& j : kov::ListJobs())
    lines->push_back(std::to_string(j.id) + "\t" + U8(j.printer) + "\t" + U8(j.document) + "\t" +
                     U8(j.datatype) + "\t" + std::to_string(j.bytes) + "\t" +
                     (j.ended ? "ended" : "open") + "\t" + j.status +
                     (j.error != 0 ? " (" + kov::ErrorReason(j.error) + ")" : std::string()) + "\t" +
                     U8(j.outputFile.empty() ? j.port : j.outputFile));
}

struct ListRow {
  const char* name;
  void (*fill)(std::vector<std::string>*);
  bool spooler;  // answered by the running spooler
};

// The order here is the order MachineListNames gives, and names are matched case-sensitively.
constexpr ListRow kLists[] = {
    {"printers", &ListPrinters, true}, {"drivers", &ListDrivers, false}, {"ports", &ListPorts, true},
    {"monitors", &ListMonitors, true}, {"forms", &ListForms, false},     {"jobs", &ListJobs, false},
    {"launches", &ListLaunches, false},
};

}  // namespace

// Linear search over kLists: an unknown name returns false with lines and failure untouched. Lines
// are appended, never cleared first.
bool MachineList(const std::string& list, std::vector<std::string>* lines, std::string* failure) {
  for (const ListRow& row : kLists) {
    if (list != row.name) continue;
    // The spooler's own lists are empty while it is down: said so, never
    // shown as a machine without printers.
    const std::string down = row.spooler ? kov::SpoolerDownReason() : std::string();
    if (failure != nullptr) *failure = down;
    if (down.empty()) row.fill(lines);
    return true;
  }
  return false;
}

const std::vector<std::string>& MachineListNames() {
  // Built once on first call from kLists; the reference stays valid for the rest of the program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const ListRow& row : kLists) n.push_back(row.name);
    return n;
  }();
  return names;
}

unsigned long LastJobId() {
  unsigned long last = 0;
  // Zero when there are no jobs. Passed to UndeliveredJobs as after, it limits that list to jobs
  // with higher ids.
  for (const kov::JobRecord& j : kov::ListJobs()) last = std::max<unsigned long>(last, j.id);
  return last;
}

std::vector<std::string> UndeliveredJobs(unsigned long after) {
  std::vector<std::string> lines;
  for (const kov::JobRecord& j : kov::ListJobs()) {
    // Jobs at or below after, still-open jobs and jobs whose status is exactly "printed" are
    // skipped. Example: after 4 and an ended job 5 with status "failed" and error 0 gives "...was
    // not printed: failed".
    if (j.id <= after || !j.ended || j.status == "printed") continue;
    // An output file takes precedence over the port, matching the last field of the job list.
    const std::string place = j.outputFile.empty() ? "port " + U8(j.port) : "file " + U8(j.outputFile);
    lines.push_back("job " + std::to_string(j.id) + " ('" + U8(j.document) + "' on '" + U8(j.printer) + "', " +
                    place + ") was not printed: " + (j.error != 0 ? kov::ErrorReason(j.error) : j.status));
  }
  return lines;
}

}  // namespace kovhost
