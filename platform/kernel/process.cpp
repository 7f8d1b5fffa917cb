// The simulated process, the process snapshot, the launch log, and the
// kernel objects that can be waited on: mutexes, events and the handles of
// launched processes. Named objects live under $KOV_ROOT/objects/ so every
// process of the machine sees them; a name exists while some process holds
// a shared lock on its ".lock" file, and its state (".state") is read and
// written under one machine-wide guard lock.
#include "platform/kernel/process.h"
#include "platform/services/services.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/base/sync.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"

namespace {

// ---- The running process -----------------------------------------------------

struct IdentityOverride {
  std::string exeName;
  DWORD processId = 0;
  std::optional<bool> wow64;
};

std::mutex& IdentityLock() {
  static std::mutex lock;
  return lock;
}

IdentityOverride& Override() {
  static IdentityOverride value;
  return value;
}

std::string ReadHostProgramName() {
  const std::string self = kov::detail::OwnProgramFile();
  std::string name = !self.empty() ? std::filesystem::path(self).filename().string() : std::string("program");
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".exe") != 0) name += ".exe";
  return name;
}

// The host program's file name: the same for the life of the process.
const std::string& HostProgramName() {
  static const std::string name = ReadHostProgramName();
  return name;
}

std::string ProcessFolder() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/processes";
}

// ---- Snapshot ---------------------------------------------------------------

struct SnapshotEntry {
  DWORD pid;
  std::u16string name;
};

struct Snapshot : kov::detail::KernelObject {
  std::vector<SnapshotEntry> entries;
  std::size_t next = 0;
};

BOOL NextEntry(HANDLE hSnapshot, LPPROCESSENTRY32W lppe, bool first) {
  auto snapshot = kov::detail::FindHandleAs<Snapshot>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lppe == nullptr || lppe->dwSize < sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const SnapshotEntry& e = snapshot->entries[snapshot->next++];
  const DWORD size = lppe->dwSize;
  std::memset(lppe, 0, sizeof(PROCESSENTRY32W));
  lppe->dwSize = size;
  lppe->th32ProcessID = e.pid;
  lppe->cntThreads = 1;
  kov::U16CopyTruncated(lppe->szExeFile, MAX_PATH, e.name);
  return TRUE;
}

// ---- Launches -------------------------------------------------------------------

std::mutex& LaunchLock() {
  static std::mutex lock;
  return lock;
}

kov::LaunchAnswer& Answer() {
  static kov::LaunchAnswer answer;
  return answer;
}

