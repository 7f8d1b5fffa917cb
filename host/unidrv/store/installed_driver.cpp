// The rendering plug-in of an installed driver, through its plug-in INI, and
// the driver a printer was added with, and where installed drivers are kept.
#include "host/unidrv/store/installed_driver.h"

#include <vector>

#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"

namespace kovhost {

std::string InstalledPluginPath(const std::u16string& printerName) {
  std::u16string name = printerName;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return std::string();
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  const bool got = needed && GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed);
  ClosePrinter(h);
  if (!got) return std::string();
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += kov::U16Len(p) + 1) {
    const std::u16string file = p;
    if (file.size() < 4 || !kov::U16EqualNoCase(file.substr(file.size() - 4), u".INI")) continue;
    WCHAR plugin[MAX_PATH] = {};
    GetPrivateProfileStringW(u"OEMFiles", u"OEMDriverFile1", u"", plugin, MAX_PATH, file.c_str());
    const std::u16string value = plugin;
    // An INI that is there and cannot be read is no driver without a
    // plug-in: taken as one, the host's own driver would be installed over
    // the installer's.
    const std::string hostFile = kov::HostPath(kov::Utf16ToUtf8(file));
    if (value.empty() && kov::detail::WasUnreadable(hostFile))
      throw HostError("cannot read the driver's plug-in settings " + hostFile + ": " +
                      kov::detail::WhyUnreadable(hostFile));
    // A plain file name beside the INI, never a path of its own.
    if (value.empty() || value.find_first_of(u"\\/:") != std::u16string::npos) continue;
    return kov::Utf16ToUtf8(file.substr(0, file.find_last_of(u'\\') + 1) + value);
  }
  return std::string();
}

std::u16string PrinterDriver(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return std::u16string();
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  std::u16string driver;
  if (needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    driver = info->pDriverName ? info->pDriverName : u"";
  }
  ClosePrinter(h);
  return driver;
}

bool WideArchitecture() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

std::string DriverFolder() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + (WideArchitecture() ? "\\system32\\spool\\drivers\\x64\\3\\"
                                                    : "\\system32\\spool\\drivers\\w32x86\\3\\");
}

std::u16string DriverKey(const char16_t* environment, const std::u16string& driverName) {
  return std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") +
         environment + u"\\Drivers\\Version-3\\" + driverName;
}

}  // namespace kovhost
