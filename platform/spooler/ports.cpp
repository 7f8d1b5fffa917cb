// Ports, port monitors, the Xcv channel, the loaded-monitor rule and the
// port sinks.
#include "platform/spooler/ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/devices/usb_devices.h"
#include "platform/kernel/files.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/system_texts.h"
#include "platform/kernel/wow64.h"
#include "platform/services/services.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"

using namespace kov::detail;

namespace {

// Ports and monitors are the spooler's: every check-then-change of them
// holds the spooler's store lock, across processes, so two installers never
// both add one monitor or port, and no port is deleted while a printer is
// being added on it.
struct PortLock {
  kov::detail::StoreLock lock{kov::MachineRoot(), "spooler"};
  bool Failed() const { return lock.Failed(); }
};

// Built-in local ports of a fresh machine, with their stored values.
constexpr struct {
  const char16_t* name;
  const char16_t* value;
} kLocalPorts[] = {
    {u"COM1:", u"9600,n,8,1"}, {u"COM2:", u"9600,n,8,1"}, {u"COM3:", u"9600,n,8,1"},
    {u"COM4:", u"9600,n,8,1"}, {u"FILE:", u""},           {u"LPT1:", u""},
    {u"LPT2:", u""},           {u"LPT3:", u""},
};
// The monitors Windows brings, with the words it describes their ports in
// (in the machine's language).
constexpr struct {
  const char16_t* name;
  const char16_t* dll;
  kov::SystemText portDescription;
} kBuiltInMonitors[] = {
    {kLocalPortMonitor, u"localspl.dll", kov::SystemText::kLocalPort},
    {kTcpPortMonitor, u"tcpmon.dll", kov::SystemText::kStandardTcpIpPort},
};

bool IsBuiltInMonitor(std::u16string_view name) {
  for (const auto& m : kBuiltInMonitors)
    if (kov::U16EqualNoCase(name, m.name)) return true;
  return false;
}

// A port's description (EnumPorts level 2): a built-in monitor's words for
// it, else the name of the monitor that added it.
std::u16string PortDescription(std::u16string_view monitor) {
  for (const auto& m : kBuiltInMonitors)
    if (kov::U16EqualNoCase(monitor, m.name)) return kov::SystemTextOf(m.portDescription);
  return std::u16string(monitor);
}

std::u16string MonitorKey(std::u16string_view monitor) {
  return std::u16string(kMonitorsKey) + u"\\" + std::u16string(monitor);
}
std::u16string MonitorPortsKey(std::u16string_view monitor) { return MonitorKey(monitor) + u"\\Ports"; }

// The monitor's name as its key spells it, or empty.
std::u16string FindMonitor(std::u16string_view name) {
  for (const std::u16string& m : RegSubKeys(HKEY_LOCAL_MACHINE, kMonitorsKey))
    if (kov::U16EqualNoCase(m, name)) return m;
  return std::u16string();
}

// Where a port's jobs go: its sink file, or a USB printer on the package's
// own USB driver (API) or on the system's class driver.
enum class PortKind { kSink, kUsbApi, kUsbClass };

struct PortEntry {
  std::u16string name;
  std::u16string monitor;
  PortKind kind = PortKind::kSink;
};

// The package's USB port monitor ("USB API" printers on the package's own USB
// driver) keeps no ports of its own: its ports are the value names the
// installer writes under PRINTERPORT, and the PORTNAME value of a port holds
// the number of the printer it reaches (compared modulo 8 with the device's
// internal id, as the printers number themselves 1 to 8).
constexpr char16_t kUsbApiMonitorDll[] = u"tuusbport.dll";
constexpr char16_t kUsbPrinterPortKey[] = u"SOFTWARE\\TULMERO\\PRINTERPORT";
constexpr char16_t kUsbPortNumberKey[] = u"SOFTWARE\\TULMERO\\PORTNAME";

// A port name a monitor may create: not empty, at most 63 units, no comma,
// backslash or control character (the name becomes a registry key name and
// part of ",XcvPort <name>").
bool ValidPortName(std::u16string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u',' || c == u'\\') return false;
  return true;
}

// The package's USB class port monitor names its ports "TUUSBC_" + the
// model + "_" + the printer's number (1 to 4), and sends a port's jobs to the
// present class printer Tranzo lists under that model and number.
constexpr char16_t kUsbClassMonitorDll[] = u"tuclassport.dll";
constexpr char16_t kUsbClassPortPrefix[] = u"TUUSBC_";

