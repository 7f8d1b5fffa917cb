// The printer list and the default printer: EnumPrintersW (levels 1, 2, 4
// and 5), SetDefaultPrinterW / GetDefaultPrinterW, and the job counts that
// tests give printers.
//
// The default printer is the user's "Device" value under
// HKCU "Software\Microsoft\Windows NT\CurrentVersion\Windows"
// ("<printer>,winspool,<port>").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};
struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};
struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

// Local printers (PRINTER_ENUM_LOCAL or PRINTER_ENUM_CONNECTIONS; the
// latter adds none), each with PRINTER_ATTRIBUTE_DEFAULT when it is the
// default printer and, at level 2, its job count.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                   LPDWORD pcbNeeded, LPDWORD pcReturned);
// An unknown printer: ERROR_INVALID_PRINTER_NAME. Null or empty: the first
// printer becomes the default (none: ERROR_INVALID_PRINTER_NAME).
BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);
// *pcchBuffer in characters including the terminator. No default printer:
// ERROR_FILE_NOT_FOUND.
BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);

namespace kov {
// Where a new printer's default DEVMODE comes from: the spooler asks its
// driver's UI plug-in (DevMode, size then default). A program that hosts
// Unidrv's UI side sets the provider; without one, or when it answers an
// empty image, the printer has no default DEVMODE.
using NewPrinterDevModeProvider = std::vector<BYTE> (*)(const std::u16string& printerName);
void SetNewPrinterDevModeProvider(NewPrinterDevModeProvider provider);

// A test's stop in a run: called once a printer is opened (its name), with
// no store of the machine held, so a test can change the machine at that
// point of a run. Null (the default) for none.
using PrinterOpenedHook = void (*)(const std::u16string& printerName);
void SetPrinterOpenedHook(PrinterOpenedHook hook);

// The number of queued jobs the spooler reports for a printer: the count a
// test set, plus the documents being written to it (jobs.h).
bool SetPrinterJobCount(std::u16string_view printerName, DWORD jobs);
DWORD PrinterJobCount(std::u16string_view printerName);
}  // namespace kov
