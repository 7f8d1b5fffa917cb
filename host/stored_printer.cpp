// The checks of a job against an existing printer, and its stored DEVMODE.
#include "host/stored_printer.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/printer/printer.h"
#include "host/installed_driver.h"
#include "host/property_text.h"
#include "host/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// Each [Settings] entry must already be the stored value.
void CheckSettings(const JobSpec& job, UnidrvUiHost& host, const std::vector<BYTE>& stored) {
  // A job without [Settings] has nothing to compare, so the stored DEVMODE is not even read.
  if (job.settings.empty()) return;
  // A copy: the printer core is initialised from it, while stored itself must reach
  // options->storedDevMode unchanged.
  std::vector<BYTE> dm(stored);
  CPrinter* core = GetPrinterHandle(host.PrinterName().c_str(), host.DriverName().c_str());
  core->InitDataPublicDM(reinterpret_cast<DEVMODEW*>(dm.data()));
  // The private record is the last PrivateSize bytes of the DEVMODE; the private initialiser is
  // skipped when there is none.
  if (PrivateSize(dm) != 0) core->InitDataPrivateDM(dm.data() + dm.size() - PrivateSize(dm));
  std::string failure;
  for (const SettingOverride& s : job.settings) {
    const std::string where = job.file + ": [Settings] " + s.key;
    try {
      // The setting is read, written with the job's value and read back. Only a value that leaves
      // it as it was passes: stored A4 with the job's A4 reads A4 twice, but the job's Letter
      // reads back Letter, which differs from A4 and fails.
      const std::string before = GetValue(core, s.id, s.index);
      SetValue(core, s.id, s.index, s.value);
      const std::string wanted = GetValue(core, s.id, s.index);
      if (wanted != before) {
        failure = where + ": " + s.value + " disagrees with the printer's stored value " + before +
                  " (change it with kovui --set, or leave it out of the job)";
        // Only the first disagreement is reported; the handle is still deleted below before the
        // throw.
        break;
      }
    } catch (const InputError& e) {
      failure = where + ": " + e.what();
      break;
    }
  }
  // Deleted before the throw, so a failing check does not leave the handle behind.
  DeletePrinterHandle(core);
  if (!failure.empty()) throw JobError(failure);
}

}  // namespace

void UseExistingPrinter(const std::u16string& printer, JobSpec* job, RunOptions* options) {
  // Set before every lookup below and made absolute, so a relative machine root names the same
  // directory whatever the current directory is.
  if (!options->machineRoot.empty())
    setenv("KOV_ROOT", std::filesystem::absolute(options->machineRoot).string().c_str(), 1);
  const std::u16string driver = PrinterDriver(printer);
  // An empty driver name is how a missing printer shows up.
  if (driver.empty())
    throw JobError("no printer '" + U8(printer) + "' in the machine " + options->machineRoot);
  const std::u16string model = ResolveModelKey(driver.c_str());
  if (job->model != model)
    throw JobError(job->file + ": [Printer] Driver: '" + U8(job->model) + "' disagrees with the printer '" +
                   U8(printer) + "', a " + U8(model));
  // A DriverName equal to the model stands for "not given separately"; any other name must be the
  // installed driver's exactly.
  if (job->driverName != job->model && job->driverName != driver)
    throw JobError(job->file + ": [Printer] DriverName: '" + U8(job->driverName) +
                   "' disagrees with the printer's driver '" + U8(driver) + "'");
  // From here on the job names the machine's printer and driver, not what the job file wrote.
  job->printerName = printer;
  job->driverName = driver;
  // A driver an installer put there is used as it is; the host installs its
  // own only for printers it made.
  options->installedPlugin = InstalledPluginPath(printer);
  // An empty plug-in path means no installer's plug-in, so the host installs its own.
  if (options->installedPlugin.empty()) InstallPrinter(*job, *options);

  UiHostOptions uiOptions;
  uiOptions.runtimeDir = options->runtimeDir;
  UnidrvUiHost host(printer, uiOptions);
  std::vector<BYTE> stored = host.StoredDevMode();
  CheckSettings(*job, host, stored);
  // Every entry matched the stored DEVMODE, which the job now carries in options->storedDevMode,
  // so none is applied a second time.
  job->settings.clear();
  options->storedDevMode.assign(stored.begin(), stored.end());
}

}  // namespace kovhost
