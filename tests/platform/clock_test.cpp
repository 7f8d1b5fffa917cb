// The machine's clock: real by default, virtual on request, with listeners.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/files.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/process.h"

namespace {

struct VirtualTime {
  VirtualTime() { kov::SetClockMode(kov::ClockMode::kVirtual); }
  ~VirtualTime() { kov::SetClockMode(kov::ClockMode::kReal); }
};

struct Fired {
  std::vector<std::pair<ULONGLONG, ULONGLONG>> calls;
  static void Listener(void* context, ULONGLONG before, ULONGLONG now) {
    static_cast<Fired*>(context)->calls.emplace_back(before, now);
  }
};

TEST(Clock, RealByDefault) {
  EXPECT_EQ(kov::CurrentClockMode(), kov::ClockMode::kReal);
  const ULONGLONG before = GetTickCount64();
  Sleep(20);
  EXPECT_GE(GetTickCount64() - before, 19u);
}

TEST(Clock, VirtualTimeMovesOnlyWhenSomeoneSleeps) {
  VirtualTime virtualTime;
  Fired fired;
  const int id = kov::AddClockListener(&Fired::Listener, &fired);
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(GetTickCount64(), start);
  Sleep(90000);  // an installer's 90-second loop, in no real time
  EXPECT_EQ(GetTickCount64(), start + 90000);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(start + 90000));
  kov::AdvanceClock(500);
  ASSERT_EQ(fired.calls.size(), 2u);
  EXPECT_EQ(fired.calls[0], std::make_pair(start, start + 90000));
  EXPECT_EQ(fired.calls[1], std::make_pair(start + 90000, start + 90500));
  kov::RemoveClockListener(id);
  Sleep(1);
  EXPECT_EQ(fired.calls.size(), 2u);
}

TEST(Clock, WaitsTimeOutInVirtualTime) {
  kov::TestMachineRoot root;
  VirtualTime virtualTime;
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(e, 30000), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount64(), start + 30000);
  // A timer on the clock may satisfy the wait meanwhile.
  struct Timer {
    HANDLE event;
    static void Fire(void* context, ULONGLONG, ULONGLONG) { SetEvent(static_cast<Timer*>(context)->event); }
  } timer{e};
  const int id = kov::AddClockListener(&Timer::Fire, &timer);
  EXPECT_EQ(WaitForSingleObject(e, 1000), WAIT_OBJECT_0);
  kov::RemoveClockListener(id);
  CloseHandle(e);
}

}  // namespace
