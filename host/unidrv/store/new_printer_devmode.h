// A new printer's default DEVMODE from its driver's UI plug-in, as the
// spooler asks for it (kov::SetNewPrinterDevModeProvider).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/spooler/forms.h"

namespace kovhost {

// The plug-in's fresh DEVMODE for the printer (Unidrv's public defaults and
// the plug-in's defaulted private record); empty when the driver has no UI
// plug-in in its folder or it does not answer.
std::vector<BYTE> UiPluginDefaultDevMode(const std::u16string& printerName);

// DeviceCapabilitiesW for an installed printer through its driver's UI side
// (kov::SetDeviceCapabilitiesProvider); -1 when the driver cannot answer.
int UiPluginDeviceCapabilities(std::u16string_view printerName, WORD capability, std::vector<BYTE>* output,
                               const DEVMODEW* devMode, const std::vector<kov::Form>* forms);

}  // namespace kovhost
