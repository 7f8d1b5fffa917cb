// Print jobs on printer handles: the job records under the machine root, the
// bytes at the port sink, and injected failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/host_io.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/ports.h"
#include "platform/spooler/spooler.h"
#include "tests/support/small_disk.h"

namespace {

// Each test gets a printer "Lab" on LPT1: and an open handle to it. The job-call counters and
// injected failures are reset before and after, so none of them carries into the next test.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kov::ResetJobCallsForTesting();
    kov::EnsureSpoolerBasics();
    ASSERT_TRUE(kov::AddTestPrinter(u"Lab", u"TLX-R102(KOVZ)", u"LPT1:", {}));
    // The handle is closed in TearDown unless a test has already closed it and set it to null.
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Lab"), &printer, nullptr));
  }
  void TearDown() override {
    if (printer) ClosePrinter(printer);
    kov::ResetJobCallsForTesting();
  }
  // One document of the given bytes, as the UI's raw jobs send it.
  DWORD SendDocument(const std::string& bytes, const char16_t* datatype = u"RAW") {
    DOC_INFO_1W info{const_cast<LPWSTR>(u"Calibrate"), nullptr, const_cast<LPWSTR>(datatype)};
    DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (id == 0) return 0;
    DWORD written = 0;
    EXPECT_TRUE(StartPagePrinter(printer));
    EXPECT_TRUE(WritePrinter(printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_TRUE(EndPagePrinter(printer));
    EXPECT_TRUE(EndDocPrinter(printer));
    return id;
  }
  // The result of the read is not checked. Tests expect "" wherever nothing reached the port.
  std::string Sink() {
    std::string s;
    kov::detail::ReadWholeFile(kov::PortSinkPath(u"LPT1:"), &s);
    return s;
  }

  kov::TestMachineRoot machine;
  HANDLE printer = nullptr;
};

// The port sinks on a small file system of their own (64 KiB), the rest of
// the machine as it is; skipped where no namespace can be made.
TEST_F(JobTest, OnAFullDiskAJobReachesThePortsDataWholeOrNotAtAll) {
  // Only the sinks folder is on the small file system; "seen" and its companions are outside it,
  // so the parent can read them after the child ends.
  const std::string sinks = machine.Path() + "/spool/sinks", out = machine.Path() + "/seen";
  std::filesystem::create_directories(sinks);
  // 40000 + 40000 bytes will not fit in 64 KiB (65536), but the first payload alone does.
  const std::string first(40000, 'A'), second(40000, 'B');
  // The lambda's result is the child's exit code; a negative result means no small file system
  // could be made, and the test is then skipped.
  const int code = small_disk::RunOnSmallDisk(sinks, 64 * 1024, [&] {
    // What the child met, kept outside the small file system for the checks.
    std::string seen;
    const bool firstSent = kov::SendToPort(u"LPT1:", first.data(), first.size());
    // The error is preset to a different value, so reading 112 afterwards shows that the refused
    // send set it.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    const bool secondSent = kov::SendToPort(u"LPT1:", second.data(), second.size());
    // Bools print as 1 or 0, so this part reads "1 0 112".
    seen += std::to_string(firstSent) + " " + std::to_string(secondSent) + " " + std::to_string(GetLastError());
    const std::string afterSend = Sink();
    // Through a job: the document ends, and its record keeps why it did not print.
    DOC_INFO_1W info{const_cast<LPWSTR>(u"Label"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD written = 0;
    const bool started = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    // The write's result is not checked here. What matters is what the job's end reports and what
    // the sink holds.
    WritePrinter(printer, const_cast<char*>(second.data()), static_cast<DWORD>(second.size()), &written);
    const BOOL ended = EndDocPrinter(printer);
    seen += " " + std::to_string(started) + " " + std::to_string(ended) + " " + std::to_string(GetLastError());
    // If the sink still holds only the first payload, none of the job's bytes reached the port.
    const std::string afterJob = Sink();
    // Room again: the next job goes whole.
    std::filesystem::remove(kov::PortSinkPath(u"LPT1:"));
    const bool again = kov::SendToPort(u"LPT1:", second.data(), second.size());
    seen += " " + std::to_string(again);
    // The child succeeds only if all four files are written.
    return kov::detail::WriteFileAtomic(out + ".txt", seen) &&
                   kov::detail::WriteFileAtomic(out + "-send.bin", afterSend) &&
                   kov::detail::WriteFileAtomic(out + "-job.bin", afterJob) &&
                   kov::detail::WriteFileAtomic(out + "-again.bin", Sink())
               ? 0
               : 1;
  });
  if (code < 0) GTEST_SKIP() << "no small file system can be made here";
  ASSERT_EQ(code, 0);
  std::string seen, afterSend, afterJob, again;
  ASSERT_TRUE(kov::detail::ReadWholeFile(out + ".txt", &seen));
  // first sent, second refused for the full disk; the job started, ended, with the same error; then room
  EXPECT_EQ(seen, "1 0 112 1 1 112 1");
  ASSERT_TRUE(kov::detail::ReadWholeFile(out + "-send.bin", &afterSend));
  ASSERT_TRUE(kov::detail::ReadWholeFile(out + "-job.bin", &afterJob));
  ASSERT_TRUE(kov::detail::ReadWholeFile(out + "-again.bin", &again));
  // At most 25536 bytes were still free, yet the refused send added none of them: the sink holds
  // exactly the first payload.
  EXPECT_TRUE(afterSend == first) << afterSend.size() << " bytes";
  EXPECT_TRUE(afterJob == first) << afterJob.size() << " bytes";
  EXPECT_TRUE(again == second) << again.size() << " bytes";
  const auto jobs = kov::ListJobs();
  ASSERT_FALSE(jobs.empty());
  // The job record written in the child is read here in the parent: the job ended, with a port
  // error and the disk-full code.
  const kov::JobRecord job = jobs.back();
  EXPECT_EQ(job.status, "port error");
  EXPECT_EQ(job.error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_TRUE(job.ended);
}

TEST_F(JobTest, EndedJobsAreRecordedAndTheirBytesReachThePortInOrder) {
  // Job ids start at 1 and go up by one per document.
  ASSERT_EQ(SendDocument(std::string("~JC\n", 4)), 1u);
  // The datatype is also accepted in lower case.
  ASSERT_EQ(SendDocument(std::string("\x02JC\r", 4), u"raw"), 2u);
  // Both documents reach the sink back to back, in the order they ended, 4 + 4 bytes.
  EXPECT_EQ(Sink(), std::string("~JC\n\x02JC\r", 8));
  const std::vector<kov::JobRecord> jobs = kov::ListJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, 1u);
  EXPECT_EQ(jobs[0].printer, u"Lab");
  EXPECT_EQ(jobs[0].port, u"LPT1:");
  EXPECT_EQ(jobs[0].document, u"Calibrate");
  EXPECT_EQ(jobs[0].datatype, u"RAW");
  EXPECT_EQ(jobs[0].bytes, 4u);
  EXPECT_EQ(jobs[0].pages, 1u);
  EXPECT_TRUE(jobs[0].ended);
  EXPECT_EQ(jobs[0].status, "printed");
  // The spooler keeps each job's bytes under its id.
  EXPECT_EQ(kov::JobData(2), std::string("\x02JC\r", 4));
}

// The printer's job count as GetPrinterW level 2 reports it.
DWORD QueuedJobs(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  // 99 is not a count any test expects, so a failed read shows up in the comparison.
  if (!GetPrinterW(printer, 2, buf.data(), needed, &needed)) return 99;
  return reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->cJobs;
}

TEST_F(JobTest, AnEmptyJobIsStillAJobAndAClosedHandleAbandonsAnOpenOne) {
  // No datatype is given; the record below shows the printer's RAW is used.
  DOC_INFO_1W info{const_cast<LPWSTR>(u"Calibrate"), nullptr, nullptr};
  ASSERT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 1u);
  EXPECT_EQ(QueuedJobs(printer), 1u);  // being written: in the printer's queue
  EXPECT_TRUE(EndDocPrinter(printer));
  EXPECT_EQ(QueuedJobs(printer), 0u);
  ASSERT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 2u);
  DWORD written = 0;
  // Three bytes are written, and then the handle is closed with no EndDocPrinter.
  ASSERT_TRUE(WritePrinter(printer, const_cast<char*>("~JR"), 3, &written));
  ClosePrinter(printer);
  // Set to null so TearDown does not close the handle a second time.
  printer = nullptr;
  const std::vector<kov::JobRecord> jobs = kov::ListJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].datatype, u"RAW");  // none given: the printer's RAW
  EXPECT_EQ(jobs[0].bytes, 0u);
  EXPECT_TRUE(jobs[0].ended);
  EXPECT_FALSE(jobs[1].ended);
  EXPECT_EQ(jobs[1].status, "abandoned");
  EXPECT_EQ(jobs[1].bytes, 3u);
  EXPECT_EQ(Sink(), "");  // nothing of the abandoned job reached the port
}

