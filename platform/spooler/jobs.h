// Print jobs: documents that a program writes straight to a printer through
// the spooler (StartDocPrinterW ... EndDocPrinter on a printer handle).
//
// Each job is recorded under the machine root as it goes, in
// $KOV_ROOT/spool/jobs/: "<id>.ini" (printer, port, document name, data type,
// output file, pages, byte count, whether the document was ended, status) and
// "<id>.data" (the bytes written so far). When the document is ended its
// bytes go to the printer's port sink (ports.h), or to the output file the
// document named; a job whose handle is closed before EndDocPrinter is kept
// as abandoned and never reaches the port. Ids start at 1 and are never
// reused on a machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr LONG ERROR_INVALID_DATATYPE = 1804;
constexpr LONG ERROR_INVALID_PRINTER_STATE = 1906;
constexpr LONG ERROR_SPL_NO_STARTDOC = 3003;

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // a Windows path of the machine; null: the printer's port
  LPWSTR pDatatype;    // null: "RAW"
};

// Level 1 only (ERROR_INVALID_LEVEL); "RAW" and "TEXT" data, any case
// (ERROR_INVALID_DATATYPE); a second document on the same handle before the
// first ended: ERROR_INVALID_PRINTER_STATE. Answers the job id, 0 on failure.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
// Without a started document: ERROR_SPL_NO_STARTDOC.
BOOL StartPagePrinter(HANDLE hPrinter);
// Appends the bytes to the job (inside or outside a page). Without a started
// document: ERROR_SPL_NO_STARTDOC; a null count pointer, or null data with a
// non-zero size: ERROR_INVALID_PARAMETER.
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndPagePrinter(HANDLE hPrinter);
// Ends the document (and an open page) and sends its bytes on. The job is
// the spooler's from here: a port that cannot take the bytes is recorded in
// the job's status ("port error"), and the call still succeeds.
BOOL EndDocPrinter(HANDLE hPrinter);

namespace kov {

struct JobRecord {
  DWORD id = 0;
  std::u16string printer;
  std::u16string port;
  std::u16string document;
  std::u16string datatype;
  std::u16string outputFile;
  DWORD pages = 0;
  unsigned long long bytes = 0;
  bool ended = false;
  std::string status;  // "spooling", "printed", "port error", "abandoned"
  // Why an ended job did not reach its port or output file ("port error",
  // "output file error", "spool file error", "write error"); 0 otherwise.
  DWORD error = 0;
};

// Every job of the machine, by id.
std::vector<JobRecord> ListJobs();
// The bytes a job holds (empty for an unknown id).
std::string JobData(DWORD id);
// Documents still being written to the printer (started, not yet ended or
// abandoned): the printer's queue as GetPrinterW counts it.
DWORD SpoolingJobCount(std::u16string_view printerName);

// The job calls, for failure injection and call counting in tests.
enum class JobCall { kStartDoc, kStartPage, kWrite, kEndPage, kEndDoc, kCount };
// Every later call of that kind fails with this error before doing anything
// (0: no more failures).
void SetJobCallFailure(JobCall call, DWORD error);
// Calls of that kind made since the last reset, failed ones included.
int JobCallCount(JobCall call);
// Clears the injected failures and the counts.
void ResetJobCallsForTesting();

namespace detail {
// ClosePrinter's notice: a document still open on the handle is abandoned.
void PrinterHandleClosing(HANDLE hPrinter);
}  // namespace detail

}  // namespace kov