bool IsUsbClassMonitor(std::u16string_view monitor) {
  const std::u16string dll = RegReadString(HKEY_LOCAL_MACHINE, MonitorKey(monitor), u"Driver").value_or(u"");
  return kov::U16EqualNoCase(dll, kUsbClassMonitorDll) ||
         kov::U16EqualNoCase(dll, std::u16string(u"n") + kUsbClassMonitorDll);
}

bool IsUsbApiMonitor(std::u16string_view monitor) {
  const std::u16string dll = RegReadString(HKEY_LOCAL_MACHINE, MonitorKey(monitor), u"Driver").value_or(u"");
  // An updated monitor is loaded from its "n"-prefixed copy.
  return kov::U16EqualNoCase(dll, kUsbApiMonitorDll) || kov::U16EqualNoCase(dll, std::u16string(u"n") + kUsbApiMonitorDll);
}

// The ports as the registry has them now. Listed once a process while the
// registry stays the same (RegistryMark), so the look-ups of one command
// read the keys of the ports once.
std::vector<PortEntry> AllPorts() {
  const kov::RegistryHold hold;  // the mark and the keys of one state of the hive
  static std::mutex lock;
  static std::shared_ptr<const void> listedFrom;
  static std::vector<PortEntry> listed;
  const std::shared_ptr<const void> mark = kov::detail::RegistryMark(HKEY_LOCAL_MACHINE);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (mark != nullptr && mark == listedFrom) return listed;
  }
  std::vector<PortEntry> out;
  std::vector<std::u16string> local = RegValueNames(HKEY_LOCAL_MACHINE, kLocalPortsKey);
  std::sort(local.begin(), local.end(),
            [](const std::u16string& a, const std::u16string& b) { return kov::U16CompareNoCase(a, b) < 0; });
  for (const std::u16string& p : local) out.push_back({p, kLocalPortMonitor});
  for (const std::u16string& m : RegSubKeys(HKEY_LOCAL_MACHINE, kMonitorsKey)) {
    if (kov::U16EqualNoCase(m, kLocalPortMonitor)) continue;
    const bool api = IsUsbApiMonitor(m);
    const PortKind kind = api ? PortKind::kUsbApi : IsUsbClassMonitor(m) ? PortKind::kUsbClass : PortKind::kSink;
    for (const std::u16string& p : RegSubKeys(HKEY_LOCAL_MACHINE, MonitorPortsKey(m))) out.push_back({p, m, kind});
    if (api)
      for (const std::u16string& p : RegValueNames(HKEY_LOCAL_MACHINE, kUsbPrinterPortKey))
        if (ValidPortName(p)) out.push_back({p, m, kind});
  }
  std::lock_guard<std::mutex> guard(lock);
  listedFrom = mark;
  listed = out;
  return out;
}

const PortEntry* FindPort(const std::vector<PortEntry>& ports, std::u16string_view name) {
  for (const PortEntry& p : ports)
    if (kov::U16EqualNoCase(p.name, name)) return &p;
  return nullptr;
}

bool PortUsedByPrinter(std::u16string_view port) {
  for (const PrinterEntry& p : ListPrinters()) {
    // A printer may list several ports, separated by commas.
    std::u16string_view rest = p.port;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(u',');
      std::u16string_view one = rest.substr(0, comma);
      while (!one.empty() && one.front() == u' ') one.remove_prefix(1);
      if (kov::U16EqualNoCase(one, port)) return true;
      rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
    }
  }
  return false;
}

// ---- Loaded monitor DLLs ------------------------------------------------

std::string LoadedListOwner() { return "spooler-monitors"; }

// Host paths of every package monitor's DLL that exists.
std::vector<std::string> MonitorDllPaths() {
  std::vector<std::string> out;
  NativePathScope native;
  const kov::RegistryHold hold;
  for (const std::u16string& m : RegSubKeys(HKEY_LOCAL_MACHINE, kMonitorsKey)) {
    if (IsBuiltInMonitor(m)) continue;
    const auto dll = RegReadString(HKEY_LOCAL_MACHINE, MonitorKey(m), u"Driver");
    if (!dll || dll->empty()) continue;
    const std::string host = kov::HostPath(NativeSystemDirectory() + "\\" + kov::Utf16ToUtf8(*dll));
    if (!host.empty() && kov::detail::Exists(host)) out.push_back(host);
  }
  return out;
}

// ---- Xcv ------------------------------------------------------------------

// An Xcv handle is the spooler's: it holds its monitor loaded (the monitor
// cannot be deleted) until it is closed or the spooler stops, which ends it.
struct XcvObject : kov::detail::KernelObject {
  std::u16string monitor;
  std::u16string port;  // set for ",XcvPort"
  unsigned run = 0;     // the spooler run that opened it
  bool ClosedByCloseHandle() const override { return false; }
};

