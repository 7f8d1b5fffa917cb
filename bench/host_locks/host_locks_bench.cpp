// Lock hand-overs between processes. Eight processes take one lock file in
// turn, twenty times each, holding it a millisecond: through the file
// layer's wait (FlockWaiting, which names the lock after a quiet second),
// beside a plain kernel wait (flock) and a wait that polls (a try, then 50 ms
// sleeps for the first second), each a whole run of child processes. And
// eight kovui --set at once on one printer of a machine, whole processes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 8;
constexpr int kTurnsEach = 20;

// A folder of this run, removed when the program ends.
struct BenchFolder {
  BenchFolder() {
    // A folder of this run alone, never one a link could be planted at.
    dir = kov::MakeTemporaryFolder("kov_host_locks");
    if (dir.empty()) std::abort();
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const fs::path& Folder() {
  static const BenchFolder folder;
  return folder.dir;
}

bool PlainWait(int fd, const std::string&) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The wait that polls so that it can name the lock after a second.
bool PollingWait(int fd, const std::string& file) {
  for (int waited = 0; waited < 1000; waited += 50) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const timespec step{0, 50 * 1000000L};
    ::nanosleep(&step, nullptr);
  }
  return PlainWait(fd, file);
}

bool LayerWait(int fd, const std::string& file) { return kov::detail::FlockWaiting(fd, LOCK_EX, file); }

using Wait = bool (*)(int, const std::string&);

// kProcesses children, each taking the lock kTurnsEach times through wait
// and holding it a millisecond.
void HandOvers(benchmark::State& state, Wait wait) {
  const std::string lock = (Folder() / "store.lock").string();
  for (auto _ : state) {
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        for (int turn = 0; turn < kTurnsEach; ++turn) {
          if (fd < 0 || !wait(fd, lock)) ::_exit(1);
          const timespec held{0, 1000000L};
          ::nanosleep(&held, nullptr);
          ::flock(fd, LOCK_UN);
        }
        ::_exit(0);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("a child failed");
    }
  }
  state.counters["hand-overs"] = kProcesses * kTurnsEach;
}

void BM_HandOversPlainFlock(benchmark::State& state) { HandOvers(state, PlainWait); }
void BM_HandOversPolling(benchmark::State& state) { HandOvers(state, PollingWait); }
void BM_HandOversFlockWaiting(benchmark::State& state) { HandOvers(state, LayerWait); }
BENCHMARK(BM_HandOversPlainFlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandOversPolling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandOversFlockWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(KOVUI_PATH) && defined(KOVMACHINE_PATH)
int Shell(const std::string& line) {
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Eight kovui --set at once on one printer (made from its driver once).
void BM_EightKovuiSetAtOnce(benchmark::State& state) {
  const std::string root = (Folder() / "machine").string();
  const std::string on = " --root " + root + " ";
  if (!fs::exists(root) && (Shell(std::string(KOVMACHINE_PATH) + on + "init >/dev/null 2>&1") != 0 ||
                            Shell(std::string(KOVUI_PATH) + on +
                                  "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7 >/dev/null 2>&1") != 0)) {
    state.SkipWithError("no machine");
    return;
  }
  for (auto _ : state) {
    std::string line;
    for (int i = 0; i < kProcesses; ++i)
      line += std::string(KOVUI_PATH) + on + "--printer Kvz --set PIDX_iCopies=" + std::to_string(i + 1) +
              " >/dev/null 2>&1 & ";
    line += "wait";
    Shell(line);
  }
}
BENCHMARK(BM_EightKovuiSetAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