std::string Field(LPCWSTR text) {
  std::string s = kov::detail::Narrow(text);
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

void AppendLaunch(const kov::LaunchRecord& r) {
  const std::string root = kov::MachineRoot();
  if (root.empty()) return;
  const std::string line = r.call + "\t" + r.program + "\t" + r.arguments + "\t" +
                           std::to_string(r.show) + "\t" + r.operation + "\t" + r.folder + "\n";
  kov::detail::MakeDirs(root);
  // One whole line appended: lines of several processes never interleave.
  kov::detail::AppendWhole(root + "/launch.log", line);
}

// ---- Waitable objects -----------------------------------------------------------

// The outcome of one attempt to take an object.
enum class Take { kTaken, kAbandoned, kBusy, kFailed };

struct Waitable : kov::detail::KernelObject {
  virtual Take TryTake() = 0;
};

struct ProcessObject : Waitable {
  DWORD exitCode = 0;
  Take TryTake() override { return Take::kTaken; }
};

// The shared state of a mutex or event: "<kind> <a> <b> <c> <d>" where a
// mutex keeps its owner's host pid, thread id and count, and an event its
// manual-reset flag and whether it is signalled.
struct ObjectState {
  std::string kind;
  long long a = 0, b = 0, c = 0, d = 0;
};

// Where a kind's state lives: in memory (unnamed objects, or no machine
// root) or in the machine's objects folder.
class StateStore {
 public:
  virtual ~StateStore() = default;
  // Runs op on the state under the store's lock; op returns true to write.
  virtual bool Update(const std::function<bool(ObjectState&)>& op) = 0;
};

class MemoryStore : public StateStore {
 public:
  explicit MemoryStore(ObjectState initial) : m_state(std::move(initial)) {}
  bool Update(const std::function<bool(ObjectState&)>& op) override {
    std::lock_guard<std::mutex> guard(m_lock);
    op(m_state);
    return true;
  }

 private:
  std::mutex m_lock;
  ObjectState m_state;
};

std::string ObjectsFolder() {
  const std::string root = kov::MachineRoot();
  return root.empty() ? std::string() : root + "/objects";
}

// The machine-wide guard over the objects folder (an exclusive flock), also
// taken by threads of this process one at a time.
class Guard {
 public:
  explicit Guard(const std::string& folder) {
    Mutex().lock();
    m_fd = kov::detail::OpenRegularForWriting(folder + "/.guard", O_RDWR);
    if (m_fd >= 0) flock(m_fd, LOCK_EX);
  }
  ~Guard() {
    if (m_fd >= 0) close(m_fd);  // closing drops the lock
    Mutex().unlock();
  }
  bool Held() const { return m_fd >= 0; }

 private:
  static std::mutex& Mutex() {
    static std::mutex lock;
    return lock;
  }
  int m_fd = -1;
};

bool ReadState(const std::string& path, ObjectState* state) {
  std::string text;
  if (!kov::detail::ReadWholeFile(path, &text)) return false;
  std::istringstream in(text);
  return static_cast<bool>(in >> state->kind >> state->a >> state->b >> state->c >> state->d);
}

bool WriteState(const std::string& path, const ObjectState& s) {
  return kov::detail::WriteFileAtomic(path, s.kind + " " + std::to_string(s.a) + " " +
                                                std::to_string(s.b) + " " + std::to_string(s.c) +
                                                " " + std::to_string(s.d) + "\n");
}

class FileStore : public StateStore {
 public:
  FileStore(std::string folder, std::string base) : m_folder(std::move(folder)), m_base(std::move(base)) {}
  ~FileStore() override {
    if (m_lockFd >= 0) close(m_lockFd);
  }
  // Opens or creates the name under the guard. Answers false with the error
  // set; *created tells whether this call made the object.
  bool Open(const ObjectState& initial, bool create, bool* created) {
    Guard guard(m_folder);
    if (!guard.Held()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // State files a killed process left half-renamed ("<name>.state.tmp<pid>_<n>")
    // go at the first write into the folder (the file layer's rule).
    m_lockFd = kov::detail::OpenRegularForWriting(m_base + ".lock", O_RDWR);
    if (m_lockFd < 0) {
      SetLastError(kov::detail::ErrorFromErrno(errno));
      return false;
    }
    const bool exists = flock(m_lockFd, LOCK_EX | LOCK_NB) != 0;
    ObjectState current;
    if (exists) {
      if (!ReadState(m_base + ".state", &current) || current.kind != initial.kind) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind
        return false;
      }
    } else {
      if (!create) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      }
      if (!WriteState(m_base + ".state", initial)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
      }
    }
    // Every holder keeps a shared lock; converting under the guard is safe.
    flock(m_lockFd, LOCK_SH);
    *created = !exists;
    return true;
  }
  bool Update(const std::function<bool(ObjectState&)>& op) override {
    Guard guard(m_folder);
    ObjectState state;
    if (!guard.Held() || !ReadState(m_base + ".state", &state)) return false;
    if (op(state)) return WriteState(m_base + ".state", state);
    return true;
  }

 private:
  std::string m_folder;
  std::string m_base;
  int m_lockFd = -1;
};

// One named object as this process holds it: every handle to the name in
// the process shares it, and the name's lock is kept while one lives.
std::mutex& NamesLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, std::weak_ptr<StateStore>>& Names() {
  static auto* names = new std::map<std::string, std::weak_ptr<StateStore>>();
  return *names;
}

long long HostPid() { return static_cast<long long>(getpid()); }
long long ThreadId() { return static_cast<long long>(GetCurrentThreadId()); }

