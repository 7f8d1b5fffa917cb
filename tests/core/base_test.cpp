// Locks, lazy singletons and the library loader base.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/dll_load_base.h"
#include "core/base/singleton.h"
#include "core/base/thread_locker.h"
#include "core/printer/printer.h"
#include "tests/support/bounded.h"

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
      EXPECT_EQ(loader.first, nullptr);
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

// Stand-ins for the process-wide objects, one per teardown rank; each says
// on stderr when it goes. The last one asks for a printer object after the
// device registry went.
template <TeardownRank Rank>
struct TeardownProbe {
  ~TeardownProbe() {
    std::fprintf(stderr, "<%d>", static_cast<int>(Rank));
    if (Rank == TeardownRank::kLogModule) {
      std::u16string name = u"P";
      std::fprintf(stderr, "%s",
                   GetPrinterHandle(name.c_str(), name.c_str()) == nullptr ? "no printer" : "printer");
    }
  }
};
template <TeardownRank Rank>
void CreateProbe() {
  LazySingleton<TeardownProbe<Rank>, Rank>::GetInstance();
}

// At exit the device registry goes first (it still deletes printers through
// the loaders and logs), the sibling loaders next, the log module last,
// whatever order they were made in; a printer asked for afterwards is none.
TEST(LazySingletonDeathTest, ExitTeardownRunsInRankOrder) {
  EXPECT_EXIT(
      {
        CreateProbe<TeardownRank::kLogModule>();
        CreateProbe<TeardownRank::kStrimoLoader>();
        CreateProbe<TeardownRank::kZipwellLoader>();
        CreateProbe<TeardownRank::kRastrumLoader>();
        CreateProbe<TeardownRank::kDeviceRegistry>();
        CDeviceManager::GetInstance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "<" + std::to_string(static_cast<int>(TeardownRank::kDeviceRegistry)) + "><" +
          std::to_string(static_cast<int>(TeardownRank::kZipwellLoader)) + "><" +
          std::to_string(static_cast<int>(TeardownRank::kRastrumLoader)) + "><" +
          std::to_string(static_cast<int>(TeardownRank::kStrimoLoader)) + "><" +
          std::to_string(static_cast<int>(TeardownRank::kLogModule)) + ">no printer");
  // The ranks themselves: registry before every loader, every loader before
  // the log module.
  constexpr TeardownRank kLoaders[] = {
      TeardownRank::kZipwellLoader, TeardownRank::kRastrumLoader, TeardownRank::kGaugorLoader,
      TeardownRank::kKova1DWidthCalculator, TeardownRank::kVorneLoader,
      TeardownRank::kTesseloLoader, TeardownRank::kStackorLoader, TeardownRank::kStrimoLoader};
  for (size_t i = 0; i < std::size(kLoaders); ++i) {
    EXPECT_LT(static_cast<int>(TeardownRank::kDeviceRegistry), static_cast<int>(kLoaders[i]))
        << "loader " << i;
    EXPECT_LT(static_cast<int>(kLoaders[i]), static_cast<int>(TeardownRank::kLogModule))
        << "loader " << i;
  }
}

TEST(CThreadLocker, IsReentrantForItsOwner) {
  // A lock that is not re-entrant deadlocks here: the steps run bounded, and
  // the lock outlives a thread left waiting on it.
  auto lock = std::make_shared<CThreadLocker>();
  ASSERT_TRUE(kovtest::FinishesWithin(std::chrono::seconds(10), [lock] {
    lock->Lock();
    lock->Lock();  // would deadlock on a plain mutex
    lock->Unlock();
    lock->Unlock();
  })) << "the owner's second Lock waits for itself";
  // Released in full: another thread takes it.
  EXPECT_TRUE(kovtest::FinishesWithin(std::chrono::seconds(10), [lock] { LockGuard hold(*lock); }))
      << "the lock stays held after as many Unlock as Lock";
}

}  // namespace
