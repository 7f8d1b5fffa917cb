// The wizard run by a script: the runner that plays a script's actions on
// the wizard's pages and dialogs and writes the transcript
// (wizard_runner.cpp).
#pragma once

#include <string>
#include <vector>

#include "host/setup/wizard_script.h"
#include "platform/user/user.h"

namespace setup {
class CInstallWizard;
struct MessageRecord;
}

namespace kovhost {

// A message box as transcripts list it: "CAPTION: TEXT -> ANSWER" (ok, yes
// or no).
std::string BoxLine(const setup::MessageRecord& box);

// Serves the window thread's pending messages.
void Pump();
// Lets the USB poller and a running search finish what they are doing,
// serving their messages meanwhile.
void Settle();

class Runner {
 public:
  Runner(std::vector<Action> actions, std::string shots) : m_actions(std::move(actions)), m_shots(std::move(shots)) {}

  // Plays the actions on a dialog (the wizard or one it opened) until the
  // dialog closes or the actions end.
  void Run(HWND dialog);
  void SetWizard(setup::CInstallWizard* wizard) { m_wizard = wizard; }
  // Pictures ("shot") of the wizard show its active page alone.
  void ShootPagesOnly() { m_pagesOnly = true; }
  // A failed step is said by the caller alone, not in the transcript too.
  void LeaveFailureOutOfTranscript() { m_failureInTranscript = false; }
  // A picture of the first progress wait shown, named so.
  void ShootProgress(std::string name) { m_progressShot = std::move(name); }
  // Writes the message boxes shown and the page changed to since last time.
  void Observe();
  const std::string& Transcript() const { return m_text; }
  bool Failed() const { return m_failed; }
  // The failed step as "[StepN] action=value: reason" (empty when none failed).
  const std::string& Failure() const { return m_failure; }
  // "cannot write PATH: why" for the first picture that could not be
  // written ("" when none): the output's failure, not the script's.
  const std::string& LostPicture() const { return m_lostPicture; }
  bool Finished() const { return m_next >= m_actions.size(); }
  void Line(const std::string& s) { m_text += s + "\n"; }
  // "wizard closed: PAGE -> HOW" (the button's label, Esc or the window's
  // Close command), or how a wizard the user did not close was closed.
  std::string WizardClosing() const;

 private:
  HWND Target(HWND dialog) const;
  // The control a step names, by id or by its name in its template; null
  // with m_error listing the controls when there is none.
  HWND Control(HWND dialog, const std::string& idText);
  // "the page \"TITLE\"" or "the dialog \"CAPTION\"": where the steps act.
  std::string Where(HWND dialog) const;
  // The controls a step can name there (the wizard's buttons after a
  // page's), one a line.
  std::string Listing(HWND dialog) const;
  std::string PageTitle(int page) const;
  // "dialog closed: CAPTION -> ANSWER", the answer the button's text.
  std::string Closing(HWND dialog) const;
  bool Button(HWND dialog, int id);
  int FindRow(HWND c, const std::string& what);
  void Show(const std::string& id, HWND c);
  bool IsWizard(HWND dialog) const;
  // The actions; each answers false with m_error set when it cannot be done.
  bool WizardButton(HWND dialog, const Action& a);
  bool Click(HWND dialog, const Action& a);
  bool CheckRow(HWND dialog, const Action& a);
  bool Uncheck(HWND dialog, const Action& a);
  bool PickRow(HWND dialog, const Action& a);
  bool Key(HWND dialog, const Action& a);
  bool Answer(HWND dialog, const Action& a);
  bool Shot(HWND dialog, const Action& a);
  bool SetGridRow(HWND dialog, const Action& a);
  bool ShowControl(HWND dialog, const Action& a);
  bool Wait(HWND dialog, const Action& a);
  bool Do(HWND dialog, const Action& a);

  struct ActionRow {
    const char* name;
    bool (Runner::*play)(HWND dialog, const Action& a);
  };
  static const ActionRow kActions[];

  std::vector<Action> m_actions;
  std::string m_shots;
  std::size_t m_next = 0;
  setup::CInstallWizard* m_wizard = nullptr;
  int m_page = -1;
  std::string m_pageTitle;
  bool m_pagesOnly = false;
  std::string m_progressShot;
  bool m_failureInTranscript = true;
  int m_boxes = 0;
  bool m_failed = false;
  std::string m_lostPicture;
  std::string m_error;
  std::string m_failure;
  std::string m_text;
};

struct WizardRun {
  INT_PTR result = 0;
  std::u16string installedPrinter;
  std::string closing;  // the runner's WizardClosing line
  bool installFailed = false;  // the port page's install failed last
};

// Runs the wizard (the USB poller started as the installer starts it) with
// the runner answering its pages and dialogs.
WizardRun RunWizard(Runner& runner);

// The actions that install the model on the port through the wizard's pages
// (manual installation, the licence accepted, the model and the port
// picked), leaving the wizard on the installed printer's page; with
// pictures, a picture of each page as it is left.
std::vector<Action> InstallActions(const std::u16string& model, const std::u16string& port, bool makeDefault,
                                   bool pictures = false);
// The names of the pictures such an install may draw (the licence page's
// where it is shown, the wait between the port page and the printer's).
std::vector<std::string> InstallPictures();

}  // namespace kovhost
