// The printer search dialog (see search_printer.h).
#include "setup/wizard/search_printer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/strings.h"
#include "platform/kernel/clock.h"
#include "setup/app/setup_logger.h"
#include "setup/app/setup_shared.h"
#include "setup/app/setup_texts.h"
#include "setup/usb/usb_auto_install.h"
#include "setup/usb/usb_detect.h"
#include "setup/usb/usb_driver_setup.h"
#include "setup/usb/usb_libraries.h"
#include "setup/wizard/usb_poller.h"
#include "setup/wizard/wizard_ids.h"

namespace setup {
namespace {

constexpr UINT_PTR kTimerRefresh = 1;
// At 500 ms a step, the wait makes about 60 passes.
constexpr DWORD kWaitForPrinterMs = 30000;
constexpr DWORD kStepMs = 500;

std::u16string Message(const char16_t* key) { return CMyString(u"Message").Read(key); }

SearchInstallOutcome FromAutoInstall(const UsbAutoInstallResult& r) {
  SearchInstallOutcome out;
  out.outcome = r.outcome;
  out.text = r.text;
  out.model = r.model;
  out.printerName = r.printerName;
  out.gpdName = r.gpdName;
  return out;
}

}  // namespace

SearchHooks DefaultSearchHooks() {
  SearchHooks hooks;
  hooks.classify = [](int32_t* api, int32_t* cls) { return ClassifyUsbPrinters(api, cls); };
  hooks.install = [](int kind, HWND owner, const std::atomic<bool>& cancel) {
    // The install sees the job's cancel flag through a lambda that reads it at each check.
    return FromAutoInstall(AutoInstallUsbPrinterOfKind(owner, kind, u"", [&cancel] { return cancel.load(); }));
  };
  hooks.pollerBusy = [] {
    UsbPoller& poller = UsbPoller::Instance();
    // Busy only while the poller runs, has been asked to pause and has not yet acknowledged it.
    return poller.Running() && poller.State().pause.load() && !poller.PauseAcknowledged();
  };
  return hooks;
}

// ---- PrinterSearchJob ----

PrinterSearchJob::PrinterSearchJob(SearchHooks hooks)
    : m_state(std::make_shared<SearchState>()), m_hooks(std::move(hooks)) {}

PrinterSearchJob::~PrinterSearchJob() {
  // Cancel before join, so a thread still waiting stops at its next step instead of running out
  // its 30 seconds.
  Cancel();
  Wait();
}

namespace {
// Shared by all jobs, so SearchRunning covers every search thread in the process.
std::atomic<int> g_runningSearches{0};
std::atomic<int> g_endedSearches{0};
}  // namespace

bool SearchRunning() { return g_runningSearches.load() > 0; }

int SearchesEnded() { return g_endedSearches.load(); }

void PrinterSearchJob::Start(HWND owner) {
  // A job whose thread has not been joined cannot start again.
  if (m_thread.joinable()) return;
  // Counted before the thread exists, so SearchRunning is true as soon as Start returns.
  ++g_runningSearches;
  // The thread gets its own copies of the state pointer and the hooks, so the state lives as long
  // as either side needs it.
  m_thread = std::thread(&PrinterSearchJob::Run, m_state, m_hooks, owner);
}

bool PrinterSearchJob::StopBeforeInstall() {
  int phase = kPhaseLooking;
  // On failure compare_exchange_strong stores the actual phase: Stopped or Ended returns true,
  // Installing returns false.
  if (m_state->phase.compare_exchange_strong(phase, kPhaseStopped)) {
    m_state->cancel = true;
    return true;
  }
  return phase != kPhaseInstalling;
}

void PrinterSearchJob::Wait() {
  if (m_thread.joinable()) m_thread.join();
}

void PrinterSearchJob::Run(std::shared_ptr<SearchState> state, SearchHooks hooks, HWND owner) {
  CSetupLogger& log = GetSetupLogger();
  // Result text, result, Esc permission and done are set before the phase and the counters, so a
  // reader that sees either finds the result complete.
  auto finish = [&](int result, const std::u16string& text) {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->resultText = text;
    }
    state->result = result;
    state->escAllowed = true;
    state->done = true;
    state->phase = kPhaseEnded;  // after done: a close that sees it finds the result
    ++g_endedSearches;
    --g_runningSearches;  // last: a waiter sees the result once this is done
  };
  // The USB libraries are used only once the poller keeps still.
  while (hooks.pollerBusy && hooks.pollerBusy()) {
    if (state->cancel.load()) return finish(kSearchNone, u"");
    Sleep(kStepMs);
  }
  int32_t api = 0, cls = 0;
  int32_t kind = hooks.classify(&api, &cls);
  log.Trace(u"SearchPrinterProc::printerPortType(0:none,1:api,2:class,3:more):%d,APINum:%d,classNum:%d", kind, api,
            cls);
  // Esc is refused while classifying; each wait pass allows it again.
  state->escAllowed = false;
  // Kinds 1 and 2 skip the wait and go straight to the install step.
  if (kind == 0 || kind == 3) {
    static const char16_t* kDots[] = {u"IDS_INFO_SEARCHPRINTER3", u"IDS_INFO_SEARCHPRINTER2",
                                      u"IDS_INFO_SEARCHPRINTER1"};
    const DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
    while (GetTickCount() - start < kWaitForPrinterMs) {
      state->escAllowed = true;
      if (state->cancel.load()) return finish(kSearchNone, u"");
      kind = hooks.classify(&api, &cls);
      if (kind == 1 || kind == 2) break;
      Sleep(kStepMs);
      ++state->ticks;
      std::lock_guard<std::mutex> guard(state->lock);
      // The tick count modulo 3 picks one of the three progress texts.
      state->progressText = Message(kDots[GetTickCount() % 3]);
    }
    state->escAllowed = false;
    if (kind == 1) log.Trace(u"SearchPrinterProc::USB API Mode");
    // After the timeout, no printer and several printers each give manual installation with their
    // own message.
    if (kind != 1 && kind != 2)
      return finish(kSearchManual, Message(kind == 0 ? u"IDS_ERR_EMPTYDEVICE" : u"IDS_ERR_MOREDEVICE"));
  }
  // From here on a close is refused until the result is set; a close that
  // came first stops the search here.
  int looking = kPhaseLooking;
  // Losing this exchange means the dialog already stopped the search, so nothing is installed.
  if (state->cancel.load() || !state->phase.compare_exchange_strong(looking, kPhaseInstalling))
    return finish(kSearchNone, u"");
  SearchInstallOutcome outcome = hooks.install(kind, owner, state->cancel);
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->installed = outcome;
  }
  // Outcome 0 becomes Installed, -2 Manual, and any other value None.
  finish(outcome.outcome == 0 ? kSearchInstalled : outcome.outcome == -2 ? kSearchManual : kSearchNone, outcome.text);
}

