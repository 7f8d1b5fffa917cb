// A printer whose driver an installer put on the machine: the rendering
// plug-in is found the way Unidrv finds it, through the plug-in INI among the
// driver's dependent files ("[OEMFiles] OEMDriverFile1"), in the driver's
// version folder. And the driver a printer was added with.
#pragma once

#include <string>

namespace kovhost {

// The plug-in's Windows path ("C:\...\x64\3\KOVZUNI30012.DLL"), or empty
// when the printer's driver lists no plug-in INI (a driver the host itself
// installs). Needs KOV_ROOT.
std::string InstalledPluginPath(const std::u16string& printerName);

// The printer's driver name, or empty when the printer does not exist.
std::u16string PrinterDriver(const std::u16string& printer);

}  // namespace kovhost
