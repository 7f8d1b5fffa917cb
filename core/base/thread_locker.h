// The one lock type of the plug-ins: a re-entrant critical section, taken
// around every map operation of the process-wide registries and around the
// creation of every lazily made singleton.
#pragma once

#include "platform/base/sync.h"

class base_lock {
 public:
  virtual ~base_lock() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class CThreadLocker : public base_lock {
 public:
  CThreadLocker() { InitializeCriticalSection(&m_cs); }
  ~CThreadLocker() override { DeleteCriticalSection(&m_cs); }
  CThreadLocker(const CThreadLocker&) = delete;
  CThreadLocker& operator=(const CThreadLocker&) = delete;

  void Lock() override { EnterCriticalSection(&m_cs); }
  void Unlock() override { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Scoped hold of any base_lock.
class LockGuard {
 public:
  explicit LockGuard(base_lock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~LockGuard() { m_lock.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  base_lock& m_lock;
};