struct XcvHandles {
  std::mutex lock;
  unsigned run = 0;  // counts the spooler's stops
  std::vector<std::weak_ptr<XcvObject>> open;
};
XcvHandles& Xcvs() {
  static auto* handles = new XcvHandles();
  return *handles;
}

void RememberXcv(const std::shared_ptr<XcvObject>& x) {
  XcvHandles& h = Xcvs();
  std::lock_guard<std::mutex> guard(h.lock);
  x->run = h.run;
  std::erase_if(h.open, [](const std::weak_ptr<XcvObject>& w) { return w.expired(); });
  h.open.push_back(x);
}

// Whether the handle is of the spooler's current run.
bool XcvLive(const XcvObject& x) {
  std::lock_guard<std::mutex> guard(Xcvs().lock);
  return x.run == Xcvs().run;
}

// Whether a live Xcv handle holds the monitor.
bool MonitorHeldByXcv(const std::u16string& monitor) {
  XcvHandles& h = Xcvs();
  std::lock_guard<std::mutex> guard(h.lock);
  for (const std::weak_ptr<XcvObject>& w : h.open)
    if (std::shared_ptr<XcvObject> x = w.lock(); x && x->run == h.run && kov::U16EqualNoCase(x->monitor, monitor))
      return true;
  return false;
}

std::u16string FixedText(const WCHAR* field, std::size_t units) {
  return std::u16string(field, kov::U16LenBounded(field, units));
}

std::u16string TcpPortKey(std::u16string_view port) {
  return MonitorPortsKey(kTcpPortMonitor) + u"\\" + std::u16string(port);
}

// Stores the port's values, all of them in one write of the hive or none
// (ERROR_SUCCESS, or why not: 112 on a full disk).
DWORD StoreTcpPort(const PORT_DATA_1& d) {
  const std::u16string key = TcpPortKey(FixedText(d.sztPortName, 64));
  kov::RegChange change(HKEY_LOCAL_MACHINE);
  change.SetDword(key, u"Protocol", d.dwProtocol)
      .SetDword(key, u"Version", d.dwVersion)
      .SetString(key, u"HostName", FixedText(d.sztHostAddress, 49))
      .SetString(key, u"IPAddress", FixedText(d.sztIPAddress, 16))
      .SetDword(key, u"PortNumber", d.dwPortNumber)
      .SetString(key, u"SNMP Community", FixedText(d.sztSNMPCommunity, 33))
      .SetDword(key, u"SNMP Enabled", d.dwSNMPEnabled)
      .SetDword(key, u"SNMP Index", d.dwSNMPDevIndex)
      .SetDword(key, u"Double Spool", d.dwDoubleSpool)
      .SetString(key, u"Queue", FixedText(d.sztQueue, 33));
  return static_cast<DWORD>(change.Apply());
}

PORT_DATA_1 LoadTcpPort(std::u16string_view port) {
  PORT_DATA_1 d{};
  const std::u16string key = TcpPortKey(port);
  auto s = [&](const char16_t* v) { return RegReadString(HKEY_LOCAL_MACHINE, key, v).value_or(u""); };
  auto n = [&](const char16_t* v) { return RegReadDword(HKEY_LOCAL_MACHINE, key, v).value_or(0); };
  kov::U16CopyTruncated(d.sztPortName, 64, port);
  d.dwVersion = n(u"Version");
  d.dwProtocol = n(u"Protocol");
  d.cbSize = sizeof(PORT_DATA_1);
  kov::U16CopyTruncated(d.sztHostAddress, 49, s(u"HostName"));
  kov::U16CopyTruncated(d.sztSNMPCommunity, 33, s(u"SNMP Community"));
  d.dwDoubleSpool = n(u"Double Spool");
  kov::U16CopyTruncated(d.sztQueue, 33, s(u"Queue"));
  kov::U16CopyTruncated(d.sztIPAddress, 16, s(u"IPAddress"));
  d.dwPortNumber = n(u"PortNumber");
  d.dwSNMPEnabled = n(u"SNMP Enabled");
  d.dwSNMPDevIndex = n(u"SNMP Index");
  return d;
}

