// The plug-in's log around a job: its settings and library on the machine,
// and the host's own log of a job with barcode fonts, which tells which
// barcode fields the plug-in left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/print/job.h"
#include "host/unidrv/job/job_machine.h"

namespace kovhost {

// The plug-in's log settings file (a Windows path).
std::string LogSettingsFile();

// Writes the log settings naming logFolder and puts the log library from
// runtimeDir where the plug-in looks, as a user sets logging up by hand.
// Throws HostError.
void SetUpLog(const std::string& runtimeDir, const std::string& logFolder);

// The log of one job. A job with barcode fonts is logged (into the user's
// log, or a folder of the host's own removed afterwards): the plug-in logs
// each barcode field whose data its encoder refuses, and leaves it out of the
// stream. The log settings are the machine's, read by every plug-in that
// starts meanwhile: a logged job runs alone on a kept root (the log lock), so
// its log holds its own lines only, and the settings it wrote are gone (or
// the earlier ones back) before another job starts.
class JobLog {
 public:
  JobLog(const std::vector<PageContents>& pages, const std::string& userFolder);
  // Undoes the host's own log set-up however the job ends.
  ~JobLog();
  JobLog(const JobLog&) = delete;
  JobLog& operator=(const JobLog&) = delete;

  // The folder the plug-in logs into; empty: no log.
  const std::string& Folder() const { return m_folder; }
  // Notes where driverName's log ends before the job prints.
  void MarkStart(const std::u16string& driverName);
  // Turns the plug-in's "left out" lines of barcode fields into warnings.
  void ReportRefusals(const JobContents& job, const std::vector<uint8_t>& stream,
                      std::vector<std::string>* warnings) const;

 private:
  bool m_barcodes;
  bool m_own;            // the host's own log, not the user's
  std::string m_folder;
  RootFileLock m_lock;   // shared when nothing is logged
  bool m_hadSettings = false;
  std::string m_earlierSettings;
  std::string m_file;    // the job's log file, host path
  uintmax_t m_start = 0;
};

}  // namespace kovhost
