// Commands started with standard input closed, as cron or a service manager
// may start them: the first file they open gets descriptor 0, which for
// each of these commands is the lock file of the first store it takes. That
// lock is taken as any other: while another process holds it, the command
// says it waits and goes on only once the holder has let go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovui;

// Another process holding the lock file from its making until the command
// has said on standard error (the file said) that it waits for it. The bound
// only keeps a command that never waits from hanging the test.
class Holder {
 public:
  Holder(const std::string& lock, const std::string& said) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      [[maybe_unused]] const ssize_t told = ::write(ready[1], "1", 1);
      for (int i = 0; i < 6000 && host_test::ReadFile(said).find("waiting for the lock") == std::string::npos; ++i)
        ::usleep(10000);
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  bool held() const { return m_held; }

 private:
  pid_t m_pid = -1;
  bool m_held = false;
};

// The printer's own lock (its settings), named after the printer.
std::string PrinterLock(const KeptMachine& m) {
  for (const auto& e : fs::directory_iterator(m.path + "/locks"))
    if (e.path().filename().string().rfind("printer-", 0) == 0) return e.path().filename().string();
  return "printer-?.lock";
}

TEST(ClosedInput, TheFirstLockACommandTakesIsWaitedForWhileAnotherProcessHoldsIt) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(host_test::MakeMachine(m));
  const std::string printer = "--printer \"TLX-R102(KOVZ)(E)\" ";
  const struct {
    const std::string& program;
    std::string args;
    std::string lock;  // in locks/: the first the command takes
  } rows[] = {
      /*0*/ {kKovmachine, "list printers", "spooler.lock"},
      /*1*/ {kKovprint, printer + m.path + "/printer_job.ini -o " + m.path + "/out.kovz", "spooler.lock"},
      /*2*/ {kKovui, printer + "--set PIDX_bDarkness=12", PrinterLock(m)},
      /*3*/ {kKovmachine, "usb add --model TLX-R102 --lang KOVA --dpi 203", "devices.lock"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string lock = m.path + "/locks/" + rows[i].lock;
    fs::remove(m.ErrFile());
    Outcome o;
    {
      Holder holder(lock, m.ErrFile().string());
      ASSERT_TRUE(holder.held()) << "row " << i;
      o = m.Run(rows[i].program, rows[i].args + " 0<&-");
    }
    EXPECT_EQ(o.code, 0) << "row " << i << ": " << o.err;
    EXPECT_NE(o.err.find("waiting for the lock " + lock), std::string::npos) << "row " << i << ": " << o.err;
  }
}

}  // namespace
