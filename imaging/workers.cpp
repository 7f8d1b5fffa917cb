#include "imaging/workers.h"

#include <sched.h>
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

}  // namespace

void SetProcessorCountForTesting(int32_t processors) { g_processorOverride = processors; }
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

// One page's rows handed out in chunks.
struct ChunkJob {
  RowChunkFn fn;
  void* context;
  int32_t rows;
  int32_t chunk;
  std::atomic<int32_t> next{0};

  // Runs chunks until none is left.
  void Work(int32_t slot) {
    for (;;) {
      const int32_t first = next.fetch_add(chunk, std::memory_order_relaxed);
      if (first >= rows) return;
      fn(context, first, std::min(rows - first, chunk) + first, slot);
    }
  }
};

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

  // With the helpers acquired: runs job with up to helpers more threads
  // (fewer when they cannot be started) and returns when every chunk is done.
  void Run(ChunkJob& job, int32_t helpers) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int32_t>(threads_.size()) < helpers) {
        try {
          const int32_t slot = static_cast<int32_t>(threads_.size()) + 1;
          threads_.emplace_back([this, slot] { HelperLoop(slot); });
        } catch (...) {
          break;  // the caller and the helpers that exist do the rows
        }
      }
      job_ = &job;
      wanted_ = std::min(helpers, static_cast<int32_t>(threads_.size()));
      ++generation_;
    }
    if (wanted_ > 0) wake_.notify_all();
    job.Work(0);
    // No helper joins the page after this; wait for those inside it.
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = nullptr;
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
      lock.unlock();
      job->Work(slot);
      lock.lock();
      if (--inside_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  ChunkJob* job_ = nullptr;
  int32_t wanted_ = 0;
  int32_t inside_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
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
  return std::min(WorkerCount(), rows);
}

void RunRowChunks(int32_t rows, int32_t participants, RowChunkFn fn, void* context, int32_t chunkRows) {
  if (rows <= 0) return;
  ChunkJob job;
  job.fn = fn;
  job.context = context;
  job.rows = rows;
  // About eight chunks a participant: a helper that starts late, or is
  // preempted, leaves little for the others to wait on.
  job.chunk = chunkRows > 0 ? chunkRows
                            : std::max<int32_t>(1, rows / (std::max<int32_t>(participants, 1) * 8));
  ChunkPool* pool = participants > 1 ? g_pool.Get() : nullptr;
  if (pool == nullptr || !pool->TryAcquire()) {
    job.Work(0);
    return;
  }
  pool->Run(job, participants - 1);
  pool->Release();
}

}  // namespace rastrum
