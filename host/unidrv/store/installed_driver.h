// A printer whose driver an installer put on the machine: the rendering
// plug-in is found the way Unidrv finds it, through the plug-in INI among the
// driver's dependent files ("[OEMFiles] OEMDriverFile1"), in the driver's
// version folder. And the driver a printer was added with, and where the
// spooler keeps installed drivers.
#pragma once

#include <string>

namespace kovhost {

// How a printer's driver stands, as a command finds the printer.
enum class DriverStanding {
  // The printer, its driver or a plug-in INI the driver lists is not there:
  // another program is removing them.
  kGone,
  // A driver the host itself installs: no plug-in INI among its files.
  kHostsOwn,
  // A driver an installer put there, with its plug-in.
  kInstallers,
};
// The printer's driver; for an installer's, *plugin is the plug-in's Windows
// path ("C:\...\x64\3\KOVZUNI30012.DLL"). Needs KOV_ROOT. An INI of the
// driver that is there and cannot be read (a FIFO, link or folder at its
// name, unreadable) throws HostError.
DriverStanding FindInstalledPlugin(const std::u16string& printerName, std::string* plugin);

// What a command is doing with its printer, as it says the printer went away.
struct PrinterUse {
  const char* doing;    // "the job printed"
  const char* outcome;  // what that left, "" for nothing to say
};
inline constexpr PrinterUse kJobPrinting{"the job printed", "nothing was printed"};
inline constexpr PrinterUse kUiUsing{"kovui used it", ""};

// Why a command cannot go on with printer on driver: "" while the printer
// stands on that driver, the driver's data file is there and the spooler
// runs (waited for a little when down), or when a store could not be read
// (said as such elsewhere); otherwise that the printer or its driver went away while the
// command used it (another program removed it), or, the spooler being down,
// that they may be being removed. A failed step of a command on a kept
// machine asks this first: what it met is then the removal's doing, not a
// wrong value, script or job.
std::string PrinterGone(const std::u16string& printer, const std::u16string& driver, const PrinterUse& use);
// Throws HostError for a printer found gone (FindInstalledPlugin): a store
// that could not be read, else PrinterGone's text, else that it went away.
[[noreturn]] void ThrowPrinterGone(const std::u16string& printer, const std::u16string& driver,
                                   const PrinterUse& use);
// The printer the command works on from now, on driver, for PrinterInUseGone.
void NotePrinterInUse(const std::u16string& printer, const std::u16string& driver);
// PrinterGone of the printer noted in use; "" while none is.
std::string PrinterInUseGone(const PrinterUse& use);
// What a command that failed with what says: PrinterInUseGone's text when
// the printer went away meanwhile (*exitCode then 3, trouble in the
// machine), else what as it is (*exitCode as it was).
std::string FailureReason(const std::string& what, const PrinterUse& use, int* exitCode);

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