// ---- CSearchPrinter ----

CSearchPrinter::CSearchPrinter(SearchHooks hooks) : mfc::CDialog(IDD_SEARCHPRINTER, WizardModule()), m_job(std::move(hooks)) {}

CSearchPrinter::~CSearchPrinter() {
  // The thread is joined before the dialog's members go, since it writes only to the shared state.
  m_job.Cancel();
  m_job.Wait();
  if (m_brush) DeleteObject(m_brush);
}

BOOL CSearchPrinter::OnInitDialog() {
  // The title is the template's.
  EnableDlgItem(IDC_SEARCHCONTINUE, FALSE);
  SetDlgItemText(IDC_SEARCHCONTINUE, GetSetupText().Read(u"Continue"));
  SetDlgItemText(IDC_SEARCHINFO, m_texts.Read(u"IDS_INFO_SEARCHPRINTER0"));
  ::ShowWindow(GetDlgItem(IDC_SEARCHHIDDEN), SW_HIDE);
  // The keys go to the dialog while its only button is still disabled.
  SetFocus(m_hWnd);
  // FALSE keeps the focus set just above instead of moving it to a control.
  return FALSE;
}

void CSearchPrinter::OnShow(bool shown) {
  if (!shown) {
    KillTimer(m_hWnd, kTimerRefresh);
    return;
  }
  SetTimer(m_hWnd, kTimerRefresh, 100, nullptr);
  // One search a dialog: showing it again only restarts the timer.
  if (!m_started) {
    m_started = true;
    m_job.Start(m_hWnd);
  }
}

