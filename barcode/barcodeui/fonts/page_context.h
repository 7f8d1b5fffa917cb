// What the font and command pages take from the UI plug-in's object, for
// files that include the window kit (whose GDI records do not mix with the
// driver-interface headers the object's declaration needs).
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
