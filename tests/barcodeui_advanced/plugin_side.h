// The plug-in side of the page tests: a machine with printer "P" of a model
// and a UI plug-in object bound to DEVMODE buffers the tests keep. Kept
// apart from the page fixture: the COM object's header brings Unidrv's
// records, which do not mix with the window kit's in one file.
#pragma once

#include <string>

#include "platform/base/win_types.h"

class COemUI;
class CPrinter;

namespace page_test {

struct PluginSide;

PluginSide* NewPluginSide(const std::u16string& model);
void DeletePluginSide(PluginSide* side);
COemUI* PluginOwner(PluginSide* side);
CPrinter* PluginPrinter(PluginSide* side);
HANDLE PluginPrinterHandle(PluginSide* side);
void PluginSetLanguage(PluginSide* side, BYTE language);
std::string PluginHostPath(PluginSide* side, const std::string& windowsPath);

// A plug-in object over a second printer object, of another model, in the
// same process (its own defaulted DEVMODE record); English texts.
COemUI* NewSecondOwner(const std::u16string& printerName, const std::u16string& model);
void ReleaseSecondOwner(COemUI* owner);

}  // namespace page_test
