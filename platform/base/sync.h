// Critical sections and interlocked arithmetic.
#pragma once

#include <pthread.h>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

// A recursive lock: the thread that holds it may enter it again and must
// leave it as many times.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Each returns the new value (Increment, Decrement) or the former one
// (Exchange, CompareExchange); full barriers.
LONG InterlockedIncrement(LONG volatile* Addend);
LONG InterlockedDecrement(LONG volatile* Addend);
LONG InterlockedExchange(LONG volatile* Target, LONG Value);
LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);

DWORD GetCurrentThreadId();

// Sleep and GetTickCount run on the machine's clock (kernel/clock.h).
#include "platform/kernel/clock.h"
