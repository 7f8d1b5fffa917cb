// The headless message boxes and the modal worker wait.
#include "setup/app/setup_ui.h"

#include <mutex>
#include <thread>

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

LONG RunWithProgress(ProgressChannel& channel, const std::function<void(ProgressChannel*)>& worker) {
  channel.state = kProgressRunning;
  std::thread thread;
  ProgressView view;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // A wait started on another thread (the search's install) has no window.
    if (std::this_thread::get_id() == g_viewThread) view = View();
  }
  if (view) view(channel, [&] { thread = std::thread(worker, &channel); });
  if (!thread.joinable()) thread = std::thread(worker, &channel);
  thread.join();
  return channel.state;
}

}  // namespace setup
