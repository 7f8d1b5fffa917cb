// kovui's scripted sessions: a script (INI) opens a printer's property sheet,
// acts on it step by step as a person would, and the run writes a transcript
// of what a reviewer needs (see the README's "Scripted sessions").
//
//   [Printer] Name=, Driver= (the printer is created when missing), Port= (a
//             new printer's port, "LPT1:" when not given)
//   [Sheet]   Kind=document|device, Host=explorer.exe, Helper=core|driverui|none,
//             Language=en|zh (the language the sheet opens in)
//   [Step1], [Step2] ... one action each:
//             tab=N (1 the first tab) or its title in either language,
//             click=ID, pick=ID,TEXT (any case) or ID,#N (by index; a number
//             without '#' is a text), type=ID,TEXT (ID:TEXT alike),
//             key=Enter|Esc|Tab|... (any case), focus=ID,
//             answer=IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY (the next message
//             box; one not answered gets its first button),
//             file=PATH[,FILTER] (the next file dialog; a drive path of the
//             machine, C:\Users\Public\lab.drvs: any other is refused),
//             shot=NAME, apply, ok, cancel
// Control ids by number or by the name the page's resources and texts give
// ("IDC_LANGUAGE_COMBO_SETTING"; "IDC_ADVANCED_COMBO_DARKNESS", the list
// beside the label IDC_ADVANCED_STATIC_DARKNESS); a name the page does not
// have fails listing the page's controls.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kovhost {

// A script that cannot run as written: names the file, the section and what
// was wrong.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptOptions {
  std::string script;      // the script file
  std::string transcript;  // where the transcript goes
  std::string shotsDir;    // where shot= pictures go (none: shots are skipped)
  std::string runtimeDir;
  std::string machineRoot; // the kept machine (empty: the current KOV_ROOT)
};

// Reads a script's text as RunSheetScript does before it runs a step; throws
// ScriptError naming name when it is no script.
void CheckSheetScript(const std::string& text, const std::string& name);
// Reads the script at path and checks it as RunSheetScript does before its
// printer is looked at (its sections, keys and steps as written); throws
// ScriptError naming the file, the section and what is wrong.
void CheckScriptFile(const std::string& path);
// The names of the pictures (shot=NAME) the script at path draws; none for
// a script that cannot be read.
std::vector<std::string> ScriptPictures(const std::string& path);
// Runs the script; throws ScriptError (a wrong script or a step that cannot
// be done) or HostError. The transcript is written either way, up to the
// failing step, once the run got past its checks: a script refused by them
// (its text, a tab or control no sheet of the printer it would make has)
// writes none and changes nothing.
void RunSheetScript(const ScriptOptions& options);

}  // namespace kovhost
