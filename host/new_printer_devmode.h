// A new printer's default DEVMODE from its driver's UI plug-in, as the
// spooler asks for it (kov::SetNewPrinterDevModeProvider).
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace kovhost {

// The plug-in's fresh DEVMODE for the printer (Unidrv's public defaults and
// the plug-in's defaulted private record); empty when the driver has no UI
// plug-in in its folder or it does not answer.
std::vector<BYTE> UiPluginDefaultDevMode(const std::u16string& printerName);

}  // namespace kovhost
