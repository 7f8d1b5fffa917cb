// The print spooler: printers kept under $KOV_ROOT/spool/printers/, one folder
// each ("printer.ini" with names and attributes, "devmode.bin" the printer's
// default DEVMODE, "devmode_user.bin" the user's own default when set).
//
// A stored DEVMODE is the public part followed by dmDriverExtra bytes of
// private data, kept byte for byte. GetPrinterW places it last in the
// returned buffer (8-byte aligned start), so the private part ends the buffer:
// code that takes "the last n bytes" of the buffer gets the private record.
//
// Printer names compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr LONG ERROR_UNKNOWN_PORT = 1796;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;

// Level 8: the printer's default DEVMODE; level 9: the user's own default.
struct PRINTER_INFO_8W {
  DEVMODEW* pDevMode;
};
struct PRINTER_INFO_9W {
  DEVMODEW* pDevMode;
};

// pDefault may be null (access PRINTER_ACCESS_USE). Unknown printer: FALSE
// with ERROR_INVALID_PRINTER_NAME.
BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
// Levels 2, 8 and 9. pPrinter null or cbBuf too small: FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size in *pcbNeeded. Level 9 without a
// user default answers a copy of the printer's default (pDevMode null when
// the printer has none either).
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 (needs PRINTER_ACCESS_ADMINISTER): port, driver, comment, location,
// share, attributes, and the DEVMODE when pDevMode is set. Level 8 (the same
// access): the printer's default DEVMODE. Level 9: the user's default
// DEVMODE; null removes it. Command must be 0. A DEVMODE whose dmSize is below
// the public fields' start or whose size fields disagree is refused with
// ERROR_INVALID_PARAMETER.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Level 2; needs pPrinterName, pPortName, pDriverName and pPrintProcessor, and
// the driver installed (ERROR_UNKNOWN_PRINTER_DRIVER otherwise). An existing
// name: null with ERROR_PRINTER_ALREADY_EXISTS. Returns a handle with
// PRINTER_ALL_ACCESS. pName (the server) must be null.
HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Removes the printer; the handle must still be closed.
BOOL DeletePrinter(HANDLE hPrinter);

namespace kov {

// The names of every printer of the machine, sorted without regard to case.
std::vector<std::u16string> PrinterNames();

// Printer handles of this process not yet closed (OpenPrinterW, AddPrinterW
// and the monitors' Xcv handles), so that a test sees one left open.
std::size_t OpenPrinterHandles();

// Spooler environment names of the driver store.
inline constexpr char16_t kEnvironmentX64[] = u"Windows x64";
inline constexpr char16_t kEnvironmentX86[] = u"Windows NT x86";

// A DEVMODE image: the public part (dmSize bytes, 220 when the given dmSize
// is not plausible) followed by privateSize (at most 65535) bytes of private
// data, dmDriverExtra set to match.
std::vector<BYTE> MakeDevMode(const DEVMODEW& publicPart, const void* privateData,
                              std::size_t privateSize);

// Adds a printer directly (no driver check). devMode: the printer's default
// DEVMODE image (empty: none); userDevMode: the user's own (empty: none).
// False when the name exists or is invalid, an image's length differs from
// its dmSize + dmDriverExtra, or the store cannot be written.
bool AddTestPrinter(std::u16string_view printerName, std::u16string_view driverName,
                    std::u16string_view portName, const std::vector<BYTE>& devMode,
                    const std::vector<BYTE>& userDevMode = {});

// Installs a driver the way the factory reads it: writes the driver key
// "SYSTEM\CurrentControlSet\Control\Print\Environments\<environment>\Drivers\Version-3\<driver>"
// under HKLM with "Dependent Files" (REG_MULTI_SZ of the
// file names) and, when dataFile is given, "Data File" (in one write of the
// hive), and writes each file into the environment's driver folder
// (<Windows>\system32\spool\drivers\x64\3\ or ...\w32x86\3\). A driver
// name holding '\', '/' or a control character is refused (false).
struct DriverFile {
  std::u16string name;
  std::string content;
  // A host path: the file is copied from there (inside the kernel) and
  // content is not used.
  std::string source = {};
};
bool InstallTestDriver(std::u16string_view environment, std::u16string_view driverName,
                       const std::vector<DriverFile>& dependentFiles, std::u16string_view dataFile = {});

}  // namespace kov
