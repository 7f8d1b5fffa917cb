// Row-band workers: the bands each stage's rule gives for 1 to 8 processors,
// that every band runs on its own thread, and that a thread that cannot start
// gives RASTRUM_ERR_THREAD with every started thread joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

TEST(RowBands, MachineCountIsCappedAtFour) {
  SetProcessorCountForTesting(0);
  const int32_t expect = int32_t(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u));
  EXPECT_EQ(WorkerCount(), expect);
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
