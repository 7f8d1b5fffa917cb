// Row-band workers: the bands each stage's rule gives for 1 to 8 processors,
// that every band runs on its own thread, that a thread that cannot start
// gives RASTRUM_ERR_THREAD with every started thread joined, that the count
// follows the CPU affinity, and that row chunks cover every row once.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "imaging/rastrum.h"
#include "imaging/workers.h"

using namespace rastrum;

namespace {

struct ProcessorOverride {
  explicit ProcessorOverride(int32_t p) { SetProcessorCountForTesting(p); }
  ~ProcessorOverride() {
    SetProcessorCountForTesting(0);
    SetThreadStartFailureForTesting(-1);
  }
};

std::string Describe(const std::vector<RowBand>& bands) {
  std::string s;
  for (const RowBand& b : bands) s += "[" + std::to_string(b.first) + "," + std::to_string(b.end) + ")";
  return s;
}

size_t LiveThreads() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                              std::filesystem::directory_iterator()));
}

}  // namespace

TEST(RowBands, BandsPerRuleAndProcessorCount) {
  using B = std::vector<RowBand>;
  struct Row {
    BandRule rule;
    int32_t rows;
    int32_t processors;
    B bands;
  };
  const B ceil100_4 = {{0, 25}, {25, 50}, {50, 75}, {75, 100}};
  const Row rows[] = {
      /* 0*/ {BandRule::kCeil, 100, 1, {{0, 100}}},
      /* 1*/ {BandRule::kCeil, 100, 2, {{0, 50}, {50, 100}}},
      /* 2*/ {BandRule::kCeil, 100, 3, {{0, 34}, {34, 68}, {68, 100}}},
      /* 3*/ {BandRule::kCeil, 100, 4, ceil100_4},
      /* 4*/ {BandRule::kCeil, 100, 5, ceil100_4},
      /* 5*/ {BandRule::kCeil, 100, 6, ceil100_4},
      /* 6*/ {BandRule::kCeil, 100, 7, ceil100_4},
      /* 7*/ {BandRule::kCeil, 100, 8, ceil100_4},
      /* 8*/ {BandRule::kCeil, 5, 4, {{0, 2}, {2, 4}, {4, 5}, {5, 5}}},  // the last worker gets nothing
      /* 9*/ {BandRule::kCeilInterior, 34, 4, {{1, 10}, {10, 19}, {19, 28}, {28, 33}}},
      /*10*/ {BandRule::kCeilInterior, 34, 1, {{1, 33}}},
      /*11*/ {BandRule::kCeilInterior, 34, 2, {{1, 18}, {18, 33}}},
      /*12*/ {BandRule::kCeilInterior, 34, 3, {{1, 13}, {13, 25}, {25, 33}}},
      /*13*/ {BandRule::kCeilInterior, 4, 4, {{1, 2}, {2, 3}, {3, 3}, {3, 3}}},
      /*14*/ {BandRule::kCeilNonEmpty, 3, 4, {{0, 1}, {1, 2}, {2, 3}}},
      /*15*/ {BandRule::kCeilNonEmpty, 5, 4, {{0, 2}, {2, 4}, {4, 5}}},
      /*16*/ {BandRule::kCeilNonEmpty, 100, 8, ceil100_4},
      /*17*/ {BandRule::kFloorRemainder, 100, 3, {{0, 33}, {33, 66}, {66, 100}}},
      /*18*/ {BandRule::kFloorRemainder, 100, 4, ceil100_4},
      /*19*/ {BandRule::kFloorRemainder, 101, 8, {{0, 25}, {25, 50}, {50, 75}, {75, 101}}},
      /*20*/ {BandRule::kFloorRemainder, 100, 1, {{0, 100}}},
      /*21*/ {BandRule::kFloorRemainder, 3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
      /*22*/ {BandRule::kFloorRemainder, 7, 2, {{0, 3}, {3, 7}}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    ProcessorOverride p(r.processors);
    EXPECT_EQ(WorkerCount(), std::min(r.processors, 4)) << "row " << i;
    EXPECT_EQ(ComputeRowBands(r.rule, r.rows, WorkerCount()), r.bands)
        << "row " << i << ": got " << Describe(ComputeRowBands(r.rule, r.rows, WorkerCount()));

    // The runner hands out exactly those bands, each on a thread of its own.
    std::mutex m;
    B seen;
    std::vector<std::thread::id> ids;
    const int32_t rc = RunRowBands(r.rule, r.rows, [&](int32_t first, int32_t end) {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back({first, end});
      ids.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(rc, RASTRUM_OK) << "row " << i;
    std::sort(seen.begin(), seen.end(), [](const RowBand& a, const RowBand& b) {
      return a.first != b.first ? a.first < b.first : a.end < b.end;
    });
    EXPECT_EQ(seen, r.bands) << "row " << i << ": ran " << Describe(seen);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "row " << i << ": bands shared a thread";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 0)
        << "row " << i << ": a band ran on the caller's thread";
  }
}

// Sets this thread's CPU affinity for the scope and puts the old mask back.
class AffinityScope {
 public:
  AffinityScope() { CPU_ZERO(&old_); ok_ = sched_getaffinity(0, sizeof(old_), &old_) == 0; }
  ~AffinityScope() {
    if (ok_) sched_setaffinity(0, sizeof(old_), &old_);
  }
  bool ok() const { return ok_; }
  std::vector<int> allowed() const {
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &old_)) cpus.push_back(c);
    return cpus;
  }
  bool PinTo(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
  }

 private:
  cpu_set_t old_;
  bool ok_ = false;
};

TEST(RowBands, WorkerCountFollowsTheCpuAffinity) {
  SetProcessorCountForTesting(0);
  AffinityScope scope;
  ASSERT_TRUE(scope.ok());
  const std::vector<int> allowed = scope.allowed();
  // The count at start is the mask's, not the machine's.
  EXPECT_EQ(UsableProcessorCount(), int32_t(allowed.size()));
  for (size_t n = 1; n <= std::min<size_t>(allowed.size(), 6); ++n) {
    ASSERT_TRUE(scope.PinTo(std::vector<int>(allowed.begin(), allowed.begin() + n))) << n;
    EXPECT_EQ(UsableProcessorCount(), int32_t(n)) << n;
    EXPECT_EQ(WorkerCount(), std::min<int32_t>(int32_t(n), 4)) << n;
    // The stages' bands follow it: pinned to one CPU, one band.
    EXPECT_EQ(ComputeRowBands(BandRule::kFloorRemainder, 100, WorkerCount()).size(),
              std::min<size_t>(n, 4))
        << n;
  }
}

TEST(RowChunks, EveryRowOnceOnAtMostTheParticipantsEachSlotOneChunkAtATime) {
  struct Row {
    int32_t rows, participants;
  };
  const Row rows[] = {{1, 1}, {7, 4}, {31, 2}, {1218, 4}, {1218, 3}, {1218, 1}, {3600, 4}, {5, 4}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    std::vector<std::atomic<int32_t>> hits(size_t(r.rows));
    std::atomic<int32_t> busy[4] = {};
    std::atomic<bool> badSlot{false}, overlap{false};
    RunRowChunks(r.rows, r.participants, [&](int32_t first, int32_t end, int32_t slot) {
      if (slot < 0 || slot >= r.participants || first < 0 || end > r.rows || first >= end) {
        badSlot = true;
        return;
      }
      if (busy[slot]++ != 0) overlap = true;
      for (int32_t y = first; y < end; ++y) ++hits[size_t(y)];
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      --busy[slot];
    });
    EXPECT_FALSE(badSlot) << "row " << i;
    EXPECT_FALSE(overlap) << "row " << i << ": two chunks ran at once with one slot";
    for (int32_t y = 0; y < r.rows; ++y) EXPECT_EQ(hits[size_t(y)], 1) << "row " << i << " y " << y;
  }
}

// Waits (at most ten seconds) until done() holds; false when it never did.
template <class Done>
bool WaitUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// The helpers take rows: the caller's first step waits until a helper has
// run one, and the rows each participant ran add up to the page.
TEST(RowChunks, HelpersRunRowsOfThePage) {
  for (int32_t participants : {2, 4}) {
    std::atomic<int32_t> helperRows{0};
    std::atomic<bool> waited{true};
    const RowChunkStats stats = RunRowChunks(4000, participants, [&](int32_t first, int32_t end,
                                                                     int32_t slot) {
      if (slot != 0) helperRows += end - first;
      if (slot == 0 && first == 0) waited = WaitUntil([&] { return helperRows > 0; });
    });
    EXPECT_TRUE(waited) << participants << ": no helper ran a row in ten seconds";
    ASSERT_EQ(stats.participants, participants);
    int32_t all = 0, helpers = 0;
    for (int32_t k = 0; k < participants; ++k) {
      all += stats.rows[k];
      if (k > 0) helpers += stats.rows[k];
    }
    EXPECT_EQ(all, 4000) << participants;
    EXPECT_EQ(helpers, helperRows.load()) << participants;
    EXPECT_GT(helpers, 0) << participants;
  }
}

// A helper held up in its first step gives the rest of its share back: the
// caller runs every row but the held steps (one each, of 10 rows), instead
// of waiting for the helpers to come back to their own shares.
TEST(RowChunks, HelperThatIsHeldUpGivesItsRowsBack) {
  const int32_t rows = 4000, step = 10, participants = 4;
  std::atomic<int32_t> callerRows{0};
  std::atomic<bool> released{true};
  const RowChunkStats stats = RunRowChunks(
      rows, participants,
      [&](int32_t first, int32_t end, int32_t slot) {
        if (slot == 0) {
          callerRows += end - first;
          return;
        }
        // Held until the caller has run everything the held steps leave.
        if (!WaitUntil([&] { return callerRows >= rows - (participants - 1) * step; }))
          released = false;
      },
      step);
  EXPECT_TRUE(released) << "the caller left rows to the held helpers";
  EXPECT_GE(stats.rows[0], rows - (participants - 1) * step);
  int32_t all = 0;
  for (int32_t k = 0; k < stats.participants; ++k) all += stats.rows[k];
  EXPECT_EQ(all, rows);
}

TEST(RowChunks, TwoCallersAtOnceBothFinishEveryRow) {
  // One page takes the helpers; the other, finding them busy, runs alone.
  std::vector<std::atomic<int32_t>> a(2000), b(2000);
  auto run = [](std::vector<std::atomic<int32_t>>& hits) {
    for (int rep = 0; rep < 20; ++rep)
      RunRowChunks(int32_t(hits.size()), 4, [&](int32_t first, int32_t end, int32_t) {
        for (int32_t y = first; y < end; ++y) ++hits[size_t(y)];
      });
  };
  std::thread other(run, std::ref(b));
  run(a);
  other.join();
  for (size_t y = 0; y < a.size(); ++y) {
    EXPECT_EQ(a[y], 20) << y;
    EXPECT_EQ(b[y], 20) << y;
  }
}

TEST(RowChunks, SmallPagesStayOnTheCallingThread) {
  ProcessorOverride p(4);
  EXPECT_EQ(RowChunkParticipants(1218, 812), 4);
  EXPECT_EQ(RowChunkParticipants(322, 812), 1);  // 261,464 pixels
  EXPECT_EQ(RowChunkParticipants(323, 812), 4);  // 262,276 pixels
  SetProcessorCountForTesting(2);
  EXPECT_EQ(RowChunkParticipants(1218, 812), 2);
  SetProcessorCountForTesting(1);
  EXPECT_EQ(RowChunkParticipants(3600, 2400), 1);
}

// Helpers are handed rows only while the machine has a processor free for
// each: at a load that leaves none the page stays on the calling thread.
TEST(RowChunks, ABusyMachineKeepsThePageOnTheCallingThread) {
  ProcessorOverride p(8);
  const struct {
    int32_t load;
    int32_t participants;  // of an 812 x 1218 page
  } rows[] = {{0, 4}, {5, 4}, {6, 1}, {14, 1}, {40, 1}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SetMachineLoadForTesting(rows[i].load);
    EXPECT_EQ(RowChunkParticipants(1218, 812), rows[i].participants) << "row " << i;
    EXPECT_EQ(RoomForHelpers(3), rows[i].participants == 4) << "row " << i;
  }
  SetMachineLoadForTesting(-1);
}

TEST(RowBands, ThreadThatCannotStartGivesThreadErrorAndJoinsTheOthers) {
  for (int32_t failing = 0; failing < 4; ++failing) {
    ProcessorOverride p(4);
    SetThreadStartFailureForTesting(failing);
    const size_t threadsBefore = LiveThreads();
    std::atomic<int32_t> started{0}, finished{0};
    const int32_t rc = RunRowBands(BandRule::kCeil, 400, [&](int32_t, int32_t) {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    EXPECT_EQ(rc, RASTRUM_ERR_THREAD) << "failing " << failing;
    // Threads before the failing one ran to the end before the runner returned.
    EXPECT_EQ(started.load(), failing) << "failing " << failing;
    EXPECT_EQ(finished.load(), failing) << "failing " << failing;
    // A joined thread can stay listed for a moment after it ended; one that
    // never goes is a worker left running.
    for (int i = 0; i < 200 && LiveThreads() != threadsBefore; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LiveThreads(), threadsBefore) << "failing " << failing << ": a worker is still running";
  }
}
