// kovsetup --install: the wizard's own pages answered by a script built
// from the command line (see kovsetup_wizard.h).
#include <string>

#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "platform/base/strings.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/wizard_common.h"

namespace kovhost {

std::vector<Action> InstallActions(const std::u16string& model, const std::u16string& port, bool makeDefault) {
  std::vector<Action> actions;
  auto add = [&](int step, const char* key, const std::string& value = "") { actions.push_back({key, value, step}); };
  add(1, "check", "1038");  // manual installation
  add(1, "next");
  if (setup::LicensePageWanted()) {
    add(2, "check", "1010");  // the agreement accepted
    add(2, "next");
  }
  add(3, "pick", "1062:" + kov::Utf16ToUtf8(model));
  add(3, makeDefault ? "check" : "uncheck", "1015");
  add(3, "next");
  add(4, "pick", "1005:" + kov::Utf16ToUtf8(port));
  add(4, "next");
  return actions;
}

std::string OneLine(const std::u16string& text) {
  std::string line;
  for (char c : kov::Utf16ToUtf8(text))
    if (c != '\r' && c != '\n') line += c;
    else if (!line.empty() && line.back() != ' ') line += ' ';
  return line;
}

int InstallThroughWizard(const std::u16string& model, const std::u16string& port, bool makeDefault,
                         std::u16string* printerName, std::string* failure) {
  std::vector<Action> actions = InstallActions(model, port, makeDefault);
  // The printer's page: closed as it is (its settings stay the driver's).
  actions.push_back({"key", "ESC", 5});
  Runner runner(actions, "");
  const WizardRun run = RunWizard(runner);
  if (run.installedPrinter.empty()) {
    // Why, on one line: the step the wizard stopped at, and what the
    // installer said last (its message boxes say why an install failed).
    std::string reason = runner.Failed() ? "the wizard stopped at " + runner.Failure() : "";
    const std::vector<setup::MessageRecord>& boxes = setup::MessageTranscript();
    if (!boxes.empty())
      reason += (reason.empty() ? "" : "; ") + std::string("the installer said: ") + OneLine(boxes.back().text);
    *failure = reason.empty() ? "no printer was made" : reason;
  }
  if (printerName) *printerName = run.installedPrinter;
  return run.installedPrinter.empty() ? 3 : 0;
}

}  // namespace kovhost
