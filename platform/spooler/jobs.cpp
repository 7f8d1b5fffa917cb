// Print jobs on printer handles, recorded under the machine root (jobs.h).
#include "platform/spooler/jobs.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/services/services.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spool_store.h"
#include "platform/spooler/spooler.h"

namespace {

// A document open on a printer handle.
struct OpenJob {
  kov::JobRecord record;
  // Set by StartPagePrinter and cleared by EndPagePrinter; nothing else here reads it, and the
  // page count comes from StartPagePrinter alone.
  bool inPage = false;
  // The error of a write that failed: the job is then never sent, as part of
  // it would be taken by the printer as a whole job.
  DWORD failure = ERROR_SUCCESS;
};

// The state shared by every job call of the process: the documents open on each printer handle,
// plus the test hooks indexed by JobCall. Every access holds its mutex.
struct JobCalls {
  std::mutex lock;
  std::map<HANDLE, OpenJob> open;
  std::array<DWORD, static_cast<std::size_t>(kov::JobCall::kCount)> failures{};
  std::array<int, static_cast<std::size_t>(kov::JobCall::kCount)> counts{};
};

JobCalls& Calls() {
  // Allocated once and never destroyed, so a call made while other statics are being torn down
  // still finds it.
  static auto* calls = new JobCalls();
  return *calls;
}

// Counts the call; false (with the injected error) when it is to fail.
bool Admit(kov::JobCall call) {
  JobCalls& c = Calls();
  std::lock_guard<std::mutex> guard(c.lock);
  const auto i = static_cast<std::size_t>(call);
  // The count rises before the failure check, so injected failures are counted too. A zero entry
  // lets the call through.
  ++c.counts[i];
  if (c.failures[i] == 0) return true;
  SetLastError(c.failures[i]);
  return false;
}

std::string JobsFolder() {
  const std::string root = kov::MachineRoot();
  // With no machine root the folder is empty. RecordPath and DataPath then yield "/<id>.ini", so
  // callers that touch the store check JobsFolder first.
  return root.empty() ? std::string() : root + "/spool/jobs";
}

std::string RecordPath(DWORD id) { return JobsFolder() + "/" + std::to_string(id) + ".ini"; }
std::string DataPath(DWORD id) { return JobsFolder() + "/" + std::to_string(id) + ".data"; }

// Record fields by their names in the .ini file.
std::string FormatRecord(const kov::JobRecord& r) {
  auto u8 = [](const std::u16string& s) { return kov::Utf16ToUtf8(s); };
  // Example: a printed job gets "...Ended=1\nStatus=printed\n" and no Error line, because the
  // Error line is written only when the error is non-zero.
  return "Printer=" + u8(r.printer) + "\nPort=" + u8(r.port) + "\nDocument=" + u8(r.document) +
         "\nDatatype=" + u8(r.datatype) + "\nOutputFile=" + u8(r.outputFile) +
         "\nPages=" + std::to_string(r.pages) + "\nBytes=" + std::to_string(r.bytes) +
         "\nEnded=" + (r.ended ? "1" : "0") + "\nStatus=" + r.status + "\n" +
         (r.error != 0 ? "Error=" + std::to_string(r.error) + "\n" : std::string());
}

bool ParseRecord(const std::string& text, kov::JobRecord* r) {
  // Unknown keys are ignored, and a missing key leaves that field at its JobRecord default. The id
  // is not stored in the text; ListJobs takes it from the file name.
  kov::detail::ForEachRecordField(text, [r](const std::string& key, const std::string& value) {
    if (key == "Printer") r->printer = kov::Utf8ToUtf16(value);
    else if (key == "Port") r->port = kov::Utf8ToUtf16(value);
    else if (key == "Document") r->document = kov::Utf8ToUtf16(value);
    else if (key == "Datatype") r->datatype = kov::Utf8ToUtf16(value);
    else if (key == "OutputFile") r->outputFile = kov::Utf8ToUtf16(value);
    else if (key == "Pages") r->pages = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "Bytes") r->bytes = std::strtoull(value.c_str(), nullptr, 10);
    else if (key == "Ended") r->ended = value == "1";
    else if (key == "Status") r->status = value;
    else if (key == "Error") r->error = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
  });
  return true;
}

bool SaveRecord(const kov::JobRecord& r) {
  // The record is written whole under the "jobs" store lock. A failed lock and a failed write both
  // answer false.
  kov::detail::StoreLock guard(kov::MachineRoot(), "jobs");
  return !guard.Failed() && kov::detail::WriteFileAtomic(RecordPath(r.id), FormatRecord(r));
}

// Ids of the recorded jobs, ascending.
std::vector<DWORD> JobIds() {
  std::vector<DWORD> ids;
  DIR* d = kov::detail::OpenStoreFolder(JobsFolder());
  if (d == nullptr) return ids;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Only "<digits>.ini" names count. "12.ini" gives 12, while "last_id", "x.ini" and
    // "1234567890.ini" are skipped. The limit of nine digits keeps strtoul's result inside a
    // DWORD.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ini") != 0) continue;
    const std::string digits = name.substr(0, name.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    ids.push_back(static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 10)));
  }
  closedir(d);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A new job id with its (empty) files made; 0 when the store cannot be
