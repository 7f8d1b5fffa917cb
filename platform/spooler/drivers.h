// Printer drivers in the spooler: adding (levels 3 and 8), reading, listing
// and deleting drivers, the driver directory, and driver packages.
//
// A driver lives in the registry key
// "SYSTEM\CurrentControlSet\Control\Print\Environments\<env>\Drivers\Version-3\<name>"
// ("Driver", "Data File", "Configuration File", "Help File", "Dependent Files"
// as REG_MULTI_SZ of file names, "Monitor", "Datatype", and at level 8
// "Provider", "Manufacturer", "InfPath", "DriverVersion" (REG_QWORD) and
// "DriverDate" (FILETIME, REG_BINARY)), and its files in the version folder
// "<driver directory>\3\".
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr LONG ERROR_INVALID_ENVIRONMENT = 1805;
constexpr LONG ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr LONG ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr LONG ERROR_PRINTER_DRIVER_PACKAGE_IN_USE = 3023;

constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x00000001;
constexpr DWORD DPD_DELETE_SPECIFIC_VERSION = 0x00000002;
constexpr DWORD DPD_DELETE_ALL_FILES = 0x00000004;

constexpr DWORD APD_COPY_ALL_FILES = 0x00000004;
constexpr DWORD APD_COPY_NEW_FILES = 0x00000008;

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // double-NUL list
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

struct DRIVER_INFO_8W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
  FILETIME ftDriverDate;
  ULONGLONG dwlDriverVersion;
  LPWSTR pszMfgName;
  LPWSTR pszOEMUrl;
  LPWSTR pszHardwareID;
  LPWSTR pszProvider;
  LPWSTR pszPrintProcessor;
  LPWSTR pszVendorSetup;
  LPWSTR pszzColorProfiles;
  LPWSTR pszInfPath;
  DWORD dwPrinterDriverAttributes;
  LPWSTR pszzCoreDriverDependencies;
  FILETIME ftMinInboxDriverVerDate;
  ULONGLONG dwlMinInboxDriverVerVersion;
};

// Levels 3 and 8 (others: ERROR_INVALID_LEVEL; level 8 too while the spooler
// is set to refuse it, see kov::SpoolerSettings). A null or empty environment
// is the machine's native one. Every file (driver, data, configuration,
// help, dependent files) is a name in the driver directory or a full path;
// a missing one gives ERROR_FILE_NOT_FOUND. A monitor that is not installed
// gives ERROR_UNKNOWN_PRINT_MONITOR. The files are copied into "\3\" and the
// driver's key written; an existing driver of that name is replaced.
BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
// The printer's driver at level 1, 3 or 8, file names as full paths in "\3\".
BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                       DWORD cbBuf, LPDWORD pcbNeeded);
// Every driver of the environment at level 1, 3 or 8, sorted by name.
BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                         DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 1: "C:\Windows\system32\spool\drivers\x64" (w32x86 for x86); needed
// size in bytes including the terminator.
BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
// ERROR_UNKNOWN_PRINTER_DRIVER when missing, ERROR_PRINTER_DRIVER_IN_USE
// while a printer uses it. DPD_DELETE_UNUSED_FILES / DPD_DELETE_ALL_FILES
// remove its files from "\3\" that no other driver lists.
BOOL DeletePrinterDriverExW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName,
                            DWORD dwDeleteFlag, DWORD dwVersionFlag);
// The older call: the driver's record goes, its files stay.
BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
// Removes the package whose INF path a level-8 driver was added with:
// ERROR_PRINTER_DRIVER_PACKAGE_IN_USE while a driver names it, else the INF
// file is deleted (ERROR_FILE_NOT_FOUND when there is none). Returns an
// HRESULT as the system does.
HRESULT DeletePrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment);

namespace kov {

// Spooler behaviour switches for tests, kept in $KOV_ROOT/spool/spooler.ini.
struct SpoolerSettings {
  bool refuseDriverLevel8 = false;  // AddPrinterDriver(Ex)W level 8: ERROR_INVALID_LEVEL
  bool failEnumPrinters = false;    // EnumPrintersW, the size query too: ERROR_NOT_ENOUGH_MEMORY
  // A printer the user may print to but not administer: OpenPrinterW of it
  // with more than PRINTER_ACCESS_USE fails with ERROR_ACCESS_DENIED
  // (empty: none).
  std::u16string refuseAdminister = {};
  // A printer DeletePrinter keeps: the call fails with ERROR_ACCESS_DENIED,
  // as it does when another program holds the printer (empty: none).
  std::u16string refuseDelete = {};
};
SpoolerSettings ReadSpoolerSettings();
bool WriteSpoolerSettings(const SpoolerSettings& settings);

}  // namespace kov
