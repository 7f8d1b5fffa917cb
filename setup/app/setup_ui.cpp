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

LONG RunWithProgress(ProgressChannel& channel, const std::function<void(ProgressChannel*)>& worker) {
  channel.state = kProgressRunning;
  std::thread thread(worker, &channel);
  thread.join();
  return channel.state;
}

}  // namespace setup