// written. The last id handed out is kept, so ids are not reused.
DWORD NewJob(kov::JobRecord* r) {
  const std::string folder = JobsFolder();
  if (folder.empty() || !kov::detail::MakeDirs(folder)) return 0;
  // The lock is held from reading last_id to writing it back, so two processes never take the same
  // id.
  kov::detail::StoreLock guard(kov::MachineRoot(), "jobs");
  if (guard.Failed()) return 0;
  std::string last;
  kov::detail::ReadWholeFile(folder + "/last_id", &last);
  DWORD id = static_cast<DWORD>(std::strtoul(last.c_str(), nullptr, 10));
  // The new id is one above both last_id and every recorded job. Example: last_id "7" with 3.ini
  // and 9.ini on disk gives 10. An empty or missing last_id reads as 0, so the first job is 1.
  for (DWORD existing : JobIds()) id = std::max(id, existing);
  ++id;
  r->id = id;
  // last_id is written first, so an id is used up even when its data or record file then fails to
  // be written.
  if (!kov::detail::WriteFileAtomic(folder + "/last_id", std::to_string(id)) ||
      !kov::detail::WriteFileAtomic(DataPath(id), std::string()) || !SaveRecord(*r))
    return 0;
  return id;
}

// The printer's name and first port through the handle (GetPrinterW level 2),
// which also checks that it is an open printer.
bool PrinterOfHandle(HANDLE h, std::u16string* name, std::u16string* port) {
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  // The size query fails on a handle that is not an open printer. A needed size too small for the
  // record is taken as exactly that.
  if (needed < sizeof(PRINTER_INFO_2W)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  std::vector<BYTE> buf(needed);
  if (!GetPrinterW(h, 2, buf.data(), needed, &needed)) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  *name = info->pPrinterName ? info->pPrinterName : u"";
  *port = info->pPortName ? info->pPortName : u"";
  *port = port->substr(0, port->find(u','));
  return true;
}

bool KnownDatatype(const std::u16string& d) {
  return kov::U16EqualNoCase(d, u"RAW") || kov::U16EqualNoCase(d, u"TEXT");
}

// The open job of a handle (the lock held by the caller), or null with
// ERROR_SPL_NO_STARTDOC.
OpenJob* FindOpen(HANDLE h) {
  // Callers hold Calls().lock; this function does not take it.
  auto it = Calls().open.find(h);
  if (it == Calls().open.end()) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return &it->second;
}

// Where an ended job's bytes go: the output file it named, else its port.
// Answers the job's status; a failure leaves its error as the last error.
std::string Deliver(const kov::JobRecord& r) {
  std::string data;
  // The data file is read whole before sending, so the output file or port receives all the bytes
  // written.
  if (!kov::detail::ReadWholeFile(DataPath(r.id), &data)) {
    SetLastError(kov::detail::ErrorFromErrno(errno));
    return "spool file error";
  }
  if (!r.outputFile.empty()) {
    const std::string host = kov::HostPath(kov::Utf16ToUtf8(r.outputFile));
    // Writing the output file replaces its contents; a port's sink, through SendToPort, is
    // appended to.
    if (!host.empty() && kov::detail::WriteFileAtomic(host, data)) return "printed";
    SetLastError(host.empty() ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : kov::detail::ErrorFromErrno(errno));
    return "output file error";
  }
  return kov::SendToPort(r.port, data.data(), data.size()) ? "printed" : "port error";
}

}  // namespace

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  // Admit comes first, so an injected failure takes precedence over the argument checks that
  // follow.
  if (!Admit(kov::JobCall::kStartDoc)) return 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!kov::SpoolerAvailable()) return 0;
  kov::JobRecord r;
  if (!PrinterOfHandle(hPrinter, &r.printer, &r.port)) return 0;
  r.document = info->pDocName ? info->pDocName : u"";
  r.outputFile = info->pOutputFile ? info->pOutputFile : u"";
  r.datatype = info->pDatatype ? info->pDatatype : u"RAW";
  if (!KnownDatatype(r.datatype)) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return 0;
  }
  r.status = "spooling";
  std::lock_guard<std::mutex> guard(Calls().lock);
  // The check and the insertion happen under the same lock, so two threads cannot both start a
  // document on one handle. A refused second start creates no job files.
  if (Calls().open.count(hPrinter) != 0) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  if (NewJob(&r) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // Pages start at 0 and the job is outside a page until StartPagePrinter.
  Calls().open[hPrinter] = OpenJob{r, false};
  return r.id;
}