// A TCP/IP port record the monitor takes: version 1, raw or LPR, a name and
// an address.
DWORD CheckTcpRecord(const BYTE* in, DWORD size, PORT_DATA_1* out) {
  if (in == nullptr || size < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
  std::memcpy(out, in, sizeof *out);
  if (out->dwVersion != 1 ||
      (out->dwProtocol != PROTOCOL_RAWTCP_TYPE && out->dwProtocol != PROTOCOL_LPR_TYPE))
    return ERROR_INVALID_PARAMETER;
  if (!ValidPortName(FixedText(out->sztPortName, 64))) return ERROR_INVALID_NAME;
  if (FixedText(out->sztHostAddress, 49).empty() && FixedText(out->sztIPAddress, 16).empty())
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

DWORD AddNamedPort(std::u16string_view monitor, const BYTE* in, DWORD size) {
  if (in == nullptr || size < 2) return ERROR_INVALID_PARAMETER;
  const std::u16string name(reinterpret_cast<const WCHAR*>(in), kov::U16LenBounded(reinterpret_cast<const WCHAR*>(in), size / 2));
  if (!ValidPortName(name)) return ERROR_INVALID_NAME;
  if (FindPort(AllPorts(), name)) return ERROR_ALREADY_EXISTS;
  const bool ok = kov::U16EqualNoCase(monitor, kLocalPortMonitor)
                      ? kov::RegWriteString(HKEY_LOCAL_MACHINE, kLocalPortsKey, name, u"")
                      : RegWriteBinary(HKEY_LOCAL_MACHINE, MonitorPortsKey(monitor) + u"\\" + name, u"", REG_SZ, u"", 2);
  return ok ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::vector<std::string> PortSinks(std::u16string_view storedName);

DWORD DeleteNamedPort(std::u16string_view name) {
  const std::vector<PortEntry> ports = AllPorts();
  const PortEntry* p = FindPort(ports, name);
  if (p == nullptr) return ERROR_UNKNOWN_PORT;
  if (PortUsedByPrinter(p->name)) return ERROR_BUSY;
  // The sink goes first, through the file layer: a link or anything else
  // that stands at its name (or on the way) stays, is named, and keeps the
  // port, so nothing outside the machine is removed.
  if (!kov::detail::RemoveStoreFile(kov::PortSinkPath(p->name)) && errno != ENOENT) return ERROR_ACCESS_DENIED;
  // With those a machine kept under other spellings of its name.
  for (const std::string& sink : PortSinks(p->name))
    if (!kov::detail::RemoveStoreFile(sink) && errno != ENOENT) return ERROR_ACCESS_DENIED;
  if (kov::U16EqualNoCase(p->monitor, kLocalPortMonitor)) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLocalPortsKey, 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS)
      return ERROR_ACCESS_DENIED;
    RegDeleteValueW(h, p->name.c_str());
    RegCloseKey(h);
  } else {
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, MonitorPortsKey(p->monitor) + u"\\" + p->name);
  }
  return ERROR_SUCCESS;
}

