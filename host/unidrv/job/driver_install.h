// The job's driver on the machine: checking the model, installing the
// driver's files and map, pointing the printer at the driver, and reading
// back the data file it registered.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/unidrv/job/job_machine.h"
#include "platform/ddk/gpd_file.h"

namespace kovhost {

// The rendering plug-in's file in the runtime and driver folders.
constexpr char kPluginFile[] = "KOVZUNI.dll";

// Throws JobError naming the job file when no model has this name.
void CheckModel(const std::string& jobFile, const std::u16string& model);

// The resolution the runtime folder's data file gives the model. Throws
// HostError when no data file there serves it.
int ModelResolution(const std::u16string& model, const std::string& runtimeDir);

// The runtime folder's libraries the driver gets, sorted by name. A driver
// for printing only (a machine made for one job) goes without those no print
// loads: the UI plug-in, the installer's libraries and the log library;
// otherwise it gets them all, as an installer leaves a driver.
std::vector<std::filesystem::path> DriverLibraries(const std::filesystem::path& runtime,
                                                   bool printOnly);

// Copies the libraries DriverLibraries names and the model's data file into the
// driver folder and registers them with the driver map as driverName's
// dependent files (on a kept root an unchanged driver is left as it is;
// printOnly as DriverLibraries). With mustStand a driver no longer
// registered is not registered anew: HostError says it went away.
// The returned shared lock keeps driverName in use until the job ends.
// Throws HostError.
std::unique_ptr<RootFileLock> InstallDriverFiles(const std::u16string& model,
                                                 const std::u16string& driverName,
                                                 const std::string& runtimeDir, bool keptRoot,
                                                 bool printOnly, bool mustStand = false);

// Adds the printer on driverName and portName, or points a kept printer of
// that name at it (mustStand: the printer is kept, and one that is gone is
// not added: HostError says it went away). Throws HostError, or JobError
// starting with portWhere for a port the machine does not have.
void BindPrinter(const std::u16string& printerName, const std::u16string& driverName,
                 const std::u16string& portName, const std::string& portWhere, bool mustStand = false);

// The data file driverName registered, read from the driver folder.
// Throws HostError.
kov::GpdFile ReadInstalledDataFile(const std::u16string& driverName);

// Whether the driver name can be a key of the driver map.
bool MapKeyExpressible(const std::u16string& name);

// A whole file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace kovhost
