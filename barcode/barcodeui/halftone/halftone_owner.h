// What the halftone windows take from their owner, the plug-in's COM object.
// The windows include this rather than the COM object's header, whose
// Unidrv records clash with the window kit's GDI declarations.
#pragma once

#include <string>

class COemUI;
class CPrinter;

namespace kov::halftone {

CPrinter* OwnerPrinter(const COemUI* owner);
std::u16string OwnerPrinterName(const COemUI* owner);
// PIDX_bLanguage as the owner read it (0 without an owner).
int OwnerLanguage(const COemUI* owner);
// The owner holds Unidrv's core helper (mirrored options go through it).
bool OwnerHasCoreHelper(const COemUI* owner);

}  // namespace kov::halftone
