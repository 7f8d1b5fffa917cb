// Driver settings as text, for the commands: a property named by its
// "PIDX_..." name or number, read or written through a printer object with
// the value as a user types it (numbers, texts for 44000 ids, escaped bytes
// "\r \n \t \\ \xNN" for 45000 ids).
#pragma once

#include <stdexcept>
#include <string>

class CPrinter;

namespace kovhost {

// A property, value or record the user named wrongly.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The id of "PIDX_bDarkness" or "2002". Throws InputError.
int PropertyId(const std::string& text);
// The value as text. Throws InputError when the core refuses the id.
std::string GetValue(CPrinter* printer, int id, int index);
// Writes the value. Throws InputError (not a number, out of range, refused).
void SetValue(CPrinter* printer, int id, int index, const std::string& value);

std::string EscapeBytes(const std::string& bytes);
std::string UnescapeBytes(const std::string& text);

}  // namespace kovhost
