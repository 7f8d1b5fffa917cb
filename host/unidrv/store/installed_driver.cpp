// The rendering plug-in of an installed driver, through its plug-in INI, and
// the driver a printer was added with, and where installed drivers are kept.
#include "host/unidrv/store/installed_driver.h"

#include <vector>

#include "host/machine/unreadable_files.h"
#include "host/print/job.h"
#include "host/unidrv/job/driver_install.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sysinfo.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spooler.h"

namespace kovhost {

namespace {

std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The printer's driver record (level 3); empty when the printer or its
// driver's registration cannot be read.
std::vector<BYTE> PrinterDriverRecord(const std::u16string& printerName) {
  std::u16string name = printerName;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  const bool got = needed && GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed);
  ClosePrinter(h);
  if (!got) buffer.clear();
  return buffer;
}

// The printer the command works on, and the driver it found it on.
struct InUse {
  std::u16string printer, driver;
};
InUse& PrinterInUse() {
  static InUse inUse;
  return inUse;
}

}  // namespace

DriverStanding FindInstalledPlugin(const std::u16string& printerName, std::string* plugin) {
  const std::vector<BYTE> buffer = PrinterDriverRecord(printerName);
  if (buffer.empty()) return DriverStanding::kGone;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += kov::U16Len(p) + 1) {
    const std::u16string file = p;
    if (file.size() < 4 || !kov::U16EqualNoCase(file.substr(file.size() - 4), u".INI")) continue;
    WCHAR named[MAX_PATH] = {};
    GetPrivateProfileStringW(u"OEMFiles", u"OEMDriverFile1", u"", named, MAX_PATH, file.c_str());
    const std::u16string value = named;
    // An INI that is there and cannot be read is no driver without a
    // plug-in: taken as one, the host's own driver would be installed over
    // the installer's. Nor is one the driver lists that is no longer there:
    // it went with its driver, which another program is removing.
    const std::string hostFile = kov::HostPath(kov::Utf16ToUtf8(file));
    if (value.empty() && kov::detail::WasUnreadable(hostFile))
      throw HostError("cannot read the driver's plug-in settings " + hostFile + ": " +
                      kov::detail::WhyUnreadable(hostFile));
    if (value.empty() && !kov::detail::Exists(hostFile)) return DriverStanding::kGone;
    // A plain file name beside the INI, never a path of its own.
    if (value.empty() || value.find_first_of(u"\\/:") != std::u16string::npos) continue;
    *plugin = kov::Utf16ToUtf8(file.substr(0, file.find_last_of(u'\\') + 1) + value);
    return DriverStanding::kInstallers;
  }
  return DriverStanding::kHostsOwn;
}

namespace {

std::string WentAway(const std::u16string& printer, const std::u16string& driver, const PrinterUse& use) {
  return "the printer '" + EchoValue(U8(printer)) + "' or its driver '" + EchoValue(U8(driver)) +
         "' went away while " + use.doing + " (another program removed it)" +
         (*use.outcome != 0 ? std::string("; ") + use.outcome : std::string());
}

}  // namespace

std::string PrinterGone(const std::u16string& printer, const std::u16string& driver, const PrinterUse& use) {
  if (!StoreTrouble().empty()) return std::string();
  // A restart an install or uninstall makes is waited out by the look at
  // the spooler; one left down is said as such.
  if (const std::string down = kov::SpoolerDownReason(); !down.empty())
    return "the printer '" + EchoValue(U8(printer)) + "' or its driver '" + EchoValue(U8(driver)) +
           "' may be being removed by another program: " + down;
  // The driver's files go after the printer (a driver in use is never
  // removed), so a printer on its driver with its data file there is whole.
  // A data file that is there and cannot be read is no removal.
  bool there = kov::U16EqualNoCase(PrinterDriver(printer), driver);
  if (there) {
    try {
      ReadInstalledDataFile(driver);
    } catch (const HostError&) {
      const std::vector<BYTE> record = PrinterDriverRecord(printer);
      const WCHAR* data = record.empty() ? nullptr : reinterpret_cast<const DRIVER_INFO_3W*>(record.data())->pDataFile;
      there = data != nullptr && *data != 0 && kov::detail::Exists(kov::HostPath(kov::Utf16ToUtf8(data)));
    }
  }
  if (there || !StoreTrouble().empty()) return std::string();
  return WentAway(printer, driver, use);
}

void ThrowPrinterGone(const std::u16string& printer, const std::u16string& driver, const PrinterUse& use) {
  if (!StoreTrouble().empty())
    throw HostError("the printer '" + EchoValue(U8(printer)) + "' cannot be opened" + StoreTrouble());
  const std::string gone = PrinterGone(printer, driver, use);
  throw HostError(gone.empty() ? WentAway(printer, driver, use) : gone);
}

void NotePrinterInUse(const std::u16string& printer, const std::u16string& driver) {
  PrinterInUse() = InUse{printer, driver};
}

std::string PrinterInUseGone(const PrinterUse& use) {
  const InUse& inUse = PrinterInUse();
  return inUse.printer.empty() ? std::string() : PrinterGone(inUse.printer, inUse.driver, use);
}

std::string FailureReason(const std::string& what, const PrinterUse& use, int* exitCode) {
  std::string gone = PrinterInUseGone(use);
  if (gone.empty()) return what;
  *exitCode = 3;
  return gone;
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
