// Arbitrary "DRVCONFIG/setup.ini" content through the installer's readers
// and the install engine's record and file-list building: no crash, no
// overrun, the dependent-file list bounded and double-NUL ended, and every
// path a copy would use inside the package drive or the machine root. The
// first byte picks the model (bit 0: the fixed one or the file's first
// DEVICENAME) and the port type (bits 1-2: serial, TCP/IP, USB class, USB
// API); the rest is the file, read from memory. The machine is made once.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/host_machine.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/model_setup_info.h"
#include "setup/engine/printer_file_manager.h"

namespace {

std::string g_root;
// The machine's folder goes as the process ends.
kov::TemporaryFolderRemoval g_rootRemoval;
const char16_t kSetupIni[] = u"D:\\DRVCONFIG\\setup.ini";

void Setup() {
  g_root = g_rootRemoval.folder = kov::MakeTemporaryFolder("fuzz_setup_ini");
  if (g_root.empty()) abort();
  setenv("KOV_ROOT", g_root.c_str(), 1);
  kov::WriteMachineSettings(kov::MachineSettings());
  kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
  const std::string package = g_root + "/package";
  kov::detail::MakeDirs(package + "/DRVCONFIG");
  // D: is read-only to the simulated programs: the package's own folder is
  // made on the host side.
  kov::detail::MakeDirs(package + "/W64");
  // An empty file under the name the reads give, so mapping the name finds
  // it at once; its content comes from memory.
  if (!kov::detail::WriteFileAtomic(package + "/DRVCONFIG/setup.ini", "")) abort();
  if (kov::host::MountFolderAsDrive(package) != u"D:\\") abort();
  setup::SetExeDir(u"D:\\");
  // The folders CheckNames maps names into: with them there, a name's
  // mapping looks in an empty folder instead of searching the package's.
  if (!kov::EnsureWindowsDirectory("C:\\Windows\\system32\\spool\\drivers\\x64\\3")) abort();
}

// A path a copy would use stays inside the machine root.
void CheckInside(const std::u16string& windowsPath) {
  std::string host;
  if (!kov::MapPath(std::u16string_view(windowsPath), &host)) return;
  if (host.compare(0, g_root.size() + 1, g_root + "/") != 0) abort();
}

// Whether the name was checked already in this process: the folders stay
// empty, so a name maps the same way every time. A table of name hashes made
// once, emptied when half full, so an input allocates nothing that outlives
// it (libFuzzer would look for leaks after it).
bool CheckedBefore(const std::u16string& name) {
  static std::vector<uint64_t> table(1 << 14);
  static std::size_t used = 0;
  uint64_t hash = 1469598103934665603u;  // FNV-1a, never 0 for a checked name
  for (char16_t c : name) hash = (hash ^ c) * 1099511628211u;
  hash |= 1;
  std::size_t slot = hash & (table.size() - 1);
  while (table[slot] != 0) {
    if (table[slot] == hash) return true;
    slot = (slot + 1) & (table.size() - 1);
  }
  if (used == table.size() / 2) {
    std::fill(table.begin(), table.end(), 0);
    used = 0;
    slot = hash & (table.size() - 1);
  }
  table[slot] = hash;
  ++used;
  return false;
}

// Each plain file name the input gave is checked once, after all its reads.
void CheckNames(const std::set<std::u16string>& names) {
  for (const std::u16string& name : names) {
    if (!setup::IsPlainFileName(name) || CheckedBefore(name)) continue;
    CheckInside(u"D:\\W64\\" + name);
    CheckInside(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\n" + name);
  }
}

// Reads the setup.ini held in memory the way the installer does for one
// model on one port type, and answers the file names it gave.
std::set<std::u16string> ReadPackage(uint8_t pick) {
  std::set<std::u16string> names;
  std::u16string model = u"TLX-R102(KOVZ)";
  if ((pick & 1) && setup::ReadSetupInt(u"DEVICENAME", u"DEVICENUMBER", 0) >= 1)
    model = setup::ReadSetupString(u"DEVICENAME", u"DEVICENAME1", u"");
  // Serial (the STD keys), TCP/IP (the GDI keys), USB class and USB API
  // (their monitors): every branch of the readers.
  const int portType = std::array<int, 4>{0, 2, 3, 4}[(pick >> 1) & 3];
  setup::ModelSetupInfo info;
  PRINTER_INFO_2W printer{};
  DRIVER_INFO_3W driver{};
  info.BuildPrinterInfo(model, &printer, portType);
  const bool fits = info.DriverFileSet(model, &driver, portType);
  const std::u16string& list = info.DependentFiles();
  if (list.size() > setup::kDependentFilesUnits || list.empty() || list.back() != u'\0') abort();
  if (!fits && list.size() != 1) abort();
  for (const WCHAR* p = driver.pDependentFiles; *p; p += kov::U16Len(p) + 1) names.insert(p);
  setup::MonitorRecord monitor;
  info.GetLangMonitorInfo(model, &monitor, portType);
  names.insert(monitor.dllName);
  info.GetPortMonitorInfo(&monitor, portType);
  names.insert(monitor.dllName);
  names.insert(monitor.uiDllName);
  setup::CPrinterFileManager files;
  setup::DriverFileList l;
  files.ReadDriverFileList(model, &l, portType);
  for (const std::u16string* n : {&l.driverPath, &l.dataFile, &l.configFile, &l.helpFile, &l.dataFileDll,
                                  &l.dataOemuniDll, &l.dataOemuniIni, &l.dataOemuiDll, &l.controlFontFile,
                                  &l.usbInternalId, &l.driverLogIni, &l.printerMapName, &l.driverLogViewer})
    names.insert(*n);
  for (const std::u16string& rc : l.rcLists)
    for (const std::u16string& n : setup::SplitList(rc)) names.insert(n);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) Setup();
  if (size == 0 || size > 64 * 1024) return 0;
  // Every read of this input takes the held content; nothing is kept after.
  const kov::ProfileReadScope series(kSetupIni, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  CheckNames(ReadPackage(data[0]));
  return 0;
}
