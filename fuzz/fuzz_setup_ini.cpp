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
#include <string>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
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
}

// A path a copy would use stays inside the machine root.
void CheckInside(const std::u16string& windowsPath) {
  std::string host;
  if (!kov::MapPath(std::u16string_view(windowsPath), &host)) return;
  if (host.compare(0, g_root.size() + 1, g_root + "/") != 0) abort();
}

void CheckName(const std::u16string& name) {
  if (!setup::IsPlainFileName(name)) return;
  CheckInside(u"D:\\W64\\" + name);
  CheckInside(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\n" + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) Setup();
  if (size > 64 * 1024) return 0;
  if (!kov::detail::WriteFileAtomic(g_setupIni, std::string_view(reinterpret_cast<const char*>(data), size)))
    abort();
  // A time of its own in the past for each input: the readers then trust
  // their one parse of it for the whole input instead of reading a file
  // written this instant again at every call, and no two inputs share a
  // stamp, so none is ever taken for another.
  static time_t stamp = 1'000'000'000;
  const timespec times[2] = {{0, UTIME_OMIT}, {++stamp, 0}};
  if (::utimensat(AT_FDCWD, g_setupIni.c_str(), times, 0) != 0) abort();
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
      for (const WCHAR* p = driver.pDependentFiles; *p; p += kov::U16Len(p) + 1) CheckName(p);
      setup::MonitorRecord monitor;
      info.GetLangMonitorInfo(model, &monitor, portType);
      CheckName(monitor.dllName);
      info.GetPortMonitorInfo(&monitor, portType);
      CheckName(monitor.dllName);
      CheckName(monitor.uiDllName);
      setup::CPrinterFileManager files;
      setup::DriverFileList l;
      files.ReadDriverFileList(model, &l, portType);
      for (const std::u16string* n : {&l.driverPath, &l.dataFile, &l.configFile, &l.helpFile, &l.dataFileDll,
                                      &l.dataOemuniDll, &l.dataOemuniIni, &l.dataOemuiDll, &l.controlFontFile,
                                      &l.usbInternalId, &l.driverLogIni, &l.printerMapName, &l.driverLogViewer})
        CheckName(*n);
      for (const std::u16string& rc : l.rcLists)
        for (const std::u16string& n : setup::SplitList(rc)) CheckName(n);
    }
  }
  return 0;
}
