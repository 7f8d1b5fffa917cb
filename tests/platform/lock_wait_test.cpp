// A wait for a lock file another holder has: it sleeps in the kernel (the
// kernel's table of locks lists it as a waiter) and takes the lock when the
// holder lets go; it says what it waits for once, and only after a quiet
// second of waiting.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/host_io.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the kernel's table of locks lists a blocked waiter ("->") on the
// file behind fd.
bool KernelListsAWaiter(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::istringstream lines(ReadText("/proc/locks"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
  return false;
}

// Standard error of this process into a file while it lives.
class CapturedError {
 public:
  explicit CapturedError(const fs::path& file) {
    std::fflush(stderr);
    m_saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedError() {
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
  }

 private:
  int m_saved = -1;
};

// A holder lets go once the waiter sleeps in the kernel (and, in a row that
// says so, a while later, still within the second): the waiter takes the
// lock and says nothing. A holder that keeps it longer hears of it once,
// a second or more into the wait, with the lock file and the holder named.
TEST(LockWait, TheWaitSleepsInTheKernelAndIsSaidOnlyAfterAQuietSecond) {
  const struct {
    int holdOnMs;  // after the waiter is seen waiting; -1: until it says so
    bool said;
  } rows[] = {
      /* 0*/ {0, false},
      /* 1*/ {300, false},
      /* 2*/ {-1, true},
  };
  char tmpl[] = "/tmp/kov_lock_wait.XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  const std::string lock = (dir / "spooler.lock").string();
  const fs::path err = dir / "err.txt";
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int waiter = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_GE(waiter, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::atomic<bool> taken{false};
    Clock::time_point began;
    bool seenWaiting = false;
    std::string said;
    Clock::duration saidAfter{};
    {
      CapturedError capture(err);
      began = Clock::now();
      std::thread wait([&] { taken = kov::detail::FlockWaiting(waiter, LOCK_EX, lock); });
      for (int tries = 0; tries < 2000 && !seenWaiting; ++tries) {
        seenWaiting = KernelListsAWaiter(holder);
        if (!seenWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (rows[i].holdOnMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rows[i].holdOnMs));
      for (int tries = 0; rows[i].holdOnMs < 0 && tries < 3000 && said.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::fflush(stderr);
        said = ReadText(err);
        saidAfter = Clock::now() - began;
      }
      ::close(holder);  // lets go
      wait.join();
    }
    EXPECT_TRUE(seenWaiting) << "row " << i << ": the waiter never slept in the kernel";
    EXPECT_TRUE(taken) << "row " << i;
    said = ReadText(err);
    if (rows[i].said) {
      const std::string expected = "waiting for the lock " + lock + ", held by process " + std::to_string(::getpid());
      EXPECT_NE(said.find(expected), std::string::npos) << "row " << i << "\n" << said;
      EXPECT_EQ(said.find("waiting for"), said.rfind("waiting for")) << "row " << i << ": said twice\n" << said;
      EXPECT_GE(saidAfter, std::chrono::milliseconds(1000)) << "row " << i << ": said before a quiet second";
    } else {
      EXPECT_EQ(said, "") << "row " << i;
    }
    ::close(waiter);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
