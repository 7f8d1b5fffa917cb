// The headless message boxes and the modal worker wait.
#include "setup/app/setup_ui.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/kernel/clock.h"

namespace setup {

namespace {
std::mutex g_lock;
std::vector<MessageRecord> g_transcript;
int g_questionAnswer = IDYES;
}  // namespace

int SetupMessageBox(HWND /*owner*/, const std::u16string& text, const std::u16string& caption, UINT style) {
  std::lock_guard<std::mutex> guard(g_lock);
  const int answer = (style & 0xF) == MB_YESNO ? g_questionAnswer : IDOK;
  g_transcript.push_back({caption, text, style, answer});
  return answer;
}

std::vector<MessageRecord> MessageTranscript() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_transcript;
}

void ClearMessageTranscript() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_transcript.clear();
}

void SetQuestionAnswer(int answer) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_questionAnswer = answer;
}

namespace {
ProgressView& View() {
  static auto* view = new ProgressView();
  return *view;
}
// The view's thread (the wizard's window thread).
std::thread::id g_viewThread;
}  // namespace

void SetProgressView(ProgressView view) {
  std::lock_guard<std::mutex> guard(g_lock);
  View() = std::move(view);
  g_viewThread = std::this_thread::get_id();
}

namespace {
// Moves of the virtual clock made by any thread but the view's, and the
// signal a view's pause waits on (also given when a worker ends).
std::mutex g_moveLock;
std::condition_variable g_moveSignal;
uint64_t g_workerMoves = 0;

void OnClockMove(void*, ULONGLONG, ULONGLONG) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (std::this_thread::get_id() == g_viewThread) return;
  }
  {
    std::lock_guard<std::mutex> guard(g_moveLock);
    ++g_workerMoves;
  }
  g_moveSignal.notify_all();
}
}  // namespace

void WaitForProgressWorker(ProgressChannel& channel, DWORD mostMs) {
  if (kov::CurrentClockMode() != kov::ClockMode::kVirtual) return;
  std::unique_lock<std::mutex> lock(g_moveLock);
  g_moveSignal.wait_for(lock, std::chrono::milliseconds(mostMs), [&] {
    return !channel.workerRunning || g_workerMoves != channel.clockMovesSeen;
  });
  channel.clockMovesSeen = g_workerMoves;
}

LONG RunWithProgress(ProgressChannel& channel, const std::function<void(ProgressChannel*)>& worker) {
  static const int listener = kov::AddClockListener(&OnClockMove, nullptr);  // lives to exit
  (void)listener;
  channel.state = kProgressRunning;
  {
    std::lock_guard<std::mutex> guard(g_moveLock);
    channel.workerRunning = true;
    channel.clockMovesSeen = g_workerMoves;
  }
  auto body = [&channel, &worker] {
    worker(&channel);
    {
      std::lock_guard<std::mutex> guard(g_moveLock);
      channel.workerRunning = false;
    }
    g_moveSignal.notify_all();
  };
  std::thread thread;
  ProgressView view;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // A wait started on another thread (the search's install) has no window.
    if (std::this_thread::get_id() == g_viewThread) view = View();
  }
  if (view) view(channel, [&] { thread = std::thread(body); });
  if (!thread.joinable()) thread = std::thread(body);
  thread.join();
  return channel.state;
}

}  // namespace setup
