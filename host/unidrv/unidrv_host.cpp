// A print job from start to end, as a short list of steps: set up the
// machine, install the driver and bind the printer, load the plug-in, build
// the job's DEVMODE with its settings, render the pages and hand back what
// the plug-in wrote. Each step lives in the file of its role (job_machine,
// driver_install, job_log, plugin_session, job_settings, job_pages,
// unidrv_engine); this file also keeps the spool listing.
#include "host/unidrv/unidrv_host.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/print/gpd_options.h"
#include "host/unidrv/job/driver_install.h"
#include "host/machine/unreadable_files.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/job/job_log.h"
#include "host/unidrv/job/job_machine.h"
#include "host/unidrv/job/job_pages.h"
#include "host/unidrv/engine/plugin_session.h"
#include "host/unidrv/store/property_text.h"
#include "host/unidrv/engine/unidrv_engine.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"
#include "platform/kernel/loader.h"
#include "platform/kernel/machine.h"

namespace kovhost {
namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// What a page touches first beside the loaded image, made present at once:
// 2 copies of a 24-bit band (the band and Rastrum's image of it; the 1-bit
// pages after the halftone fit in what those leave free), or 6 of a 1-bit
// page (the band, the plug-in's work page and inverted page, twice the page
// each, and its output). Pre-faulting more costs more than the faults it
// saves (bench/README.md, "A batch of labels").
uint64_t PageWorkingBytes(const JobContents& job) {
  bool color = false;
  for (const PageContents& page : job.pages) color = color || (page.hasImage && page.image.bitCount != 1);
  const uint64_t width = static_cast<uint64_t>(job.PaperWidthDots());
  const uint64_t length = static_cast<uint64_t>(job.PaperLengthDots());
  return color ? width * length * 3 * 2 : (width + 31) / 32 * 4 * length * 6;
}

// Installs the driver's files (printOnly: those a print loads, for a
// machine made for one job) and points the printer at the driver; the
// returned lock keeps the job's driver name in use until the job ends. A
// printer found in the machine (printerFound) that is gone meanwhile is not
// made again, nor its driver. The log is no part of it: its settings are
// written by the job that holds the log lock, right before its plug-in
// reads them.
std::unique_ptr<RootFileLock> InstallDriver(const JobContents& job, const std::string& runtimeDir,
                                            bool keptRoot, bool printOnly, bool printerFound) {
  std::unique_ptr<RootFileLock> driverInUse =
      InstallDriverFiles(job.model, job.driverName, runtimeDir, keptRoot, printOnly, printerFound);
  BindPrinter(job.printerName, job.driverName, job.portName, JobPlace(job.file, "Printer", "Port"), printerFound);
  return driverInUse;
}

// Whether the driver name leads to a model through the driver map; a
// warning says why not when it cannot.
bool CheckMapKey(const JobContents& job, std::vector<std::string>* warnings) {
  const bool mapped = MapKeyExpressible(job.driverName);
  if (!mapped)
    warnings->push_back(JobPlace(job.file, "Printer", "DriverName") + ": '" +
                        U8(job.driverName) +
                        "' cannot be a key of the driver's map file (a key holds no '=', line "
                        "break or blank at either end and starts with neither ';' nor '['), "
                        "so it leads to no model and nothing is printed");
  return mapped;
}

JobResult RunJobSteps(const JobContents& job, const RunOptions& options, bool* bound);

// Throws when the job's printer is gone from the machine, or no longer on
// the job's driver, or that driver is no longer installed whole. A store
// that could not be read is said as such instead.
void ThrowIfPrinterWentAway(const JobContents& job) {
  if (const std::string gone = PrinterGone(job.printerName, job.driverName, kJobPrinting); !gone.empty())
    throw HostError(gone);
}

// Throws when a file the job wrote (the driver's log or picture dumps,
// which the plug-in goes on without) could not be written whole on the
// disk: the job fails as for any output, naming the file and why. A store
// the job could not use is the caller's to name.
void ThrowIfAWriteFailed() {
  const std::vector<kov::detail::UnreadableFile> failed = kov::detail::FailedWrites();
  if (failed.empty() || !StoreTrouble().empty()) return;
  std::string others;
  for (std::size_t i = 1; i < failed.size(); ++i)
    others += (i == 1 ? " (nor " : ", ") + kov::WindowsPathOf(failed[i].path) + (i + 1 == failed.size() ? ")" : "");
  throw HostError("cannot write " + kov::WindowsPathOf(failed.front().path) + ": " + failed.front().why + others +
                  "; the stream was not written");
}

}  // namespace

