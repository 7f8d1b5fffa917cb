// Font names: the reserved names and the check across both font tables.
#include "barcode/barcodeui/fonts/font_names.h"

#include <cstring>

#include "barcode/barcodeui/fonts/barcode/symbology_tables.h"
#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "platform/base/strings.h"
#include "platform/user/user.h"

namespace {

// The reserved names used when the printer language is not kLanguageKova; IsReservedFontName
// compares each one without regard to case.
constexpr const char16_t* kKovzReserved[] = {u"FontCG Triumvirate BC", u"FontGS", u"FontOCRA", u"FontOCRB"};
// The reserved names used when the printer language is kLanguageKova, checked in place of the list
// above.
constexpr const char16_t* kKovaReserved[] = {u"FontRoman-8", u"FontECMA-94", u"FontPC",    u"FontPC-A",
                                             u"FontPC-B",    u"FontLegal",   u"FontPC437", u"FontRussian"};

bool SameNoCase(const std::u16string& a, const std::u16string& b) { return kov::U16CompareNoCase(a, b) == 0; }

// Reads the table's count from countId, then each record's name from nameId. A failed count read
// answers false. A record whose name cannot be read is skipped and does not end the search.
bool AnyNameMatches(CPrinter* printer, int countId, int nameId, const std::u16string& name) {
  BYTE count = 0;
  // The count is a BYTE, so at most 255 records are compared.
  if (printer->GetPropertyData(countId, &count, 0) < 0) return false;
  for (int i = 0; i < count; ++i) {
    std::u16string stored;
    if (ReadFontName(printer, nameId, i, &stored) && SameNoCase(stored, name)) return true;
  }
  return false;
}

}  // namespace

bool IsReservedFontName(const std::u16string& name, int printerLanguage) {
  // Any five-character name that starts with "font" in any case, such as "FONTA" or "font7", is
  // reserved in every language.
  if (name.size() == 5 && SameNoCase(name.substr(0, 4), u"font")) return true;
  if (printerLanguage == kLanguageKova) {
    for (const char16_t* r : kKovaReserved)
      if (SameNoCase(name, r)) return true;
    return false;
  }
  for (const char16_t* r : kKovzReserved)
    if (SameNoCase(name, r)) return true;
  return false;
}

// Reserved names need no printer, so they are checked first, and a null printer stops the check
// there. After that the barcode table is searched, then the command table, and || stops at the
// first table that has the name.
bool IsFontNameTaken(CPrinter* printer, const std::u16string& name, int printerLanguage) {
  if (IsReservedFontName(name, printerLanguage)) return true;
  if (!printer) return false;
  return AnyNameMatches(printer, PIDX_bBarCodeFontNumber, PIDX_strBarCodeFontName, name) ||
         AnyNameMatches(printer, PIDX_bCMDFontNumber, PIDX_strCMDFontName, name);
}

bool ReadFontName(CPrinter* printer, int nameId, int index, std::u16string* name) {
  // The extra unit past the field's 40 leaves a terminator even when all 80 bytes hold text.
  char16_t buffer[kFontNameBytes / 2 + 1] = {};
  if (!printer || printer->GetPropertyString(nameId, buffer, kFontNameBytes, index) < 0) return false;
  *name = std::u16string(buffer, kov::U16LenBounded(buffer, kFontNameBytes / 2));
  return true;
}

std::u16string ReadNameField(HWND dialog, int id) {
  // kFontNameFieldChars is 39, and the extra unit takes the terminator GetDlgItemTextW writes, so
  // up to 39 characters come back.
  WCHAR buffer[kFontNameFieldChars + 1] = {};
  GetDlgItemTextW(dialog, id, buffer, kFontNameFieldChars + 1);
  return buffer;
}

void WriteFontName(CPrinter* printer, int nameId, int index, const std::u16string& name) {
  // Zeroed 40 units, of which at most 39 receive the name, so the last always stays a terminator.
  // A 45-unit name keeps only its first 39 units.
  char16_t buffer[kFontNameBytes / 2] = {};
  std::memcpy(buffer, name.data(), std::min(name.size(), std::size(buffer) - 1) * sizeof(char16_t));
  // Unlike ReadFontName, there is no null check here, so printer must not be null.
  printer->SetPropertyString(nameId, buffer, kFontNameBytes, index);
}
