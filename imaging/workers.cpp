#include "imaging/workers.h"

#include <algorithm>
#include <atomic>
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

int32_t WorkerCount() {
  int64_t processors = g_processorOverride.load();
  if (processors <= 0) processors = std::thread::hardware_concurrency();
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

}  // namespace rastrum
