// The printer search dialog (template 141) of the automatic installation:
// it waits up to 30 seconds for one USB printer, identifies it, and installs
// driver and printer for it without questions.
//
// The search runs on a thread of its own that talks to the dialog only
// through a shared state object: the dialog's 100 ms timer copies the texts
// into its controls. Closing the dialog while the search looks for a printer
// stops the thread at its next step; it writes nothing to the dialog
// afterwards. Once the install step has begun the close is refused, as Esc
// is: an install cannot be stopped half way without leaving the spooler half
// changed, and a dialog gone meanwhile would report a printer that then
// exists as none found. The dialog closes by itself when the install
// succeeds, or offers its result when it fails. The dialog's owner waits for
// the thread (WaitForSearch) before it resumes the USB poller.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "setup/wizard/wizard_common.h"

namespace setup {

constexpr int kSearchNone = 0;       // closed, or the automatic install failed
constexpr int kSearchInstalled = 1;  // a printer was installed
constexpr int kSearchManual = 2;     // continue with manual installation

// What one install step of the search did: outcome 0 installed, -1 failed,
// -2 not possible here (install manually).
struct SearchInstallOutcome {
  int outcome = -1;
  std::u16string text;
  std::u16string model;
  std::u16string printerName;
  std::u16string gpdName;
};

// The pieces of the machine the search uses; tests replace them.
struct SearchHooks {
  // Counts the connected USB printers: kind 0 none, 1 USB API, 2 class, 3 several.
  std::function<int32_t(int32_t* api, int32_t* cls)> classify;
  // Installs the one printer of the kind (1 or 2) there is.
  std::function<SearchInstallOutcome(int kind, HWND owner, const std::atomic<bool>& cancel)> install;
  // True while the poller has not yet acknowledged its pause.
  std::function<bool()> pollerBusy;
};
SearchHooks DefaultSearchHooks();
// True while a search thread has not finished its work (scripted runs wait
// for it before their next step).
bool SearchRunning();
// How many searches have set their result since the program started (a
// scripted run shows each result once, on its dialog's next timer tick).
int SearchesEnded();

// Where the search thread is. The dialog's close and the thread's install
// step both move it on from kPhaseLooking, atomically: exactly one wins.
constexpr int kPhaseLooking = 0;     // counting or waiting: a close stops it
constexpr int kPhaseInstalling = 1;  // the install step runs: a close is refused
constexpr int kPhaseStopped = 2;     // closed before the install step
constexpr int kPhaseEnded = 3;       // the result is set

// The state the search thread and the dialog share.
struct SearchState {
  std::atomic<bool> cancel{false};
  std::atomic<int> phase{kPhaseLooking};
  std::atomic<bool> done{false};
  std::atomic<bool> escAllowed{true};
  std::atomic<int> result{kSearchNone};
  std::atomic<int> ticks{0};  // passes of the 30-second wait (tests watch it)
  std::mutex lock;
  std::u16string progressText;  // 1064
  std::u16string resultText;    // 1060
  SearchInstallOutcome installed;
};

// The search itself, without a window: Start runs it on its thread.
class PrinterSearchJob {
 public:
  explicit PrinterSearchJob(SearchHooks hooks = DefaultSearchHooks());
  ~PrinterSearchJob();
  void Start(HWND owner);
  // Asks the thread to stop at its next step.
  void Cancel() { m_state->cancel = true; }
  // Stops the search unless its install step has begun: true when the thread
  // installs nothing from now on (stopped, or its result is set), false
  // while the install step runs.
  bool StopBeforeInstall();
  // Waits for the thread to end.
  void Wait();
  SearchState& State() { return *m_state; }

 private:
  static void Run(std::shared_ptr<SearchState> state, SearchHooks hooks, HWND owner);
  std::shared_ptr<SearchState> m_state;
  SearchHooks m_hooks;
  std::thread m_thread;
};

class CSearchPrinter : public mfc::CDialog {
 public:
  explicit CSearchPrinter(SearchHooks hooks = DefaultSearchHooks());
  ~CSearchPrinter() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
  BOOL PreTranslateMessage(MSG* message) override;
  void OnCancel() override { Close(); }

  int Result() const { return m_result; }
  // Copies the installed printer's name, GPD file name and model; 0 when a
  // buffer is missing.
  int GetPrinterNameAndGPD(std::u16string* printerName, std::u16string* gpd, std::u16string* model) const;
  // Waits for the search thread (after the dialog has ended).
  void WaitForSearch() { m_job.Wait(); }

 private:
  // The close box, WM_CLOSE and Esc: refused while the install step runs.
  void Close();
  // Starts the search when the dialog is first shown.
  void OnShow(bool shown);
  // The light grey (240, 240, 240) the page and its texts are painted on.
  HBRUSH Background();
  void Refresh();
  // Ends the dialog with the printer the search installed, if it did.
  bool EndIfInstalled();

  PrinterSearchJob m_job;
  CMyString m_texts{u"Message"};
  int m_result = kSearchNone;
  bool m_started = false;
  SearchInstallOutcome m_installed;
  std::u16string m_shownProgress, m_shownResult;
  HBRUSH m_brush = nullptr;
};

}  // namespace setup
