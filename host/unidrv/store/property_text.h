// Driver settings as text, for the commands: a property named by its
// "PIDX_..." name or number, read or written through a printer object with
// the value as a user types it (numbers, texts for 44000 ids, escaped bytes
// "\r \n \t \\ \xNN" for 45000 ids).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

class CPrinter;

namespace kovhost {

// A property, value or record the user named wrongly.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the settings rules need of a printer beyond its record: its model and
// the resolution the model prints at (the DEVMODE's resolutions may be
// that alone: ResolutionRefusal).
struct PrinterModel {
  std::u16string name;
  int dpi = 0;
};

// The id of "PIDX_bDarkness" or "2002"; "PIDX_strBarCodeFontName[8]" (a job
// file's [Settings] key) also sets *index. Throws InputError, a mistyped name
// answered with the closest names.
int PropertyId(const std::string& text, int* index);
// The value as text. Throws InputError when the core refuses the id.
std::string GetValue(CPrinter* printer, int id, int index);
// A value's bytes as text: numbers, texts for 44000 ids, escaped bytes for
// 45000 ids.
std::string ValueText(int id, const std::vector<BYTE>& bytes);
// Writes the value and checks it against the settings rules of the core, as
// a job's [Settings] are checked. Throws InputError (not a number, out of
// range, refused, not allowed: the message names the allowed values).
void SetValue(CPrinter* printer, const PrinterModel& model, int id, int index, const std::string& value);

// The allowed values in words when the value (integer, or real for the
// 4000 and 5000 classes) breaks the property's settings rule for the
// printer's language, read against the printer's record; empty when it
// passes. A setting whose page lists only what the model offers (a mask)
// is checked as a bit number, 0 to 31 or the printer's own 255; a
// resolution as ResolutionRefusal says, against the model's.
std::string RuleRefusal(CPrinter* printer, const PrinterModel& model, int id, bool isDouble, int64_t integer,
                        double real);

std::string EscapeBytes(const std::string& bytes);
std::string UnescapeBytes(const std::string& text);

}  // namespace kovhost
