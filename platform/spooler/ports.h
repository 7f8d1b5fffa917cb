// Ports and port monitors in the spooler, the monitors' configuration
// channel (Xcv), and the sinks where each port's job bytes land.
//
// Monitors are the keys below "SYSTEM\CurrentControlSet\Control\Print\Monitors"
// ("Driver" names the DLL in the system folder). Two are built in:
//   "Local Port"            ports "COMn:", "LPTn:", "FILE:" and any added by
//                           name, kept as the values of
//                           "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports"
//                           (a serial port's value is its settings string,
//                           "9600,n,8,1" by default)
//   "Standard TCP/IP Port"  ports added through Xcv with the published
//                           964-byte PORT_DATA_1 record, kept under the
//                           monitor's "Ports\<name>" key; nothing is ever sent
//                           over a network
// A package monitor's ports are the keys below its "Ports" key (Xcv
// "AddPort" with the port name as text).
//
// When the spooler starts it loads every package monitor's DLL, and an
// added monitor's DLL is loaded at once: a loaded DLL is in use (copying
// over or deleting it fails with ERROR_SHARING_VIOLATION) until the spooler
// stops.
//
// A job sent to a port is appended to the port's sink file,
// $KOV_ROOT/spool/sinks/<port name, escaped>.prn.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;
constexpr LONG ERROR_PRINT_MONITOR_IN_USE = 3008;
constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;

constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD PORT_TYPE_READ = 0x0002;

struct PORT_INFO_1W {
  LPWSTR pName;
};
struct PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};
struct MONITOR_INFO_1W {
  LPWSTR pName;
};
struct MONITOR_INFO_2W {
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDLLName;
};

// The Standard TCP/IP Port monitor's port record, as published.
constexpr DWORD PROTOCOL_RAWTCP_TYPE = 1;
constexpr DWORD PROTOCOL_LPR_TYPE = 2;
struct PORT_DATA_1 {
  WCHAR sztPortName[64];
  DWORD dwVersion;
  DWORD dwProtocol;
  DWORD cbSize;
  DWORD dwReserved;
  WCHAR sztHostAddress[49];
  WCHAR sztSNMPCommunity[33];
  DWORD dwDoubleSpool;
  WCHAR sztQueue[33];
  WCHAR sztIPAddress[16];
  BYTE Reserved[540];
  DWORD dwPortNumber;
  DWORD dwSNMPEnabled;
  DWORD dwSNMPDevIndex;
};
static_assert(sizeof(PORT_DATA_1) == 964);
static_assert(offsetof(PORT_DATA_1, sztHostAddress) == 144);
static_assert(offsetof(PORT_DATA_1, dwPortNumber) == 952);
struct CONFIG_INFO_DATA_1 {
  BYTE Reserved[128];
  DWORD dwVersion;
};
static_assert(sizeof(CONFIG_INFO_DATA_1) == 132);
struct DELETE_PORT_DATA_1 {
  WCHAR psztPortName[64];
  BYTE Reserved[98];
  DWORD dwVersion;
  DWORD dwReserved;
};

// Levels 1 and 2: the local ports first, then each monitor's, by name.
BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                LPDWORD pcReturned);
// ERROR_UNKNOWN_PORT when missing, ERROR_BUSY while a printer uses it.
BOOL DeletePortW(LPWSTR pName, HWND hWnd, LPWSTR pPortName);
// Level 2 only. The DLL must be in the system folder (ERROR_MOD_NOT_FOUND).
// A monitor that exists: ERROR_PRINT_MONITOR_ALREADY_INSTALLED, or
// ERROR_ALREADY_EXISTS when its key is there without a "Driver".
BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);
// ERROR_UNKNOWN_PRINT_MONITOR when missing; ERROR_PRINT_MONITOR_IN_USE for a
// built-in monitor, while a printer uses one of its ports, or while an
// installed driver names it as its language monitor.
BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName);
// Levels 1 and 2, sorted by name.
BOOL EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);
// Calls on a handle from OpenPrinterW(",XcvMonitor <monitor>") or
// OpenPrinterW(",XcvPort <port>"). The call's result says whether the
// request reached the monitor; the monitor's own answer is *pdwStatus.
//   Standard TCP/IP Port: "AddPort" (PORT_DATA_1 in), "ConfigPort" (XcvPort,
//     PORT_DATA_1 in), "GetConfigInfo" (XcvPort, CONFIG_INFO_DATA_1 in,
//     PORT_DATA_1 out), "DeletePort" (DELETE_PORT_DATA_1 in).
//   Local Port and package monitors: "AddPort" and "DeletePort" with the port
//     name as NUL-terminated text.
BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, LPBYTE pInputData, DWORD cbInputData,
              LPBYTE pOutputData, DWORD cbOutputData, LPDWORD pcbOutputNeeded, LPDWORD pdwStatus);

// Serial port settings of a "COMn:" port from its stored string.
struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fFlags;  // fBinary 0x1, fParity 0x2, fOutxCtsFlow 0x4, fOutX 0x100, fInX 0x200, fRtsControl handshake 0x2000
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  BYTE StopBits;  // 0 one, 1 one and a half, 2 two
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);
struct COMMCONFIG {
  DWORD dwSize;
  WORD wVersion;
  WORD wReserved;
  DCB dcb;
  DWORD dwProviderSubType;
  DWORD dwProviderOffset;
  DWORD dwProviderSize;
  WCHAR wcProviderData[1];
};
using LPCOMMCONFIG = COMMCONFIG*;
// lpszName: "COM1" (with or without the colon). Unknown: ERROR_FILE_NOT_FOUND.
BOOL GetDefaultCommConfigW(LPCWSTR lpszName, LPCOMMCONFIG lpCC, LPDWORD lpdwSize);

namespace kov {

// Host path of a port's sink file (empty without a root).
std::string PortSinkPath(std::u16string_view portName);
// Appends a job's bytes to the port's sink. False (with the last error) when
// the spooler is down or the port is unknown.
bool SendToPort(std::u16string_view portName, const void* data, std::size_t size);
// Sends a raw job to a printer's port, as the spooler does for a job on that
// printer.
bool SendToPrinter(std::u16string_view printerName, const void* data, std::size_t size);
// The monitor behind a port (empty when the port is unknown).
std::u16string PortMonitorOf(std::u16string_view portName);
// What a port received: the bytes of its sink, the port named in any case
// (sinks a machine kept under other spellings of its name are read too,
// oldest write first). False when the port is unknown.
bool ReadPortData(std::u16string_view portName, std::string* data);
// Makes the built-in monitors and local ports when the machine lacks them.
void EnsureSpoolerBasics();

}  // namespace kov

namespace kov::detail {
struct KernelObject;
// An Xcv handle for OpenPrinterW; name is what follows the comma.
BOOL OpenXcv(std::u16string_view name, HANDLE* phPrinter);
bool IsXcvHandle(HANDLE h);
bool IsXcvObject(const KernelObject& object);
}  // namespace kov::detail
