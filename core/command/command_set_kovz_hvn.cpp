// The HVN variant has one more speed code: 18 asks for the printer's speed 1,
// below the range of the other KOVZ printers.
#include "core/command/command_set_kovz.h"
#include "core/command/command_text.h"

int CCommandSet_KOVZ_HVN::SetPrintSpeed(BYTE speed) {
  if (speed == 18) return command_text::WriteCommand(*this, command_text::Format("^PR%d,%d", {1, 1}));
  return CCommandSet_KOVZ::SetPrintSpeed(speed);
}
