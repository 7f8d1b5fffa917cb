// The progress dialog (template 157): an animated bar and one text while a
// worker runs, closing itself once the worker has set its state. Every 50 ms
// the bar moves: while the worker runs it climbs to 90 and stays there; a
// failure runs it back to 0, a success on to 100, and then the dialog ends.
// The keyboard cannot close it.
#pragma once

#include <functional>
#include <string>

#include "setup/app/setup_shared.h"
#include "setup/wizard/wizard_common.h"

namespace setup {

class CProgressDlg : public mfc::CDialog {
 public:
  explicit CProgressDlg(ProgressChannel& channel);
  ~CProgressDlg() override;
  BOOL OnInitDialog() override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;
  BOOL PreTranslateMessage(MSG* message) override;
  void OnCancel() override {}
  int Position() const { return m_position; }

 private:
  void OnTimer();
  void Paint();

  ProgressChannel& m_channel;
  int m_position = 0;
  HFONT m_font = nullptr;
};

// Runs the wait's worker behind the progress dialog (the wizard's view of
// RunWithProgress).
void ShowProgressDialog(ProgressChannel& channel, const std::function<void()>& startWorker);

// The installer's start: a spooler that is not running is started behind the
// progress dialog ("StartSpooler"), before any other window exists. False
// when it did not start.
bool StartSpoolerAtStartup();

}  // namespace setup
