// The real and the virtual clock, and the listeners of the virtual one.
#include "platform/kernel/clock.h"

#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> g_virtual{false};
// Virtual tick count in milliseconds; it is only read while g_virtual is set, and it is seeded
// from the real clock on each switch into virtual time.
std::atomic<ULONGLONG> g_virtualNow{0};

std::mutex& ListenerLock() {
  static std::mutex lock;
  return lock;
}

struct Listener {
  kov::ClockListener call;
  void* context;
};

std::map<int, Listener>& Listeners() {
  static auto* listeners = new std::map<int, Listener>();  // lives to exit
  return *listeners;
}

ULONGLONG RealTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole milliseconds of monotonic time: tv_sec 5 and tv_nsec 250999999 give 5000 + 250 = 5250,
  // with the sub-millisecond rest dropped.
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

}  // namespace

ULONGLONG GetTickCount64() { return g_virtual ? g_virtualNow.load() : RealTicks(); }

// The 32-bit count wraps after 49.7 days, as on Windows.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD dwMilliseconds) {
  if (g_virtual) {
    kov::AdvanceClock(dwMilliseconds);
    return;
  }
  timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
              static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  // When interrupted, nanosleep writes the time still left back into ts, so the loop sleeps only
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

namespace kov {

void SetClockMode(ClockMode mode) {
  const bool toVirtual = mode == ClockMode::kVirtual;
  // Seeds only on the change from real to virtual: setting virtual again keeps the virtual clock
  // where it is.
  if (toVirtual && !g_virtual) g_virtualNow = RealTicks();
  g_virtual = toVirtual;
}

ClockMode CurrentClockMode() { return g_virtual ? ClockMode::kVirtual : ClockMode::kReal; }

void AdvanceClock(ULONGLONG milliseconds) {
  if (!g_virtual) return;
  // fetch_add gives each concurrent advance its own before value, and now is derived from it
  // rather than reloaded, so each pass reports exactly its own span.
  const ULONGLONG before = g_virtualNow.fetch_add(milliseconds);
  const ULONGLONG now = before + milliseconds;
  // The listeners are copied under the lock so that a callback may add or remove listeners while
  // the pass runs; one removed meanwhile can still be called once.
  std::vector<Listener> calls;
  {
    std::lock_guard<std::mutex> guard(ListenerLock());
    for (const auto& entry : Listeners()) calls.push_back(entry.second);
  }
  for (const Listener& l : calls) l.call(l.context, before, now);
}

int AddClockListener(ClockListener listener, void* context) {
  static int nextId = 0;
  std::lock_guard<std::mutex> guard(ListenerLock());
  const int id = ++nextId;
  Listeners()[id] = Listener{listener, context};
  return id;
}

void RemoveClockListener(int id) {
  std::lock_guard<std::mutex> guard(ListenerLock());
  Listeners().erase(id);
}

}  // namespace kov