DWORD TcpXcv(const XcvObject& x, std::u16string_view request, const BYTE* in, DWORD inSize,
             BYTE* out, DWORD outSize, DWORD* needed) {
  if (request == u"AddPort") {
    PORT_DATA_1 d;
    if (DWORD e = CheckTcpRecord(in, inSize, &d)) return e;
    if (FindPort(AllPorts(), FixedText(d.sztPortName, 64))) return ERROR_ALREADY_EXISTS;
    // A port whose values could not be stored (a full disk) is not there at
    // all: never one without its address.
    return StoreTcpPort(d);
  }
  if (request == u"DeletePort") {
    if (in == nullptr || inSize < sizeof(DELETE_PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
    return DeleteNamedPort(FixedText(reinterpret_cast<const DELETE_PORT_DATA_1*>(in)->psztPortName, 64));
  }
  if (x.port.empty()) return ERROR_INVALID_PARAMETER;  // the rest needs ",XcvPort"
  if (request == u"GetConfigInfo") {
    if (in == nullptr || inSize < sizeof(CONFIG_INFO_DATA_1)) return ERROR_INVALID_PARAMETER;
    if (needed) *needed = sizeof(PORT_DATA_1);
    if (out == nullptr || outSize < sizeof(PORT_DATA_1)) return ERROR_INSUFFICIENT_BUFFER;
    const PORT_DATA_1 d = LoadTcpPort(x.port);
    std::memcpy(out, &d, sizeof d);
    return ERROR_SUCCESS;
  }
  if (request == u"ConfigPort") {
    PORT_DATA_1 d;
    if (DWORD e = CheckTcpRecord(in, inSize, &d)) return e;
    if (!kov::U16EqualNoCase(FixedText(d.sztPortName, 64), x.port)) return ERROR_INVALID_PARAMETER;
    kov::U16CopyTruncated(d.sztPortName, 64, x.port);
    return StoreTcpPort(d);
  }
  return ERROR_INVALID_FUNCTION;
}

// Shared opening of the local port and monitor enumerations: only the local
// server, levels 1 and 2, and both count pointers present.
bool BeginLocalEnum(LPWSTR pName, DWORD Level, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (!kov::SpoolerAvailable()) return false;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return false;
  }
  if (pcbNeeded == nullptr || pcReturned == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *pcReturned = 0;
  kov::EnsureSpoolerBasics();
  return true;
}

}  // namespace

namespace kov::detail {

// The spooler process comes up: it loads every package monitor's DLL.
void SpoolerStarted() { kov::SetFilesInUse(LoadedListOwner(), MonitorDllPaths()); }
// It goes down: nothing of it is loaded any more, and its Xcv handles end.
void SpoolerStopped() {
  kov::SetFilesInUse(LoadedListOwner(), {});
  std::lock_guard<std::mutex> guard(Xcvs().lock);
  ++Xcvs().run;
}

BOOL OpenXcv(std::u16string_view name, HANDLE* phPrinter) {
  if (!kov::SpoolerAvailable()) return FALSE;
  kov::EnsureSpoolerBasics();
  auto x = std::make_shared<XcvObject>();
  constexpr std::u16string_view kMonitor = u"XcvMonitor ", kPort = u"XcvPort ";
  if (name.substr(0, kMonitor.size()) == kMonitor) {
    x->monitor = FindMonitor(name.substr(kMonitor.size()));
  } else if (name.substr(0, kPort.size()) == kPort) {
    const std::vector<PortEntry> ports = AllPorts();
    if (const PortEntry* p = FindPort(ports, name.substr(kPort.size()))) {
      x->port = p->name;
      x->monitor = p->monitor;
    }
  }
  if (x->monitor.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  RememberXcv(x);
  *phPrinter = kov::detail::AddHandle(x);
  return TRUE;
}

bool IsXcvHandle(HANDLE h) { return kov::detail::FindHandleAs<XcvObject>(h) != nullptr; }
bool IsXcvObject(const KernelObject& o) { return dynamic_cast<const XcvObject*>(&o) != nullptr; }

}  // namespace kov::detail

BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, LPBYTE pInputData, DWORD cbInputData,
              LPBYTE pOutputData, DWORD cbOutputData, LPDWORD pcbOutputNeeded, LPDWORD pdwStatus) {
  auto x = kov::detail::FindHandleAs<XcvObject>(hXcv);
  if (!x || !XcvLive(*x)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (pszDataName == nullptr || pdwStatus == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const std::u16string request = pszDataName;
  if (pcbOutputNeeded) *pcbOutputNeeded = 0;
  if (kov::U16EqualNoCase(x->monitor, kTcpPortMonitor)) {
    *pdwStatus = TcpXcv(*x, request, pInputData, cbInputData, pOutputData, cbOutputData, pcbOutputNeeded);
  } else if (request == u"AddPort") {
    *pdwStatus = AddNamedPort(x->monitor, pInputData, cbInputData);
  } else if (request == u"DeletePort") {
    *pdwStatus = pInputData == nullptr
                     ? static_cast<DWORD>(ERROR_INVALID_PARAMETER)
                     : DeleteNamedPort(std::u16string(reinterpret_cast<const WCHAR*>(pInputData),
                                                      kov::U16LenBounded(reinterpret_cast<const WCHAR*>(pInputData), cbInputData / 2)));
  } else {
    *pdwStatus = ERROR_INVALID_FUNCTION;
  }
  return TRUE;
}

BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                LPDWORD pcReturned) {
  if (!BeginLocalEnum(pName, Level, pcbNeeded, pcReturned)) return FALSE;
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const std::vector<PortEntry> ports = AllPorts();
  RecordPacker p(Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W), ports.size());
  auto fill = [&](bool place) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      LPWSTR name = p.String(ports[i].name);
      if (Level == 1) {
        if (place) reinterpret_cast<PORT_INFO_1W*>(p.Record(i))->pName = name;
        continue;
      }
      LPWSTR monitor = p.String(ports[i].monitor);
      LPWSTR description = p.String(PortDescription(ports[i].monitor));
      if (!place) continue;
      auto* r = reinterpret_cast<PORT_INFO_2W*>(p.Record(i));
      r->pPortName = name;
      r->pMonitorName = monitor;
      r->pDescription = description;
      r->fPortType = PORT_TYPE_WRITE;
    }
  };
  fill(false);
  if (!p.Begin(pPort, cbBuf, pcbNeeded)) return FALSE;
  fill(true);
  *pcReturned = static_cast<DWORD>(ports.size());
  return TRUE;
}