bool HostProcessAlive(long long pid) { return pid == HostPid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

struct MutexObject : Waitable {
  std::shared_ptr<StateStore> store;
  Take TryTake() override {
    Take outcome = Take::kBusy;
    const bool ok = store->Update([&](ObjectState& s) {
      // s.a owner host pid, s.b owner thread, s.c count.
      if (s.c > 0 && s.a == HostPid() && s.b == ThreadId()) {
        ++s.c;
        outcome = Take::kTaken;
        return true;
      }
      const bool abandoned = s.c > 0 && !HostProcessAlive(s.a);
      if (s.c > 0 && !abandoned) return false;
      s.a = HostPid();
      s.b = ThreadId();
      s.c = 1;
      outcome = abandoned ? Take::kAbandoned : Take::kTaken;
      return true;
    });
    return ok ? outcome : Take::kFailed;
  }
};

struct EventObject : Waitable {
  std::shared_ptr<StateStore> store;
  Take TryTake() override {
    Take outcome = Take::kBusy;
    const bool ok = store->Update([&](ObjectState& s) {
      // s.a manual reset, s.b signalled.
      if (s.b == 0) return false;
      outcome = Take::kTaken;
      if (s.a == 0) {
        s.b = 0;
        return true;
      }
      return false;
    });
    return ok ? outcome : Take::kFailed;
  }
};

// "Global\" and "Local\" name the same space here; any other '\' is refused.
bool NormalName(LPCWSTR name, std::string* out) {
  std::u16string n(name);
  for (const std::u16string prefix : {u"Global\\", u"Local\\"})
    if (n.compare(0, prefix.size(), prefix) == 0) {
      n.erase(0, prefix.size());
      break;
    }
  if (n.find(u'\\') != std::u16string::npos || n.size() > MAX_PATH) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  // A file name of the UTF-8 bytes: letters and digits as they are, the rest
  // as %XX, so names stay case-sensitive and any character is allowed.
  std::string escaped;
  for (unsigned char c : kov::Utf16ToUtf8(n)) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      escaped += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
  }
  *out = "n_" + escaped;
  return true;
}

