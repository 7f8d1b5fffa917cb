// The texts Windows itself shows around a program's own ones: the property
// sheet's buttons and caption, a message box's default caption, the built-in
// port monitors' port descriptions. They follow the machine's language:
// Chinese (PRC) where its default language is 2052, English elsewhere.
#pragma once

#include <string>

namespace kov {

enum class SystemText {
  kOk,
  kCancel,
  kApply,
  kBack,
  kNext,
  kFinish,
  kHelp,
  kError,                // a message box without a caption
  kPrintingPreferences,  // "<printer> Printing Preferences"
  kProperties,           // "<printer> Properties"
  kLocalPort,            // the Local Port monitor's ports
  kStandardTcpIpPort,    // the Standard TCP/IP Port monitor's ports
};

// The text in the machine's language.
std::u16string SystemTextOf(SystemText id);

// A printer's sheet caption: the printer's name, a blank, then "Printing
// Preferences" (a document sheet) or "Properties", in the machine's
// language.
std::u16string PrinterSheetCaption(const std::u16string& printer, bool document);

}  // namespace kov
