// The one name space of barcode fonts and command fonts: names are unique
// without regard to case across both tables, and some names are reserved
// because the printer's resident fonts (and the face names "FontX" the
// renderer gives them) already use them.
#pragma once

#include <string>

#include "platform/base/win_types.h"

class CPrinter;

// Characters a font name may have in the UI (the record field holds 40
// UTF-16 units with the terminator and some room).
constexpr int kFontNameChars = 37;
constexpr int kFontNameBytes = 80;
// Characters the record field keeps (a settings file may bring names up to
// this long): what a dialog reads back from its name field.
constexpr int kFontNameFieldChars = kFontNameBytes / 2 - 1;

// Which reserved list applies: the barcode dialog uses the printer
// language's list, the command-font dialog always the KOVZ list.
bool IsReservedFontName(const std::u16string& name, int printerLanguage);
// True when any barcode font or command font of the settings has the name
// (compared without regard to case), or when it is reserved.
bool IsFontNameTaken(CPrinter* printer, const std::u16string& name, int printerLanguage);

// Reads the name of a record (44002 or 44003) into a UTF-16 string, or
// answers false when the read fails.
bool ReadFontName(CPrinter* printer, int nameId, int index, std::u16string* name);
// The text of a dialog's name field, read by the record field's capacity so
// a stored name longer than one may type comes back whole.
std::u16string ReadNameField(HWND dialog, int id);
// Writes a name into the 80-byte field (cleared, the name's units copied).
void WriteFontName(CPrinter* printer, int nameId, int index, const std::u16string& name);
