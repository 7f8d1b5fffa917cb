// kovui --render-template: pictures of a built module's dialog templates.
#pragma once

#include <map>
#include <string>

#include "platform/base/win_types.h"

namespace kovhost {

// A module's dialog templates by id -> symbolic name ("IDD_VERSION"), from
// the record the resource compiler keeps in it.
std::map<int, std::u16string> DialogNames(HMODULE module);

// True when the command line asks for a picture (--render-template).
bool IsRenderTemplateCommand(int argc, char** argv);
// Runs it; answers kovui's exit code (0 done, 1 usage, 2 a wrong module or
// template, 3 the run failed).
int RunRenderTemplate(int argc, char** argv);

}  // namespace kovhost
