// The spooler's forms: named paper sizes shared by every printer of the
// machine. The built-in forms (Letter, A4, ...) are part of the spooler; the
// forms that users and drivers add are kept in $KOV_ROOT/spool/forms.txt.
//
// Sizes are in thousandths of a millimetre. A form's printable area is a
// rectangle in the same unit, measured from the paper's top-left corner.
// Form names compare without regard to case. Every call takes a printer
// handle (OpenPrinterW); the forms do not depend on which printer it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/host_io.h"
#include "platform/base/win_types.h"
#include "platform/ddk/gdi_records.h"

constexpr LONG ERROR_INVALID_FORM_NAME = 1902;
constexpr LONG ERROR_INVALID_FORM_SIZE = 1903;

// FORM_INFO_1W and the FORM_ flags are the DDI's records (gdi_records.h).
using PFORM_INFO_1W = FORM_INFO_1W*;
using LPFORM_INFO_1W = FORM_INFO_1W*;

// Every call answers FALSE with the reason in GetLastError: ERROR_INVALID_HANDLE
// for a handle that is not an open printer, ERROR_INVALID_LEVEL for a level
// other than 1, ERROR_INVALID_PARAMETER for a missing pointer.

// All forms: the built-in ones first, in their fixed order, then the added
// ones in the order they were added. A null or short buffer: FALSE with
// ERROR_INSUFFICIENT_BUFFER, the size in *pcbNeeded and 0 in *pcReturned.
// The names are placed in the buffer after the records.
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                LPDWORD pcReturned);
// One form by name. An unknown name: ERROR_INVALID_FORM_NAME. A null or short
// buffer: FALSE with ERROR_INSUFFICIENT_BUFFER and the size in *pcbNeeded, so
// the size query of a two-call read always answers FALSE.
BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
              LPDWORD pcbNeeded);
// Adds a user form (the record's Flags are not taken: the form is FORM_USER).
// Refused: a name that exists in any case (ERROR_FILE_EXISTS); an empty name,
// one longer than kMaxFormName units or holding a control character
// (ERROR_INVALID_FORM_NAME); a width or length not above 0, or a printable
// area that is empty, inverted or not inside the paper (ERROR_INVALID_FORM_SIZE).
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
// Changes the size and printable area of the user form pFormName (the
// record's name and flags are not taken). Refused: an unknown name
// (ERROR_INVALID_FORM_NAME), a built-in or printer form (ERROR_ACCESS_DENIED),
// a size or area AddFormW would refuse (ERROR_INVALID_FORM_SIZE).
BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
// Removes a user form. Refused as SetFormW refuses.
BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

namespace kov {

// Longest form name the spooler keeps, in UTF-16 units.
inline constexpr std::size_t kMaxFormName = 255;

// A form as the spooler keeps it.
struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL imageableArea{};
  // The form's number on this machine, kept for its life: the built-in forms
  // are 1 up in their order, an added form takes the next number above every
  // other form's, and deleting a form leaves the others' numbers. A printer's
  // paper id for the form comes from it. 0: none given yet.
  DWORD number = 0;
};

// Every form, as EnumFormsW lists them (built-in first). Empty names never
// occur. Answers the built-in forms alone when the store cannot be read.
std::vector<Form> ListForms();

// The form a DEVMODE's dmFormName names among names: the one equal to it
// without regard to case, else, when the field was full (31 units and a
// terminator, or 32 without), the first whose name begins with it, since a
// longer name only fits the field cut. -1 when it names none of them.
int FindNamedForm(const std::vector<std::u16string>& names, std::u16string_view field);

// Adds a form that a printer driver brings (FORM_PRINTER), as a driver
// installation does; the same checks as AddFormW. False when refused.
bool AddPrinterForm(const Form& form);

// Registers the papers of a driver's data file (a host path) as printer
// forms, as the spooler does when the driver is installed: each paper by its
// name and size, the whole sheet printable; a name the machine has already
// keeps its form. False when the file cannot be read or the store not
// written.
bool AddDriverForms(const std::string& dataFileHostPath);

// A mark of the forms store as it stands, for a reader that keeps the forms
// and looks again only when they may have changed (FormsChanged).
struct FormsMark {
  detail::FileStamp stamp;  // the store file's identity, size and time; zero: no file
  uint64_t ownWrites = 0;   // the store writes this process had made
  // The stamp will differ after any later write: the file was written a
  // clock tick or more before the mark (a later write has a later time), or
  // it is the file this process wrote last, or there is no file.
  bool sure = false;
  bool operator==(const FormsMark&) const = default;
};
FormsMark MarkForms();
// False only when the forms are as they were at the mark earlier: the mark
// now is the same, and earlier was sure. A write by another process within
// one clock tick of this process's last write, that gets the same inode
// number and size, is the case it cannot tell.
inline bool FormsChanged(const FormsMark& earlier, const FormsMark& now) { return !earlier.sure || !(now == earlier); }

// The five form calls, for failure injection and call counting in tests.
enum class FormCall { kEnum, kGet, kAdd, kSet, kDelete, kCount };
// Every later call of that kind fails with this error before doing anything
// (0: no more failures). A failed size query also fails with it.
void SetFormCallFailure(FormCall call, DWORD error);
// Calls of that kind made since the last reset, failed ones included.
int FormCallCount(FormCall call);
// Clears the injected failures and the counts.
void ResetFormCallsForTesting();

namespace detail {
// The store file's text to forms and back; lines that do not parse, forms that
// the checks of AddFormW would refuse and repeated names are skipped. A line
// without a number (as older stores wrote them), or with one that is a
// built-in form's, another line's or out of range, gets the next number above
// those before it, so an older store keeps the numbers its places gave.
std::vector<Form> ParseFormStore(std::string_view text);
std::string FormatFormStore(const std::vector<Form>& forms);
}  // namespace detail

}  // namespace kov
