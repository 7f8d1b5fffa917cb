/*
 * Keeps one process-wide write hook behind a mutex, plus an atomic flag that lets callers check
 * for a listener without locking. Each report copies the hook under the lock and then calls the
 * copy.
 */
#include "platform/base/property_writes.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace kov {
namespace {

std::mutex g_lock;
std::function<void(const PropertyWrite&)> g_hook;
std::atomic<bool> g_watched{false};

}  // namespace

void SetPropertyWriteHook(std::function<void(const PropertyWrite&)> hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_hook = std::move(hook);
  g_watched = static_cast<bool>(g_hook);
}

bool PropertyWritesWatched() { return g_watched.load(); }

void ReportPropertyWrite(const PropertyWrite& write) {
  std::function<void(const PropertyWrite&)> hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Calling the copy after the lock is released lets a hook set or clear the hook without
    // deadlocking.
    hook = g_hook;
  }
  if (hook) hook(write);
}

}  // namespace kov
