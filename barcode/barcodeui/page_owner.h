// What a page or dialog takes from its owner, the plug-in's COM object: the
// printer object, the printer handle Unidrv handed over, the printer name
// and the UI language. Pages include this instead of the COM object's
// header, which brings Unidrv's records that clash with the window kit's
// GDI declarations.
#pragma once

#include <string>

#include "platform/base/win_types.h"

class COemUI;
class CPrinter;

CPrinter* OwnerPrinter(const COemUI* owner);
// The handle raw jobs go to (never opened or closed by a page).
HANDLE OwnerPrinterHandle(const COemUI* owner);
std::u16string OwnerPrinterName(const COemUI* owner);
// PIDX_bLanguage as the owner holds it (0 when there is no owner).
int OwnerLanguage(const COemUI* owner);
