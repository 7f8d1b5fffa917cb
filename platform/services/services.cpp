// The service control manager over services/<name>.ini under the machine
// root: the spooler's state, its pending deadline and its settings.
#include "platform/services/services.h"

#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/base/sync.h"
#include "platform/kernel/machine.h"

namespace kov::detail {
// The spooler's own reaction to coming up and going down (spooler/monitors.cpp).
void SpoolerStarted();
void SpoolerStopped();
}  // namespace kov::detail

namespace {

// The services this machine has: name and image.
struct KnownService {
  // Compared without case by Find, so callers may spell the service name any way.
  const char16_t* name;
  const char* image;
};
// OpenServiceW, SetServiceSettings, SetServiceState and ServiceImageRunning accept only services
// listed here.
constexpr KnownService kServices[] = {
    {kov::kSpoolerService, kov::kSpoolerImage},
};

// In-memory form of one services/<name>.ini. Load returns these defaults (running, no delays) when
// the file cannot be read.
struct ServiceRecord {
  DWORD state = SERVICE_RUNNING;
  // Compared with wrap-around arithmetic in Current, so it is meaningful only within about 24.8
  // days of the tick clock.
  DWORD dueTick = 0;  // when a pending state ends
  kov::ServiceSettings settings;
};

struct ManagerObject : kov::detail::KernelObject {
  // Both handle types answer false here; CloseServiceHandle is the call that removes them from the
  // handle table.
  bool ClosedByCloseHandle() const override { return false; }
};
struct ServiceObject : kov::detail::KernelObject {
  // Taken from the kServices entry, not from the caller's spelling.
  std::u16string name;
  // The rights granted at OpenServiceW; FindService requires every bit of the requested right to
  // be set.
  DWORD access = 0;
  bool ClosedByCloseHandle() const override { return false; }
};

// One lock for the whole process around each load-modify-save of a record. It is recursive, so a
// thread that holds it may take it again.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

const KnownService* Find(std::u16string_view name) {
  for (const KnownService& s : kServices)
    if (kov::U16EqualNoCase(name, s.name)) return &s;
  return nullptr;
}

// Empty when there is no machine root; for "Spooler" it gives root + "/services/Spooler.ini".
std::string RecordFile(std::u16string_view name) {
  const std::string root = kov::MachineRoot();
  if (root.empty()) return std::string();
  return root + "/services/" + kov::Utf16ToUtf8(name) + ".ini";
}

// A newline is prepended so a key on the first line matches "\nKey=" too. Offsets in ("\n" + text)
// are one past those in text, hence the -1. Example: text "State=4\n" with k "\nState=" (7 chars)
// finds at 0, and text + 0 + 7 - 1 points at "4". A missing key gives the fallback; a non-numeric
// value parses as 0.
DWORD Number(const std::string& text, const char* key, DWORD fallback) {
  const std::string k = std::string("\n") + key + "=";
  const std::size_t at = ("\n" + text).find(k);
  if (at == std::string::npos) return fallback;
  return static_cast<DWORD>(std::strtoul(text.c_str() + at + k.size() - 1, nullptr, 10));
}

// Each key missing from the file keeps its own default.
ServiceRecord Load(std::u16string_view name) {
  ServiceRecord r;
  std::string text;
  if (!kov::detail::ReadWholeFile(RecordFile(name), &text)) return r;
  r.state = Number(text, "State", SERVICE_RUNNING);
  r.dueTick = Number(text, "DueTick", 0);
  r.settings.startDelayMs = Number(text, "StartDelayMs", 0);
  r.settings.stopDelayMs = Number(text, "StopDelayMs", 0);
  r.settings.neverStarts = Number(text, "NeverStarts", 0) != 0;
  return r;
}

// Rewrites all five keys every time; fails without a root or when the folder cannot be made.
// Number ignores the "[Service]" header.
bool Save(std::u16string_view name, const ServiceRecord& r) {
  const std::string file = RecordFile(name);
  if (file.empty() || !kov::detail::MakeDirs(kov::MachineRoot() + "/services")) return false;
  const std::string text = "[Service]\nState=" + std::to_string(r.state) +
                           "\nDueTick=" + std::to_string(r.dueTick) +
                           "\nStartDelayMs=" + std::to_string(r.settings.startDelayMs) +
                           "\nStopDelayMs=" + std::to_string(r.settings.stopDelayMs) +
                           "\nNeverStarts=" + (r.settings.neverStarts ? "1" : "0") + "\n";
  return kov::detail::WriteFileAtomic(file, text);
}

bool IsSpooler(std::u16string_view name) { return kov::U16EqualNoCase(name, kov::kSpoolerService); }

// Moves a pending service on when its time has come; saves the change.
ServiceRecord Current(std::u16string_view name) {
  ServiceRecord r = Load(name);
  const bool pending = r.state == SERVICE_START_PENDING || r.state == SERVICE_STOP_PENDING;
  // The signed difference survives tick wrap: with dueTick 0xFFFFFFF0 and now 0x10 the difference
  // is 0x20, so the state is due; a time before the deadline gives a negative value and the record
  // is returned unchanged.
  if (!pending || static_cast<LONG>(GetTickCount() - r.dueTick) < 0) return r;
  if (r.state == SERVICE_START_PENDING) {
    // With neverStarts, a start that has run its delay ends as STOPPED, and the spooler's stop
    // hook runs.
    r.state = r.settings.neverStarts ? SERVICE_STOPPED : SERVICE_RUNNING;
  } else {
    r.state = SERVICE_STOPPED;
  }
  // The advanced state is saved so other processes see it. The hooks run in the process whose call
  // made the step.
  Save(name, r);
  if (IsSpooler(name)) {
    if (r.state == SERVICE_RUNNING) kov::detail::SpoolerStarted();
    else kov::detail::SpoolerStopped();
  }
  return r;
}

std::shared_ptr<ServiceObject> FindService(SC_HANDLE h, DWORD right) {
  auto s = kov::detail::FindHandleAs<ServiceObject>(h);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Every bit of right must be granted. For example, access 0x4 (query) asking for 0x10 (start)
  // gives 0x4 & 0x10 = 0, so the call is denied.
  if ((s->access & right) != right) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return s;
}

void Fill(const ServiceRecord& r, LPSERVICE_STATUS status) {
  // A null status is ignored without error, so INTERROGATE with a null pointer still succeeds.
  if (status == nullptr) return;
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status->dwCurrentState = r.state;
  // Stop is offered only while running, matching the states ControlService accepts a stop in.
  status->dwControlsAccepted = r.state == SERVICE_RUNNING ? 1u : 0u;  // SERVICE_ACCEPT_STOP
  // The configured delay of the current pending state, not the time left.
  status->dwWaitHint = r.state == SERVICE_START_PENDING   ? r.settings.startDelayMs
                       : r.state == SERVICE_STOP_PENDING ? r.settings.stopDelayMs
                                                          : 0;
}

}  // namespace

SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR /*lpDatabaseName*/, DWORD /*dwDesiredAccess*/) {
  // Any non-empty machine name is refused. The requested access is ignored.
  if (lpMachineName != nullptr && lpMachineName[0] != 0) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  if (kov::MachineRoot().empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return kov::detail::AddHandle(std::make_shared<ManagerObject>());
}

SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess) {
  // The manager handle only has to exist.
  if (!kov::detail::FindHandleAs<ManagerObject>(hSCManager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const KnownService* known = lpServiceName ? Find(lpServiceName) : nullptr;
  if (known == nullptr) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  auto s = std::make_shared<ServiceObject>();
  s->name = known->name;
  // SERVICE_ALL_ACCESS widens to all bits so any right check passes; other masks are kept as
  // given.
  s->access = dwDesiredAccess == SERVICE_ALL_ACCESS ? 0xFFFFFFFFu : dwDesiredAccess;
  return kov::detail::AddHandle(s);
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
  auto obj = kov::detail::FindHandle(hSCObject);
  // Only service-manager handles are removed here; any other handle is left alone and reported
  // invalid.
  if (!std::dynamic_pointer_cast<ServiceObject>(obj) &&
      !std::dynamic_pointer_cast<ManagerObject>(obj)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kov::detail::RemoveHandle(hSCObject);
  return TRUE;
}

BOOL StartServiceW(SC_HANDLE hService, DWORD /*dwNumServiceArgs*/, LPCWSTR* /*lpServiceArgVectors*/) {
  auto s = FindService(hService, SERVICE_START);
  if (!s) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // Current runs first, so a stop whose delay has passed counts as STOPPED.
  ServiceRecord r = Current(s->name);
  // START_PENDING and STOP_PENDING also give ERROR_SERVICE_ALREADY_RUNNING.
  if (r.state != SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  r.state = SERVICE_START_PENDING;
  // For example, now 1000 with startDelayMs 500 gives a deadline of 1500.
  r.dueTick = GetTickCount() + r.settings.startDelayMs;
  if (!Save(s->name, r)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // With delay 0, dueTick equals now; the difference 0 is not negative, so Current at once moves
  // the service to RUNNING (or STOPPED with neverStarts) and runs the hook.
  Current(s->name);  // a start without delay is done at once
  return TRUE;
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  // Every control other than stop, unknown ones included, is checked against SERVICE_QUERY_STATUS
  // before being rejected.
  const DWORD right = dwControl == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_QUERY_STATUS;
  auto s = FindService(hService, right);
  if (!s) return FALSE;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  ServiceRecord r = Current(s->name);
  if (dwControl == SERVICE_CONTROL_INTERROGATE) {
    Fill(r, lpServiceStatus);
    return TRUE;
  }
  if (dwControl != SERVICE_CONTROL_STOP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (r.state == SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  // A pending start or stop cannot be stopped.
  if (r.state != SERVICE_RUNNING) {
    SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    return FALSE;
  }
  r.state = SERVICE_STOP_PENDING;
  r.dueTick = GetTickCount() + r.settings.stopDelayMs;
  Save(s->name, r);
  // As in StartServiceW, a zero stop delay finishes here, so the returned status already says
  // STOPPED.
  r = Current(s->name);
  Fill(r, lpServiceStatus);
  return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
  auto s = FindService(hService, SERVICE_QUERY_STATUS);
  if (!s) return FALSE;
  // Unlike INTERROGATE, this call needs a status buffer.
  if (lpServiceStatus == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> guard(Lock());
  Fill(Current(s->name), lpServiceStatus);
  return TRUE;
}

// ---- restarts ----------------------------------------------------------------

namespace {

constexpr char kRestartLock[] = "spooler-restart.lock";

// This process's restarts: how deep they nest and the lock the outermost
// holds (-1: none, or one that could not be taken). A child forked meanwhile
// keeps neither: its copy of the lock would hold the restart past its end.
struct Restarts {
  // Guards depth and fd, and is held across fork by the atfork handlers.
  std::mutex lock;
  // Count of live SpoolerRestart objects in this process.
  int depth = 0;
  int fd = -1;
};
Restarts& OwnRestarts() {
  static Restarts restarts;
  // The handlers are registered during the first call, inside the static initialisation. The
  // prepare handler takes the mutex so the child never copies it while another thread holds it.
  static const int forgottenInChild = ::pthread_atfork([] { restarts.lock.lock(); }, [] { restarts.lock.unlock(); },
                                                       [] {
                                                         restarts.lock.unlock();
                                                         if (restarts.fd >= 0) ::close(restarts.fd);
                                                         restarts.fd = -1;
                                                         restarts.depth = 0;
                                                       });
  (void)forgottenInChild;
  return restarts;
}

// Waits for a restart of the spooler that another process makes: true when
// one was underway (it has ended now), false when none is or the restart is
// this process's own.
bool WaitForRestart() {
  {
    Restarts& own = OwnRestarts();
    std::lock_guard<std::mutex> guard(own.lock);
    // Any depth above zero means this process holds or is taking the lock, and it never waits on
    // itself.
    if (own.depth > 0) return false;
  }
  const std::string root = kov::MachineRoot();
  if (root.empty()) return false;
  // Only a lock file that is there can be held: looking never makes one.
  const std::string file = root + "/locks/" + kRestartLock;
  std::string why;
  const int fd = kov::detail::OpenRegularForReading(file, &why);
  // No lock file, or one that is not a regular file, means no restart.
  if (fd < 0) return false;
  // The non-blocking shared probe succeeds only when nobody holds the exclusive lock; that probe
  // lock is released by the close below. Only EWOULDBLOCK means a holder exists, and then the
  // result of the blocking wait is the answer.
  bool underway = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (underway) underway = kov::detail::FlockWaiting(fd, LOCK_SH, file);
  ::close(fd);
  return underway;
}

// The spooler's state once a restart that another process makes has ended.
DWORD SettledSpoolerState() {
  for (;;) {
    const DWORD state = kov::SpoolerState();
    // 0 means no machine root, so there is nothing to wait for.
    if (state == SERVICE_RUNNING || state == 0) return state;
    // A restart that ended between the look and the wait is looked at once more.
    if (!WaitForRestart()) return kov::SpoolerState();
  }
}

}  // namespace

namespace kov {

SpoolerRestart::SpoolerRestart() {
  Restarts& own = OwnRestarts();
  {
    std::lock_guard<std::mutex> guard(own.lock);
    // Only the outermost restart takes the file lock. The depth is raised before the wait, so this
    // process's own calls stop waiting from now on.
    if (own.depth++ > 0) return;
  }
  const std::string root = MachineRoot();
  if (root.empty()) return;
  const std::string folder = root + "/locks", file = folder + "/" + kRestartLock;
  // The wait for the exclusive lock runs outside own.lock, so other threads and a fork are not
  // blocked meanwhile. Without a root, or when the lock cannot be taken, fd stays -1 and the
  // restart goes unannounced.
  int fd = detail::OpenLockFile(folder, file);
  if (fd >= 0 && !detail::FlockWaiting(fd, LOCK_EX, file)) {
    ::close(fd);
    fd = -1;
  }
  std::lock_guard<std::mutex> guard(own.lock);
  own.fd = fd;
}

SpoolerRestart::~SpoolerRestart() {
  Restarts& own = OwnRestarts();
  std::lock_guard<std::mutex> guard(own.lock);
  // Only the last restart to end releases the flock, by closing its descriptor.
  if (--own.depth > 0 || own.fd < 0) return;
  ::close(own.fd);
  own.fd = -1;
}

DWORD SpoolerState() {
  // Returns 0 without a root before taking the lock; otherwise a due pending state is advanced.
  if (MachineRoot().empty()) return 0;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return Current(kSpoolerService).state;
}

bool SpoolerAvailable() {
  // Any other settled state (stopped or pending) sets the RPC error.
  if (SettledSpoolerState() == SERVICE_RUNNING) return true;
  SetLastError(RPC_S_SERVER_UNAVAILABLE);
  return false;
}

std::string SpoolerDownReason() {
  const DWORD state = SettledSpoolerState();
  // The message names the settled state; STOP_PENDING reads "stopping".
  if (state == 0 || state == SERVICE_RUNNING) return std::string();
  return std::string("the print spooler of the machine is ") +
         (state == SERVICE_STOPPED ? "stopped" : state == SERVICE_START_PENDING ? "still starting" : "stopping") +
         ", so its printers and ports cannot be listed or used (an install or uninstall "
         "with kovsetup starts it again)";
}

bool ServiceImageRunning(std::string_view imageName) {
  for (const KnownService& s : kServices) {
    if (!U8EqualNoCase(imageName, s.image)) continue;
    if (MachineRoot().empty()) return false;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    const DWORD state = Current(s.name).state;
    // STOP_PENDING counts because the process still exists; START_PENDING does not.
    if (state == SERVICE_RUNNING || state == SERVICE_STOP_PENDING) return true;
  }
  return false;
}

bool SetServiceSettings(std::u16string_view service, const ServiceSettings& settings) {
  if (Find(service) == nullptr) return false;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  ServiceRecord r = Load(service);
  // State and dueTick are kept, so a pending state finishes at its old deadline; the new delays
  // apply from the next start or stop.
  r.settings = settings;
  return Save(service, r);
}

ServiceSettings GetServiceSettings(std::u16string_view service) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  // There is no check against kServices: an unknown name or a missing file gives the defaults.
  return Load(service).settings;
}

bool SetServiceState(std::u16string_view service, DWORD state) {
  // Accepts only 1 (STOPPED) through 4 (RUNNING).
  if (Find(service) == nullptr || state < SERVICE_STOPPED || state > SERVICE_RUNNING) return false;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  ServiceRecord r = Load(service);
  const DWORD before = r.state;
  r.state = state;
  // The deadline is now, so a pending state set by hand ends at the next query. For example,
  // START_PENDING becomes RUNNING then, and the start hook runs at that point.
  r.dueTick = GetTickCount();
  if (!Save(service, r)) return false;
  // Hooks run here only for a change to RUNNING or STOPPED; a pending state gets its hook when
  // Current finishes it.
  if (IsSpooler(service) && before != state) {
    if (state == SERVICE_RUNNING) detail::SpoolerStarted();
    else if (state == SERVICE_STOPPED) detail::SpoolerStopped();
  }
  return true;
}

}  // namespace kov
