#include "imaging/workers.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "imaging/rastrum.h"

namespace rastrum {
namespace {

constexpr int32_t kMaxWorkers = 4;

std::atomic<int32_t> g_processorOverride{0};
std::atomic<int32_t> g_failingThread{-1};
std::atomic<int32_t> g_loadOverride{-1};

}  // namespace

void SetProcessorCountForTesting(int32_t processors) { g_processorOverride = processors; }
void SetMachineLoadForTesting(int32_t load) { g_loadOverride = load; }

bool RoomForHelpers(int32_t helpers) {
  if (helpers <= 0) return true;
  static const int32_t online = std::max(get_nprocs(), 1);
  int32_t machine = online;
  double load = 0;
  if (g_loadOverride.load() >= 0) {
    load = g_loadOverride.load();
  } else if (g_processorOverride.load() > 0) {
    return true;  // a machine pretended by a test is idle unless it says otherwise
  } else {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return true;
    load = static_cast<double>(info.loads[0]) / (1 << SI_LOAD_SHIFT);
  }
  if (g_processorOverride.load() > 0) machine = g_processorOverride.load();
  return load + helpers <= machine;
}
void SetThreadStartFailureForTesting(int32_t k) { g_failingThread = k; }

int32_t UsableProcessorCount() {
  // The mask is sized for the machine, which may have more than CPU_SETSIZE
  // processors; on a failure the next larger mask is tried.
  for (size_t cpus = 1024; cpus <= 65536; cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(count, 1);
    if (errno != EINVAL) break;
  }
  return static_cast<int32_t>(std::max(std::thread::hardware_concurrency(), 1u));
}

int32_t WorkerCount() {
  int64_t processors = g_processorOverride.load();
  if (processors <= 0) processors = UsableProcessorCount();
  return static_cast<int32_t>(std::clamp<int64_t>(processors, 1, kMaxWorkers));
}

std::vector<RowBand> ComputeRowBands(BandRule rule, int32_t rows, int32_t count) {
  std::vector<RowBand> bands;
  if (count < 1 || rows < 0) return bands;
  const int64_t r = rows;
  const int64_t ceilBand = (r + count - 1) / count;
  for (int64_t k = 0; k < count; ++k) {
    int64_t first = 0;
    int64_t end = 0;
    switch (rule) {
      case BandRule::kCeil:
      case BandRule::kCeilNonEmpty:
        first = k * ceilBand;
        end = std::min((k + 1) * ceilBand, r);
        break;
      case BandRule::kCeilInterior:
        first = 1 + k * ceilBand;
        end = std::min(1 + (k + 1) * ceilBand, r - 1);
        break;
      case BandRule::kFloorRemainder: {
        const int64_t band = r / count;
        first = k * band;
        end = (k == count - 1) ? r : (k + 1) * band;
        break;
      }
    }
    if (end < first) end = first = std::max<int64_t>(end, 0);
    if (rule == BandRule::kCeilNonEmpty && first >= end) break;
    bands.push_back({static_cast<int32_t>(first), static_cast<int32_t>(end)});
  }
  return bands;
}

int32_t RunRowBands(BandRule rule, int32_t rows, RowBandFn fn, void* context) {
  int32_t result = RASTRUM_OK;
  std::vector<std::thread> threads;
  try {
    const std::vector<RowBand> bands = ComputeRowBands(rule, rows, WorkerCount());
    threads.reserve(bands.size());
    const int32_t failing = g_failingThread.load();
    for (size_t k = 0; k < bands.size(); ++k) {
      if (static_cast<int64_t>(k) == failing) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      threads.emplace_back(fn, context, bands[k].first, bands[k].end);
    }
  } catch (const std::system_error&) {
    result = RASTRUM_ERR_THREAD;
  } catch (const std::bad_alloc&) {
    result = RASTRUM_ERR_MEMORY;
  } catch (...) {
    result = RASTRUM_ERR_THREAD;
  }
  // Every thread that did start is joined, in start order, whatever happened.
  for (std::thread& t : threads) t.join();
  return result;
}

namespace {

// A participant's claim on rows [first, end), packed in one word so that its
// owner (taking steps from the front) and a thief (taking the back half)
// agree through one compare-and-swap.
constexpr uint64_t Pack(uint32_t first, uint32_t end) { return uint64_t{first} << 32 | end; }
constexpr uint32_t FirstOf(uint64_t claim) { return static_cast<uint32_t>(claim >> 32); }
constexpr uint32_t EndOf(uint64_t claim) { return static_cast<uint32_t>(claim); }

// One page's rows: each participant starts on an equal share of them and
// takes it a step at a time from the front; one that runs out takes the back
// half of the largest share left (all of it when no more than a step is
// left). A helper that starts late, or is preempted, so finds its share
// taken by the others instead of holding the page up; which rows run where
// never changes what a row becomes.
struct ChunkJob {
  RowChunkFn fn;
  void* context;
  int32_t participants;
  uint32_t step;
  struct alignas(64) Slot {
    std::atomic<uint64_t> claim{0};
    int32_t rowsRun = 0;  // written by the slot's participant only
  };
  Slot slots[kMaxChunkParticipants];

