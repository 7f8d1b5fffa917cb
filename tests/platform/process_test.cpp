// The simulated process, its snapshot, the launch log, and named kernel
// objects shared by the processes of one machine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/strings.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sysinfo.h"

namespace {

struct ProcessReset {
  ~ProcessReset() {
    kov::ResetCurrentProcess();
    kov::SetLaunchAnswer(kov::LaunchAnswer{});
  }
};

std::vector<std::pair<DWORD, std::u16string>> Snapshot() {
  std::vector<std::pair<DWORD, std::u16string>> out;
  HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(h, &e); more; more = Process32NextW(h, &e))
    out.emplace_back(e.th32ProcessID, std::u16string(e.szExeFile));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(h);
  return out;
}

TEST(Process, IdentityIsSettableAndTheSnapshotListsTheMachine) {
  kov::TestMachineRoot root;
  ProcessReset reset;
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(kov::CurrentProcess().exeName, "platform_tests.exe");

  kov::SetCurrentProcess("rundll32.exe", 4321);
  ASSERT_TRUE(kov::AddMachineProcess("explorer.exe", 1200));
  ASSERT_TRUE(kov::AddMachineProcess("winword.exe", 900));
  // The running spooler service is listed too; the service tests check it.
  auto list = Snapshot();
  std::erase_if(list, [](const auto& e) { return e.second == u"spoolsv.exe"; });
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], std::make_pair(DWORD{4321}, std::u16string(u"rundll32.exe")));  // the process itself first
  EXPECT_EQ(list[1], std::make_pair(DWORD{900}, std::u16string(u"winword.exe")));
  EXPECT_EQ(list[2], std::make_pair(DWORD{1200}, std::u16string(u"explorer.exe")));
  EXPECT_TRUE(kov::RemoveMachineProcess(900));
  list = Snapshot();
  std::erase_if(list, [](const auto& e) { return e.second == u"spoolsv.exe"; });
  EXPECT_EQ(list.size(), 2u);

  PROCESSENTRY32W small{};
  small.dwSize = 8;
  HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_FALSE(Process32FirstW(h, &small));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  CloseHandle(h);
}

TEST(Process, Wow64FlagOfTheProcess) {
  kov::TestMachineRoot root;  // a 64-bit machine
  ProcessReset reset;
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64);
  kov::SetCurrentProcess("", 0, true, true);  // a 32-bit build of the program
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_INTEL);
  GetNativeSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
}

TEST(Process, LaunchesAreRecordedNotRun) {
  kov::TestMachineRoot root;
  ProcessReset reset;
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, u"open", u"C:\\Drivers\\setup.exe",
                                                     u"/quiet\t/x", u"C:\\Drivers", SW_SHOW)),
            42);
  kov::LaunchAnswer answer;
  answer.shellResult = 2;  // file not found
  answer.exitCode = 7;
  kov::SetLaunchAnswer(answer);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, nullptr, u"missing.exe", nullptr, nullptr, 0)), 2);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  WCHAR cmd[] = u"monitor.exe -exit";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), WAIT_OBJECT_0);  // it ran at once
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  answer.createSucceeds = false;
  answer.createError = ERROR_ACCESS_DENIED;
  kov::SetLaunchAnswer(answer);
  EXPECT_FALSE(CreateProcessW(u"C:\\x.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  const auto log = kov::ReadLaunchLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].call, "ShellExecuteW");
  EXPECT_EQ(log[0].program, "C:\\Drivers\\setup.exe");
  EXPECT_EQ(log[0].arguments, "/quiet /x");  // a tab inside a field is a blank
  EXPECT_EQ(log[0].show, SW_SHOW);
  EXPECT_EQ(log[0].operation, "open");
  EXPECT_EQ(log[0].folder, "C:\\Drivers");
  EXPECT_EQ(log[2].call, "CreateProcessW");
  EXPECT_EQ(log[2].arguments, "monitor.exe -exit");
  EXPECT_EQ(log[2].show, SW_HIDE);
  EXPECT_EQ(log[3].program, "C:\\x.exe");  // a refused launch is logged too
}

TEST(NamedObjects, MutexWithinOneProcess) {
  kov::TestMachineRoot root;
  HANDLE a = CreateMutexW(nullptr, TRUE, u"Global\\SetupMutex");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexW(nullptr, FALSE, u"SetupMutex");  // the prefix names the same space
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // the owner enters again
  EXPECT_TRUE(ReleaseMutex(b));
  EXPECT_TRUE(ReleaseMutex(a));
  EXPECT_FALSE(ReleaseMutex(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"SetupMutex"), nullptr);  // another kind
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"SetupMutex"), nullptr);  // gone with its last handle
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
}

// A state file's temporary that a killed process left goes when a process
// next opens a named object (its first write to the machine); one of a
// running process stays.
TEST(NamedObjects, StateTemporariesOfKilledProcessesAreRemoved) {
  kov::TestMachineRoot root;
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string folder = root.Path() + "/objects/";
  const std::string dead = folder + "n_kovsetup.state.tmp" + std::to_string(child) + "_0";
  const std::string live = folder + "n_kovsetup.state.tmp" + std::to_string(getppid()) + "_0";
  std::filesystem::create_directories(folder);
  for (const std::string& path : {dead, live}) std::ofstream(path) << "mutex 0 0 0 0\n";
  HANDLE first = CreateMutexW(nullptr, FALSE, u"kovsetup");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  CloseHandle(first);
}

// A child process of the same machine holds the monitor's mutex and waits for
// the exit event, as the status monitor does; the parent sees the mutex,
// signals the event and sees the mutex gone.
TEST(NamedObjects, SharedBetweenProcessesOfOneMachine) {
  kov::TestMachineRoot root;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"TUStatusMonitor_");
    HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, u"EXIT_MONITOR");
    const char byte = mutex && exit ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    const DWORD waited = WaitForSingleObject(exit, 10000);
    CloseHandle(mutex);
    CloseHandle(exit);
    _exit(waited == WAIT_OBJECT_0 ? 0 : 2);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, u"TUStatusMonitor_");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(WaitForSingleObject(seen, 0), WAIT_TIMEOUT);  // the monitor owns it
  HANDLE exit = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"EXIT_MONITOR");
  ASSERT_NE(exit, nullptr);
  ASSERT_TRUE(SetEvent(exit));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The monitor ended without releasing: the next owner hears it abandoned.
  EXPECT_EQ(WaitForSingleObject(seen, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(seen));
  CloseHandle(seen);
  CloseHandle(exit);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"TUStatusMonitor_"), nullptr);
  close(ready[0]);
  close(ready[1]);
}

TEST(NamedObjects, AutoResetEventWakesOneWait) {
  kov::TestMachineRoot root;
  HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);  // unnamed, signalled
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // reset by the first wait
  SetEvent(e);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
  CloseHandle(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
}

}  // namespace