void CSearchPrinter::Refresh() {
  SearchState& s = m_job.State();
  std::u16string progress, result;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    progress = s.progressText;
    result = s.resultText;
  }
  if (progress != m_shownProgress) SetDlgItemText(IDC_SEARCHPROGRESS, m_shownProgress = progress);
  // Until the search is done only the progress text changes; controls are written only when their
  // text differs.
  if (!s.done.load()) return;
  if (result != m_shownResult) SetDlgItemText(IDC_SEARCHRESULT, m_shownResult = result);
  SetDlgItemText(IDC_SEARCHPROGRESS, u"");
  EnableDlgItem(IDC_SEARCHCONTINUE, TRUE);
  EndIfInstalled();
}

bool CSearchPrinter::EndIfInstalled() {
  SearchState& s = m_job.State();
  if (!s.done.load() || s.result.load() != kSearchInstalled) return false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    m_installed = s.installed;
  }
  m_result = kSearchInstalled;
  KillTimer(m_hWnd, kTimerRefresh);
  // The dialog ends with IDCANCEL even on success; callers tell success by Result().
  EndDialog(IDCANCEL);
  return true;
}

LRESULT CSearchPrinter::OnMessage(UINT msg, WPARAM wParam, LPARAM, bool* handled) {
  *handled = true;
  if (msg == WM_SHOWWINDOW) {
    OnShow(wParam != FALSE);
    return 0;
  }
  if (msg == WM_TIMER && wParam == kTimerRefresh) {
    Refresh();
    return 0;
  }
  if (msg == WM_CLOSE) {
    Close();
    return 0;
  }
  if (msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORSTATIC) {
    // A light grey page with the texts on it.
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(Background());
  }

  if (msg == WM_HELP) {
    OpenUserGuide(m_hWnd);
    return TRUE;
  }
  *handled = false;
  return 0;
}

HBRUSH CSearchPrinter::Background() {
  if (m_brush == nullptr) m_brush = CreateSolidBrush(RGB(240, 240, 240));
  return m_brush;
}

void CSearchPrinter::Close() {
  // The install step runs: the dialog stays until its result.
  if (!m_job.StopBeforeInstall()) return;
  // Stopped before the install step, the thread writes nothing to the dialog
  // from now on. Ended already: a printer it installed is reported, even
  // when the close came before the timer's tick.
  if (EndIfInstalled()) return;
  m_result = kSearchNone;
  KillTimer(m_hWnd, kTimerRefresh);
  EndDialog(IDCANCEL);
}

BOOL CSearchPrinter::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_SEARCHCONTINUE) {
    // Continue is enabled only after done, so this cancel finds the thread finished or finishing.
    m_job.Cancel();
    KillTimer(m_hWnd, kTimerRefresh);
    m_result = kSearchManual;
    EndDialog(IDOK);
    return TRUE;
  }
  return FALSE;
}

BOOL CSearchPrinter::PreTranslateMessage(MSG* message) {
  if (message->message != WM_KEYDOWN) return FALSE;
  if (message->wParam == VK_ESCAPE) {
    // WM_CLOSE goes through Close, which still refuses during the install step; Esc is consumed
    // either way.
    if (m_job.State().escAllowed.load()) SendMessage(WM_CLOSE, SC_CLOSE, 0);
    return TRUE;
  }
  if (message->wParam == VK_RETURN) {
    // Enter acts as Continue only once the button is enabled; otherwise it is swallowed.
    if (::IsWindowEnabled(GetDlgItem(IDC_SEARCHCONTINUE))) PostMessage(WM_COMMAND, IDC_SEARCHCONTINUE, 0);
    return TRUE;
  }
  return FALSE;
}

int CSearchPrinter::GetPrinterNameAndGPD(std::u16string* printerName, std::u16string* gpd,
                                         std::u16string* model) const {
  if (printerName == nullptr || gpd == nullptr || model == nullptr) return 0;
  // The copies keep to the 1024-byte buffers the names had.
  auto bounded = [](const std::u16string& s) { return s.substr(0, 511); };
  *printerName = bounded(m_installed.printerName);
  *gpd = bounded(m_installed.gpdName);
  *model = bounded(m_installed.model);
  GetSetupLogger().Trace(u"GetPrinterNameAndGPD-pPrinterName:%s,strGPD:%s,strName:%s", printerName->c_str(),
                         gpd->c_str(), model->c_str());
  // The result is 1 even when nothing was installed; the names are then empty.
  return 1;
}

}  // namespace setup
