// A printer whose driver an installer put on the machine: the rendering
// plug-in is found the way Unidrv finds it, through the plug-in INI among the
// driver's dependent files ("[OEMFiles] OEMDriverFile1"), in the driver's
// version folder. And the driver a printer was added with, and where the
// spooler keeps installed drivers.
#pragma once

#include <string>

namespace kovhost {

// The plug-in's Windows path ("C:\...\x64\3\KOVZUNI30012.DLL"), or empty
// when the printer's driver lists no plug-in INI (a driver the host itself
// installs). Needs KOV_ROOT. An INI of the driver that is there and cannot
// be read (a FIFO, link or folder at its name, unreadable) throws HostError.
std::string InstalledPluginPath(const std::u16string& printerName);

// The printer's driver name, or empty when the printer does not exist.
std::u16string PrinterDriver(const std::u16string& printer);

// Whether the machine is a 64-bit one (the x64 driver environment).
bool WideArchitecture();
// The Windows path of the driver version folder, with a trailing backslash
// ("C:\Windows\system32\spool\drivers\x64\3\").
std::string DriverFolder();
// The registry key the spooler keeps an installed driver under.
std::u16string DriverKey(const char16_t* environment, const std::u16string& driverName);

}  // namespace kovhost