  void Share(int32_t rows) {
    for (int32_t k = 0; k < participants; ++k) {
      const uint32_t first = static_cast<uint32_t>(int64_t{rows} * k / participants);
      const uint32_t end = static_cast<uint32_t>(int64_t{rows} * (k + 1) / participants);
      slots[k].claim.store(Pack(first, end), std::memory_order_relaxed);
    }
  }

  // Takes the next step of slot's own claim; false when it is empty.
  bool TakeStep(int32_t slot, uint32_t* first, uint32_t* end) {
    std::atomic<uint64_t>& claim = slots[slot].claim;
    uint64_t now = claim.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t f = FirstOf(now), e = EndOf(now);
      if (f >= e) return false;
      const uint32_t to = e - f > step ? f + step : e;
      if (claim.compare_exchange_weak(now, Pack(to, e), std::memory_order_acq_rel)) {
        *first = f;
        *end = to;
        return true;
      }
    }
  }

  // Moves the back half of the largest claim left to slot's own; false when
  // no rows are left to take anywhere.
  bool Steal(int32_t slot) {
    for (;;) {
      int32_t victim = -1;
      uint64_t seen = 0;
      uint32_t most = 0;
      for (int32_t k = 0; k < participants; ++k) {
        const uint64_t c = slots[k].claim.load(std::memory_order_acquire);
        const uint32_t left = EndOf(c) > FirstOf(c) ? EndOf(c) - FirstOf(c) : 0;
        if (left > most) {
          most = left;
          victim = k;
          seen = c;
        }
      }
      if (victim < 0) return false;
      const uint32_t f = FirstOf(seen), e = EndOf(seen);
      const uint32_t mid = most > step ? f + most / 2 : f;
      if (slots[victim].claim.compare_exchange_strong(seen, Pack(f, mid), std::memory_order_acq_rel)) {
        slots[slot].claim.store(Pack(mid, e), std::memory_order_release);
        return true;
      }
    }
  }

  // Runs steps until no rows are left anywhere.
  void Work(int32_t slot) {
    uint32_t first = 0, end = 0;
    for (;;) {
      while (TakeStep(slot, &first, &end)) {
        fn(context, static_cast<int32_t>(first), static_cast<int32_t>(end), slot);
        slots[slot].rowsRun += static_cast<int32_t>(end - first);
      }
      if (!Steal(slot)) return;
    }
  }
};

// About 50 to 100 microseconds of looking.
constexpr int kSpinsBeforeSleep = 2000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Helper threads parked on a condition variable between pages. One page at
// a time: a caller that finds the helpers busy does its page alone.
class ChunkPool {
 public:
  ~ChunkPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Tries to take the helpers for one page; false when another page has them.
  bool TryAcquire() { return busy_.try_lock(); }
  void Release() { busy_.unlock(); }

