// The UI plug-in's paper record and paper list: one record for each paper the
// printer offers, completed with the paper's spooler form, and the two
// services over them that need the printer object: building the list and
// putting a chosen paper into the handed-over DEVMODE.
//
// Lengths are in tenths of a millimetre; the spooler's forms use thousandths.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/ddk/unidrv_ui.h"
#include "platform/spooler/forms.h"

class CPrinter;

// The paper id of the user-defined paper: its width and length are typed by
// the user and it has no spooler form.
inline constexpr WORD kUserDefinedPaperId = 256;
// The name the plug-in's DeviceCapabilities reports for that paper.
inline constexpr char16_t kUserDefinedPaperName[] = u"User defined";
// formFlags of a paper without a spooler form (the same value as FORM_PRINTER).
inline constexpr DWORD kNoFormFlags = FORM_PRINTER;
// More papers than a DEVMODE's 16-bit paper id tells apart: a count above it
// is not believed, neither from the printer's capabilities nor from a
// settings file. Every paper a machine can hold (its forms are numbered up
// to 32767) is below it.
inline constexpr int kMostPapers = 65536;
// Units of a paper-name slot of DC_PAPERNAMES; a full slot has no terminator.
inline constexpr std::size_t kPaperNameSlot = kPaperNameChars;

// A plain record, copied by value; a new record is all zero.
struct PaperRecord {
  WCHAR Name[256];  // zero-terminated when shorter
  INT width;        // paper width
  INT height;       // paper length
  INT left;         // unprintable margin at each edge, as a distance from it
  INT top;
  INT right;
  INT bottom;
  WORD paperId;     // the DEVMODE's dmPaperSize value
  DWORD formFlags;  // the form's Flags; kNoFormFlags without a form
};

// In the order the printer reports its papers.
using PaperList = std::vector<PaperRecord>;

// The record's Name up to its terminator (at most 256 units).
std::u16string PaperName(const PaperRecord& record);
// Sets Name, cut to 255 units and terminated.
void SetPaperName(PaperRecord& record, std::u16string_view name);
// Whether two paper names are one form's: equal once both are upper-cased,
// each taken up to its terminator and at most 256 units (a Name's room).
bool SamePaperName(std::u16string_view a, std::u16string_view b);
// The name as SamePaperName compares it: upper-cased, up to its terminator
// and at most 256 units. Equal keys, same paper name.
std::u16string PaperNameKey(std::u16string_view name);

// A form's margins and flags into a record whose width and height are already
// set (the form's Size is not used): left = area.left / 100, right =
// width - area.right / 100, and so on (integer division).
void FormToRecord(const FORM_INFO_1W& form, PaperRecord& record);
// The size and printable area of a record as a form's (name and flags are the
// caller's): Size = width x 100 by height x 100, the area inset by the margins.
void RecordToForm(const PaperRecord& record, FORM_INFO_1W& form);

// A form read whole by name, the two-call way: a size query that must answer
// ERROR_INSUFFICIENT_BUFFER, then the read into a buffer of that size.
struct SpoolerForm {
  FORM_INFO_1W info{};      // info.pName points into name
  std::u16string name;
};
bool ReadSpoolerForm(HANDLE printer, std::u16string_view formName, SpoolerForm& form);
// Every form of the spooler, listed once (EnumFormsW at level 1, the two-call
// way), by PaperNameKey of its name; the first form of a name is kept, as a
// read by name finds it. The names are not kept (pName is null). False when
// the forms cannot be listed.
bool ReadSpoolerForms(HANDLE printer, std::map<std::u16string, FORM_INFO_1W>& forms);

// DeviceCapabilitiesW as the spooler answers it (device and port name, the
// capability, an output buffer or null for the count, a DEVMODE or null):
// DC_PAPERNAMES one 64-unit name slot a paper, DC_PAPERSIZE one {x, y} point
// in 0.1 mm, DC_PAPERS one 16-bit id.
using DeviceCapabilitiesProc = int (*)(LPCWSTR device, LPCWSTR port, WORD capability,
                                       LPWSTR output, const DEVMODEW* devMode);

// The printer's level-2 record (PRINTER_INFO_2W and the strings and DEVMODE
// after it), read the two-call way; empty when it cannot be read.
std::vector<BYTE> ReadPrinterInfo2(HANDLE printer);

// Replaces the list with the printer's papers: names, sizes and ids from the
// printer's capabilities, margins and flags from each paper's form. A paper
// without a form gets the user paper size read through the printer object
// (3014 x 3013 unless the printer's default paper is the user-defined one,
// then 3003 x 3002), zero margins and kNoFormFlags. The list stays empty when
// the printer cannot be read or reports no papers (a count of -1 included).
void ReadPrinterPapers(HANDLE printer, CPrinter& printerObject, DeviceCapabilitiesProc capabilities,
                    PaperList& list);

// Writes the record into the handed-over DEVMODE through the printer object:
// dmFields, the form name (its first 32 units, with no terminator when the
// name is 32 units or longer), the paper id, length and width, then
// DM_PAPERSIZE. reportOk tells the property sheet the page's result is OK; it
// is called twice, as the sheet expects. Always 1.
int WritePaperChoice(CPrinter& printerObject, const PaperRecord& record,
               const std::function<void()>& reportOk);
