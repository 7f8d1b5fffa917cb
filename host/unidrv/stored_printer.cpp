// The checks of a job against an existing printer, and its stored DEVMODE.
#include "host/unidrv/stored_printer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/printer/printer.h"
#include "host/unidrv/installed_driver.h"
#include "host/unidrv/property_text.h"
#include "host/unidrv/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

constexpr SHORT kUserDefinedPaper = 256;

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

}  // namespace

void UseExistingPrinter(const std::u16string& printer, JobSpec* job, RunOptions* options) {
  if (!options->machineRoot.empty())
    setenv("KOV_ROOT", std::filesystem::absolute(options->machineRoot).string().c_str(), 1);
  const std::u16string driver = PrinterDriver(printer);
  if (driver.empty())
    throw JobError("no printer '" + U8(printer) + "' in the machine " + options->machineRoot +
                   " (kovmachine --root " + options->machineRoot + " list printers shows them)");
  const std::u16string model = ResolveModelKey(driver.c_str());
  // A job that names no model prints on the printer's.
  if (job->model.empty()) job->model = model;
  if (job->driverName.empty()) job->driverName = job->model;
  if (job->model != model)
    throw JobError(job->file + ": [Printer] Driver: '" + U8(job->model) + "' disagrees with the printer '" +
                   U8(printer) + "', a " + U8(model));
  if (job->driverName != job->model && job->driverName != driver)
    throw JobError(job->file + ": [Printer] DriverName: '" + U8(job->driverName) +
                   "' disagrees with the printer's driver '" + U8(driver) + "'");
  job->printerName = printer;
  job->driverName = driver;
  // A driver an installer put there is used as it is; the host installs its
  // own only for printers it made.
  options->installedPlugin = InstalledPluginPath(printer);
  if (options->installedPlugin.empty()) InstallPrinter(*job, *options);

  UiHostOptions uiOptions;
  uiOptions.runtimeDir = options->runtimeDir;
  UnidrvUiHost host(printer, uiOptions);
  // The job's [Settings] stay the job's: they apply to it on top of the
  // stored settings (each checked by its rule) and change nothing stored.
  std::vector<BYTE> stored = host.StoredDevMode();
  // A job that names no paper prints on the paper the printer's preferences
  // chose: the user-defined paper by the DEVMODE's width and length, any
  // other (the data file's or a spooler form) by its id among the printer's
  // papers, as Unidrv looks it up.
  if (!job->paperGiven && stored.size() >= sizeof(DEVMODEW)) {
    DEVMODEW dm;
    std::memcpy(&dm, stored.data(), sizeof dm);
    LONG width = 0, length = 0;
    if (dm.dmPaperSize == kUserDefinedPaper) {
      width = dm.dmPaperWidth;
      length = dm.dmPaperLength;
    } else if (dm.dmPaperSize > 0) {
      std::vector<BYTE> ids, sizes;
      const LONG n = host.DeviceCapabilities(DC_PAPERS, &ids);
      if (n > 0 && host.DeviceCapabilities(DC_PAPERSIZE, &sizes) == n &&
          ids.size() >= static_cast<std::size_t>(n) * sizeof(WORD) &&
          sizes.size() >= static_cast<std::size_t>(n) * 2 * sizeof(LONG)) {
        for (LONG i = 0; i < n; ++i) {
          WORD id = 0;
          std::memcpy(&id, ids.data() + i * sizeof(WORD), sizeof id);
          if (id != static_cast<WORD>(dm.dmPaperSize)) continue;
          std::memcpy(&width, sizes.data() + i * 2 * sizeof(LONG), sizeof width);
          std::memcpy(&length, sizes.data() + i * 2 * sizeof(LONG) + sizeof(LONG), sizeof length);
          break;
        }
      }
    }
    if (width > 0 && length > 0) {
      job->paperWidthMm = width / 10.0;
      job->paperLengthMm = length / 10.0;
      job->paperId = dm.dmPaperSize;
      job->formName.assign(dm.dmFormName, kov::U16LenBounded(dm.dmFormName, 32));
    }
  }
  // Likewise the copies: the ones the user chose in the printer's preferences
  // (the DEVMODE's public field), unless the job names its own.
  if (!job->copiesGiven && stored.size() >= sizeof(DEVMODEW)) {
    DEVMODEW dm;
    std::memcpy(&dm, stored.data(), sizeof dm);
    if (dm.dmCopies >= 1) job->copies = dm.dmCopies;
  }
  options->storedDevMode.assign(stored.begin(), stored.end());
}

}  // namespace kovhost
