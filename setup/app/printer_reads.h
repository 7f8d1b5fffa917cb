// Small readers of what the spooler and the platform hand back, shared by the
// install engine and the uninstaller.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

namespace setup {

// A text the platform handed back; empty for a null pointer.
std::u16string Text(LPCWSTR s);
// n in decimal.
std::u16string Number(int n);

// A printer's information (GetPrinterW) or its driver's (GetPrinterDriverW)
// at a level, in a buffer of the size the size query asks for; empty when
// either call fails.
std::vector<BYTE> PrinterLevel(HANDLE printer, DWORD level);
std::vector<BYTE> DriverLevel(HANDLE printer, DWORD level);
// The printer opened with full access; null when it cannot be.
HANDLE OpenPrinterAllAccess(const std::u16string& name);
// Whether the spooler lists a local port of that name (EnumPortsW, level 2;
// names match in any case, as the spooler matches them), and then the
// port's monitor in *monitor when asked. False when the ports cannot be had.
bool FindLocalPort(const std::u16string& port, std::u16string* monitor = nullptr);
// The local printers' names and ports (level 5), in the spooler's order.
std::vector<std::pair<std::u16string, std::u16string>> LocalPrinters();

}  // namespace setup