TEST_F(JobTest, CallsOutOfOrderAndBadArgumentsAreRefused) {
  DWORD written = 0;
  // Writing before any StartDocPrinterW is refused.
  EXPECT_FALSE(WritePrinter(printer, const_cast<char*>("x"), 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // Refused as well; only EndDocPrinter's error code is checked after it.
  EXPECT_FALSE(StartPagePrinter(printer));
  EXPECT_FALSE(EndDocPrinter(printer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // An EMF datatype is refused; the jobs here take only RAW.
  DOC_INFO_1W info{const_cast<LPWSTR>(u"d"), nullptr, const_cast<LPWSTR>(u"NT EMF 1.008")};
  EXPECT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  info.pDatatype = nullptr;
  // Only level 1 of the document record is accepted.
  EXPECT_EQ(StartDocPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A value that was never returned by OpenPrinterW is refused as a handle.
  EXPECT_EQ(StartDocPrinterW(reinterpret_cast<HANDLE>(0x1234), 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  // A second StartDocPrinterW while a document is open is refused with a printer-state error.
  EXPECT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  // A null buffer with a nonzero count, or a null written pointer, is refused; a null buffer of
  // zero length is accepted.
  EXPECT_FALSE(WritePrinter(printer, nullptr, 1, &written));
  EXPECT_FALSE(WritePrinter(printer, const_cast<char*>("x"), 1, nullptr));
  EXPECT_TRUE(WritePrinter(printer, nullptr, 0, &written));
  EXPECT_TRUE(EndDocPrinter(printer));
  // Only the one started document left a record; the refused starts made none.
  EXPECT_EQ(kov::ListJobs().size(), 1u);
}

TEST_F(JobTest, InjectedFailuresStopTheCallBeforeItActs) {
  // The next StartDocPrinterW fails with this code before it creates any job.
  kov::SetJobCallFailure(kov::JobCall::kStartDoc, ERROR_ACCESS_DENIED);
  DOC_INFO_1W info{const_cast<LPWSTR>(u"Calibrate"), nullptr, const_cast<LPWSTR>(u"RAW")};
  EXPECT_EQ(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(kov::ListJobs().empty());
  // Passing 0 clears the injected failure.
  kov::SetJobCallFailure(kov::JobCall::kStartDoc, 0);
  kov::SetJobCallFailure(kov::JobCall::kWrite, ERROR_WRITE_FAULT);
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 7;
  EXPECT_FALSE(WritePrinter(printer, const_cast<char*>("~JC"), 3, &written));
  EXPECT_TRUE(EndDocPrinter(printer));
  // The refused write added no bytes, yet the job still ends.
  EXPECT_EQ(kov::ListJobs().at(0).bytes, 0u);
  // Both StartDocPrinterW calls are counted, including the one that the injected failure refused.
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kStartDoc), 2);
  EXPECT_EQ(kov::JobCallCount(kov::JobCall::kWrite), 1);
}

TEST_F(JobTest, AnOutputFileTakesTheBytesInsteadOfThePort) {
  // With an output file named, the bytes go to that file and not to the port.
  DOC_INFO_1W info{const_cast<LPWSTR>(u"doc"), const_cast<LPWSTR>(u"C:\\out.prn"), nullptr};
  ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(printer, const_cast<char*>("^XA^XZ"), 6, &written));
  ASSERT_TRUE(EndDocPrinter(printer));
  std::string out;
  // machine.Host maps the Windows path to the file inside the machine root.
  ASSERT_TRUE(kov::detail::ReadWholeFile(machine.Host("C:\\out.prn"), &out));
  EXPECT_EQ(out, "^XA^XZ");
  EXPECT_EQ(Sink(), "");
}

}  // namespace
