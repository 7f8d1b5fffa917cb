// The job's driver on the machine: its files copied from the build's runtime
// folder into the driver folder and registered (left as they are when a kept
// root already holds them), the driver map that sends its name to its model,
// the printer pointed at it, and the data file Unidrv reads back.
#include "host/unidrv/job/driver_install.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "core/printer/printer.h"
#include "host/machine/unreadable_files.h"
#include "host/print/model_names.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/job/job_machine.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/registry/registry.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/ports.h"
#include "platform/base/errors.h"
#include "platform/spooler/spooler.h"
#include "platform/win.h"

namespace kovhost {
namespace {

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The map file the driver lists among its dependent files.
constexpr char16_t kMapFileName[] = u"KOVLABEL.lbpm";

const char16_t* Environment() {
  return WideArchitecture() ? kov::kEnvironmentX64 : kov::kEnvironmentX86;
}

// Whether a kept machine root already holds this driver as the runtime
// folder has it: the same "Dependent Files", every library's copy of the same
// size and modification time (the install gives each copy its source's
// time), and the same map file. Then nothing is copied or written again, as
// a spooler does not reinstall a driver for each job.
bool DriverUpToDate(const char16_t* environment, const std::u16string& driverName,
                    const std::filesystem::path& dataFile,
                    const std::vector<std::filesystem::path>& libraries, const std::string& map) {
  std::vector<std::u16string> names;
  names.push_back(U16(dataFile.filename().string()));
  for (const auto& library : libraries) names.push_back(U16(library.filename().string()));
  names.push_back(kMapFileName);
  std::u16string listed;  // REG_MULTI_SZ: each name and its terminator, one more at the end
  for (const std::u16string& name : names) listed.append(name).push_back(u'\0');
  listed.push_back(u'\0');

  std::u16string key = DriverKey(environment, driverName);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  std::u16string stored(listed.size() + 1, u'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(stored.size() * sizeof(char16_t));
  LSTATUS rc = RegQueryValueExW(handle, u"Dependent Files", nullptr, &type,
                                reinterpret_cast<LPBYTE>(stored.data()), &bytes);
  std::u16string dataName = names[0];
  char16_t storedData[MAX_PATH] = {};
  DWORD dataType = 0, dataBytes = sizeof(storedData) - sizeof(char16_t);
  LSTATUS dataRc = RegQueryValueExW(handle, u"Data File", nullptr, &dataType,
                                    reinterpret_cast<LPBYTE>(storedData), &dataBytes);
  RegCloseKey(handle);
  if (dataRc != ERROR_SUCCESS || dataType != REG_SZ || dataName != storedData) return false;
  if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ ||
      bytes != listed.size() * sizeof(char16_t) || stored.compare(0, listed.size(), listed) != 0)
    return false;

  // The copies were written under these exact names: the folder is mapped
  // to the host once.
  std::filesystem::path folder = kov::HostPath(DriverFolder());
  if (folder.empty()) return false;
  for (const auto& library : libraries) {
    struct stat copy {}, source {};
    if (!kov::detail::StatStoreEntry((folder / library.filename()).string(), &copy) ||
        ::stat(library.c_str(), &source) != 0 || !S_ISREG(copy.st_mode) || copy.st_size != source.st_size ||
        copy.st_mtim.tv_sec != source.st_mtim.tv_sec || copy.st_mtim.tv_nsec != source.st_mtim.tv_nsec)
      return false;
  }
  return ReadFileBytes(folder / U8(kMapFileName)) == map &&
         ReadFileBytes(folder / dataFile.filename()) == ReadFileBytes(dataFile);
}

// The data file among the runtime folder's that serves the model, with its
// parse. Looked for once a process: a job reads it for its resolution and
// again to install the driver, and the runtime folder stays as it is.
struct ModelData {
  std::filesystem::path file;
  std::optional<kov::GpdFile> parsed;
};

const ModelData& FindModelData(const std::filesystem::path& runtime, const std::u16string& model) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::u16string>, ModelData> found;
  std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_pair(runtime.string(), model);
  if (const auto it = found.find(key); it != found.end()) return it->second;
  std::vector<std::string> candidates;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(runtime, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == ".gpd")
      candidates.push_back(entry.path().string());
  std::sort(candidates.begin(), candidates.end());
  std::string error;
  ModelData data;
  data.file = kov::FindModelDataFile(candidates, model, &error, &data.parsed);
  if (data.file.empty())
    throw HostError(error + " (in " + runtime.string() +
                    "; build the driver, or name its runtime folder with --runtime)");
  return found.emplace(key, std::move(data)).first->second;
}

std::filesystem::path ModelDataFile(const std::filesystem::path& runtime, const std::u16string& model) {
  return FindModelData(runtime, model).file;
}

// The driver map with this job's driver name mapped to its model, beside the
// names other jobs registered in the same machine root. *remapped tells
// whether the stored map had the name for another model.
std::string MergedMap(const std::string& stored, const std::u16string& driverName,
                      const std::u16string& model16, bool* remapped) {
  const std::string name = U8(driverName), model = U8(model16);
  std::string map = "[PrinterMap]\r\n";
  bool listed = false;
  *remapped = false;
  size_t pos = 0;
  while (pos < stored.size()) {
    size_t end = stored.find('\n', pos);
    if (end == std::string::npos) end = stored.size();
    std::string line = stored.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '[') continue;
    if (kov::U16EqualNoCase(U16(line.substr(0, eq)), driverName)) {
      if (listed) continue;
      listed = true;
      if (line.substr(eq + 1) != model) {
        *remapped = true;
        line = name + "=" + model;
      }
    }
    map += line + "\r\n";
  }
  if (!listed) map += name + "=" + model + "\r\n";
  return map;
}