BOOL DeletePortW(LPWSTR pName, HWND /*hWnd*/, LPWSTR pPortName) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (pPortName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const DWORD e = DeleteNamedPort(pPortName);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const auto* info = reinterpret_cast<const MONITOR_INFO_2W*>(pMonitors);
  if (info == nullptr || info->pName == nullptr || info->pName[0] == 0 || info->pDLLName == nullptr ||
      info->pDLLName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = info->pName, dll = info->pDLLName;
  if (name.find(u'\\') != std::u16string::npos || dll.find_first_of(u"\\/") != std::u16string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (ResolveEnvironment(info->pEnvironment).empty()) return FALSE;
  kov::EnsureSpoolerBasics();
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const std::u16string existing = FindMonitor(name);
  if (!existing.empty()) {
    const bool complete = RegReadString(HKEY_LOCAL_MACHINE, MonitorKey(existing), u"Driver").has_value();
    SetLastError(complete ? ERROR_PRINT_MONITOR_ALREADY_INSTALLED : ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  NativePathScope native;
  // The spooler loads the DLL: a folder or anything else at its name is no
  // module.
  const std::string host = kov::HostPath(NativeSystemDirectory() + "\\" + kov::Utf16ToUtf8(dll));
  struct stat module {};
  if (host.empty() || !kov::detail::StatStoreEntry(host, &module) || !S_ISREG(module.st_mode)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!kov::RegWriteString(HKEY_LOCAL_MACHINE, MonitorKey(name), u"Driver", dll)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  SpoolerStarted();  // the new monitor's DLL is loaded now
  return TRUE;
}

BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName) {
  if (pName != nullptr && pName[0] != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (!kov::SpoolerAvailable()) return FALSE;
  if (pMonitorName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (ResolveEnvironment(pEnvironment).empty()) return FALSE;
  // No driver naming the monitor is added while it is checked and deleted.
  kov::detail::StoreLock drivers(kov::MachineRoot(), "drivers");
  if (drivers.Failed()) return FALSE;
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const std::u16string monitor = FindMonitor(pMonitorName);
  if (monitor.empty()) {
    SetLastError(ERROR_UNKNOWN_PRINT_MONITOR);
    return FALSE;
  }
  // In use: a built-in monitor, one with a port a printer prints to, or a
  // language monitor an installed driver names.
  bool inUse = IsBuiltInMonitor(monitor) || MonitorNamedByDriver(monitor);
  for (const PortEntry& p : AllPorts())
    if (kov::U16EqualNoCase(p.monitor, monitor) && PortUsedByPrinter(p.name)) inUse = true;
  if (inUse || MonitorHeldByXcv(monitor)) {
    SetLastError(ERROR_PRINT_MONITOR_IN_USE);
    return FALSE;
  }
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, MonitorKey(monitor));
  // The DLL stays loaded until the spooler stops, as a real spooler keeps it.
  return TRUE;
}

BOOL EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  if (!BeginLocalEnum(pName, Level, pcbNeeded, pcReturned)) return FALSE;
  PortLock guard;
  if (guard.Failed()) return FALSE;
  const kov::RegistryHold hold;  // the monitors and their files from one look
  const std::vector<std::u16string> monitors = RegSubKeys(HKEY_LOCAL_MACHINE, kMonitorsKey);
  const std::u16string env = ResolveEnvironment(nullptr);
  RecordPacker p(Level == 1 ? sizeof(MONITOR_INFO_1W) : sizeof(MONITOR_INFO_2W), monitors.size());
  auto fill = [&](bool place) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      LPWSTR name = p.String(monitors[i]);
      if (Level == 1) {
        if (place) reinterpret_cast<MONITOR_INFO_1W*>(p.Record(i))->pName = name;
        continue;
      }
      LPWSTR environment = p.String(env);
      LPWSTR dll = p.String(RegReadString(HKEY_LOCAL_MACHINE, MonitorKey(monitors[i]), u"Driver").value_or(u""));
      if (!place) continue;
      auto* r = reinterpret_cast<MONITOR_INFO_2W*>(p.Record(i));
      r->pName = name;
      r->pEnvironment = environment;
      r->pDLLName = dll;
    }
  };
  fill(false);
  if (!p.Begin(pMonitor, cbBuf, pcbNeeded)) return FALSE;
  fill(true);
  *pcReturned = static_cast<DWORD>(monitors.size());
  return TRUE;
}

BOOL GetDefaultCommConfigW(LPCWSTR lpszName, LPCOMMCONFIG lpCC, LPDWORD lpdwSize) {
  if (lpszName == nullptr || lpdwSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string port = lpszName;
  if (port.empty() || port.back() != u':') port += u':';
  std::optional<std::u16string> value;
  for (const std::u16string& name : RegValueNames(HKEY_LOCAL_MACHINE, kLocalPortsKey))
    if (kov::U16EqualNoCase(name, port) && port.size() > 3 && kov::U16EqualNoCase(port.substr(0, 3), u"COM"))
      value = RegReadString(HKEY_LOCAL_MACHINE, kLocalPortsKey, name);
  if (!value) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const DWORD size = sizeof(COMMCONFIG);
  if (lpCC == nullptr || *lpdwSize < size) {
    *lpdwSize = size;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // "baud,parity,data bits,stop bits[,flow]" as the Ports key keeps it.
  std::vector<std::string> parts;
  std::string text = kov::Utf16ToUtf8(*value);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    parts.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  auto part = [&](std::size_t i, const char* fallback) {
    return i < parts.size() && !parts[i].empty() ? parts[i] : std::string(fallback);
  };
  COMMCONFIG cc{};
  cc.dwSize = size;
  cc.wVersion = 1;
  cc.dcb.DCBlength = sizeof(DCB);
  cc.dcb.BaudRate = static_cast<DWORD>(std::strtoul(part(0, "9600").c_str(), nullptr, 10));
  const char parity = static_cast<char>(std::tolower(static_cast<unsigned char>(part(1, "n")[0])));
  cc.dcb.Parity = parity == 'o' ? 1 : parity == 'e' ? 2 : parity == 'm' ? 3 : parity == 's' ? 4 : 0;
  cc.dcb.ByteSize = static_cast<BYTE>(std::strtoul(part(2, "8").c_str(), nullptr, 10));
  const std::string stop = part(3, "1");
  cc.dcb.StopBits = stop == "1.5" ? 1 : stop == "2" ? 2 : 0;
  const char flow = static_cast<char>(std::tolower(static_cast<unsigned char>(part(4, " ")[0])));
  cc.dcb.fFlags = 0x1 | (cc.dcb.Parity ? 0x2u : 0u) | (flow == 'x' ? 0x300u : 0u) |
                  (flow == 'p' ? 0x2004u : 0u);
  cc.dcb.XonChar = 0x11;
  cc.dcb.XoffChar = 0x13;
  std::memcpy(lpCC, &cc, size);
  *lpdwSize = size;
  return TRUE;
}

namespace {

// A job on a USB API port goes to the present printer on the package's USB
// driver whose number the port's PORTNAME value names.
bool SendToUsbApiPrinter(std::u16string_view portName, const void* data, std::size_t size) {
  const std::optional<DWORD> number = RegReadDword(HKEY_LOCAL_MACHINE, kUsbPortNumberKey, portName);
  if (number) {
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
      if (!d.present || d.kind != kov::UsbDriverKind::Api || d.internalId < 0) continue;
      if (static_cast<DWORD>(d.internalId) % 8 == *number % 8)
        return kov::UsbPrinterWrite(d.id, data, size);  // the error said when it fails
    }
  }
  SetLastError(ERROR_NOT_READY);  // no such printer plugged in
  return false;
}

bool SendToUsbClassPrinter(std::u16string_view portName, const void* data, std::size_t size) {
  const std::u16string_view prefix = kUsbClassPortPrefix;
  const std::size_t sep = portName.rfind(u'_');
  if (portName.size() > prefix.size() + 2 && portName.substr(0, prefix.size()) == prefix &&
      sep == portName.size() - 2 && portName.back() >= u'1' && portName.back() <= u'4') {
    const std::string model = kov::Utf16ToUtf8(portName.substr(prefix.size(), sep - prefix.size()));
    const std::string name = kov::UsbClassPrinterName(model, portName.back() - u'0');
    for (const kov::UsbDeviceRecord& d : kov::LoadUsbDevices()) {
      if (!d.present || d.kind != kov::UsbDriverKind::Class || d.className != name) continue;
      return kov::UsbPrinterWrite(d.id, data, size);
    }
  }
  SetLastError(ERROR_NOT_READY);  // no such printer plugged in
  return false;
}

}  // namespace

namespace kov {

std::string PortSinkPath(std::u16string_view portName) {
  const std::string root = MachineRoot();
  if (root.empty()) return std::string();
  // The name escaped so it is one safe file name whatever it holds.
  std::string file;
  for (unsigned char c : Utf16ToUtf8(portName)) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '(' || c == ')' || (c == '.' && !file.empty())) {
      file += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      file += hex;
    }
  }
  return root + "/spool/sinks/" + file + ".prn";
}

}  // namespace kov

namespace {

// The port a name stands for, in any case, as the machine keeps it (its
// name as it was added); none for a port it does not have.
std::optional<PortEntry> LookUpPort(std::u16string_view portName) {
  PortLock guard;
  if (guard.Failed()) return std::nullopt;
  const kov::RegistryHold hold;  // after the spooler's lock, as always
  kov::EnsureSpoolerBasics();
  const std::vector<PortEntry> ports = AllPorts();
  const PortEntry* p = FindPort(ports, portName);
  return p ? std::optional<PortEntry>(*p) : std::nullopt;
}

// The port name a sink's file name stands for (its escapes undone); "" for
// a file that is no sink.
std::u16string SinkPortName(const std::string& file) {
  constexpr std::string_view kEnding = ".prn";
  if (file.size() <= kEnding.size() || file.compare(file.size() - kEnding.size(), kEnding.size(), kEnding) != 0)
    return {};
  const std::string body = file.substr(0, file.size() - kEnding.size());
  std::string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      name += body[i];
      continue;
    }
    if (i + 2 >= body.size() || !std::isxdigit(static_cast<unsigned char>(body[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(body[i + 2])))
      return {};
    name += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return kov::Utf8ToUtf16(name);
}

// Every sink of a port: the one of its name, and those a machine kept
// under other spellings of it (its jobs went to a sink named as the
// printer spelt the port, before sinks took the port's own name), oldest
// write first.
std::vector<std::string> PortSinks(std::u16string_view storedName) {
  const std::string own = kov::PortSinkPath(storedName);
  if (own.empty()) return {};
  const std::string folder = own.substr(0, own.find_last_of('/'));
  std::vector<std::pair<timespec, std::string>> found;
  if (DIR* d = OpenStoreFolder(folder)) {
    while (const dirent* e = readdir(d)) {
      const std::string path = folder + "/" + e->d_name;
      struct stat st {};
      if (e->d_name[0] == '.' || !kov::U16EqualNoCase(SinkPortName(e->d_name), storedName) ||
          !StatStoreEntry(path, &st))
        continue;
      found.push_back({st.st_mtim, path});
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
    return a.second < b.second;
  });
  std::vector<std::string> sinks;
  for (const auto& f : found) sinks.push_back(f.second);
  return sinks;
}

}  // namespace

namespace kov {

std::u16string PortMonitorOf(std::u16string_view portName) {
  const std::optional<PortEntry> p = LookUpPort(portName);
  return p ? p->monitor : std::u16string();
}

bool ReadPortData(std::u16string_view portName, std::string* data) {
  const std::optional<PortEntry> p = LookUpPort(portName);
  if (!p) return false;
  data->clear();
  for (const std::string& sink : PortSinks(p->name)) {
    std::string bytes;
    if (detail::ReadWholeFile(sink, &bytes)) *data += bytes;
  }
  return true;
}

bool SendToPort(std::u16string_view portName, const void* data, std::size_t size) {
  if (!SpoolerAvailable()) return false;
  const std::optional<PortEntry> port = LookUpPort(portName);
  if (!port) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return false;
  }
  if (port->kind == PortKind::kUsbApi) return SendToUsbApiPrinter(portName, data, size);
  if (port->kind == PortKind::kUsbClass) return SendToUsbClassPrinter(portName, data, size);
  // One port, one sink, named as the port was added whatever the case the
  // printer spells it in.
  const std::string sink = PortSinkPath(port->name);
  if (!detail::MakeDirs(MachineRoot() + "/spool/sinks")) {
    SetLastError(detail::ErrorFromErrno(errno));
    return false;
  }
  // The port's data gets the job whole or not at all: a printer fed part of
  // one would take the start of the next as the rest of it.
  if (!detail::AppendWhole(sink, std::string_view(static_cast<const char*>(data), data ? size : 0))) {
    SetLastError(detail::ErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool SendToPrinter(std::u16string_view printerName, const void* data, std::size_t size) {
  HANDLE h = nullptr;
  std::u16string name(printerName);
  if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  const bool got = needed && GetPrinterW(h, 2, buf.data(), needed, &needed);
  ClosePrinter(h);
  if (!got) return false;
  std::u16string port = detail::Text16(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName);
  port = port.substr(0, port.find(u','));  // the first of its ports
  return SendToPort(port, data, size);
}

void EnsureSpoolerBasics() {
  if (MachineRoot().empty()) return;
  PortLock guard;
  if (guard.Failed()) return;
  const RegistryHold hold;
  // What is missing is added in one write of the hive.
  RegChange missing(HKEY_LOCAL_MACHINE);
  for (const auto& m : kBuiltInMonitors)
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, MonitorKey(m.name))) missing.SetString(MonitorKey(m.name), u"Driver", m.dll);
  if (!RegKeyExists(HKEY_LOCAL_MACHINE, kLocalPortsKey))
    for (const auto& p : kLocalPorts) missing.SetString(kLocalPortsKey, p.name, p.value);
  if (!missing.Empty()) missing.Apply();
}

}  // namespace kov
