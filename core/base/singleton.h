// Lazily created process-wide objects.
//
// Each singleton class has one owning pointer and one creation lock. The first
// GetInstance creates the object under the lock; later calls read the pointer
// without locking. The pointer is atomic (release on publish, acquire on the
// unlocked read), so a reader never sees a half-built object.
//
// At exit the singletons are destroyed in a fixed order, not in the order in
// which they happened to be created: the device registry first (it deletes the
// printer objects still registered), then the sibling-library loaders, then
// the log module last, so everything torn down before it can still log.
#pragma once

#include <atomic>
#include <new>

#include "core/base/thread_locker.h"

// Exit order: lower ranks are destroyed first.
enum class TeardownRank : int {
  kDeviceRegistry = 10,
  kZipwellLoader = 20,
  kRastrumLoader = 21,
  kGaugorLoader = 22,
  kKova1DWidthCalculator = 23,
  kVorneLoader = 24,
  kTesseloLoader = 25,
  kStackorLoader = 26,
  kStrimoLoader = 27,
  kLogModule = 100,
};

namespace kov_detail {
// Registers a teardown step; run by one static object of core_base at exit,
// in rank order (equal ranks in registration order).
void RegisterTeardown(TeardownRank rank, void (*destroy)());
}  // namespace kov_detail

template <class T, TeardownRank Rank>
class LazySingleton {
 public:
  // The object, created on first use. After the exit-time teardown has run it
  // answers null: nothing is re-created while the process unloads.
  static T* GetInstance() {
    if (T* p = s_instance.load(std::memory_order_acquire)) return p;
    if (s_tornDown.load(std::memory_order_acquire)) return nullptr;
    LockGuard hold(CreationLock());
    T* p = s_instance.load(std::memory_order_relaxed);
    if (p == nullptr && !s_tornDown.load(std::memory_order_relaxed)) {
      p = new T();
      kov_detail::RegisterTeardown(Rank, &Destroy);
      s_instance.store(p, std::memory_order_release);
    }
    return p;
  }

  // True once an instance exists (no creation).
  static bool Exists() { return s_instance.load(std::memory_order_acquire) != nullptr; }

 private:
  static CThreadLocker& CreationLock() {
    // Built on first use and never destroyed, so a late caller at exit never
    // takes a destroyed lock. It lives in static storage rather than on the
    // heap, so a library unloaded with it still alive leaks nothing.
    alignas(CThreadLocker) static unsigned char storage[sizeof(CThreadLocker)];
    static CThreadLocker* lock = new (storage) CThreadLocker();
    return *lock;
  }
  static void Destroy() {
    s_tornDown.store(true, std::memory_order_release);
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
  }

  static inline std::atomic<T*> s_instance{nullptr};
  static inline std::atomic<bool> s_tornDown{false};
};