BOOL StartPagePrinter(HANDLE hPrinter) {
  if (!Admit(kov::JobCall::kStartPage)) return FALSE;
  std::lock_guard<std::mutex> guard(Calls().lock);
  OpenJob* job = FindOpen(hPrinter);
  if (job == nullptr) return FALSE;
  job->inPage = true;
  ++job->record.pages;
  SaveRecord(job->record);
  return TRUE;
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (!Admit(kov::JobCall::kWrite)) return FALSE;
  if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcWritten = 0;
  std::lock_guard<std::mutex> guard(Calls().lock);
  OpenJob* job = FindOpen(hPrinter);
  if (job == nullptr) return FALSE;
  if (cbBuf == 0) return TRUE;  // nothing to add
  // A failed append is remembered in the job, but later writes still go on. EndDocPrinter then
  // records "write error" and does not deliver.
  if (!kov::detail::AppendWhole(DataPath(job->record.id),
                                std::string_view(static_cast<const char*>(pBuf), cbBuf))) {
    job->failure = kov::detail::ErrorFromErrno(errno);
    SetLastError(job->failure);
    return FALSE;
  }
  // The record is saved after each write, so ListJobs sees the byte count grow while the document
  // is still open.
  job->record.bytes += cbBuf;
  SaveRecord(job->record);
  *pcWritten = cbBuf;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE hPrinter) {
  if (!Admit(kov::JobCall::kEndPage)) return FALSE;
  std::lock_guard<std::mutex> guard(Calls().lock);
  OpenJob* job = FindOpen(hPrinter);
  if (job == nullptr) return FALSE;
  // Only the flag changes: the page was already counted when it started.
  job->inPage = false;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  if (!Admit(kov::JobCall::kEndDoc)) return FALSE;
  kov::JobRecord r;
  DWORD failure = ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> guard(Calls().lock);
    OpenJob* job = FindOpen(hPrinter);
    if (job == nullptr) return FALSE;
    r = job->record;
    failure = job->failure;
    // The job leaves the table under the lock, but delivery runs after the lock is released, so
    // port or file I/O never blocks other handles' calls.
    Calls().open.erase(hPrinter);
  }
  r.ended = true;
  // The document has ended even when its bytes could not be delivered (the
  // port's own trouble, as a spooler meets it after the call): the record
  // keeps the status and the error for whoever tells the user.
  r.status = failure != ERROR_SUCCESS ? "write error" : Deliver(r);
  // A delivery failure keeps the error Deliver left as the last error, and a write failure keeps
  // its own error. Either way the record stores that error.
  if (r.status != "printed") r.error = failure != ERROR_SUCCESS ? failure : GetLastError();
  SaveRecord(r);
  // On success r.error is 0, so the last error is cleared.
  SetLastError(r.error);
  // Only a failed write makes the call fail; a port or output-file error is reported in the record
  // while the call still answers TRUE.
  if (failure != ERROR_SUCCESS) return FALSE;
  return TRUE;
}

namespace kov {

std::vector<JobRecord> ListJobs() {
  std::vector<JobRecord> jobs;
  if (JobsFolder().empty()) return jobs;
  detail::StoreLock guard(MachineRoot(), "jobs");
  if (!guard.ok()) return jobs;
  // A record that cannot be read is left out, while its id still counts for NewJob.
  for (DWORD id : JobIds()) {
    std::string text;
    if (!detail::ReadWholeFile(RecordPath(id), &text)) continue;
    JobRecord r;
    r.id = id;
    ParseRecord(text, &r);
    jobs.push_back(r);
  }
  return jobs;
}

std::string JobData(DWORD id) {
  std::string data;
  if (!JobsFolder().empty()) detail::ReadWholeFile(DataPath(id), &data);
  return data;
}

DWORD SpoolingJobCount(std::u16string_view printerName) {
  DWORD count = 0;
  // Ended jobs and abandoned ones are not counted, because their status is no longer "spooling".
  for (const JobRecord& r : ListJobs())
    if (!r.ended && r.status == "spooling" && U16EqualNoCase(r.printer, printerName)) ++count;
  return count;
}

void SetJobCallFailure(JobCall call, DWORD error) {
  std::lock_guard<std::mutex> guard(Calls().lock);
  Calls().failures[static_cast<std::size_t>(call)] = error;
}

int JobCallCount(JobCall call) {
  std::lock_guard<std::mutex> guard(Calls().lock);
  return Calls().counts[static_cast<std::size_t>(call)];
}

void ResetJobCallsForTesting() {
  std::lock_guard<std::mutex> guard(Calls().lock);
  Calls().failures.fill(0);
  Calls().counts.fill(0);
  // Open documents are forgotten without being saved, so their records on disk stay as they were
  // last written.
  Calls().open.clear();
}

namespace detail {

void PrinterHandleClosing(HANDLE hPrinter) {
  JobRecord r;
  {
    std::lock_guard<std::mutex> guard(Calls().lock);
    auto it = Calls().open.find(hPrinter);
    if (it == Calls().open.end()) return;
    // The record is copied and removed under the lock and saved after it. Its ended flag stays
    // false and its bytes are never delivered.
    r = it->second.record;
    Calls().open.erase(it);
  }
  r.status = "abandoned";
  SaveRecord(r);
}

}  // namespace detail
}  // namespace kov
