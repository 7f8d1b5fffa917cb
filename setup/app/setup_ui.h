// What the install engine shows: message boxes and the modal wait for a
// worker. Run headless (kovsetup, tests) a message box is answered by a
// scripted answer (OK, or Yes for a question) and recorded in the transcript;
// the wizard's progress dialog is a view over the same worker run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "setup/app/setup_shared.h"

namespace setup {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageRecord {
  std::u16string caption;
  std::u16string text;
  UINT style = 0;
  int answer = 0;
};

// Shows (records) a box and answers it.
int SetupMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);
// The boxes shown so far in this process, oldest first; Clear empties it.
std::vector<MessageRecord> MessageTranscript();
void ClearMessageTranscript();
// The answer questions (MB_YESNO) get from now on: IDYES or IDNO.
void SetQuestionAnswer(int answer);

// Runs worker on its own thread with the channel, waits until it has set the
// channel's state (the modal progress dialog's part) and joined, and answers
// that state.
LONG RunWithProgress(ProgressChannel& channel, const std::function<void(ProgressChannel*)>& worker);
// The view of such a wait (the wizard's progress dialog): it gets the
// channel and a function that starts the worker, and returns once the
// worker has set the state. Without one, or for a wait started on another
// thread than the one that set the view, the wait has no window.
using ProgressView = std::function<void(ProgressChannel& channel, const std::function<void()>& startWorker)>;
void SetProgressView(ProgressView view);

// A view's pause between two steps of its animation on the virtual clock:
// returns once the channel's worker has ended or moved the clock (slept)
// since the last pause, or after at most mostMs real milliseconds. So the
// view's own clock moves follow the worker instead of racing ahead of its
// time limits and spinning a processor. Returns at once on the real clock
// (the view's timer is real time) and when no worker runs for the channel.
void WaitForProgressWorker(ProgressChannel& channel, DWORD mostMs);

}  // namespace setup
