// kovsetup's wizard scripts (see wizard_script.h).
//
// A script is an INI file of sections [Step1], [Step2], ... run in number
// order; each line of a section is one action, in the order written (the
// sections' and the actions' names in any case):
//   next / back / finish / cancel   the wizard's buttons (as a click)
//   click=ID          a control of the current page or dialog
//   check=ID          the same, for a check box or radio button
//   check=ID:TEXT     a list row's check box ticked (the row clicked first)
//   uncheck=ID        a check box cleared (a click when it is checked)
//   pick=ID:TEXT      a list or combo row by its text, in any case (ID:#N by
//                     its index; a number without '#' is a text)
//   dblclick=ID:TEXT  a double click on a list row
//   type=ID:TEXT      a control's text (edits, the IP address control)
//   key=NAME          a key press by its name in any case: Enter, Esc, Tab,
//                     Shift+Tab, Space, arrows ... (script_syntax.cpp), F1 (help)
//   answer=yes|no     the answer the following questions get
//   shot=NAME         the current window as NAME.png in the shots folder
//   wait=SECONDS      the virtual clock moves on (the USB poller runs)
//   set=ID:ROW=VALUE  a property grid's row (by its label) takes the value
//                     as if the user picked or typed it
//   show=ID           writes a control's state to the transcript: a list's
//                     rows (the second column after " | ", the selected row marked
//                     "*"), a combo's selection, or the text, with
//                     "(disabled)" for a disabled control
// ID:TEXT and ID,TEXT are the same, as in kovui's scripts.
// Steps act on the innermost open dialog: the wizard (its current page) or
// a dialog a step opened; a dialog's steps end when it closes.
#include "host/setup/wizard_script.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <sstream>

#include "host/machine/picture_name.h"
#include "host/print/model_names.h"
#include "host/setup/kovsetup_wizard.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"

namespace kovhost {
namespace {

// The longest wait a step may ask for, in seconds of the simulated clock.
constexpr double kMaxWaitSeconds = 600;

// The largest script file read.
constexpr uint64_t kMaxScriptBytes = 1u << 20;

// The actions a script may hold, in the order the help lists them.
constexpr const char* kScriptActions[] = {"next",     "back", "finish", "cancel", "click", "check",
                                          "uncheck",  "pick", "dblclick", "type", "key",   "answer",
                                          "shot",     "wait", "set",    "show"};

}  // namespace

const char* FindScriptAction(const std::string& name) {
  for (const char* known : kScriptActions)
    if (kov::U8EqualNoCase(name, known)) return known;
  return nullptr;
}

std::string ScriptActionNames() {
  std::string names;
  for (const char* known : kScriptActions) names += (names.empty() ? "" : ", ") + std::string(known);
  return names;
}

bool ParseScript(const std::string& text, std::vector<Action>* actions, std::string* error) {
  std::vector<std::pair<int, std::vector<Action>>> steps;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = kov::TrimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const std::string name = line.substr(1, line.find(']') - 1);
      if (name.size() < 5 || !kov::U8EqualNoCase(name.substr(0, 4), "Step")) {
        *error = "line " + std::to_string(lineNo) + ": sections are [StepN]";
        return false;
      }
      const std::string number = name.substr(4);
      if (number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
        *error = "line " + std::to_string(lineNo) + ": sections are [StepN], N a number up to 999999";
        return false;
      }
      steps.push_back({std::atoi(number.c_str()), {}});
      continue;
    }
    if (steps.empty()) {
      *error = "line " + std::to_string(lineNo) + ": an action before the first [StepN]";
      return false;
    }
    const std::size_t eq = line.find('=');
    Action a;
    a.key = kov::TrimBlanks(line.substr(0, eq));
    a.value = eq == std::string::npos ? std::string() : kov::TrimBlanks(line.substr(eq + 1));
    a.step = steps.back().first;
    const char* action = FindScriptAction(a.key);
    if (action == nullptr) {
      const std::string near =
          DidYouMean(ClosestNames(a.key, {std::begin(kScriptActions), std::end(kScriptActions)}));
      *error = "line " + std::to_string(lineNo) + ": unknown action '" + a.key + "'" +
               (near.empty() ? "" : "; " + near) + " (the actions are " + ScriptActionNames() + ")";
      return false;
    }
    a.key = action;
    const std::string where =
        "line " + std::to_string(lineNo) + " ([Step" + std::to_string(a.step) + "]): " + a.key + "=" + a.value;
    if (a.key == "shot" && !IsPictureName(a.value)) {
      *error = where + ": a picture's name is a plain file name";
      return false;
    }
    if (a.key == "wait") {
      // Seconds as a plain decimal number: no sign, exponent, NaN or infinity.
      char* end = nullptr;
      const double seconds = std::strtod(a.value.c_str(), &end);
      if (a.value.empty() || a.value.find_first_not_of("0123456789.") != std::string::npos ||
          *end != '\0' || !(seconds >= 0 && seconds <= kMaxWaitSeconds)) {
        *error = where + ": wait takes seconds from 0 to " + std::to_string(static_cast<int>(kMaxWaitSeconds));
        return false;
      }
    }
    if (a.key == "answer" && a.value != "yes" && a.value != "no") {
      *error = where + ": answer takes yes or no";
      return false;
    }
    steps.back().second.push_back(a);
  }
  std::stable_sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& s : steps)
    for (auto& a : s.second) actions->push_back(a);
  return true;
}

bool ReadScript(const std::string& path, std::vector<Action>* actions, std::string* error) {
  std::string text;
  const std::string failure = kov::detail::ReadRegularFile(path, kMaxScriptBytes, 0, &text);
  if (!failure.empty()) {
    *error = "cannot read the script: " + failure;
    return false;
  }
  return ParseScript(text, actions, error);
}

bool CheckWizardScript(const std::string& text, std::string* error) {
  std::vector<Action> actions;
  return ParseScript(text, &actions, error);
}

}  // namespace kovhost
