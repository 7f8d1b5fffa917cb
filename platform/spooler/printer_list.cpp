// EnumPrintersW, the default printer and the job counts.
#include "platform/spooler/printer_list.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"

using namespace kov::detail;

namespace kov::detail {
// Read by ApplyNewPrinterDevMode and set through SetNewPrinterDevModeProvider. Null means a new
// printer gets no DEVMODE applied.
std::atomic<kov::NewPrinterDevModeProvider> g_devModeProvider{nullptr};
// Read by PrinterOpened and set through SetPrinterOpenedHook. Null means opening a printer calls
// nothing.
std::atomic<kov::PrinterOpenedHook> g_printerOpened{nullptr};
}  // namespace kov::detail

namespace {

constexpr char16_t kWindowsKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The "Device" value holds "<printer>,winspool,<port>", and this keeps the text before the first
// comma. For example, "Laser,winspool,LPT1:" gives "Laser". A value without a comma is kept whole,
// and a missing value gives an empty name.
std::u16string DefaultPrinterName() {
  const std::u16string device = RegReadString(HKEY_CURRENT_USER, kWindowsKey, u"Device").value_or(u"");
  return device.substr(0, device.find(u','));
}

// Matches names case-insensitively and returns the first match. The pointer points into list, so
// it is valid only while that vector lives and is unchanged.
const PrinterEntry* Find(const std::vector<PrinterEntry>& list, std::u16string_view name) {
  for (const PrinterEntry& p : list)
    if (kov::U16EqualNoCase(p.name, name)) return &p;
  return nullptr;
}

// The printer's level-2 record as GetPrinterW gives it.
std::vector<BYTE> Level2(const std::u16string& name) {
  // OpenPrinterW takes a non-const LPWSTR, so the name is copied first. The record is fetched with
  // a size query and then a fill. An empty vector means the open failed, the size was zero, or the
  // second call failed.
  HANDLE h = nullptr;
  std::u16string n = name;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  if (needed == 0 || !GetPrinterW(h, 2, buf.data(), needed, &needed)) buf.clear();
  ClosePrinter(h);
  return buf;
}

}  // namespace

