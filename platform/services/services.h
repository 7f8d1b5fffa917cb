// The service control manager, for the one service the system drives: the
// print spooler ("Spooler", image "spoolsv.exe").
//
// A service's state is kept under the machine root (services/<name>.ini), so
// every process of one machine sees the same spooler. Start and stop go
// through their pending states and finish once the configured delay has
// passed on the tick clock (GetTickCount): state queries move a pending
// service on. A machine without the file has the spooler running.
//
// Settings of a service (kov::ServiceSettings) let tests make a spooler that
// takes its time to start or stop, or one that never starts.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

using SC_HANDLE = void*;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

constexpr DWORD SERVICE_CONTROL_STOP = 0x00000001;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 0x00000004;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;

constexpr LONG ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr LONG ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr LONG RPC_S_SERVER_UNAVAILABLE = 1722;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// lpMachineName must be null (the local machine). The manager handle only
// checks the rights asked for the services opened through it.
SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);
// Service names compare without case; unknown: ERROR_SERVICE_DOES_NOT_EXIST.
SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);
// Needs SERVICE_START. A service that is not stopped:
// ERROR_SERVICE_ALREADY_RUNNING. Otherwise it becomes START_PENDING.
BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors);
// SERVICE_CONTROL_STOP needs SERVICE_STOP; a stopped service:
// ERROR_SERVICE_NOT_ACTIVE. The status after the control comes back.
BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
// Needs SERVICE_QUERY_STATUS.
BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);

namespace kov {

inline constexpr char16_t kSpoolerService[] = u"Spooler";
inline constexpr char kSpoolerImage[] = "spoolsv.exe";

struct ServiceSettings {
  DWORD startDelayMs = 0;   // START_PENDING lasts this long
  DWORD stopDelayMs = 0;    // STOP_PENDING lasts this long
  bool neverStarts = false; // a start falls back to STOPPED when its delay is over
};

// Current state of the spooler (moving a pending one on); 0 without a root.
DWORD SpoolerState();
// True while the spooler runs. Otherwise sets RPC_S_SERVER_UNAVAILABLE, the
// error every spooler call gives while the service is down. A restart
// another process makes (SpoolerRestart) is waited out first.
bool SpoolerAvailable();
// "" while the spooler runs (or there is no machine); otherwise what a
// command says when it finds it down (an installer stopped between stopping
// and starting it leaves it so), instead of answering as though the machine
// had no printers or ports. A restart underway is waited out first.
std::string SpoolerDownReason();
// A restart of the spooler: a program that stops it to start it again (an
// installer or uninstaller letting go of a monitor's files) holds one from
// before the stop until the spooler runs again, on the lock file
// "<root>/locks/spooler-restart.lock". A call of another process that finds
// the spooler down meanwhile waits for the restart to end, so a job or
// setting beside an install or uninstall does not fail for its restart; a
// spooler stopped with no restart held (or left stopped by a restarter that
// died) fails the calls at once. Restarts nest within a process, whose own
// calls never wait for its own restart; another process's restart is
// waited for first. A lock file that cannot be taken leaves the restart
// unannounced (the machine's check before a run names such a file).
class SpoolerRestart {
 public:
  SpoolerRestart();
  ~SpoolerRestart();
  SpoolerRestart(const SpoolerRestart&) = delete;
  SpoolerRestart& operator=(const SpoolerRestart&) = delete;
};
// Whether a service whose image has this name (without case) is a process
// of the machine now: a service that is running or pending a stop.
bool ServiceImageRunning(std::string_view imageName);

// Settings and state by hand (tests, kovmachine).
bool SetServiceSettings(std::u16string_view service, const ServiceSettings& settings);
ServiceSettings GetServiceSettings(std::u16string_view service);
bool SetServiceState(std::u16string_view service, DWORD state);

}  // namespace kov
