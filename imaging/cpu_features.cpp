#include "imaging/cpu_features.h"

#include <atomic>

namespace rastrum {
namespace {

// Asked once, at first use: the processor's features are read by a library
// constructor that need not have run when our own static data is set up.
SimdLevel ProcessorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  static const SimdLevel level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return SimdLevel::kSsse3;
    return SimdLevel::kScalar;
  }();
  return level;
#else
  return SimdLevel::kScalar;
#endif
}

std::atomic<int> g_cap{static_cast<int>(SimdLevel::kAvx2)};

}  // namespace

SimdLevel SimdLevelInUse() {
  const int processor = static_cast<int>(ProcessorLevel());
  const int cap = g_cap.load(std::memory_order_relaxed);
  return static_cast<SimdLevel>(processor < cap ? processor : cap);
}

void LimitSimdForTesting(SimdLevel level) {
  g_cap.store(static_cast<int>(level), std::memory_order_relaxed);
}

}  // namespace rastrum
