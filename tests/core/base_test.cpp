// Locks, lazy singletons and the library loader base.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/base/dll_load_base.h"
#include "core/base/singleton.h"
#include "core/base/thread_locker.h"

namespace {

class ProbeLoader : public Dll_LoadBase {
 public:
  explicit ProbeLoader(std::string path) { m_strPath = std::move(path); }
  using FirstProc = int (*)();
  FirstProc first = nullptr;
  FirstProc second = nullptr;
  int getProcsCalls = 0;

 protected:
  void GetProcs() override {
    ++getProcsCalls;
    ResolveProc(first, "ProbeFirst");
    ResolveProc(second, "ProbeSecond");
    if (first == nullptr || second == nullptr) ClearProcs();
  }
  void ClearProcs() override { first = second = nullptr; }
  bool IsValid() override { return first != nullptr && second != nullptr; }
};

TEST(DllLoadBase, LoadsOnlyWhenEveryRequiredExportIsPresent) {
  const std::string dir = PROBE_DIR;
  struct Case {
    std::string path;
    bool loads;
    int getProcsCalls;
  };
  const Case cases[] = {
      /* 0*/ {"", false, 0},
      /* 1*/ {dir + "/libloader_probe_full.so", true, 1},
      /* 2*/ {dir + "/libloader_probe_partial.so", false, 1},
      /* 3*/ {dir + "/no_such_library.so", false, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ProbeLoader loader(cases[i].path);
    EXPECT_EQ(loader.Load(), cases[i].loads) << "row " << i;
    EXPECT_EQ(loader.IsLoaded(), cases[i].loads) << "row " << i;
    EXPECT_EQ(loader.getProcsCalls, cases[i].getProcsCalls) << "row " << i;
    if (cases[i].loads) {
      EXPECT_EQ(loader.first(), 41);
      EXPECT_EQ(loader.second(), 42);
      loader.Free();
      EXPECT_FALSE(loader.IsLoaded());
    } else {
      EXPECT_EQ(loader.first, nullptr) << "row " << i;
    }
  }
}

std::atomic<int> g_constructed{0};
struct SlowToBuild {
  SlowToBuild() {
    ++g_constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

TEST(LazySingleton, ConcurrentFirstUseCreatesOneObject) {
  using Singleton = LazySingleton<SlowToBuild, TeardownRank::kLogModule>;
  constexpr int kThreads = 16;
  std::vector<SlowToBuild*> seen(kThreads, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      seen[t] = Singleton::GetInstance();
    });
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(g_constructed.load(), 1);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
  EXPECT_NE(seen[0], nullptr);
}

TEST(CThreadLocker, IsReentrantForItsOwner) {
  CThreadLocker lock;
  lock.Lock();
  lock.Lock();  // would deadlock on a plain mutex
  lock.Unlock();
  lock.Unlock();
  std::thread other([&] {
    LockGuard hold(lock);
  });
  other.join();
}

}  // namespace
