// kovsetup's wizard runs: a script answering the wizard's pages, and the
// drawing of one page (wizard_runner.cpp, headless_install.cpp,
// wizard_render.cpp; scripts are read by wizard_script.cpp).
#pragma once

#include <string>
#include <vector>

#include "host/setup/wizard_script.h"

namespace kovhost {

// Whether the text is a script the wizard runs; *error otherwise says which
// line and why.
bool CheckWizardScript(const std::string& text, std::string* error);
// Runs the wizard with the script's steps (actions, read from the script at
// scriptPath by ReadScript before the run changed anything); the transcript
// lists the pages shown, the dialogs, the message boxes and the install
// result. Pictures ("shot=NAME") go to shotsDir. Answers 0 when the script
// ran to its end, 2 when a step failed (written to standard error as
// "[StepN] action: reason"),
// 3 when the wizard closed before the script's end, or when a step failed
// after the install the script started failed and no printer was installed
// (*installFailed set; the installer's last message and the step are said),
// or the transcript cannot be written.
int RunWizardScript(const std::string& scriptPath, const std::vector<Action>& actions,
                    const std::string& transcriptPath, const std::string& shotsDir, bool* installFailed = nullptr);
// An installer's message on one line: its line breaks become blanks.
std::string OneLine(const std::u16string& text);
// Installs the model on the port through the wizard's own pages (manual
// installation, the licence accepted, the model and port picked, the
// printer's page closed as it is); 0 when a printer was installed, else 3
// with *failure saying why on one line (the step the wizard stopped at, what
// the installer said last). With a shots folder each page is drawn there as
// it is left (01-introduction.png, 02-licence.png, 03-printer.png,
// 04-port.png), the install's wait (05-progress.png) and the installed
// printer's page (06-installed.png); a picture that cannot be written is 3
// with *failure naming it, *printerName the printer installed all the same.
int InstallThroughWizard(const std::u16string& model, const std::u16string& port, bool makeDefault,
                         const std::string& shotsDir, std::u16string* printerName, std::string* failure);
// Draws one page ("intro", "license", "printer", "port", "param",
// "uninstall", "portconfig-serial", "portconfig-net", "search": the search
// dialog once it found no printer, "reboot", the progress dialog's waits
// "progress" (the spooler's start), "progress-install" and
// "progress-monitor") to a PNG file. "param" installs a sample
// printer first, so it is drawn only on a fresh machine (freshMachine).
// 0 drawn; 1 "param" on a given machine; 2 a page that is none of these;
// else the drawing failed.
int RenderWizardPage(const std::string& page, const std::string& pngPath, bool freshMachine);
// Draws one of the installer's dialog templates by id, as the installer
// shows it (a wizard page without the sheet, a child of the port dialog
// alone); answers as RenderWizardPage, 1 for an id that is none of them.
int RenderWizardTemplate(int id, const std::string& pngPath, bool freshMachine);
bool IsInstallerTemplate(int id);
// The ids of the installer's dialog templates, ascending, joined by ", ".
std::string InstallerTemplateIds();

}  // namespace kovhost
