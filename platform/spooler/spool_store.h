// What the spooler's parts share: its registry paths, the environment of a
// call, the driver folders, the list of printers, and small registry reads.
// Internal to the spooler stand-in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/registry/registry.h"

namespace kov::detail {

inline constexpr char16_t kMonitorsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr char16_t kEnvironmentsKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments";
inline constexpr char16_t kLocalPortsKey[] =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
inline constexpr char16_t kPrintersKey[] =
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
inline constexpr char16_t kLocalPortMonitor[] = u"Local Port";
inline constexpr char16_t kTcpPortMonitor[] = u"Standard TCP/IP Port";

// The environment a call names: null or empty is the machine's native one.
// Empty result for an unknown environment (ERROR_INVALID_ENVIRONMENT set).
std::u16string ResolveEnvironment(LPCWSTR environment);
// "C:\Windows\system32\spool\drivers\x64" (no trailing '\').
std::string DriverDirectory(std::u16string_view environment);
// HKLM path of a driver's key.
std::u16string DriverKey(std::u16string_view environment, std::u16string_view driver);
// The machine's system folder (native, never redirected), Windows form.
std::string NativeSystemDirectory();
// Whether an installed driver of any environment names the monitor as its
// language monitor (without case). The caller holds the drivers' lock.
bool MonitorNamedByDriver(std::u16string_view monitor);

// Calls back with the key and value of each "key=value" line of a record
// file's text; a line without '=' is passed over.
void ForEachRecordField(std::string_view text,
                        const std::function<void(const std::string& key, const std::string& value)>& field);

struct PrinterEntry {
  std::u16string name;
  std::u16string driver;
  std::u16string port;
  std::string folder;  // host folder
};
// Every printer in the store, in folder order.
std::vector<PrinterEntry> ListPrinters();
// The record (printer.ini) of the printer whose folder is folder. False when
// it cannot be read; something else than a folder at a printer folder's
// name (a number: a FIFO, a file) is then noted as a store that cannot be
// read, as a link there or a file in it that cannot be read is, so no listing
// passes it over in silence. A file of another name is no printer's.
bool ReadPrinterRecord(const std::string& folder, std::string* ini);
// The printer whose record is in folder, as ListPrinters lists it; false
// when the record cannot be read or names no printer.
bool ReadPrinterEntry(const std::string& folder, PrinterEntry* entry);

// The jobs queued on the printer whose record is in folder (PrinterJobCount).
DWORD JobCountAt(const std::string& folder, std::u16string_view printerName);

// Registry reads below HKLM (or the given root).
bool RegKeyExists(HKEY root, std::u16string_view key);
std::optional<std::u16string> RegReadString(HKEY root, std::u16string_view key,
                                            std::u16string_view name);
std::optional<DWORD> RegReadDword(HKEY root, std::u16string_view key, std::u16string_view name);
std::vector<std::u16string> RegReadMultiString(HKEY root, std::u16string_view key,
                                               std::u16string_view name);
std::vector<std::u16string> RegSubKeys(HKEY root, std::u16string_view key);
std::vector<std::u16string> RegValueNames(HKEY root, std::u16string_view key);
bool RegWriteBinary(HKEY root, std::u16string_view key, std::u16string_view name, DWORD type,
                    const void* data, DWORD size);
bool RegDeleteKeyTree(HKEY root, std::u16string_view key);

// Packs records with their strings into a caller's buffer, the way the
// Enum/Get calls answer: the fixed records first, the strings behind them.
class RecordPacker {
 public:
  RecordPacker(std::size_t recordSize, std::size_t count) : m_recordSize(recordSize), m_count(count) {}
  // First pass: count a string; second pass: place it.
  LPWSTR String(std::u16string_view s);
  // The same for a block of bytes (placed 8-byte aligned); null for size 0.
  void* Bytes(const void* data, std::size_t size);
  // Sizes the buffer; false (ERROR_INSUFFICIENT_BUFFER, *needed set) when
  // it is too small. Afterwards String() places texts.
  bool Begin(BYTE* buffer, DWORD size, DWORD* needed);
  BYTE* Record(std::size_t i) { return m_buffer + i * m_recordSize; }

 private:
  std::size_t m_recordSize;
  std::size_t m_count;
  std::size_t m_extraBytes = 0;
  BYTE* m_buffer = nullptr;
  std::size_t m_next = 0;
};

// Text of a nullable wide pointer.
inline std::u16string Text16(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// While one stands on a thread, GetPrinterW's level-2 record leaves its
// jobs uncounted (cJobs 0) and takes no jobs' lock: a listing at a level
// without the count (EnumPrintersW at 1, 4 and 5) reads the records alone.
struct PrinterRecordsWithoutJobs {
  PrinterRecordsWithoutJobs();
  ~PrinterRecordsWithoutJobs();
  PrinterRecordsWithoutJobs(const PrinterRecordsWithoutJobs&) = delete;
  PrinterRecordsWithoutJobs& operator=(const PrinterRecordsWithoutJobs&) = delete;
  static bool Active();
};

}  // namespace kov::detail
