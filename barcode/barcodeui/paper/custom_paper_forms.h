// The spooler work of the custom paper dialog: the list of form names it
// checks new names against, and creating, changing and deleting a form. The
// forms are changed in the spooler at once; nothing here is undone when the
// property sheet is cancelled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "barcode/barcodeui/paper/paper_record.h"

// The names of every form, as EnumFormsW lists them at level 1 (first asked
// with a 32-byte buffer). Empty when the spooler cannot list them.
std::vector<std::u16string> EnumFormNames(HANDLE printer);

// The outcome of a change: done, or refused with the message key the dialog
// shows (none for a refusal the dialog passes over in silence).
struct FormResult {
  bool ok = false;
  const char* messageKey = nullptr;
};

// Creates a user form from the record. Refused with MSG_STOCKS_ADDFORMNAMEEXIST
// when the name equals, in any case, "User defined" or a name of formNames;
// AddFormW failing is MSG_STOCKS_ADDFORMFAILED.
FormResult CreateForm(HANDLE printer, const PaperRecord& record,
                      const std::vector<std::u16string>& formNames);

// Changes the size and printable area of the form named like the record,
// keeping the name and flags the spooler holds. A name that is not in
// formNames (compared in upper case) fails in silence; a form that cannot be
// read (another process deleted it) or that SetFormW refuses fails with
// MSG_STOCKS_SETFORMFAILED.
FormResult ModifyForm(HANDLE printer, const PaperRecord& record,
                      const std::vector<std::u16string>& formNames);

// Deletes the form; false (and no message) when the spooler refuses.
bool DeleteForm(HANDLE printer, std::u16string_view name);
