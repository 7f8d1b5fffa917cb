// The machine's clock behind GetTickCount and Sleep, and the hook window
// timers run on.
//
// The real clock (the host's monotonic time) is the default, and printing
// keeps it. A tool or test switches the process to virtual time: then the
// tick count moves only when someone sleeps or advances it, Sleep returns at
// once, and a program's 90-second wait loop runs in no real time. Every
// advance calls the listeners (the window engine fires its due timers there).
#pragma once

#include "platform/base/win_types.h"

DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Real time: the thread sleeps. Virtual time: the clock advances by the
// milliseconds (the listeners run on this thread) and the call returns.
void Sleep(DWORD dwMilliseconds);

namespace kov {

enum class ClockMode { kReal, kVirtual };

// Switching to virtual time starts the virtual clock at the current real
// tick count, so tick counts taken before stay in the past.
void SetClockMode(ClockMode mode);
ClockMode CurrentClockMode();

// Virtual time: moves the clock on and runs the listeners. Real time: nothing.
void AdvanceClock(ULONGLONG milliseconds);

// Called after each advance of the virtual clock with the tick counts before
// and after it, on the advancing thread and outside the clock's lock (a
// listener may sleep or advance again). Answers an id for removal.
using ClockListener = void (*)(void* context, ULONGLONG before, ULONGLONG now);
int AddClockListener(ClockListener listener, void* context);
void RemoveClockListener(int id);

}  // namespace kov
