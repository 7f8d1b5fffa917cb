// The names wizard scripts give the installer's controls (see
// wizard_controls.h).
#include "host/setup/wizard_controls.h"

#include "platform/mfc/mfc.h"
#include "setup/wizard/wizard_ids.h"

namespace kovhost {
namespace {

struct ControlName {
  UINT dialog;
  int id;
  const char* name;
};

// Every named control of every template, read from wizard.rc when the
// build is configured.
constexpr ControlName kControlNames[] = {
#include "wizard_control_names.inc"
};

}  // namespace

std::string WizardControlName(HWND control) {
  const auto* dialog = dynamic_cast<const mfc::CDialog*>(mfc::CWnd::FromHandlePermanent(GetParent(control)));
  if (dialog == nullptr) return {};
  const int id = GetDlgCtrlID(control);
  for (const ControlName& n : kControlNames)
    if (n.dialog == dialog->TemplateId() && n.id == id) return n.name;
  return {};
}

}  // namespace kovhost
