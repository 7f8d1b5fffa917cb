// The printer a kovui command works on (see ui_printer.h).
#include "host/sheets/ui_printer.h"

#include <vector>

#include "core/printer/printer.h"
#include "host/job.h"
#include "host/property_text.h"
#include "host/unidrv_host.h"
#include "platform/base/strings.h"
#include "platform/spooler/spooler.h"

namespace kovhost {

std::u16string PrinterDriver(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return std::u16string();
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  std::u16string driver;
  if (needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    driver = info->pDriverName ? info->pDriverName : u"";
  }
  ClosePrinter(h);
  return driver;
}

void EnsureUiPrinter(const std::string& printer, const std::string& driver, const std::string& runtimeDir,
                     const std::string& machineRoot) {
  const std::u16string name = kov::Utf8ToUtf16(printer);
  const std::u16string model = kov::Utf8ToUtf16(driver);
  const std::u16string driverName = PrinterDriver(name);
  if (driverName.empty() && driver.empty())
    throw InputError("no printer '" + printer + "' in the machine (give --driver MODEL to create it)");
  if (!driverName.empty() && !driver.empty() && ResolveModelKey(driverName.c_str()) != model)
    throw InputError("the printer '" + printer + "' is a " + kov::Utf16ToUtf8(ResolveModelKey(driverName.c_str())) +
                     ", not a " + driver);
  // The driver (with the UI plug-in) installed as kovprint installs it.
  JobSpec job;
  job.file = "kovui";
  job.printerName = name;
  job.driverName = driverName.empty() ? model : driverName;
  job.model = driverName.empty() ? model : ResolveModelKey(driverName.c_str());
  RunOptions options;
  options.runtimeDir = runtimeDir;
  options.machineRoot = machineRoot;
  InstallPrinter(job, options);
}

}  // namespace kovhost
