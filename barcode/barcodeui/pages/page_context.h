// What the pages (through COwnedPage) and the dialogs that take the UI
// plug-in's object by pointer (the font, command, halftone and paper
// windows) read from it, for files that include the window kit (whose GDI
// records do not mix with the driver-interface headers the object's
// declaration needs). A null object answers no printer, an empty name and
// Chinese.
#pragma once

#include <string>

class COemUI;
class CPrinter;

CPrinter* ContextPrinter(const COemUI* context);
std::u16string ContextPrinterName(const COemUI* context);
// The UI language index (kLanguageEnglish or kLanguageChinese) the user chose.
int ContextLanguage(const COemUI* context);
// True when the sheet runs in the shell, where fonts may be added, deleted
// and renamed.
bool ContextIsShellHost(const COemUI* context);
// The object holds Unidrv's core helper (mirrored options go through it).
bool ContextHasCoreHelper(const COemUI* context);
