// What a run stopped part-way (a killed process, a power cut) left of the
// package without a printer that uses it: the package's unused ports and
// drivers, and the files of its monitors that are no longer installed. They
// are listed beside the printers and monitors, so the next run finishes what
// the stopped one began. And the stores a run touches, all checked before
// it changes anything.
#include <algorithm>

#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "setup/app/machine_check.h"
#include "setup/app/printer_reads.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/uninstall/uninstall_service.h"

namespace setup {

namespace {

// The port names the package makes: TCP/IP ("TUIP_", "DRAX_"), USB API
// ("USB_") and USB class ("TUUSBC_") ports.
constexpr const char16_t* kPackagePortMarks[] = {u"TUIP_", u"DRAX_", u"USB_", u"TUUSBC_"};

// The records of every installed driver at level 3 (name, language monitor)
// or 8 (INF path too); empty when the spooler cannot list them.
std::vector<BYTE> InstalledDrivers(DWORD level, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, &needed, count);
  std::vector<BYTE> buf(needed ? needed : 1);
  if (needed == 0 || !EnumPrinterDriversW(nullptr, nullptr, level, buf.data(), needed, &needed, count)) {
    *count = 0;
    return {};
  }
  return buf;
}

// The driver of each local printer.
std::vector<std::u16string> DriversInUse() {
  std::vector<std::u16string> out;
  for (const auto& [name, port] : LocalPrinters()) {
    HANDLE h = OpenPrinterAllAccess(name);
    if (h == nullptr) continue;
    if (const std::vector<BYTE> buf = PrinterLevel(h, 2); !buf.empty())
      out.push_back(Text(reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pDriverName));
    ClosePrinter(h);
  }
  return out;
}

}  // namespace

std::vector<std::u16string> CUninstallService::UnusableStores() {
  std::vector<std::u16string> out;
  for (const kov::host::StoreTrouble& t : UnusableMachineStores(true)) out.push_back(t.path);
  return out;
}

bool CUninstallService::IsPackageDriver(const std::u16string& driver) {
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUPRINTER", u"PRINTERNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  for (int n = 1; n <= count && n < 4096; ++n)
    if (Contains(driver, UninstallIni(u"TUPRINTER", (u"PRINTERNAME" + Number(n)).c_str(), u"0", 256))) return true;
  return false;
}

bool CUninstallService::IsPackagePort(const std::u16string& port) {
  return std::any_of(std::begin(kPackagePortMarks), std::end(kPackagePortMarks),
                     [&](const char16_t* mark) { return Contains(port, mark); });
}

void CUninstallService::AddLeftovers() {
  auto listed = [this](const std::u16string& name) {
    return std::any_of(m_items.begin(), m_items.end(), [&](const UninstallItem& i) { return i.name == name; });
  };
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> ports(needed ? needed : 1);
  if (needed && EnumPortsW(nullptr, 1, ports.data(), needed, &needed, &count)) {
    const auto* p = reinterpret_cast<const PORT_INFO_1W*>(ports.data());
    for (DWORD i = 0; i < count; ++i) {
      const std::u16string name = Text(p[i].pName);
      if (IsPackagePort(name) && !IsPortInUse(name) && !listed(name))
        m_items.push_back({UninstallItemKind::Port, name, false});
    }
  }
  const std::vector<std::u16string> inUse = DriversInUse();
  const std::vector<BYTE> drivers = InstalledDrivers(3, &count);
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(drivers.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::u16string name = Text(d[i].pName);
    if (IsPackageDriver(name) && std::find(inUse.begin(), inUse.end(), name) == inUse.end() && !listed(name))
      m_items.push_back({UninstallItemKind::Driver, name, false});
  }
}

std::u16string CUninstallService::MonitorFileOf(const std::u16string& section, const char16_t* key) {
  // The field holds 63 units and a terminator. One unit more is read, so
  // that a name of 63 is told from a longer one cut to the field: a cut
  // name is no name, and the file it would name is not the monitor's.
  constexpr DWORD kField = 64;
  const std::u16string file = UninstallIni(section.c_str(), key, u"0", kField + 1);
  if (file == u"0" || file.size() >= kField || !IsPlainFileName(file)) return {};
  return file;
}