// Only the local machine is served: any non-empty Name fails. The call takes the locks, builds the
// printer list, reads every printer's level-2 record, and then packs the requested level in two
// passes.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (Name != nullptr && Name[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  // A spooler setting can make every listing fail as if memory ran out.
  if (kov::ReadSpoolerSettings().failEnumPrinters) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (Level != 1 && Level != 2 && Level != 4 && Level != 5) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  // The list is one state of the printers (and, at level 2, of their jobs).
  StoreLock printersLock(kov::MachineRoot(), "spooler");
  if (printersLock.Failed()) return FALSE;
  std::optional<StoreLock> jobsLock;
  // Only level 2 reports cJobs, so only level 2 takes the jobs lock. The optional releases it on
  // every return.
  if (Level == 2 && jobsLock.emplace(kov::MachineRoot(), "jobs").Failed()) return FALSE;
  std::vector<PrinterEntry> printers;
  // PRINTER_ENUM_CONNECTIONS alone leaves the list empty. With an empty list and a null buffer,
  // the packer still fails with ERROR_INSUFFICIENT_BUFFER and *pcbNeeded set to 0.
  if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT)) printers = ListPrinters();
  const std::u16string def = DefaultPrinterName();
  // DEFAULT without LOCAL narrows the list to the default printer. If the "Device" value names no
  // listed printer, the list becomes empty.
  if ((Flags & PRINTER_ENUM_LOCAL) == 0 && (Flags & PRINTER_ENUM_DEFAULT)) {
    std::vector<PrinterEntry> only;
    if (const PrinterEntry* p = Find(printers, def)) only.push_back(*p);
    printers = only;
  }
  std::vector<std::vector<BYTE>> records;
  {
    // Held only at levels other than 2, and only while the records are read: it ends at the
    // closing brace, before packing.
    std::optional<kov::detail::PrinterRecordsWithoutJobs> uncounted;
    if (Level != 2) uncounted.emplace();
    // Every level is built from the level-2 record, so levels 1, 4 and 5 show the same names and
    // attributes as level 2.
    for (const PrinterEntry& p : printers) records.push_back(Level2(p.name));
  }
  // A printer whose record cannot be read fails the listing (its error
  // set), rather than standing in it as an empty record.
  for (const std::vector<BYTE>& r : records)
    if (r.empty()) return FALSE;
  const std::size_t size = Level == 1 ? sizeof(PRINTER_INFO_1W) : Level == 2 ? sizeof(PRINTER_INFO_2W)
                           : Level == 4 ? sizeof(PRINTER_INFO_4W) : sizeof(PRINTER_INFO_5W);
  RecordPacker pk(size, printers.size());
  // Runs twice. With place false, the packer has no buffer yet: String and Bytes only add to the
  // needed size and return null, and no record is written. Both passes must ask for the same
  // strings in the same order, or the sizes from the first pass would not match what the second
  // pass writes.
  auto fill = [&](bool place) {
    for (std::size_t i = 0; i < printers.size(); ++i) {
      if (records[i].empty()) continue;
      const auto* src = reinterpret_cast<const PRINTER_INFO_2W*>(records[i].data());
      // The default flag is added here rather than stored, so it follows the current "Device"
      // value.
      const DWORD attributes =
          src->Attributes | (kov::U16EqualNoCase(printers[i].name, def) ? PRINTER_ATTRIBUTE_DEFAULT : 0u);
      if (Level == 1) {
        // Builds "name,driver,location", for example "Laser,Generic,Room 2". An empty location
        // still leaves the trailing comma.
        LPWSTR description = pk.String(Text16(src->pPrinterName) + u"," + Text16(src->pDriverName) + u"," + Text16(src->pLocation));
        LPWSTR name = pk.String(Text16(src->pPrinterName));
        LPWSTR comment = pk.String(Text16(src->pComment));
        if (!place) continue;
        auto* r = reinterpret_cast<PRINTER_INFO_1W*>(pk.Record(i));
        *r = {0x00800000u /* PRINTER_ENUM_ICON8 */, description, name, comment};
      } else if (Level == 4) {
        LPWSTR name = pk.String(Text16(src->pPrinterName));
        // The server name is null, as every printer listed here is local.
        if (place) *reinterpret_cast<PRINTER_INFO_4W*>(pk.Record(i)) = {name, nullptr, attributes};
      } else if (Level == 5) {
        LPWSTR name = pk.String(Text16(src->pPrinterName));
        LPWSTR port = pk.String(Text16(src->pPortName));
        // The device-not-selected and retry timeouts are fixed at 15000 and 45000.
        if (place) *reinterpret_cast<PRINTER_INFO_5W*>(pk.Record(i)) = {name, port, attributes, 15000, 45000};
      } else {
        // The record is copied whole for its numeric fields. Each string is then repointed into
        // the caller's buffer, because src points into records, which is freed on return.
        PRINTER_INFO_2W r = *src;
        r.pPrinterName = pk.String(Text16(src->pPrinterName));
        r.pShareName = pk.String(Text16(src->pShareName));
        r.pPortName = pk.String(Text16(src->pPortName));
        r.pDriverName = pk.String(Text16(src->pDriverName));
        r.pComment = pk.String(Text16(src->pComment));
        r.pLocation = pk.String(Text16(src->pLocation));
        r.pSepFile = pk.String(Text16(src->pSepFile));
        r.pPrintProcessor = pk.String(Text16(src->pPrintProcessor));
        r.pDatatype = pk.String(Text16(src->pDatatype));
        r.pParameters = pk.String(Text16(src->pParameters));
        // The DEVMODE is copied together with its driver-private bytes (dmSize + dmDriverExtra).
        // Bytes places it on an 8-byte boundary.
        r.pDevMode = src->pDevMode == nullptr
                         ? nullptr
                         : static_cast<DEVMODEW*>(pk.Bytes(src->pDevMode, std::size_t{src->pDevMode->dmSize} +
                                                                              src->pDevMode->dmDriverExtra));
        r.Attributes = attributes;
        // The count is read while the jobs lock is held, so it matches the rest of the listing.
        r.cJobs = JobCountAt(printers[i].folder, printers[i].name);
        if (place) std::memcpy(pk.Record(i), &r, sizeof r);
      }
    }
  };
  fill(false);
  // Sets *pcbNeeded to the total found by the sizing pass. It fails with ERROR_INSUFFICIENT_BUFFER
  // when the buffer is null or smaller than that total.
  if (!pk.Begin(pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  fill(true);
  *pcReturned = static_cast<DWORD>(printers.size());
  return TRUE;
}

BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) {
  if (!kov::SpoolerAvailable()) return FALSE;
  // The printer stays while it is made the default.
  StoreLock guard(kov::MachineRoot(), "spooler");
  if (guard.Failed()) return FALSE;
  const std::vector<PrinterEntry> printers = ListPrinters();
  // A null or empty name picks the first printer in ListPrinters order. That order follows the
  // sorted folder paths, not the printer names.
  const PrinterEntry* p = pszPrinter && pszPrinter[0] ? Find(printers, pszPrinter)
                          : printers.empty()          ? nullptr
                                                      : &printers.front();
  if (p == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // Writes, for example, "Laser,winspool,LPT1:". Any registry failure is reported as
  // ERROR_ACCESS_DENIED.
  if (!kov::RegWriteString(HKEY_CURRENT_USER, kWindowsKey, u"Device", p->name + u",winspool," + p->port)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (pcchBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = DefaultPrinterName();
  // A "Device" value that names a printer no longer listed counts as no default printer.
  if (name.empty() || !Find(ListPrinters(), name)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Counts the terminator, so "Laser" needs 6 characters. *pcchBuffer gets this value on both the
  // short-buffer path and the success path.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (pszBuffer == nullptr || *pcchBuffer < needed) {
    *pcchBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
  *pcchBuffer = needed;
  return TRUE;
}

namespace kov {

void SetNewPrinterDevModeProvider(NewPrinterDevModeProvider provider) { detail::g_devModeProvider = provider; }

void SetPrinterOpenedHook(PrinterOpenedHook hook) { detail::g_printerOpened = hook; }

// The list is read even when the lock failed, but the result is then false. The count is stored as
// decimal text in the printer folder's "jobs" file.
bool SetPrinterJobCount(std::u16string_view printerName, DWORD jobs) {
  detail::StoreLock guard(MachineRoot(), "spooler");
  const std::vector<PrinterEntry> printers = ListPrinters();
  const PrinterEntry* p = Find(printers, printerName);
  return guard.ok() && p != nullptr && detail::WriteFileAtomic(p->folder + "/jobs", std::to_string(jobs));
}

DWORD PrinterJobCount(std::u16string_view printerName) {
  const std::vector<PrinterEntry> printers = ListPrinters();
  const PrinterEntry* p = Find(printers, printerName);
  // An unknown printer reports 0. No store lock is taken here.
  return p == nullptr ? 0 : detail::JobCountAt(p->folder, printerName);
}

}  // namespace kov

namespace kov::detail {

// A missing or unreadable "jobs" file counts as 0, and so does non-numeric text, through strtoul.
// For example, a file holding "3" with 2 documents being spooled gives 5.
DWORD JobCountAt(const std::string& folder, std::u16string_view printerName) {
  std::string text;
  const DWORD queued =
      ReadWholeFile(folder + "/jobs", &text) ? static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10)) : 0;
  // Documents a program is writing to the printer right now wait in its queue too.
  return queued + SpoolingJobCount(printerName);
}

// Every port a new printer names must exist (it may name several, separated
// by commas).
DWORD CheckNewPrinterPort(std::u16string_view ports) {
  // An empty list fails with ERROR_UNKNOWN_PORT, and 0 means every port is known. Leading spaces
  // are trimmed, but trailing ones are not. Empty pieces are skipped, so "LPT1:, ,COM1:" checks
  // only "LPT1:" and "COM1:".
  std::u16string_view rest = ports;
  if (rest.empty()) return ERROR_UNKNOWN_PORT;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(u',');
    std::u16string_view one = rest.substr(0, comma);
    while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
    if (!one.empty() && kov::PortMonitorOf(one).empty()) return ERROR_UNKNOWN_PORT;
    rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
  }
  return 0;
}

// The printer's key under the Printers key, as the spooler keeps one.
void PrinterAdded(const std::u16string& name, const std::u16string& port, const std::u16string& driver) {
  // The three values go into one RegChange, so they are applied together under "<Printers
  // key>\<name>".
  const std::u16string key = std::u16string(kPrintersKey) + u"\\" + name;
  kov::RegChange(HKEY_LOCAL_MACHINE)
      .SetString(key, u"Name", name)
      .SetString(key, u"Port", port)
      .SetString(key, u"Printer Driver", driver)
      .Apply();
}

void PrinterOpened(const std::u16string& name) {
  // The hook is loaded once, so a concurrent change applies to the next open, not to this one.
  if (const kov::PrinterOpenedHook hook = g_printerOpened.load()) hook(name);
}

// Returns true when there is nothing to apply: no provider, a null handle, or an image smaller
// than DEVMODEW. Otherwise the result is that of the level-8 SetPrinterW. dm owns the bytes that
// info points to until the call returns.
bool ApplyNewPrinterDevMode(HANDLE printer, const std::u16string& name) {
  const kov::NewPrinterDevModeProvider provider = g_devModeProvider.load();
  if (provider == nullptr || printer == nullptr) return true;
  std::vector<BYTE> dm = provider(name);
  if (dm.size() < sizeof(DEVMODEW)) return true;
  PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
  return SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
}

void PrinterDeleted(const std::u16string& name) {
  // An empty name does nothing, so no key is deleted and the default is left alone.
  if (name.empty()) return;
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, std::u16string(kPrintersKey) + u"\\" + name);
  // The user's default printer does not outlive it: another printer (the
  // first by name) takes its place, or with none left the default is gone.
  if (!kov::U16EqualNoCase(DefaultPrinterName(), name)) return;
  const std::vector<PrinterEntry> printers = ListPrinters();
  const PrinterEntry* next = nullptr;
  // Picks the case-insensitively smallest name other than the deleted one, in case the deleted
  // printer is still listed.
  for (const PrinterEntry& p : printers)
    if (!kov::U16EqualNoCase(p.name, name) && (next == nullptr || kov::U16CompareNoCase(p.name, next->name) < 0))
      next = &p;
  if (next != nullptr) {
    kov::RegWriteString(HKEY_CURRENT_USER, kWindowsKey, u"Device", next->name + u",winspool," + next->port);
    return;
  }
  // With no printer left, the value is removed rather than set to an empty string.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, u"Device");
  RegCloseKey(key);
}

}  // namespace kov::detail