// Opens (create false) or creates a mutex or event. Answers the store, or
// null with the error set; *existed tells whether the name was there.
std::shared_ptr<StateStore> OpenStore(LPCWSTR name, const ObjectState& initial, bool create,
                                      bool* existed) {
  *existed = false;
  const std::string folder = ObjectsFolder();
  if (name == nullptr || name[0] == 0 || folder.empty()) {
    if (!create) {
      SetLastError(name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return std::make_shared<MemoryStore>(initial);
  }
  std::string file;
  if (!NormalName(name, &file)) return nullptr;
  std::lock_guard<std::mutex> guard(NamesLock());
  auto it = Names().find(file);
  if (it != Names().end()) {
    if (auto live = it->second.lock()) {
      ObjectState state;
      live->Update([&](ObjectState& s) {
        state = s;
        return false;
      });
      if (state.kind != initial.kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      *existed = true;
      return live;
    }
  }
  if (!kov::detail::MakeDirs(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto store = std::make_shared<FileStore>(folder, folder + "/" + file);
  bool created = false;
  if (!store->Open(initial, create, &created)) return nullptr;
  *existed = !created;
  Names()[file] = store;
  return store;
}

template <class T>
HANDLE AddObject(std::shared_ptr<StateStore> store) {
  auto object = std::make_shared<T>();
  object->store = std::move(store);
  return kov::detail::AddHandle(object);
}

}  // namespace

// ---- The running process -----------------------------------------------------

DWORD GetCurrentProcessId() {
  std::lock_guard<std::mutex> guard(IdentityLock());
  return Override().processId != 0 ? Override().processId : static_cast<DWORD>(getpid());
}

namespace kov {

namespace {
// CurrentProcess with the machine settings read, or read here (only when no
// override sets the WOW64 flag).
ProcessIdentity Identity(const MachineSettings* settings) {
  IdentityOverride o;
  {
    std::lock_guard<std::mutex> guard(IdentityLock());
    o = Override();
  }
  ProcessIdentity id;
  id.exeName = o.exeName.empty() ? HostProgramName() : o.exeName;
  id.processId = o.processId != 0 ? o.processId : static_cast<DWORD>(getpid());
  id.wow64 = o.wow64.has_value() ? *o.wow64 : settings != nullptr ? settings->wow64 : ReadMachineSettings().wow64;
  return id;
}
}  // namespace

ProcessIdentity CurrentProcess() { return Identity(nullptr); }

ProcessIdentity CurrentProcess(const MachineSettings& settings) { return Identity(&settings); }

void SetCurrentProcess(const std::string& exeName, DWORD processId, bool wow64Set, bool wow64) {
  std::lock_guard<std::mutex> guard(IdentityLock());
  Override().exeName = exeName;
  Override().processId = processId;
  Override().wow64 = wow64Set ? std::optional<bool>(wow64) : std::nullopt;
}

void ResetCurrentProcess() {
  std::lock_guard<std::mutex> guard(IdentityLock());
  Override() = IdentityOverride{};
}

bool AddMachineProcess(const std::string& exeName, DWORD processId) {
  const std::string folder = ProcessFolder();
  if (folder.empty() || !detail::MakeDirs(folder)) return false;
  return detail::WriteFileAtomic(folder + "/" + std::to_string(processId) + ".ini",
                                 "[Process]\nName=" + exeName + "\n");
}

bool RemoveMachineProcess(DWORD processId) {
  const std::string folder = ProcessFolder();
  return !folder.empty() && detail::RemoveStoreFile(folder + "/" + std::to_string(processId) + ".ini");
}

}  // namespace kov

// ---- Snapshot ---------------------------------------------------------------

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
  if ((dwFlags & TH32CS_SNAPPROCESS) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<Snapshot>();
  const kov::ProcessIdentity self = kov::CurrentProcess();
  snapshot->entries.push_back({self.processId, kov::Utf8ToUtf16(self.exeName)});
  std::vector<SnapshotEntry> others;
  const std::string folder = ProcessFolder();
  DIR* listed = folder.empty() ? nullptr : kov::detail::OpenStoreFolder(folder);
  // A folder of processes that stands there and cannot be listed (a link, a
  // file, one the process may not read) is named, and no list is answered:
  // an empty one would pass for no program running.
  if (listed == nullptr && !folder.empty() && errno != ENOENT) {
    const DWORD error = kov::detail::ErrorFromErrno(errno);
    SetLastError(error == ERROR_INVALID_PARAMETER ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : error);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* entry = listed != nullptr ? ::readdir(listed) : nullptr) {
    const std::filesystem::path path = folder + "/" + entry->d_name;
    const std::string stem = path.stem().string();
    if (path.extension() != ".ini" || stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos ||
        stem.size() > 10)
      continue;
    const unsigned long long pid = std::stoull(stem);
    if (pid > 0xFFFFFFFFull || pid == self.processId) continue;
    std::string text;
    if (!kov::detail::ReadWholeFile(path.string(), &text)) continue;
    const std::size_t at = text.find("Name=");
    if (at == std::string::npos) continue;
    std::string name = text.substr(at + 5);
    name = name.substr(0, name.find_first_of("\r\n"));
    others.push_back({static_cast<DWORD>(pid), kov::Utf8ToUtf16(name)});
  }
  if (listed != nullptr) ::closedir(listed);
  // A running service is a process of the machine too.
  constexpr DWORD kSpoolerProcessId = 1784;
  if (kov::ServiceImageRunning(kov::kSpoolerImage))
    others.push_back({kSpoolerProcessId, kov::Utf8ToUtf16(kov::kSpoolerImage)});
  std::sort(others.begin(), others.end(),
            [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.pid < b.pid; });
  snapshot->entries.insert(snapshot->entries.end(), others.begin(), others.end());
  return kov::detail::AddHandle(snapshot);
}

BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return NextEntry(hSnapshot, lppe, true);
}
BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return NextEntry(hSnapshot, lppe, false);
}

// ---- Starting programs ----------------------------------------------------------

HINSTANCE ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR lpDirectory, INT nShowCmd) {
  std::lock_guard<std::mutex> guard(LaunchLock());
  if (lpFile == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(ERROR_FILE_NOT_FOUND));
  }
  AppendLaunch({"ShellExecuteW", Field(lpFile), Field(lpParameters), nShowCmd, Field(lpOperation),
                Field(lpDirectory)});
  return reinterpret_cast<HINSTANCE>(Answer().shellResult);
}

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  std::lock_guard<std::mutex> guard(LaunchLock());
  if ((lpApplicationName == nullptr && lpCommandLine == nullptr) || lpStartupInfo == nullptr ||
      lpProcessInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int show = (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) != 0
                       ? lpStartupInfo->wShowWindow
                       : SW_SHOWNORMAL;
  AppendLaunch({"CreateProcessW", Field(lpApplicationName), Field(lpCommandLine), show, "",
                Field(lpCurrentDirectory)});
  const kov::LaunchAnswer answer = Answer();
  if (!answer.createSucceeds) {
    SetLastError(answer.createError);
    return FALSE;
  }
  static DWORD nextId = 0x4000;
  auto process = std::make_shared<ProcessObject>();
  process->exitCode = answer.exitCode;
  auto thread = std::make_shared<ProcessObject>();
  lpProcessInformation->hProcess = kov::detail::AddHandle(process);
  lpProcessInformation->hThread = kov::detail::AddHandle(thread);
  lpProcessInformation->dwProcessId = nextId += 4;
  lpProcessInformation->dwThreadId = nextId += 4;
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto process = kov::detail::FindHandleAs<ProcessObject>(hProcess);
  if (!process || lpExitCode == nullptr) {
    SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpExitCode = process->exitCode;
  return TRUE;
}

namespace kov {

std::vector<LaunchRecord> ReadLaunchLog() {
  std::vector<LaunchRecord> out;
  const std::string root = MachineRoot();
  std::string text;
  if (root.empty() || !detail::ReadWholeFile(root + "/launch.log", &text)) return out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    if (f.size() != 6) continue;
    LaunchRecord r{f[0], f[1], f[2], std::atoi(f[3].c_str()), f[4], f[5]};
    out.push_back(r);
  }
  return out;
}

void SetLaunchAnswer(const LaunchAnswer& answer) {
  std::lock_guard<std::mutex> guard(LaunchLock());
  Answer() = answer;
}

}  // namespace kov

