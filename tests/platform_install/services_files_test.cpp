// The service manager's spooler, file search, WOW64 redirection, the shell
// calls and cabinets (made with gcab here, never committed).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/base/sync.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/file_search.h"
#include "platform/kernel/files.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/wow64.h"
#include "platform/services/services.h"
#include "platform/setupapi/cabinet.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "tests/platform_install/test_support.h"
#include "tests/support/bounded.h"

namespace {

using kovtest::HasFile;
using kovtest::PutFile;

// Returns 0 when the status query fails, which matches no SERVICE_ state.
DWORD QueryState(SC_HANDLE s) {
  SERVICE_STATUS st{};
  return QueryServiceStatus(s, &st) ? st.dwCurrentState : 0;
}

// The pending states last a set time: on the virtual clock the checks inside
// that time cannot be overtaken by a busy machine.
TEST(ServicesTest, SpoolerGoesThroughPendingStatesAndIsGoneWhileStopped) {
  kov::TestMachineRoot machine;
  // Sleep advances the virtual clock, so the delays set below are passed exactly however busy the
  // machine is.
  kov::SetClockMode(kov::ClockMode::kVirtual);
  // The destructor puts the real clock back on every exit from the test, including an ASSERT
  // failure.
  struct RealTimeAgain {
    ~RealTimeAgain() { kov::SetClockMode(kov::ClockMode::kReal); }
  } realTimeAgain;
  // The stop takes 40 ms and the start 60 ms. The sleeps of 60 and 80 below pass each of them.
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.startDelayMs = 60, .stopDelayMs = 40}));
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(m, nullptr);
  // An unknown service name fails with ERROR_SERVICE_DOES_NOT_EXIST.
  EXPECT_EQ(OpenServiceW(m, u"Fax", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  // The service name matches in any case: "spooler" and "Spooler" both open it.
  SC_HANDLE s = OpenServiceW(m, u"spooler", SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
  ASSERT_NE(s, nullptr);
  SC_HANDLE queryOnly = OpenServiceW(m, u"Spooler", SERVICE_QUERY_STATUS);
  SERVICE_STATUS st{};
  // This handle holds only SERVICE_QUERY_STATUS, so a stop control is refused with
  // ERROR_ACCESS_DENIED.
  EXPECT_FALSE(ControlService(queryOnly, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_EQ(QueryState(s), SERVICE_RUNNING);
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  // The image name also matches in any case, and the process stays listed for the whole
  // stop-pending time.
  EXPECT_TRUE(kov::ServiceImageRunning("SPOOLSV.EXE"));  // still there while stopping
  Sleep(60);
  EXPECT_EQ(QueryState(s), SERVICE_STOPPED);
  EXPECT_FALSE(kov::ServiceImageRunning("spoolsv.exe"));
  // Every spooler call fails while it is down.
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  // A second stop on a stopped service fails with ERROR_SERVICE_NOT_ACTIVE.
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(QueryState(s), SERVICE_START_PENDING);
  // A start while one is still pending counts as already running.
  EXPECT_FALSE(StartServiceW(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  Sleep(80);
  EXPECT_EQ(QueryState(s), SERVICE_RUNNING);
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &h, nullptr));
  ClosePrinter(h);

  // One that never starts falls back to stopped.
  ASSERT_TRUE(kov::SetServiceSettings(kov::kSpoolerService, {.neverStarts = true}));
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(StartServiceW(s, 0, nullptr));
  // With neverStarts, the start call still succeeds, but the state falls straight back to stopped.
  EXPECT_EQ(QueryState(s), SERVICE_STOPPED);
  for (SC_HANDLE x : {s, queryOnly, m}) EXPECT_TRUE(CloseServiceHandle(x));
}

// Whether the kernel's table of locks lists process pid waiting ("->") for
// a lock.
bool WaitsForALock(pid_t pid) {
  // In /proc/locks a waiting request has "->" as its second field, followed by the kind, mode,
  // access and the waiter's pid. Lines of held locks lack the arrow, so their fields shift, and
  // the arrow check skips them.
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, arrow, kind, mode, access, owner;
    if (fields >> id >> arrow >> kind >> mode >> access >> owner && arrow == "->" && owner == std::to_string(pid))
      return true;
  }
  return false;
}

// A spooler another process restarts is waited for: a call that finds it
// down meanwhile goes on once the restart has ended. The restarting
// process's own calls never wait for its own restart, and a spooler stopped
// without one fails the calls at once.
TEST(ServicesTest, ACallWaitsOutARestartAnotherProcessMakes) {
  kov::TestMachineRoot machine;
  // The restart object lives in this process until it is reset below; the forked child sees it as
  // another process's restart.
  auto restart = std::make_unique<kov::SpoolerRestart>();
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  // Its own restart: the call fails at once, as for a stopped spooler.
  auto ownCall = std::make_shared<bool>(true);
  // The call runs under a time bound, so a call that waited on its own restart would fail here
  // instead of hanging. The shared flag outlives a thread left behind.
  ASSERT_TRUE(kovtest::FinishesWithin(std::chrono::seconds(30), [ownCall] { *ownCall = kov::SpoolerAvailable(); }));
  EXPECT_FALSE(*ownCall);
  const pid_t child = ::fork();
  if (child == 0) {
    HANDLE h = nullptr;
    ::_exit(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &h, nullptr) ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  bool waiting = false, ended = false;
  // Polls for at most about five seconds, one millisecond per try, until the child either shows up
  // as a lock waiter or has already exited.
  for (int tries = 0; tries < 5000 && !waiting && !ended; ++tries) {
    waiting = WaitsForALock(child);
    // A WNOHANG wait that reaps the child also fills status, so the message below can show how it
    // ended.
    ended = !waiting && ::waitpid(child, &status, WNOHANG) == child;
    if (!waiting && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting) << "the call did not wait for the restart; it ended with " << status;
  // The spooler is set running before the restart ends, so the waiting call, once released, finds
  // it up and succeeds.
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_RUNNING));
  restart.reset();
  // If the child was reaped in the poll loop, waiting again would fail, so this waits only when it
  // has not ended.
  if (!ended) ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // With no restart in progress, a stopped spooler fails the call at once with
  // RPC_S_SERVER_UNAVAILABLE.
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_RUNNING));
}

TEST(FilesTest, WildcardSearchSortsAndMatchesWithoutCase) {
  kov::TestMachineRoot machine;
  const std::string repo = "C:\\Windows\\System32\\DriverStore\\FileRepository\\";
  // The folders are created in an order other than the expected listing order, so the listing
  // checks that results are sorted.
  for (const char* f : {"ntprint.inf_amd64_9\\a", "NTPRINT.inf_amd64_1\\a", "prnms001.inf_x\\a"})
    ASSERT_TRUE(PutFile(repo + f));
  WIN32_FIND_DATAW fd{};
  HANDLE h = FindFirstFileW(kov::Utf8ToUtf16(repo + "ntprint*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Folders created by PutFile come back as directories, and the first one is the one ending in 1,
  // ahead of the one ending in 9.
  EXPECT_EQ(std::u16string(fd.cFileName), u"NTPRINT.inf_amd64_1");
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_TRUE(FindNextFileW(h, &fd));
  EXPECT_EQ(std::u16string(fd.cFileName), u"ntprint.inf_amd64_9");
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  // A pattern that matches nothing gives INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND, not an
  // empty search.
  EXPECT_EQ(FindFirstFileW(kov::Utf8ToUtf16(repo + "*.cab").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // "*.*" matches a name with no dot, and '?' needs exactly one character, so it does not match an
  // empty name.
  const struct {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  } rows[] = {{u"*.cab", u"DRIVER.CAB", true}, {u"n?print*", u"ntprint.inf", true},
              {u"*.*", u"noext", true},         {u"a*b*c", u"aXbYc", true},
              {u"a*b*c", u"aXbY", false},       {u"?", u"", false}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(kov::WildcardMatch(rows[i].pattern, rows[i].name), rows[i].match) << "row " << i;
}

TEST(FilesTest, Wow64RedirectsSystem32PerThreadExceptTheSpoolFolder) {
  kov::MachineSettings settings;
  settings.wow64 = true;
  kov::TestMachineRoot machine(settings);
  // With wow64 set, a System32 path in any case is redirected to SysWOW64, so that folder must
  // exist first.
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Windows\\SysWOW64"));
  ASSERT_TRUE(PutFile("C:\\Windows\\system32\\x.dll", "wow"));
  EXPECT_EQ(kovtest::ReadFile("C:\\Windows\\SysWOW64\\x.dll"), "wow");  // redirected
  // The spool folder under System32 is left out of the redirection.
  EXPECT_EQ(kov::HostPath("C:\\Windows\\System32\\spool\\drivers").find("SysWOW64"), std::string::npos);
  PVOID old = nullptr;
  // Turns redirection off for this thread only; old keeps the value that the revert call needs.
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
  EXPECT_EQ(kovtest::ReadFile("C:\\Windows\\system32\\x.dll"), "");
  ASSERT_TRUE(PutFile("C:\\Windows\\system32\\y.dll", "native"));
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
  EXPECT_TRUE(HasFile("C:\\Windows\\SysWOW64\\x.dll"));
  // After the revert, the file written with redirection off can no longer be reached through
  // system32.
  EXPECT_FALSE(HasFile("C:\\Windows\\system32\\y.dll"));
  {
    // Inside the scope, paths resolve without redirection, and the file is seen again.
    kov::detail::NativePathScope native;
    EXPECT_TRUE(HasFile("C:\\Windows\\system32\\y.dll"));
  }
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, TRUE));
  // With wow64 on, Program Files resolves to the x86 folder.
  EXPECT_EQ(std::u16string(folder), u"C:\\Program Files (x86)");
}

TEST(ShellTest, VersionNumbersAndRecordedRestart) {
  kov::MachineSettings settings;
  settings.majorVersion = 6;
  settings.minorVersion = 1;
  settings.buildNumber = 7601;
  kov::TestMachineRoot machine(settings);
  DWORD major = 0, minor = 0, build = 0;
  RtlGetNtVersionNumbers(&major, &minor, &build);
  EXPECT_EQ(major, 6u);
  EXPECT_EQ(minor, 1u);
  // The low 16 bits carry the build, 0x1DB1 = 7601, and the high nibble is set to 0xF.
  EXPECT_EQ(build, 0xF0001DB1u);
  // Without the shutdown privilege the request is refused and not recorded.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  // TRUE disables every privilege in the token, so the reboot request below is refused.
  ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  // SeDebugPrivilege has no value here, so the lookup fails; only the shutdown name resolves.
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeDebugPrivilege", &privileges.Privileges[0].Luid));
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // Even when the call succeeds, the last error must be ERROR_SUCCESS, which shows that every
  // requested privilege was assigned.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(CloseHandle(token));
  ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  // The log records the enabled privilege and then the request. flags 0x00000002 is EWX_REBOOT.
  EXPECT_EQ(kov::ExitWindowsRequests(),
            (std::vector<std::string>{"privilege SeShutdownPrivilege enabled", "flags=0x00000002 reason=0x00000000"}));
  // A token opened for reading only cannot change it.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // A token opened without TOKEN_ADJUST_PRIVILEGES cannot be changed.
  EXPECT_FALSE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
  CloseHandle(token);
}

// Cabinet handler: extracts the names in the wanted list into C:\out.
struct CabRun {
  // Size of each file seen, keyed by its name in the cabinet.
  std::map<std::u16string, DWORD> seen;
  std::vector<std::u16string> wanted;
};
// Only file-in-cabinet notifications are acted on; every other one is answered with ERROR_SUCCESS.
// A wanted name gets its target path written into the notification and FILEOP_DOIT. Any other name
// gets FILEOP_SKIP, but its size is still recorded.
UINT CabHandler(PVOID context, UINT notification, UINT_PTR p1, UINT_PTR) {
  auto* run = static_cast<CabRun*>(context);
  if (notification != SPFILENOTIFY_FILEINCABINET) return ERROR_SUCCESS;
  auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(p1);
  run->seen[info->NameInCabinet] = info->FileSize;
  for (const std::u16string& w : run->wanted) {
    if (w != info->NameInCabinet) continue;
    const std::u16string target = u"C:\\out\\" + w;
    // The target is cut to MAX_PATH units, the size of FullTargetName, and always terminated.
    kov::U16CopyTruncated(info->FullTargetName, MAX_PATH, target);
    return FILEOP_DOIT;
  }
  return FILEOP_SKIP;
}

TEST(CabinetTest, IteratesAGcabCabinetAndExtractsWhatTheHandlerAsks) {
  // GCAB_PROGRAM is empty or holds "NOTFOUND" when the tool was not found, so the test is skipped
  // instead of failing.
  if (std::string(GCAB_PROGRAM).empty() || std::string(GCAB_PROGRAM).find("NOTFOUND") != std::string::npos)
    GTEST_SKIP() << "gcab is not installed (scripts/deps.sh installs it)";
  kov::TestMachineRoot machine;
  ASSERT_TRUE(PutFile("C:\\src\\unidrv.dll", std::string(5000, 'u')));
  ASSERT_TRUE(PutFile("C:\\src\\other.txt", "other"));
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\out"));
  const std::string cab = kov::HostPath("C:\\Windows\\driver.cab");
  const std::string cmd = std::string(GCAB_PROGRAM) + " -c -z -n " + cab + " " + kov::HostPath("C:\\src\\unidrv.dll") +
                          " " + kov::HostPath("C:\\src\\other.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  CabRun run;
  run.wanted = {u"unidrv.dll"};
  // The path is given in upper case although the file was created in lower case, so the lookup
  // must ignore case.
  ASSERT_TRUE(SetupIterateCabinetW(u"C:\\Windows\\DRIVER.CAB", 0, CabHandler, &run)) << GetLastError();
  // Both files are reported to the handler, but only the wanted one is written out.
  EXPECT_EQ(run.seen.size(), 2u);
  EXPECT_EQ(run.seen[u"unidrv.dll"], 5000u);
  EXPECT_EQ(kovtest::ReadFile("C:\\out\\unidrv.dll"), std::string(5000, 'u'));
  EXPECT_FALSE(HasFile("C:\\out\\other.txt"));

  ASSERT_TRUE(PutFile("C:\\Windows\\bad.cab", "MSCF but not really"));
  // A file that starts with the signature bytes but is not a valid cabinet fails.
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\Windows\\bad.cab", 0, CabHandler, &run));
  EXPECT_FALSE(SetupIterateCabinetW(u"C:\\Windows\\none.cab", 0, CabHandler, &run));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A folder listing and a cabinet read at a link planted in the root: a
// folder link lists nothing of what it leads to, a link in a folder is
// listed as a link, drive D: (the package) is listed as it is, and a
// cabinet that is a link out of the root or a FIFO is refused at once and
// named, not read or waited on.
TEST(FilesTest, ListingsAndCabinetsFollowNoLinkPlantedInTheRoot) {
  namespace fs = std::filesystem;
  kov::TestMachineRoot machine;
  // The outside folder sits next to the root, so anything the calls read or list there has come
  // through a link.
  const fs::path root = machine.Path(), outside = root.string() + ".outside";
  fs::create_directories(outside);
  { std::ofstream(outside / "secret.txt") << "secret"; }
  { std::ofstream(outside / "outside.cab") << "MSCF but not really"; }
  ASSERT_TRUE(PutFile("C:\\d\\a.txt", "a"));
  // The planted links cover a file link, a folder link at C:\out, the package folder as a link,
  // and a cabinet link. A FIFO is added as well, to check that a read does not block on it.
  fs::create_symlink(outside / "secret.txt", kov::HostPath("C:\\d\\link.txt"));
  fs::create_directory_symlink(outside, kov::HostPath("C:\\out"));
  fs::create_directory_symlink(outside, root / "d");  // the package as D:
  fs::create_symlink(outside / "outside.cab", kov::HostPath("C:\\d\\link.cab"));
  ASSERT_EQ(::mkfifo(kov::HostPath("C:\\d\\fifo.cab").c_str(), 0600), 0);
  const struct {
    const char16_t* pattern;
    const char16_t* first;  // the first name found, or null: none (and the error)
    DWORD attributes;
    DWORD lastError;
  } listings[] = {
      /*0*/ {u"C:\\d\\a*", u"a.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      /*1*/ {u"C:\\d\\link*", u"link.cab", FILE_ATTRIBUTE_REPARSE_POINT, 0},
      /*2*/ {u"C:\\out\\*", nullptr, 0, ERROR_PATH_NOT_FOUND},
      /*3*/ {u"D:\\secret*", u"secret.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
  };
  // A row with a null first name must fail with the given error. Any other row checks the first
  // name and its exact attributes.
  for (std::size_t i = 0; i < std::size(listings); ++i) {
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(listings[i].pattern, &fd);
    // The message prints the name found if the call wrongly succeeded, and that handle is then
    // closed so it does not leak.
    if (listings[i].first == nullptr) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "row " << i << ": " << kov::Utf16ToUtf8(fd.cFileName);
      EXPECT_EQ(GetLastError(), listings[i].lastError) << "row " << i;
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
      continue;
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "row " << i;
    EXPECT_EQ(std::u16string(fd.cFileName), listings[i].first) << "row " << i;
    EXPECT_EQ(fd.dwFileAttributes, listings[i].attributes) << "row " << i;
    FindClose(h);
  }
  const struct {
    const char16_t* cabinet;
    const char* named;  // Windows path named among the files that could not be read
    const char* why;
  } cabinets[] = {
      /*0*/ {u"C:\\d\\link.cab", "C:\\d\\link.cab", "a link"},
      /*1*/ {u"C:\\d\\fifo.cab", "C:\\d\\fifo.cab", "not a regular file"},
  };
  for (std::size_t i = 0; i < std::size(cabinets); ++i) {
    // The result is shared with a thread that could outlive a blocked call. Its starting value
    // TRUE means a call that never ran counts as a failure.
    auto result = std::make_shared<std::pair<BOOL, DWORD>>(TRUE, 0);
    ASSERT_TRUE(kovtest::FinishesWithin(std::chrono::seconds(10), [result, cab = cabinets[i].cabinet] {
      CabRun run;
      result->first = SetupIterateCabinetW(cab, 0, CabHandler, &run);
      result->second = GetLastError();
    })) << "row " << i << " blocked";
    EXPECT_FALSE(result->first) << "row " << i;
    EXPECT_EQ(result->second, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "row " << i;
    bool named = false;
    // Refused files are recorded with their host path and a reason, and the reason must contain
    // the row's text.
    for (const auto& f : kov::detail::UnreadableFiles())
      named = named || (f.path == kov::HostPath(cabinets[i].named) && f.why.find(cabinets[i].why) != std::string::npos);
    EXPECT_TRUE(named) << "row " << i;
  }
  fs::remove_all(outside);
}

}  // namespace

namespace {

TEST(ShellFilesTest, FileOperationsExpandWildcardsAndStopAtTheFirstFailure) {
  kov::TestMachineRoot machine;
  for (const char* f : {"C:\\Program Files\\TUMonitorService\\a.exe", "C:\\Program Files\\TUMonitorService\\b.ini",
                        "C:\\Program Files\\TUMonitorService\\sub\\c.dat"})
    ASSERT_TRUE(PutFile(f));
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_COPY;
  // pFrom and pTo are lists ending in an extra null, as SHFileOperationW needs.
  op.pFrom = u"C:\\Program Files\\TUMonitorService\\*.*\0";
  op.pTo = u"C:\\Backup\0";
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
  // "*.*" also matches the sub folder, so the copy takes it and c.dat with it.
  ASSERT_EQ(SHFileOperationW(&op), 0);
  EXPECT_TRUE(HasFile("C:\\Backup\\sub\\c.dat"));
  op.wFunc = FO_DELETE;
  op.pTo = nullptr;
  // With FOF_FILESONLY, the wildcard delete removes only files and leaves the sub folder and its
  // contents.
  op.fFlags |= FOF_FILESONLY;
  ASSERT_EQ(SHFileOperationW(&op), 0);
  EXPECT_FALSE(HasFile("C:\\Program Files\\TUMonitorService\\a.exe"));
  EXPECT_TRUE(HasFile("C:\\Program Files\\TUMonitorService\\sub\\c.dat"));  // folders stay with FOF_FILESONLY
  op.pFrom = u"C:\\Program Files\\TUMonitorService\\*.exe\0";
  // After the delete, no .exe is left, so the wildcard expands to nothing and the call returns
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(SHFileOperationW(&op), ERROR_FILE_NOT_FOUND);
}

// Every shell file operation and CopyFileW go through the file layer: no link
// planted in the machine root is followed, copies are whole, and a delete
// removes only regular files and folders. Each row plants its links, runs one
// call and checks that it is refused or done as the row says, that every link
// still stands where it was, and that nothing outside the root changed.
TEST(ShellFilesTest, FileOperationsFollowNoLinkPlantedInTheRoot) {
  namespace fs = std::filesystem;
  kov::TestMachineRoot machine;
  // A separate temporary folder outside the root, holding what the planted links point to.
  char outsideTemplate[] = "/tmp/kov_outside_XXXXXX";
  ASSERT_NE(mkdtemp(outsideTemplate), nullptr);
  const fs::path outside = outsideTemplate;
  auto host = [](const char* windowsPath) { return fs::path(kov::HostPath(windowsPath)); };
  // What lies outside the root: each name with its content (or its target).
  auto snapshot = [&outside] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(outside)) {
      const fs::file_status st = e.symlink_status();
      std::string content = fs::is_symlink(st) ? "-> " + fs::read_symlink(e.path()).string() : "";
      if (fs::is_regular_file(st)) {
        std::ifstream in(e.path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
      }
      out[e.path().string()] = content;
    }
    return out;
  };
  // Runs one shell operation with every prompt turned off, so no call waits for input.
  auto op = [](UINT func, const char16_t* from, const char16_t* to) {
    SHFILEOPSTRUCTW o{};
    o.wFunc = func;
    o.pFrom = from;
    o.pTo = to;
    o.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    return SHFileOperationW(&o);
  };
  auto copyFile = [](const char16_t* from, const char16_t* to) {
    // Returns 0 on success or the last error, so a row's result works the same way for both kinds
    // of call.
    return CopyFileW(from, to, FALSE) ? 0 : static_cast<int>(GetLastError());
  };

  struct Row {
    const char* what;
    std::function<int()> call;
    bool done;                        // the call succeeds
    std::vector<std::string> links;   // Windows paths that must still be links
    std::vector<std::string> absent;  // Windows paths that must not exist
    std::vector<std::string> present; // Windows paths that must be regular files
  };
  // Rows that copy or move a folder holding a link fail as a whole, yet the regular files in it
  // arrive, and the link is neither carried over nor removed. A plain delete also leaves the other
  // links in place.
  const Row rows[] = {
      {"rename of a link to a file outside", [=] { return op(FO_RENAME, u"C:\\d\\link.txt\0", u"C:\\d\\moved.txt\0"); },
       false, {"C:\\d\\link.txt"}, {"C:\\d\\moved.txt"}, {}},
      {"rename into a folder link out of the root",
       [=] { return op(FO_RENAME, u"C:\\d\\a.txt\0", u"C:\\out\\a.txt\0"); }, false, {"C:\\out"}, {},
       {"C:\\d\\a.txt"}},
      {"rename over a link", [=] { return op(FO_RENAME, u"C:\\d\\a.txt\0", u"C:\\d\\link.txt\0"); }, false,
       {"C:\\d\\link.txt"}, {}, {"C:\\d\\a.txt"}},
      {"plain rename", [=] { return op(FO_RENAME, u"C:\\d\\a.txt\0", u"C:\\d\\b.txt\0"); }, true, {},
       {"C:\\d\\a.txt"}, {"C:\\d\\b.txt"}},
      {"copy into a folder link out of the root", [=] { return op(FO_COPY, u"C:\\d\\a.txt\0", u"C:\\out\0"); },
       false, {"C:\\out"}, {}, {"C:\\d\\a.txt"}},
      {"copy over a link at the name", [=] { return op(FO_COPY, u"C:\\d\\a.txt\0", u"C:\\e\0"); }, false,
       {"C:\\e\\a.txt"}, {}, {}},
      {"copy of a folder holding a link", [=] { return op(FO_COPY, u"C:\\d\0", u"C:\\copy\0"); }, false,
       {"C:\\d\\link.txt"}, {"C:\\copy\\d\\link.txt"}, {"C:\\copy\\d\\a.txt"}},
      {"move of a folder holding a link", [=] { return op(FO_MOVE, u"C:\\d\0", u"C:\\moved\0"); }, false,
       {"C:\\d\\link.txt"}, {"C:\\moved\\d\\link.txt"}, {"C:\\moved\\d\\a.txt"}},
      {"delete of a link to a file outside", [=] { return op(FO_DELETE, u"C:\\d\\link.txt\0", nullptr); }, false,
       {"C:\\d\\link.txt"}, {}, {}},
      {"delete of a folder link out of the root", [=] { return op(FO_DELETE, u"C:\\out\0", nullptr); }, false,
       {"C:\\out"}, {}, {}},
      {"delete of a folder holding links", [=] { return op(FO_DELETE, u"C:\\d\0", nullptr); }, false,
       {"C:\\d\\link.txt", "C:\\d\\deep"}, {"C:\\d\\a.txt"}, {}},
      {"plain delete", [=] { return op(FO_DELETE, u"C:\\d\\a.txt\0", nullptr); }, true, {"C:\\d\\link.txt"},
       {"C:\\d\\a.txt"}, {}},
      {"CopyFileW from a link to a file outside", [=] { return copyFile(u"C:\\d\\link.txt", u"C:\\d\\c.txt"); },
       false, {"C:\\d\\link.txt"}, {"C:\\d\\c.txt"}, {}},
      {"CopyFileW from a FIFO", [=] { return copyFile(u"C:\\d\\fifo", u"C:\\d\\c.txt"); }, false, {},
       {"C:\\d\\c.txt"}, {}},
      {"CopyFileW through a folder link", [=] { return copyFile(u"C:\\out\\secret.txt", u"C:\\d\\c.txt"); },
       false, {"C:\\out"}, {"C:\\d\\c.txt"}, {}},
      {"CopyFileW onto a link", [=] { return copyFile(u"C:\\d\\a.txt", u"C:\\e\\a.txt"); }, false,
       {"C:\\e\\a.txt"}, {}, {}},
      {"plain CopyFileW", [=] { return copyFile(u"C:\\d\\a.txt", u"C:\\d\\c.txt"); }, true, {"C:\\d\\link.txt"}, {},
       {"C:\\d\\c.txt"}},
  };
  for (const Row& row : rows) {
    // A fresh plant for each row.
    for (const char* folder : {"C:\\d", "C:\\e", "C:\\copy", "C:\\moved", "C:\\out"}) fs::remove_all(host(folder));
    fs::remove_all(outside);
    fs::create_directories(outside / "deep");
    { std::ofstream(outside / "secret.txt") << "secret"; }
    { std::ofstream(outside / "deep" / "kept.txt") << "kept"; }
    ASSERT_TRUE(PutFile("C:\\d\\a.txt", "a")) << row.what;
    fs::create_directories(host("C:\\e"));
    fs::create_symlink(outside / "secret.txt", host("C:\\d\\link.txt"));
    // C:\d\deep is a folder link, so a delete of C:\d must leave it standing and not empty the
    // outside folder.
    fs::create_directory_symlink(outside / "deep", host("C:\\d\\deep"));
    fs::create_directory_symlink(outside, host("C:\\out"));
    // C:\e\a.txt is a link with the name a copy into C:\e would take, so writing there would
    // change the outside file.
    fs::create_symlink(outside / "secret.txt", host("C:\\e\\a.txt"));
    ASSERT_EQ(mkfifo(host("C:\\d\\fifo").c_str(), 0600), 0) << row.what;
    // Taken after the plant and before the call, so the snapshot holds only the state the call
    // must not change.
    const auto before = snapshot();

    // The call owns what it uses, so one that blocked could be left behind.
    auto result = std::make_shared<int>(-1);
    ASSERT_TRUE(kovtest::FinishesWithin(std::chrono::seconds(10), [result, call = row.call] { *result = call(); }))
        << row.what << " blocked";
    // A success is 0 for both call kinds; any other value, the -1 start value included, counts as
    // a failure.
    EXPECT_EQ(*result == 0, row.done) << row.what << ": " << *result;
    for (const std::string& link : row.links)
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(host(link.c_str())))) << row.what << ": " << link;
    for (const std::string& gone : row.absent)
      EXPECT_FALSE(fs::exists(fs::symlink_status(host(gone.c_str())))) << row.what << ": " << gone;
    for (const std::string& file : row.present)
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host(file.c_str())))) << row.what << ": " << file;
    // Any write, delete or rename through a link changes this map, so equality shows that nothing
    // outside moved.
    EXPECT_EQ(snapshot(), before) << row.what;
  }
  fs::remove_all(outside);
}

TEST(ShellFilesTest, ShellLinkSavesWhatItStarts) {
  kov::TestMachineRoot machine;
  ASSERT_TRUE(kov::EnsureWindowsDirectory("C:\\Start"));
  // COM is initialized before the shell link object is created and uninitialized after both
  // interfaces are released.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  EXPECT_EQ(link->SetPath(u"C:\\Program Files\\TUMonitorService\\TUStatusMonitor.exe"), S_OK);
  EXPECT_EQ(link->SetArguments(u"/min"), S_OK);
  // A description with a line break is rejected, since the saved file is text with one entry per
  // line.
  EXPECT_EQ(link->SetDescription(u"bad\r\nline"), E_INVALIDARG);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  // The save goes through the IPersistFile interface obtained from the same link object.
  EXPECT_EQ(file->Save(u"C:\\Start\\TUStatusMonitor.lnk", TRUE), S_OK);
  file->Release();
  link->Release();
  CoUninitialize();
  const std::string text = kovtest::ReadFile("C:\\Start\\TUStatusMonitor.lnk");
  // The saved file lists the entries as "Name=value" lines ending in CR LF, path first and
  // arguments next.
  EXPECT_NE(text.find("Path=C:\\Program Files\\TUMonitorService\\TUStatusMonitor.exe\r\nArguments=/min\r\n"),
            std::string::npos)
      << text;
  void* other = nullptr;
  // An interface id passed as a class id is not a registered class, so creation fails with
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &other),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