std::vector<std::u16string> CUninstallService::MonitorFilesPresent(const std::u16string& monitorName) {
  std::u16string section = monitorName;
  std::erase(section, u' ');
  std::vector<std::u16string> out;
  const std::u16string system = GetSystemDir();
  if (system.empty()) return out;
  for (const char16_t* key : {u"MonitorPDLLName", u"MONitorPUIDLLName", u"USBMONitorDLLName"}) {
    const std::u16string file = MonitorFileOf(section, key);
    if (file.empty()) continue;
    CRedirectionOff off;
    if (off.Ready() && GetFileAttributesW((system + u"\\" + file).c_str()) != INVALID_FILE_ATTRIBUTES &&
        std::find(out.begin(), out.end(), file) == out.end())
      out.push_back(file);
  }
  return out;
}

void CUninstallService::AddMonitorFileItems(const std::vector<std::u16string>& installedMonitors) {
  const int count = static_cast<int>(GetPrivateProfileIntW(u"TUMONITOR", u"MonitorNUM", 0,
                                                           ExePath(u"DRVCONFIG\\Uninstall.ini").c_str()));
  for (int n = 1; n <= count && n < 4096; ++n) {
    const std::u16string name = UninstallIni(u"TUMONITOR", (u"MONITORNAME" + Number(n)).c_str(), u"", 256);
    if (name.empty() || std::any_of(installedMonitors.begin(), installedMonitors.end(),
                                     [&](const std::u16string& m) { return kov::U16EqualNoCase(m, name); }))
      continue;
    if (std::any_of(m_items.begin(), m_items.end(), [&](const UninstallItem& i) { return i.name == name; })) continue;
    if (!MonitorFilesPresent(name).empty()) m_items.push_back({UninstallItemKind::MonitorFiles, name, false});
  }
}

bool CUninstallService::RemoveUnusedDriver(const std::u16string& driver) {
  std::u16string languageMonitor, infPath;
  DWORD count = 0;
  const std::vector<BYTE> d3 = InstalledDrivers(3, &count);
  for (DWORD i = 0; i < count; ++i) {
    const auto& r = reinterpret_cast<const DRIVER_INFO_3W*>(d3.data())[i];
    if (Text(r.pName) == driver) languageMonitor = Text(r.pMonitorName);
  }
  if (GetOsClass() == 2) {
    const std::vector<BYTE> d8 = InstalledDrivers(8, &count);
    for (DWORD i = 0; i < count; ++i) {
      const auto& r = reinterpret_cast<const DRIVER_INFO_8W*>(d8.data())[i];
      if (Text(r.pName) == driver) infPath = Text(r.pszInfPath);
    }
  }
  if (!RemovePrinterDriver(driver, u"", driver, infPath)) return false;
  RemoveLanguageMonitor(languageMonitor);
  return true;
}

bool CUninstallService::RemoveLeftover(const UninstallItem& item) {
  bool gone = false;
  switch (item.kind) {
    case UninstallItemKind::Driver:
      gone = RemoveUnusedDriver(item.name);
      break;
    case UninstallItemKind::Port:
      AddLine(u"IDS_DELETING1", item.name);
      gone = DeleteUnusedPort(item.name);
      break;
    case UninstallItemKind::MonitorFiles:
      AddLine(u"IDS_DELETING1", item.name);
      // The spooler of a run stopped before it restarted may still hold the
      // files loaded.
      ResetSpool();
      gone = TuDelMonitorFile(item.name) && MonitorFilesPresent(item.name).empty();
      break;
    default:
      return false;
  }
  if (gone && item.kind != UninstallItemKind::Driver) AddLine(u"IDS_SUCCESS", item.name);
  if (!gone && item.kind != UninstallItemKind::Driver) {
    AddLine(u"IDS_ERR_UNINSTALL", item.name);
    GetSetupLogger().Error(u"UninstallProc: Failed:%s", m_messages.back().c_str());
  }
  return gone;
}

}  // namespace setup
