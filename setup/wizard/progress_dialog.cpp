// The progress dialog (see progress_dialog.h).
#include "setup/wizard/progress_dialog.h"

#include "platform/services/services.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {
// One timer, ticking every 50 ms, drives both the bar and the closing of the dialog.
constexpr UINT_PTR kTimerStep = 1;
constexpr UINT kStepMs = 50;
}  // namespace

CProgressDlg::CProgressDlg(ProgressChannel& channel)
    : mfc::CDialog(IDD_PROGRESS, WizardModule()), m_channel(channel) {}

CProgressDlg::~CProgressDlg() {
  // The font exists only if Paint ran at least once.
  if (m_font) DeleteObject(m_font);
}

BOOL CProgressDlg::OnInitDialog() {
  SendDlgItemMessageW(m_hWnd, IDC_PROGRESSBAR, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  m_position = 0;
  // The timer starts with the dialog; the caller's worker may already be running by then.
  SetTimer(m_hWnd, kTimerStep, kStepMs, nullptr);
  return TRUE;
}

void CProgressDlg::OnTimer() {
  HWND bar = GetDlgItem(IDC_PROGRESSBAR);
  // On the virtual clock the next step waits for the worker to get on.
  if (m_channel.state.load() == kProgressRunning) WaitForProgressWorker(m_channel, kStepMs);
  switch (m_channel.state.load()) {
    case kProgressRunning:
      // The value rises one a tick and is clamped back to 90, so it alternates 90 and 91 while the
      // bar shows 90.
      if (m_position >= 90) m_position = 90;
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(m_position % 100), 0);
      ++m_position;
      break;
    // Counting down from where it stood: from 91 it takes 91 ticks, about 4.5 seconds, before the
    // dialog ends.
    case kProgressFailed:
      if (m_position <= 0) {
        KillTimer(m_hWnd, kTimerStep);
        EndDialog(IDOK);
        return;
      }
      SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(m_position), 0);
      --m_position;
      break;
    // Any other state draws the bar full and adds 10 a tick; from 91 the next tick makes 101 and
    // the one after ends the dialog.
    default:
      if (m_position >= 100) {
        KillTimer(m_hWnd, kTimerStep);
        EndDialog(IDOK);
        return;
      }
      SendMessageW(bar, PBM_SETPOS, 100, 0);
      m_position += 10;
      break;
  }
}

void CProgressDlg::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // Text is laid out in the top two thirds of the client area.
  RECT text{client.left, client.top, client.right, client.top + (client.bottom - client.top) * 2 / 3};
  if (m_font == nullptr) m_font = CreateFontW(20, 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 0, 0, u"System");
  HGDIOBJ old = SelectObject(dc, m_font);
  SetTextColor(dc, RGB(0, 51, 153));
  SetBkMode(dc, TRANSPARENT);
  const std::u16string s = CMyString(u"Progress").Read(m_channel.textKey.c_str());
  // Centred both ways; a text wider than the dialog wraps at its blanks, as
  // a centred static control lays it out, instead of losing both its ends.
  RECT need = text;
  // DT_CALCRECT only measures. A 40-pixel block in a 120-pixel area starts 40 pixels down, so it
  // sits centred.
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &need, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  const LONG height = need.bottom - need.top;
  RECT lines{text.left, text.top + (text.bottom - text.top - height) / 2, text.right, 0};
  lines.bottom = lines.top + height;
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &lines, DT_CENTER | DT_WORDBREAK);
  SelectObject(dc, old);
  EndPaint(m_hWnd, &ps);
}

LRESULT CProgressDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM, bool* handled) {
  *handled = true;
  if (msg == WM_TIMER && wParam == kTimerStep) {
    OnTimer();
    return 0;
  }
  if (msg == WM_PAINT) {
    Paint();
    return 0;
  }
  // Help requests are consumed, so F1 has no effect here.
  if (msg == WM_HELP) return TRUE;
  *handled = false;
  return 0;
}

BOOL CProgressDlg::PreTranslateMessage(MSG* message) {
  // Every key-down, system keys included, is swallowed before it reaches the dialog.
  return message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
}

void ShowProgressDialog(ProgressChannel& channel, const std::function<void()>& startWorker) {
  CProgressDlg dialog(channel);
  // The dialog exists before the worker starts; DoModal then blocks until the timer ends it.
  startWorker();
  dialog.DoModal(GetActiveWindow());
}

bool StartSpoolerAtStartup() {
  // A running spooler returns at once, without any dialog.
  if (GetSpoolerState() == SERVICE_RUNNING) return true;
  GetSetupLogger().Trace(u"spooler service not open");
  ProgressChannel channel;
  channel.textKey = u"StartSpooler";
  // The progress view is registered only for this run and cleared right after it.
  SetProgressView(&ShowProgressDialog);
  const LONG state = RunWithProgress(channel, [](ProgressChannel* c) { StartSpoolerProc(c); });
  SetProgressView(nullptr);
  // Any final state except failure counts as started.
  return state != kProgressFailed;
}

}  // namespace setup
