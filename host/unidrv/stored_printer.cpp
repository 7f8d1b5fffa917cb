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

// Each [Settings] entry must already be the stored value.
void CheckSettings(const JobSpec& job, UnidrvUiHost& host, const std::vector<BYTE>& stored) {
  if (job.settings.empty()) return;
  std::vector<BYTE> dm(stored);
  CPrinter* core = GetPrinterHandle(host.PrinterName().c_str(), host.DriverName().c_str());
  core->InitDataPublicDM(reinterpret_cast<DEVMODEW*>(dm.data()));
  if (PrivateSize(dm) != 0) core->InitDataPrivateDM(dm.data() + dm.size() - PrivateSize(dm));
  std::string failure;
  for (const SettingOverride& s : job.settings) {
    const std::string where = job.file + ": [Settings] " + s.key;
    try {
      const std::string before = GetValue(core, s.id, s.index);
      SetValue(core, s.id, s.index, s.value);
      const std::string wanted = GetValue(core, s.id, s.index);
      if (wanted != before) {
        failure = where + ": " + s.value + " disagrees with the printer's stored value " + before +
                  " (change it with kovui --set, or leave it out of the job)";
        break;
      }
    } catch (const InputError& e) {
      failure = where + ": " + e.what();
      break;
    }
  }
  DeletePrinterHandle(core);
  if (!failure.empty()) throw JobError(failure);
}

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
  std::vector<BYTE> stored = host.StoredDevMode();
  CheckSettings(*job, host, stored);
  job->settings.clear();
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