std::string DefaultRuntimeDir() {
  const std::string self = kov::detail::OwnProgramFile();
  if (self.empty()) return "runtime";
  std::filesystem::path dir = std::filesystem::path(self).parent_path();
  for (const auto& candidate : {dir / ".." / "runtime", dir / "runtime"})
    if (std::error_code ec; std::filesystem::exists(candidate / kPluginFile, ec)) {
      const std::filesystem::path found = std::filesystem::weakly_canonical(candidate, ec);
      return ec ? candidate.lexically_normal().string() : found.string();
    }
  return (dir / ".." / "runtime").lexically_normal().string();
}

void SettleResolution(JobContents* job, const RunOptions& options) {
  CheckModel(job->file, job->model);
  TakePrinterResolution(job, ModelResolution(job->model, options.runtimeDir));
}

JobResult RunJob(const JobContents& job, const RunOptions& options) {
  CheckModel(job.file, job.model);
  PrefaultHeap(PageWorkingBytes(job));
  MachineScope machine(options.machineRoot);
  // A printer prints one job at a time, as a spooler's queue does: other
  // processes printing on the same printer of a kept root wait here, so none
  // re-points the printer or replaces its stored DEVMODE mid-job.
  RootFileLock printerLock(NameLock("printer", job.printerName), false);
  bool bound = false;
  JobResult result;
  if (options.machineRoot.empty()) {
    result = RunJobSteps(job, options, &bound);
  } else {
    // On a kept machine another program (an uninstaller) may remove the
    // printer or its driver while the job runs on it: what the job then met
    // is that removal's doing, not the job file's, and its stream is not the
    // job's.
    try {
      result = RunJobSteps(job, options, &bound);
    } catch (const std::runtime_error&) {
      if (bound) ThrowIfPrinterWentAway(job);
      throw;
    }
    ThrowIfPrinterWentAway(job);
  }
  ThrowIfAWriteFailed();
  return result;
}

