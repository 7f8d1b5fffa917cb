// The USB polling thread of the setup program: while the wizard is open it
// watches the USB printers of the package's vendors and, each time their
// number changes, identifies them and hands the wizard the first model name
// (message 1150) and the table of found printers (message 1151), both with
// SendMessageW so they are handled on the wizard's thread before it goes on.
// Pages pause it (with an acknowledgement) while they talk to a printer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/win_types.h"
#include "setup/usb/usb_detect.h"

namespace setup {

constexpr UINT kMsgPollModelName = 0x0400 + 126;  // 1150: lParam the first model name (char16_t*)
constexpr UINT kMsgPollTable = 0x0400 + 127;      // 1151: wParam the count, lParam the table
constexpr int kFoundPrinterCapacity = 64;

// The polling fields the application and the pages share with the thread.
struct PollState {
  std::atomic<int> run{0};
  std::atomic<bool> pause{false};   // set by the UI thread
  std::atomic<bool> paused{false};  // set by the poller once it noticed the pause
  std::atomic<int> lastDeviceCount{0};
  std::atomic<HWND> wizard{nullptr};  // set through UsbPoller::SetWizard
  std::atomic<bool> unsent{false};  // a change seen before the wizard's window existed
  std::atomic<bool> idle{true};     // the poller sleeps or waits (runners settle on it)
  std::atomic<int> passes{0};       // completed passes that found a change
  std::atomic<DWORD> seenTick{0};   // the clock as the waiting poller last read it
  int installPackageType = 0;
};

// The found-printer table one pass makes: at most 64 records are kept.
struct FoundPrinters {
  SearchPrintData records[kFoundPrinterCapacity];
  int count = 0;
  bool Append(const SearchPrintData& record);
};

class UsbPoller {
 public:
  static UsbPoller& Instance();

  // Starts the thread (when not running) for the package type.
  void Start(int installPackageType);
  // Clears the run flag and waits for the thread.
  void Stop();
  bool Running() const { return m_thread.joinable(); }
  PollState& State() { return m_state; }
  // The wizard's window the results go to (null: none). A change the poller
  // saw before the window existed is identified and sent as soon as it is
  // there, not a second later: the pages then show the printers plugged in
  // before they were made, and a runner that settles on the poller sees the
  // pass before its first step.
  void SetWizard(HWND wizard);

  // Pausing and resuming (only when the thread exists).
  void Pause();
  void Resume();
  // True once the poller has acknowledged the current pause.
  bool PauseAcknowledged() const { return m_state.paused.load(); }

  // One pass: identifies the printers when their number changed; answers
  // true (and sends the two messages to the wizard) when it did.
  bool PollOnce();

 private:
  void Loop();
  // Waits ms on the machine's clock (virtual time passes only when someone
  // moves it), or until resumed; false when the thread is to stop.
  bool Wait(DWORD ms, bool untilResume = false);

  PollState m_state;
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_wake;
  FoundPrinters m_table;
  std::u16string m_firstName;
};

}  // namespace setup