  // The helpers that exist or can be started, up to wanted.
  int32_t Start(int32_t wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (static_cast<int32_t>(threads_.size()) < wanted) {
      try {
        const int32_t slot = static_cast<int32_t>(threads_.size()) + 1;
        threads_.emplace_back([this, slot] { HelperLoop(slot); });
      } catch (...) {
        break;  // the caller and the helpers that exist do the rows
      }
    }
    return std::min(wanted, static_cast<int32_t>(threads_.size()));
  }

  // With the helpers acquired and job shared among 1 + helpers participants:
  // runs it and returns when every row is done.
  void Run(ChunkJob& job, int32_t helpers) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      wanted_ = helpers;
      ++generation_;
    }
    if (helpers > 0) wake_.notify_all();
    job.Work(0);
    // No helper joins the page after this; wait for those inside it. A
    // helper inside is most often finishing its last step, a few
    // microseconds: the caller looks for that a while before it sleeps, as
    // a sleeping caller on a busy machine waits for a time slice to wake.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = nullptr;
    }
    for (int spin = 0; spin < kSpinsBeforeSleep && working_.load(std::memory_order_acquire) != 0; ++spin)
      Pause();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return inside_ == 0; });
  }

 private:
  void HelperLoop(int32_t slot) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (job_ == nullptr || slot > wanted_) continue;
      ChunkJob* job = job_;
      ++inside_;
      working_.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      job->Work(slot);
      working_.fetch_sub(1, std::memory_order_release);
      lock.lock();
      if (--inside_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  ChunkJob* job_ = nullptr;
  int32_t wanted_ = 0;
  int32_t inside_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
  // The helpers inside a page, for the caller's look before it sleeps on
  // inside_ (which holds the same count under the lock).
  std::atomic<int32_t> working_{0};
};

// The helpers belong to the process that started them: a child made by fork
// has none of them, so it makes its own pool (the parent's stays unused).
// The pool of the loading process is stopped and joined when the library is
// unloaded or the process ends, so no helper runs code that is gone.
struct PoolHolder {
  std::mutex mutex;
  ChunkPool* pool = nullptr;
  pid_t owner = 0;
  ~PoolHolder() {
    if (owner == getpid()) delete pool;
  }
  ChunkPool* Get() {
    std::lock_guard<std::mutex> lock(mutex);
    if (pool == nullptr || owner != getpid()) {
      pool = new (std::nothrow) ChunkPool;
      owner = getpid();
    }
    return pool;
  }
};

PoolHolder g_pool;

}  // namespace

int32_t RowChunkParticipants(int32_t rows, int32_t width) {
  if (rows < 2 || static_cast<int64_t>(rows) * width < kChunkedMinPixels) return 1;
  const int32_t participants = std::min(WorkerCount(), rows);
  return RoomForHelpers(participants - 1) ? participants : 1;
}

RowChunkStats RunRowChunks(int32_t rows, int32_t participants, RowChunkFn fn, void* context,
                           int32_t chunkRows) {
  RowChunkStats stats;
  if (rows <= 0) return stats;
  participants = std::clamp(participants, 1, std::min(kMaxChunkParticipants, rows));
  ChunkJob job;
  job.fn = fn;
  job.context = context;
  // About eight steps a share: what a late or preempted helper still holds
  // when the others run out is at most a step.
  job.step = static_cast<uint32_t>(
      chunkRows > 0 ? chunkRows : std::max<int32_t>(1, rows / (participants * 8)));
  ChunkPool* pool = participants > 1 ? g_pool.Get() : nullptr;
  if (pool == nullptr || !pool->TryAcquire()) {
    job.participants = 1;
    job.Share(rows);
    job.Work(0);
  } else {
    job.participants = 1 + pool->Start(participants - 1);
    job.Share(rows);
    pool->Run(job, job.participants - 1);
    pool->Release();
  }
  stats.participants = job.participants;
  for (int32_t k = 0; k < job.participants; ++k) stats.rows[k] = job.slots[k].rowsRun;
  return stats;
}

}  // namespace rastrum