// Runtime libraries no print loads: the UI plug-in (only the printing
// preferences open it), the installer's settings library and its two USB
// libraries, and the log library (SetUpLog puts it where the plug-in looks
// for it).
constexpr const char* kNotLoadedByPrinting[] = {"KOVZUI.dll", "Kelvo.dll", "Quillet.dll",
                                                "Tranzo.dll", "TuUsbInt.dll"};

}  // namespace

std::vector<std::filesystem::path> DriverLibraries(const std::filesystem::path& runtime,
                                                   bool printOnly) {
  std::vector<std::filesystem::path> libraries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(runtime, ec)) {
    if (!entry.is_regular_file(ec) || entry.path().extension() != ".dll") continue;
    const std::string name = entry.path().filename().string();
    if (printOnly && std::find(std::begin(kNotLoadedByPrinting), std::end(kNotLoadedByPrinting),
                               name) != std::end(kNotLoadedByPrinting))
      continue;
    libraries.push_back(entry.path());
  }
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

// A missing file reads as empty; one that is there and cannot be read stops
// the job before the driver is installed, so no map or file is written over
// what it held.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string bytes;
  const std::string failure = kov::detail::ReadStoredFile(path.string(), kov::detail::kMaxStoredFileBytes, &bytes);
  if (failure.empty()) return bytes;
  if (errno != ENOENT) throw HostError("cannot read " + path.string() + ": " + failure);
  return std::string();
}

