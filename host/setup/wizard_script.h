// The scripts kovsetup runs the wizard with: their actions, read from an INI
// file (wizard_script.cpp).
#pragma once

#include <string>
#include <vector>

namespace kovhost {

// One action of a script: "key=value" in the section [StepN].
struct Action {
  std::string key;
  std::string value;
  int step = 0;
};

// The action a script's name stands for, in any case (as its sections'
// names and a list's entries match), in the spelling the runner takes; null
// for none. The actions' names joined by ", ".
const char* FindScriptAction(const std::string& name);
std::string ScriptActionNames();

// Reads a script (its sections in number order, each section's lines in the
// order written). False with *error naming the line when it is not one.
bool ReadScript(const std::string& path, std::vector<Action>* actions, std::string* error);
// The same from the script's text.
bool ParseScript(const std::string& text, std::vector<Action>* actions, std::string* error);

}  // namespace kovhost
