// Where the plug-ins find the sibling libraries they load at run time: the
// printer-driver folder of the spooler, chosen by the architecture this
// process reports ("x64" for AMD64 and IA-64, "w32x86" for everything else,
// so a 32-bit plug-in on 64-bit Windows takes the 32-bit builds).
#pragma once

#include <string>

// "<Windows>\system32\spool\drivers\x64\3\<fileName>" (or "...\w32x86\3\");
// empty when the Windows directory cannot be read.
std::string DriverFolderLibraryPath(const char* fileName);
