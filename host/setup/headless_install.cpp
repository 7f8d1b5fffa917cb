// kovsetup --install: the wizard's own pages answered by a script built
// from the command line (see kovsetup_wizard.h).
#include <filesystem>
#include <string>

#include "host/setup/kovsetup_wizard.h"
#include "host/setup/wizard_runner.h"
#include "platform/base/strings.h"
#include "setup/app/setup_ui.h"
#include "setup/wizard/wizard_common.h"

namespace kovhost {

namespace {
// The pictures an install with --shots draws: its pages, its wait and its
// result.
constexpr const char* kInstallPictures[] = {"01-introduction", "02-licence", "03-printer",
                                            "04-port",         "05-progress", "06-installed"};
}  // namespace

std::vector<std::string> InstallPictures() { return {std::begin(kInstallPictures), std::end(kInstallPictures)}; }

std::vector<Action> InstallActions(const std::u16string& model, const std::u16string& port, bool makeDefault,
                                   bool pictures) {
  std::vector<Action> actions;
  auto add = [&](int step, const char* key, const std::string& value = "") { actions.push_back({key, value, step}); };
  auto shot = [&](int step, const char* name) {
    if (pictures) add(step, "shot", name);
  };
  add(1, "check", "IDC_MANUALSETUP");
  shot(1, kInstallPictures[0]);
  add(1, "next");
  if (setup::LicensePageWanted()) {
    add(2, "check", "IDC_ACCEPTRADIO");
    shot(2, kInstallPictures[1]);
    add(2, "next");
  }
  add(3, "pick", "IDC_PRINTERLIST:" + kov::Utf16ToUtf8(model));
  add(3, makeDefault ? "check" : "uncheck", "IDC_DEFAULTCHECK");
  shot(3, kInstallPictures[2]);
  add(3, "next");
  add(4, "pick", "IDC_PORTLIST:" + kov::Utf16ToUtf8(port));
  shot(4, kInstallPictures[3]);
  add(4, "next");
  shot(5, kInstallPictures[5]);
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
                         const std::string& shotsDir, std::u16string* printerName, std::string* failure) {
  std::vector<Action> actions = InstallActions(model, port, makeDefault, !shotsDir.empty());
  // The printer's page: closed as it is (its settings stay the driver's).
  actions.push_back({"key", "ESC", 5});
  if (!shotsDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(shotsDir, ec);
  }
  Runner runner(actions, shotsDir);
  // The install's wait between the port page and the printer's.
  if (!shotsDir.empty()) runner.ShootProgress(kInstallPictures[4]);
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
  // A picture that could not be written fails the run, the printer it
  // installed or not.
  if (!run.installedPrinter.empty() && !runner.LostPicture().empty()) *failure = runner.LostPicture();
  return run.installedPrinter.empty() || !runner.LostPicture().empty() ? 3 : 0;
}

}  // namespace kovhost