namespace {

// The steps of a job once its printer is held; *bound once the printer is
// on the job's driver.
JobResult RunJobSteps(const JobContents& job, const RunOptions& options, bool* bound) {
  JobLog log(job.pages, options.logFolder);
  // The log's folders and file are looked at before the driver, the printer
  // or the log's settings change: one that cannot be used stops the job
  // before them.
  if (!log.Folder().empty()) {
    kov::host::StoreCheck check;
    const std::u16string folder = kov::Utf8ToUtf16(log.Folder()), own = folder + u"\\" + job.driverName;
    check.folders = {folder, own};
    check.files = {own + u"\\DrvLog.log"};
    if (const auto troubles = kov::host::UnusableStores(check); !troubles.empty())
      throw HostError("the driver's log cannot be kept: " + kov::Utf16ToUtf8(troubles.front().path) +
                      " cannot be used: " + troubles.front().why);
  }
  std::unique_ptr<RootFileLock> driverInUse;
  const bool oneJobMachine = options.machineRoot.empty();
  if (options.installedPlugin.empty())
    driverInUse = InstallDriver(job, options.runtimeDir, !oneJobMachine, oneJobMachine, options.printerFound);
  // An installer's driver logs as the host's does.
  if (!log.Folder().empty()) SetUpLog(options.runtimeDir, log.Folder());
  *bound = true;
  log.MarkStart(job.driverName);

  JobResult result;
  result.warnings = job.warnings;
  const bool mapped = CheckMapKey(job, &result.warnings);
  HostRun run;
  run.job = &job;
  run.result = &result;
  run.dataFile = ReadInstalledDataFile(job.driverName);
  CheckGpdOptions(job.gpdOptions, job.file, run.dataFile);
  // Checks a ColorMode the job names before anything runs; until the first
  // page starts, Unidrv answers the first page's colour mode.
  if (!job.pages.empty()) run.colorMode = ChooseColorMode(job, run.dataFile, job.pages[0]);

  // The driver's libraries are loaded as it goes: what failed is read after.
  kov::ClearFailedLoads();
  PluginSession session;
  session.result = &result;
  const std::string plugin = options.installedPlugin.empty() ? DriverFolder() + kPluginFile : options.installedPlugin;
  LoadPlugin(plugin, &session, &run);
  OpenJobPrinter(job.printerName, &session);
  MakeJobDevMode(job, options.storedDevMode, &session);
  result.deviceFonts = EnablePdev(job, &run, &session);
  const DeviceFaces offered = DeviceFaceNames(session.hooks, session.pdev.get(), result.deviceFonts);
  result.faceNames = offered.names;
  const std::vector<std::vector<ULONG>> faces = ResolveFaces(job, offered, result.deviceFonts, mapped);
  PrintDocument(job, {options.repeatStartDoc, options.banding}, session.hooks, faces,
                session.pdev.get(), &run);
  ReleasePlugin(&session);

  // The driver's own libraries, beside its plug-in, draw into the stream;
  // another (the log library of a log folder) does not.
  const std::u16string driverFolder = kov::Utf8ToUtf16(plugin.substr(0, plugin.find_last_of("\\/") + 1));
  for (const kov::FailedLoad& failed : kov::FailedLoads()) {
    const std::u16string library = kov::Utf8ToUtf16(failed.library);
    if (library.size() > driverFolder.size() &&
        kov::U16EqualNoCase(std::u16string_view(library).substr(0, driverFolder.size()), driverFolder))
      result.unloadedLibraries.push_back(failed.library + ": " + failed.reason);
  }
  // A barcode field a missing library could not draw is that library's
  // failure, named above, not a refusal of its data.
  if (result.unloadedLibraries.empty()) log.ReportRefusals(job, result.bytes, &result.warnings);
  if (result.bytes.empty() && mapped)
    result.warnings.push_back(
        JobPlace(job.file, "Printer", "DriverName") + ": the plug-in wrote nothing: the driver name '" +
        U8(job.driverName) + "' leads to no model through the driver's map file");
  return result;
}

}  // namespace

void InstallPrinter(const JobContents& job, const RunOptions& options) {
  CheckModel(job.file, job.model);
  InstallDriver(job, options.runtimeDir, !options.machineRoot.empty(), false, options.printerFound);
}

std::string FormatListing(const JobResult& result) {
  // Writes longer than this are graphic data: summarised, not spelled out.
  constexpr size_t kShown = 120;
  std::string out;
  char line[96];
  for (size_t i = 0; i < result.writes.size(); ++i) {
    const SpoolWrite& w = result.writes[i];
    const uint8_t* bytes = result.bytes.data() + w.offset;
    std::snprintf(line, sizeof(line), "%04zu %6zu: ", i + 1, w.length);
    out += line;
    size_t shown = w.length <= kShown ? w.length : 48;
    for (size_t k = 0; k < shown; ++k) {
      uint8_t c = bytes[k];
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        out += static_cast<char>(c);
      } else {
        std::snprintf(line, sizeof(line), "\\x%02X", c);
        out += line;
      }
    }
    if (shown < w.length) {
      uint32_t hash = 2166136261u;  // FNV-1a over the whole write
      for (size_t k = 0; k < w.length; ++k) hash = (hash ^ bytes[k]) * 16777619u;
      std::snprintf(line, sizeof(line), " ... [%zu bytes, fnv1a %08X]", w.length, hash);
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::string UnescapeSettingBytes(const std::string& text) { return UnescapeBytes(text); }

}  // namespace kovhost