// Copies the driver's libraries (DriverLibraries) into the driver folder and lists
// them with the map file as the driver's dependent files; on a kept machine
// root an unchanged driver is left as it is. Other processes install into
// and print from the same root: the driver folder is locked while it is
// checked and written, and the job's driver name stays in use (a shared lock,
// returned to be held until the job ends) so no other job maps the name to
// another model meanwhile; a job that must do so waits for the name's
// exclusive lock.
std::unique_ptr<RootFileLock> InstallDriverFiles(const std::u16string& model,
                                                 const std::u16string& driverName,
                                                 const std::string& runtimeDir, bool keptRoot,
                                                 bool printOnly, bool mustStand) {
  std::filesystem::path runtime(runtimeDir);
  if (std::error_code ec; !std::filesystem::exists(runtime / kPluginFile, ec))
    throw HostError("the plug-in " + (runtime / kPluginFile).string() +
                    " does not exist (build it, or name the runtime folder with --runtime)");
  const std::vector<std::filesystem::path> libraries = DriverLibraries(runtime, printOnly);
  const std::filesystem::path dataFile = ModelDataFile(runtime, model);
  const std::string folder = DriverFolder();
  const std::string mapPath = kov::HostPath(folder + U8(kMapFileName));
  const char16_t* environment = Environment();
  auto install = [&](const std::string& map) {
    // Under the drivers' lock, as a removal of the driver is.
    if (mustStand) {
      HKEY registered = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment, driverName).c_str(), 0, KEY_READ, &registered) !=
          ERROR_SUCCESS)
        throw HostError("the driver '" + EchoValue(U8(driverName)) + "' went away (another program removed it)");
      RegCloseKey(registered);
    }
    // The data file first among the dependent files, as the installer lists it.
    std::vector<kov::DriverFile> files;
    files.push_back({U16(dataFile.filename().string()), {}, dataFile.string()});
    for (const auto& library : libraries)
      files.push_back({U16(library.filename().string()), {}, library.string()});
    files.push_back({kMapFileName, map, {}});
    if (!kov::InstallTestDriver(environment, driverName, files, U16(dataFile.filename().string())))
      throw HostError("cannot install the driver into the machine root" + ChangeTrouble());
    kov::AddDriverForms(dataFile.string());  // the model's papers become the machine's forms
    // The copies carry their libraries' times, so a later run sees them
    // current; set on the copies themselves, never through a link.
    for (const auto& library : libraries) {
      struct stat source {};
      if (::stat(library.c_str(), &source) == 0)
        kov::detail::SetStoreFileTime(kov::HostPath(folder + library.filename().string()), source.st_mtim);
    }
  };
  const std::string lockName = NameLock("driver", driverName);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto inUse = std::make_unique<RootFileLock>(lockName, true);
    bool remapped = false;
    {
      kov::detail::StoreLock driversLock(kov::MachineRoot(), "drivers");
      if (!driversLock.ok()) throw HostError("cannot install the driver into the machine root" + ChangeTrouble());
      const std::string map = MergedMap(ReadFileBytes(mapPath), driverName, model, &remapped);
      if (!remapped) {
        if (!keptRoot || !DriverUpToDate(environment, driverName, dataFile, libraries, map))
          install(map);
        return inUse;
      }
    }
    inUse.reset();
    RootFileLock change(lockName, false);  // no job of this driver name prints now
    kov::detail::StoreLock driversLock(kov::MachineRoot(), "drivers");
    if (!driversLock.ok()) throw HostError("cannot install the driver into the machine root" + ChangeTrouble());
    install(MergedMap(ReadFileBytes(mapPath), driverName, model, &remapped));
  }
  throw HostError("the driver '" + EchoValue(U8(driverName)) +
                  "' keeps being installed for other models by other processes");
}