// ---- Named mutexes and events -------------------------------------------------

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  ObjectState initial{"mutex", 0, 0, 0, 0};
  if (bInitialOwner) initial = {"mutex", HostPid(), ThreadId(), 1, 0};
  bool existed = false;
  auto store = OpenStore(lpName, initial, true, &existed);
  if (!store) return nullptr;
  HANDLE h = AddObject<MutexObject>(store);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  bool existed = false;
  auto store = OpenStore(lpName, ObjectState{"mutex"}, false, &existed);
  return store ? AddObject<MutexObject>(store) : nullptr;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto mutex = kov::detail::FindHandleAs<MutexObject>(hMutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  bool owner = false;
  mutex->store->Update([&](ObjectState& s) {
    owner = s.c > 0 && s.a == HostPid() && s.b == ThreadId();
    if (!owner) return false;
    if (--s.c == 0) s.a = s.b = 0;
    return true;
  });
  if (!owner) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName) {
  ObjectState initial{"event", bManualReset ? 1 : 0, bInitialState ? 1 : 0, 0, 0};
  bool existed = false;
  auto store = OpenStore(lpName, initial, true, &existed);
  if (!store) return nullptr;
  HANDLE h = AddObject<EventObject>(store);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  bool existed = false;
  auto store = OpenStore(lpName, ObjectState{"event"}, false, &existed);
  return store ? AddObject<EventObject>(store) : nullptr;
}

namespace {
BOOL SetEventState(HANDLE hEvent, long long signalled) {
  auto event = kov::detail::FindHandleAs<EventObject>(hEvent);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return event->store->Update([&](ObjectState& s) {
    s.b = signalled;
    return true;
  })
             ? TRUE
             : FALSE;
}
}  // namespace

BOOL SetEvent(HANDLE hEvent) { return SetEventState(hEvent, 1); }
BOOL ResetEvent(HANDLE hEvent) { return SetEventState(hEvent, 0); }

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto object = kov::detail::FindHandleAs<Waitable>(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  auto attempt = [&]() -> std::optional<DWORD> {
    switch (object->TryTake()) {
      case Take::kTaken: return WAIT_OBJECT_0;
      case Take::kAbandoned: return WAIT_ABANDONED;
      case Take::kFailed: SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED;
      case Take::kBusy: break;
    }
    return std::nullopt;
  };
  if (auto done = attempt()) return *done;
  if (dwMilliseconds == 0) return WAIT_TIMEOUT;
  if (kov::CurrentClockMode() == kov::ClockMode::kVirtual && dwMilliseconds != INFINITE) {
    // The time passes at once; whoever runs on the clock (timers) may
    // satisfy the wait meanwhile.
    kov::AdvanceClock(dwMilliseconds);
    if (auto done = attempt()) return *done;
    return WAIT_TIMEOUT;
  }
  // Real time, or an endless wait: poll until another thread or process of
  // the machine satisfies it.
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec pause{0, 1000000L};
    nanosleep(&pause, nullptr);
    if (auto done = attempt()) return *done;
    if (dwMilliseconds == INFINITE) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long elapsed =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (elapsed >= static_cast<long long>(dwMilliseconds)) return WAIT_TIMEOUT;
  }
}

// ---- Debug output ---------------------------------------------------------------

namespace {

struct DebugTexts {
  std::mutex lock;
  std::vector<std::u16string> texts;
};

DebugTexts& Debug() {
  static DebugTexts debug;
  return debug;
}

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  std::lock_guard<std::mutex> guard(Debug().lock);
  Debug().texts.emplace_back(lpOutputString);
}

namespace kov {

std::vector<std::u16string> DebugOutput() {
  std::lock_guard<std::mutex> guard(Debug().lock);
  return Debug().texts;
}

void ClearDebugOutput() {
  std::lock_guard<std::mutex> guard(Debug().lock);
  Debug().texts.clear();
}

}  // namespace kov
