// The checks of a job against an existing printer, and its stored DEVMODE.
#include "host/unidrv/store/stored_printer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/printer/printer.h"
#include "platform/base/host_io.h"
#include "host/machine/unreadable_files.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"
#include "platform/services/services.h"
#include "platform/spooler/devcaps.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/spooler.h"

namespace kovhost {
namespace {

constexpr SHORT kUserDefinedPaper = 256;

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

struct PrinterPaper {
  WORD id = 0;
  LONG width = 0, length = 0;  // 0.1 mm
  std::u16string name;
};

// The printer's papers as DeviceCapabilitiesW lists them; empty when the
// three lists disagree.
std::vector<PrinterPaper> PrinterPapers(UnidrvUiHost& host) {
  std::vector<BYTE> ids, sizes, names;
  const LONG n = host.DeviceCapabilities(DC_PAPERS, &ids);
  if (n <= 0 || host.DeviceCapabilities(DC_PAPERSIZE, &sizes) != n ||
      host.DeviceCapabilities(DC_PAPERNAMES, &names) != n)
    return {};
  const auto count = static_cast<std::size_t>(n);
  if (ids.size() < count * sizeof(WORD) || sizes.size() < count * 2 * sizeof(LONG) ||
      names.size() < count * kPaperNameChars * sizeof(WCHAR))
    return {};
  std::vector<PrinterPaper> papers(count);
  for (std::size_t i = 0; i < count; ++i) {
    PrinterPaper& p = papers[i];
    std::memcpy(&p.id, ids.data() + i * sizeof(WORD), sizeof p.id);
    std::memcpy(&p.width, sizes.data() + i * 2 * sizeof(LONG), sizeof p.width);
    std::memcpy(&p.length, sizes.data() + i * 2 * sizeof(LONG) + sizeof(LONG), sizeof p.length);
    char16_t slot[kPaperNameChars];
    std::memcpy(slot, names.data() + i * kPaperNameChars * sizeof(WCHAR), sizeof slot);
    p.name.assign(slot, kov::U16LenBounded(slot, kPaperNameChars));
  }
  return papers;
}

}  // namespace

void UseExistingPrinter(const std::u16string& printer, JobContents* job, RunOptions* options) {
  if (!options->machineRoot.empty())
    setenv("KOV_ROOT", kov::detail::AbsolutePath(options->machineRoot).c_str(), 1);
  const std::u16string driver = PrinterDriver(printer);
  // A spooler that is down is trouble in the machine, not the job's fault.
  if (const std::string down = driver.empty() ? kov::SpoolerDownReason() : std::string(); !down.empty())
    throw HostError("the printer '" + U8(printer) + "' cannot be opened: " + down);
  // A store the spooler could not use (its lock, the printer's folder) is
  // no missing printer.
  if (driver.empty() && !StoreTrouble().empty())
    throw HostError("the printer '" + U8(printer) + "' cannot be opened" + StoreTrouble());
  if (driver.empty())
    throw JobError("no printer '" + U8(printer) + "' in the machine " + options->machineRoot +
                   " (kovmachine --root " + options->machineRoot + " list printers shows them)");
  const std::u16string model = ResolveModelKey(driver.c_str());
  // A job that names no model prints on the printer's.
  if (job->model.empty()) job->model = model;
  if (job->driverName.empty()) job->driverName = job->model;
  if (job->model != model)
    throw JobError(JobPlace(job->file, "Printer", "Driver") + ": '" + U8(job->model) + "' disagrees with the printer '" +
                   U8(printer) + "', a " + U8(model));
  if (job->driverName != job->model && job->driverName != driver)
    throw JobError(JobPlace(job->file, "Printer", "DriverName") + ": '" + U8(job->driverName) +
                   "' disagrees with the printer's driver '" + U8(driver) + "'");
  job->printerName = printer;
  job->driverName = driver;
  NotePrinterInUse(printer, driver);
  options->printerFound = true;
  // A driver an installer put there is used as it is; the host installs its
  // own only for printers it made, and never for one whose installer's
  // driver is being removed.
  options->installedPlugin.clear();
  const DriverStanding standing = FindInstalledPlugin(printer, &options->installedPlugin);
  if (standing == DriverStanding::kGone) ThrowPrinterGone(printer, driver, kJobPrinting);
  if (standing == DriverStanding::kHostsOwn) {
    // Installing (or bringing up to date) the host's own driver changes the
    // machine: it must be usable for a change, as any other change's is.
    if (const auto troubles = kov::host::UnusableMachine(true); !troubles.empty())
      throw HostError("nothing was changed: " + U8(troubles.front().path) + " cannot be used: " + troubles.front().why);
    InstallPrinter(*job, *options);
  }

  UiHostOptions uiOptions;
  uiOptions.runtimeDir = options->runtimeDir;
  UnidrvUiHost host(printer, uiOptions);
  // The job's [Settings] stay the job's: they apply to it on top of the
  // stored settings (each checked by its rule) and change nothing stored.
  std::vector<BYTE> stored = host.StoredDevMode();
  // A job that names no paper prints on the paper the printer's preferences
  // chose: the user-defined paper by the DEVMODE's width and length, any
  // other (the data file's or a spooler form) among the printer's papers by
  // its form name first, as Unidrv looks it up (a form's id moves when
  // another form is deleted), else by its id.
  if (!job->paperGiven && stored.size() >= sizeof(DEVMODEW)) {
    DEVMODEW dm;
    std::memcpy(&dm, stored.data(), sizeof dm);
    const std::u16string formName(dm.dmFormName, kov::U16LenBounded(dm.dmFormName, 32));
    LONG width = 0, length = 0;
    SHORT paperId = dm.dmPaperSize;
    std::u16string paperName = formName;
    if (dm.dmPaperSize == kUserDefinedPaper) {
      width = dm.dmPaperWidth;
      length = dm.dmPaperLength;
    } else if (dm.dmPaperSize > 0 || (dm.dmFields & DM_FORMNAME) != 0) {
      const std::vector<PrinterPaper> papers = PrinterPapers(host);
      int at = -1;
      if ((dm.dmFields & DM_FORMNAME) != 0) {
        std::vector<std::u16string> names;
        for (const PrinterPaper& p : papers)
          names.push_back(p.id == static_cast<WORD>(kUserDefinedPaper) ? std::u16string() : p.name);
        at = kov::FindNamedForm(names, formName);
      }
      for (std::size_t i = 0; at < 0 && i < papers.size(); ++i)
        if (papers[i].id == static_cast<WORD>(dm.dmPaperSize)) at = static_cast<int>(i);
      if (at >= 0) {
        const PrinterPaper& p = papers[static_cast<std::size_t>(at)];
        width = p.width;
        length = p.length;
        paperId = static_cast<SHORT>(p.id);
        paperName = p.name;
      }
    }
    if (width > 0 && length > 0) {
      job->paperWidthMm = width / 10.0;
      job->paperLengthMm = length / 10.0;
      job->paperId = paperId;
      job->formName = paperName;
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
