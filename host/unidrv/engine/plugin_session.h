// The rendering plug-in through one job, as Unidrv drives it: loaded by its
// path and created through its class factory, given the job's DEVMODE,
// enabled with its PDEV, and released in Unidrv's order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/print/job.h"
#include "host/unidrv/engine/unidrv_engine.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/win.h"

namespace kovhost {

// What the run holds of the plug-in; released in reverse order on every path.
struct PluginSession {
  // Unidrv's helper outlives the plug-in's DisableDriver, which releases it.
  DriverHelper helper;
  HMODULE module = nullptr;
  IPrintOemUniBandSize* plugin = nullptr;
  std::unique_ptr<HostPdev> pdev = std::make_unique<HostPdev>();
  bool pdevEnabled = false;
  HANDLE printer = nullptr;
  PFN_DllCanUnloadNow canUnload = nullptr;
  JobResult* result = nullptr;
  // The job's DEVMODE: the public part, then the plug-in's private record.
  std::vector<uint8_t> devmode;
  DEVMODEW* publicDM = nullptr;
  void* privateDM = nullptr;
  DRVENABLEDATA hooks{};  // the plug-in's DDI hooks, from EnableDriver
  std::u16string printerName;  // as EnablePDEV was given it, kept for the job
  ~PluginSession();
};

// Loads the plug-in by its full path, as Unidrv does, creates its rendering
// object and goes through PublishDriverInterface and GetInfo; tells run which
// optional methods it implements. Throws HostError.
void LoadPlugin(const std::string& path, PluginSession* session, HostRun* run);

// Opens the job's printer for the plug-in. Throws HostError.
void OpenJobPrinter(const std::u16string& printerName, PluginSession* session);

// Builds the job's DEVMODE with the plug-in (size, defaults,
// an existing printer's stored private record, then the job's [Settings],
// merge) and, for a printer the host made for the job, keeps it as the
// printer's user default, as the spooler does.
// Throws HostError or JobError.
void MakeJobDevMode(const JobContents& job, const std::vector<uint8_t>& storedDevMode,
                    PluginSession* session);

// EnableDriver, then EnablePDEV with Unidrv's entry points and a PDEV tied to
// run; returns the device fonts the plug-in reports. Throws HostError.
ULONG EnablePdev(const JobContents& job, HostRun* run, PluginSession* session);

// The hook the plug-in gave for a DDI function. Throws HostError.
template <class Fn>
Fn HookOf(const DRVENABLEDATA& ded, ULONG index) {
  for (ULONG i = 0; i < ded.c; ++i)
    if (ded.pdrvfn[i].iFunc == index) return reinterpret_cast<Fn>(ded.pdrvfn[i].pfn);
  throw HostError("the plug-in does not hook DDI function " + std::to_string(index));
}

// Tears the plug-in down in Unidrv's order after a job that ended well and
// records whether it can unload; the session's destructor does the same on
// the error paths.
void ReleasePlugin(PluginSession* session);

}  // namespace kovhost
