// The names wizard scripts give the installer's controls: each control's
// name in its dialog template (setup/wizard/wizard.rc), so a script reads
// "click=IDC_ADDPORT" where the template's id is 1014 (wizard_controls.cpp).
#pragma once

#include <string>

#include "platform/user/user.h"

namespace kovhost {

// The control's name in the template of the dialog or page it is on, ""
// when it has none (a control the template leaves unnamed, or one that is
// on no template of the installer).
std::string WizardControlName(HWND control);

}  // namespace kovhost