// Adds the job's printer, or points a kept printer of that name at the job's
// driver, as an administrator would with SetPrinter: a printer prints with
// its own driver, and the job must come out in its model's language.
void BindPrinter(const std::u16string& printerName, const std::u16string& driverName,
                 const std::u16string& portName, const std::string& portWhere, bool mustStand) {
  std::u16string name = printerName;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE existing = nullptr;
  if (!OpenPrinterW(name.data(), &existing, &admin)) {
    // A printer folder that could not be read may be this printer's: no
    // second one is made beside it.
    if (!StoreTrouble().empty())
      throw HostError("the printer '" + EchoValue(U8(printerName)) + "' cannot be opened" + StoreTrouble());
    if (mustStand)
      throw HostError("the printer '" + EchoValue(U8(printerName)) + "' went away (another program removed it)");
    // Added as an administrator adds one, on a port the machine has: a
    // printer on a port it lacks could never print.
    std::u16string port = portName, driver = driverName, processor = u"winprint", datatype = u"RAW";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = datatype.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (added == nullptr && GetLastError() == ERROR_UNKNOWN_PORT && StoreTrouble().empty())
      throw JobError(portWhere + ": no port '" + EchoValue(U8(portName)) +
                     "' in the machine (kovmachine list ports shows its ports)");
    if (added == nullptr)
      throw HostError("cannot add the printer '" + EchoValue(U8(printerName)) + "': " +
                      kov::ErrorReason(GetLastError()) + ChangeTrouble());
    ClosePrinter(added);
    return;
  }
  DWORD needed = 0;
  GetPrinterW(existing, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2W)));
  bool ok = GetPrinterW(existing, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  const std::u16string stored = info->pDriverName ? info->pDriverName : u"";
  // A printer kept on a port the machine does not have (one made before new
  // printers were checked) could never print: it moves to the job's port.
  const std::u16string storedPort = ok && info->pPortName ? info->pPortName : u"";
  const bool portGone = ok && kov::PortMonitorOf(storedPort).empty() && StoreTrouble().empty();
  if (portGone && kov::PortMonitorOf(portName).empty() && StoreTrouble().empty()) {
    ClosePrinter(existing);
    throw JobError(portWhere + ": no port '" + EchoValue(U8(portName)) +
                   "' in the machine (kovmachine list ports shows its ports)");
  }
  std::u16string driver = driverName, port = portName;
  if (ok && (portGone || !kov::U16EqualNoCase(stored, driverName))) {
    if (portGone) info->pPortName = port.data();
    if (!kov::U16EqualNoCase(stored, driverName)) {
      info->pDriverName = driver.data();
      info->pDevMode = nullptr;  // the old driver's settings go with it
    }
    ok = SetPrinterW(existing, 2, buffer.data(), 0);
  }
  ClosePrinter(existing);
  if (!ok)
    throw HostError("cannot point the printer '" + EchoValue(U8(printerName)) +
                    "' at the driver '" + EchoValue(U8(driverName)) + "'" + StoreTrouble());
}

int ModelResolution(const std::u16string& model, const std::string& runtimeDir) {
  return FindModelData(runtimeDir, model).parsed->ModelResolution(model);
}

void CheckModel(const std::string& jobFile, const std::u16string& model) {
  for (const std::u16string& name : GetRegisteredModelNames())
    if (name == model) return;
  throw JobError(JobPlace(jobFile, "Printer", "Driver") + ": " + UnknownModelMessage(EchoValue(U8(model))));
}

// Whether the driver name can be a key of the map file's "PrinterMap"
// section: the profile reader trims blanks round a key, ends it at the first
// '=' and takes a line starting ';' for a comment and '[' for a section.
bool MapKeyExpressible(const std::u16string& name) {
  if (name.empty() || name.front() == u';' || name.front() == u'[' || name.front() == u' ' ||
      name.front() == u'\t' || name.back() == u' ' || name.back() == u'\t')
    return false;
  return name.find_first_of(u"=\r\n") == std::u16string::npos;
}

// The printer's data file, as the driver registered it: Unidrv reads it from
// the driver folder.
kov::GpdFile ReadInstalledDataFile(const std::u16string& driverName) {
  const char16_t* environment = Environment();
  char16_t name[MAX_PATH] = {};
  {
    const kov::RegistryHold registry;  // the key and its value from one look at the hive
    HKEY key = nullptr;
    DWORD type = 0, bytes = sizeof(name) - sizeof(char16_t);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment, driverName).c_str(), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
      throw HostError("the driver is not installed");
    LSTATUS rc = RegQueryValueExW(key, u"Data File", nullptr, &type, reinterpret_cast<LPBYTE>(name),
                                  &bytes);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) throw HostError("the driver names no data file");
  }
  std::string error;
  std::optional<kov::GpdFile> file =
      kov::ReadGpdFile(kov::HostPath(DriverFolder() + U8(name)), &error);
  if (!file) throw HostError("the driver's data file cannot be read: " + error);
  return std::move(*file);
}

}  // namespace kovhost
