// Arbitrary "DRVCONFIG/setup.ini" content through the installer's readers
// and the install engine's record and file-list building: no crash, no
// overrun, the dependent-file list bounded and double-NUL ended, and every
// path a copy would use inside the package drive or the machine root.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "setup/app/setup_shared.h"
#include "setup/engine/model_setup_info.h"
#include "setup/engine/printer_file_manager.h"

namespace {

std::string g_root, g_setupIni;

void Setup() {
  char tmpl[] = "/tmp/fuzz_setup_ini.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  g_root = tmpl;
  setenv("KOV_ROOT", g_root.c_str(), 1);
  kov::WriteMachineSettings(kov::MachineSettings());
  kov::SetCurrentProcess("kovsetup.exe", 0, true, true);
  const std::string package = g_root + "/package";
  kov::detail::MakeDirs(package + "/DRVCONFIG");
  g_setupIni = package + "/DRVCONFIG/setup.ini";
  if (setup::MountPackage(package) != u"D:\\") abort();
  setup::SetExeDir(u"D:\\");
  // The folders CheckNames maps names into: with them there, a name's
  // mapping looks in an empty folder instead of searching the package's.
  for (const char* folder : {"D:\\W64", "C:\\Windows\\system32\\spool\\drivers\\x64\\3"})
    if (!kov::EnsureWindowsDirectory(folder)) abort();
}

// A path a copy would use stays inside the machine root.
void CheckInside(const std::u16string& windowsPath) {
  std::string host;
  if (!kov::MapPath(std::u16string_view(windowsPath), &host)) return;
  if (host.compare(0, g_root.size() + 1, g_root + "/") != 0) abort();
}

// Each plain file name the input gave is checked once, after all its reads.
void CheckNames(const std::set<std::u16string>& names) {
  for (const std::u16string& name : names) {
    if (!setup::IsPlainFileName(name)) continue;
    CheckInside(u"D:\\W64\\" + name);
    CheckInside(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\n" + name);
  }
}

// Reads the input's setup.ini the way the installer does and answers the
// file names it gave.
std::set<std::u16string> ReadPackage() {
  // One look at the file for all of this input's reads.
  const kov::ProfileReadScope series;
  std::set<std::u16string> names;
  std::vector<std::u16string> models = {u"TLX-R102(KOVZ)"};
  const UINT count = setup::ReadSetupInt(u"DEVICENAME", u"DEVICENUMBER", 0);
  for (UINT i = 1; i <= count && i <= 1; ++i)
    models.push_back(setup::ReadSetupString(u"DEVICENAME", (u"DEVICENAME" + kov::Utf8ToUtf16(std::to_string(i))).c_str(), u""));
  for (const std::u16string& model : models) {
    // Serial (the STD keys), TCP/IP (the GDI keys), USB class and USB API
    // (their monitors): every branch of the readers.
    for (int portType : {0, 2, 3, 4}) {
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
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) Setup();
  if (size > 64 * 1024) return 0;
  if (!kov::detail::WriteFileAtomic(g_setupIni, std::string_view(reinterpret_cast<const char*>(data), size)))
    abort();
  const std::set<std::u16string> names = ReadPackage();
  CheckNames(names);
  // The readers keep the file's parse for the next read; an input that left
  // it behind would hold more memory than it found, and libFuzzer would then
  // check the whole process for leaks after it. A read of the removed file
  // lets the parse go.
  if (::unlink(g_setupIni.c_str()) != 0) abort();
  setup::ReadSetupInt(u"DEVICENAME", u"DEVICENUMBER", 0);
  return 0;
}
