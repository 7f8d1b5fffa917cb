// The printer a kovui command works on (see ui_printer.h).
#include "host/sheets/ui_printer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/printer/printer.h"
#include "host/machine/unreadable_files.h"
#include "host/print/model_names.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/print/job.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/strings.h"
#include "platform/services/services.h"
#include "platform/spooler/spooler.h"

namespace kovhost {

void EnsureUiPrinter(const std::string& printer, const std::string& driver, const std::string& runtimeDir,
                     const std::string& machineRoot, const std::string& port, const std::string& driverWhere) {
  const std::u16string name = kov::Utf8ToUtf16(printer);
  const std::u16string model = kov::Utf8ToUtf16(driver);
  const std::u16string driverName = PrinterDriver(name);
  // A spooler that is down answers no printer: said as such, trouble in the
  // machine, not as a printer missing (nor one to create).
  if (const std::string down = driverName.empty() && !machineRoot.empty() ? kov::SpoolerDownReason() : std::string();
      !down.empty())
    throw std::runtime_error("the printer '" + printer + "' cannot be opened: " + down);
  // Nor is one whose stored files could not be read missing: said with the
  // file or folder and why, and the command fails as for any store.
  if (driverName.empty() && !StoreTrouble().empty())
    throw std::runtime_error("the printer '" + printer + "' cannot be opened" + StoreTrouble());
  if (driverName.empty() && driver.empty()) {
    if (machineRoot.empty())
      throw InputError("no printer '" + printer + "': without --root DIR the machine is a temporary one with no "
                       "printers (give --root DIR, or --driver MODEL to create the printer for this run)");
    throw InputError("no printer '" + printer + "' in the machine (kovmachine --root " + machineRoot +
                     " list printers shows them; give --driver MODEL to create it)");
  }
  if (!driver.empty()) {
    const std::vector<std::u16string> models = GetRegisteredModelNames();
    if (std::find(models.begin(), models.end(), model) == models.end())
      throw InputError(driverWhere + ": " + UnknownModelMessage(driver));
  }
  if (!driverName.empty() && !driver.empty() && ResolveModelKey(driverName.c_str()) != model)
    throw InputError("the printer '" + printer + "' is a " + kov::Utf16ToUtf8(ResolveModelKey(driverName.c_str())) +
                     ", not a " + driver);
  // A driver an installer put there is used as it is (as kovprint does): the
  // host's own driver would replace its registration and leave files of its
  // own in the driver folder that no uninstall knows of. Nor is a printer
  // (or driver) another program is removing made again.
  if (!driverName.empty()) {
    // Only a kept machine has another program beside; a temporary one is
    // gone before the command's failure is said.
    if (!machineRoot.empty()) NotePrinterInUse(name, driverName);
    std::string plugin;
    const DriverStanding standing = FindInstalledPlugin(name, &plugin);
    if (standing == DriverStanding::kGone) ThrowPrinterGone(name, driverName, kUiUsing);
    if (standing == DriverStanding::kInstallers) return;
  }
  // The driver (with the UI plug-in) installed as kovprint installs it.
  JobContents job;
  job.file = "kovui";
  job.printerName = name;
  job.driverName = driverName.empty() ? model : driverName;
  job.model = driverName.empty() ? model : ResolveModelKey(driverName.c_str());
  // Not the rendering side's "USB001:", which no machine has: kovprint
  // --printer without -o sends the job to the printer's port.
  job.portName = port.empty() ? u"LPT1:" : kov::Utf8ToUtf16(port);
  RunOptions options;
  options.runtimeDir = runtimeDir;
  options.machineRoot = machineRoot;
  options.printerFound = !driverName.empty();
  InstallPrinter(job, options);
  if (driverName.empty() && !machineRoot.empty()) NotePrinterInUse(name, job.driverName);
}

}  // namespace kovhost
