// The advanced pages end to end: a scripted kovui session changes settings
// and presses Calibrate; kovprint --printer prints with what was stored, and
// the Calibrate bytes wait at the printer's port.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kovajob/kova_stream_decode.h"

#include "tests/host/kept_machine.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::ReadFile;

// The three commands are run by these paths as separate processes, each through m.Run of a
// KeptMachine, so one command's stored settings reach the next only through that machine.
const std::string kKovui = KOVUI_PATH;
const std::string kKovprint = KOVPRINT_PATH;
const std::string kKovmachine = KOVMACHINE_PATH;

// The label quantities of a KOVA stream, one a label, read back from its
// label formats ("Qnnnn" records).
std::vector<int> KovaQuantities(const std::string& stream) {
  // A decode error fails the test but the quantities are still returned, so the failure also shows
  // what was read.
  const kova_check::Stream decoded = kova_check::Decode(stream);
  EXPECT_EQ(decoded.error, "");
  std::vector<int> quantities;
  for (const kova_check::Label& label : decoded.labels) {
    // -1 marks a label with no Q record; when a label has several, the last wins. For example the
    // record "Q0003" gives stoi("0003") = 3, and the size check keeps a lone "Q" out of stoi.
    int q = -1;
    for (const std::string& record : label.records)
      if (record.size() > 1 && record[0] == 'Q') q = std::stoi(record.substr(1));
    quantities.push_back(q);
  }
  return quantities;
}

// The first field of every ^PQ of a KOVZ stream, in order.
std::vector<int> KovzQuantities(const std::string& stream) {
  std::vector<int> quantities;
  // Searching again from at + 3 steps past the ^PQ just found; atoi reads only the leading digits,
  // so a field like "7,..." gives 7 and a missing number gives 0.
  for (size_t at = stream.find("^PQ"); at != std::string::npos; at = stream.find("^PQ", at + 3))
    quantities.push_back(std::atoi(stream.c_str() + at + 3));
  return quantities;
}

// Two pages, so that each page's label shows its own quantity; no Copies key, so the copies come
// from the printer's stored settings. Callers prepend a [Printer] section with the driver.
constexpr char kTwoPages[] = "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                             "[Page1]\nText1=10,10,30,@1,ONE\n[Page2]\nText1=10,10,30,@1,TWO\n";

TEST(AdvancedSession, KovzDarknessAndSpeedReachTheStreamAndCalibrateThePort) {
  KeptMachine m;
  const fs::path script = m.File("kovz.ini",
                                 "[Printer]\nName=Lab\nDriver=TLX-R102(KOVZ)\nPort=LPT1:\n"
                                 "[Sheet]\nKind=document\nLanguage=en\n"
                                 "[Step1]\ntab=Advanced\n[Step2]\npick=1386,12\n[Step3]\npick=1383,127 mm/s\n"
                                 "[Step4]\nclick=IDC_ADVANCED_BUTTON_CALIBRATE\n[Step5]\nok\n");
  // The transcript is shown on failure, since it records what the scripted session saw.
  Outcome r = m.Run(kKovui, script.string() + " -o " + (fs::path(m.path) / "transcript.txt").string());
  ASSERT_EQ(r.code, 0) << r.err << ReadFile(fs::path(m.path) / "transcript.txt");
  // Pressing Calibrate sends its bytes to the port at once, before any print job is made.
  r = m.Run(kKovmachine, "port-data LPT1:");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, std::string("\x7E\x4A\x43\x0A", 4));
  // Fields are tab-separated: job number, printer, document name, data type, byte count (4, the
  // calibrate bytes above), state, outcome and port.
  r = m.Run(kKovmachine, "list jobs");
  EXPECT_EQ(r.out, "1\tLab\tCalibrate\tRAW\t4\tended\tprinted\tLPT1:\n");

  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  const fs::path out = fs::path(m.path) / "job.kovz";
  // The job names neither darkness nor speed, so ~SD12 and ^PR5,5 can only come from what the
  // kovui session stored for Lab.
  r = m.Run(kKovprint, "--printer Lab " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stream = ReadFile(out);
  EXPECT_NE(stream.find("~SD12"), std::string::npos);
  EXPECT_NE(stream.find("^PR5,5"), std::string::npos);  // 127 mm/s: 5 inches a second
  // COM9: is not Lab's port and nothing was sent to it, so asking for its data ends with 3 rather
  // than empty output.
  r = m.Run(kKovmachine, "port-data COM9:");
  EXPECT_EQ(r.code, 3);
}

// A port's data on a full disk (a small file system of its own, already
// full): the command that sent the job ends with 3 and says why, the port's
// data keeps nothing of it, and the job's record says the same.
TEST(AdvancedSession, AJobThatAFullDiskKeepsFromThePortFailsItsCommandWithTheReason) {
  KeptMachine m;
  const std::string transcript = (fs::path(m.path) / "transcript.txt").string();
  const fs::path script = m.File("calibrate.ini",
                                 "[Printer]\nName=Lab\nDriver=TLX-R102(KOVZ)\nPort=LPT1:\n"
                                 "[Sheet]\nKind=document\nLanguage=en\n"
                                 "[Step1]\ntab=Advanced\n[Step2]\nclick=IDC_ADVANCED_BUTTON_CALIBRATE\n[Step3]\nok\n");
  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  // The sinks folder under spool is where the small file system is made, so port data written
  // there meets the full disk.
  const fs::path sinks = fs::path(m.path) / "spool" / "sinks";
  fs::create_directories(sinks);
  // Each row is one command run on the full disk, the exit code it must end with and the exact
  // error text. Row 0 also reports what the failed kovui run added and left behind.
  const struct {
    std::string command;
    int code;
    std::string err;
  } rows[] = {
      /*0*/ {kKovui + " " + m.Arg() + " " + script.string() + " -o " + transcript, 3,
             "kovui: job 1 ('Calibrate' on 'Lab', port LPT1:) was not printed: the disk is full\n"
             "kovui: the failed run added and left: the printer \"Lab\", the printer driver \"TLX-R102(KOVZ)\"\n"},
      /*1*/ {kKovprint + " " + m.Arg() + " --printer Lab " + job.string(), 3,
             "kovprint: cannot send the job to the port of 'Lab': the disk is full (kovmachine --root " + m.path +
                 " list printers shows the machine's printers and their ports)\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Both files lie in the machine's folder, outside the small file system, so writing them never
    // meets the full disk.
    const std::string err = (fs::path(m.path) / "err.txt").string(), seen = (fs::path(m.path) / "seen").string();
    // The one page of room is taken before the command runs; what the port
    // holds afterwards is copied out of the small file system.
    const int code = small_disk::RunCommandOnSmallDisk(
        sinks.string(), 4096,
        "head -c 4096 /dev/zero > " + (sinks / "full").string() + " && " + rows[i].command + " >/dev/null 2>" + err +
            "; code=$?; cat " + sinks.string() + "/*.prn > " + seen + " 2>/dev/null; exit $code");
    // A negative code means no small file system could be made, so nothing can be checked here.
    if (code < 0) GTEST_SKIP() << "no small file system can be made here";
    EXPECT_EQ(code, rows[i].code) << "row " << i;
    EXPECT_EQ(host_test::SaidOnError(err), rows[i].err) << "row " << i;
    // Empty: the port kept no part of the job that failed.
    EXPECT_EQ(ReadFile(seen), "") << "row " << i;
  }
  // Only the Calibrate job has a record, and its outcome carries the same reason as the error
  // text.
  Outcome r = m.Run(kKovmachine, "list jobs");
  EXPECT_EQ(r.out, "1\tLab\tCalibrate\tRAW\t4\tended\tport error (the disk is full)\tLPT1:\n");
}

TEST(AdvancedSession, KovaPageSettingsReachTheKovaStream) {
  KeptMachine m;
  const fs::path script = m.File("kova.ini",
                                 "[Printer]\nName=Kva\nDriver=TLX-R102(KOVA)\nPort=LPT2:\n"
                                 "[Sheet]\nKind=document\nLanguage=en\n"
                                 "[Step1]\ntab=Advanced\n[Step2]\npick=1386,12\n[Step3]\npick=1383,102 mm/s\n"
                                 "[Step4]\ntype=1055,2\n[Step5]\nfocus=1383\n"
                                 "[Step6]\nclick=IDC_ADVANCED_BUTTON_CALIBRATE\n[Step7]\nok\n");
  Outcome r = m.Run(kKovui, script.string() + " -o " + (fs::path(m.path) / "transcript.txt").string());
  ASSERT_EQ(r.code, 0) << r.err << ReadFile(fs::path(m.path) / "transcript.txt");
  r = m.Run(kKovmachine, "port-data LPT2:");
  // The KOVA calibrate bytes differ from the KOVZ ones and end in a carriage return rather than a
  // line feed.
  EXPECT_EQ(r.out, std::string("\x02\x4A\x43\x0D", 4));

  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVA)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  const fs::path out = fs::path(m.path) / "job.kova";
  r = m.Run(kKovprint, "--printer Kva " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stream = ReadFile(out);
  // Darkness 12, picked as for KOVZ, appears as H12 in the KOVA set-up.
  EXPECT_NE(stream.find("H12\r"), std::string::npos);
  EXPECT_NE(stream.find("PH\rSH\rpH\r"), std::string::npos);  // speed bit 7: letter H
  // 2 mm at 203 dpi is 2 / 25.4 * 203 = 15.98 dots, and the stream holds 15, so the value is cut,
  // not rounded.
  EXPECT_NE(stream.find("\x02JY0015\r"), std::string::npos);  // top 2 mm: 15 dots at 203 dpi
}

// Copies chosen on the advanced page are the quantity of every label the
// printer prints, unless the job names its own.
TEST(AdvancedSession, KovaCopiesFromTheAdvancedPageAreEachLabelsQuantity) {
  KeptMachine m;
  const fs::path script = m.File("kova.ini",
                                 "[Printer]\nName=Kva\nDriver=TLX-R102(KOVA)\nPort=LPT2:\n"
                                 "[Sheet]\nKind=document\nLanguage=en\n"
                                 "[Step1]\ntab=Advanced\n[Step2]\ntype=1380,3\n[Step3]\nfocus=1383\n[Step4]\nok\n");
  Outcome r = m.Run(kKovui, script.string() + " -o " + (fs::path(m.path) / "transcript.txt").string());
  ASSERT_EQ(r.code, 0) << r.err << ReadFile(fs::path(m.path) / "transcript.txt");
  // The stored setting is read back first, so a wrong quantity below points at printing rather
  // than at the session.
  r = m.Run(kKovui, "--printer Kva --get PIDX_iCopies");
  EXPECT_EQ(r.out, "3\n");

  const fs::path out = fs::path(m.path) / "job.kova";
  const fs::path job = m.File("job.ini", std::string("[Printer]\nDriver=TLX-R102(KOVA)\n") + kTwoPages);
  r = m.Run(kKovprint, "--printer Kva " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  // One quantity a label: both pages take the stored 3 copies.
  EXPECT_EQ(KovaQuantities(ReadFile(out)), (std::vector<int>{3, 3}));

  const fs::path own = m.File("own.ini", "[Printer]\nDriver=TLX-R102(KOVA)\n[Document]\nCopies=2\nPaperWidthMm=50\n"
                                          "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,ONE\n"
                                          "[Page2]\nText1=10,10,30,@1,TWO\n");
  r = m.Run(kKovprint, "--printer Kva " + own.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  // The job's own Copies=2 wins over the stored 3 on both labels.
  EXPECT_EQ(KovaQuantities(ReadFile(out)), (std::vector<int>{2, 2}));
}

TEST(AdvancedSession, KovzCopiesSetWithKovuiAreEachLabelsQuantity) {
  KeptMachine m;
  // --driver is given only here, where the printer Kvz is made; later calls name only the printer.
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path out = fs::path(m.path) / "job.kovz";
  const fs::path job = m.File("job.ini", std::string("[Printer]\nDriver=TLX-R102(KOVZ)\n") + kTwoPages);
  r = m.Run(kKovprint, "--printer Kvz " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  // The copies reach each page's ^PQ, so both labels print 7 times.
  EXPECT_EQ(KovzQuantities(ReadFile(out)), (std::vector<int>{7, 7}));

  // 1 on the page is the printer's single label, as the stream always had it.
  r = m.Run(kKovui, "--printer Kvz --set PIDX_iCopies=1");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovprint, "--printer Kvz " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(KovzQuantities(ReadFile(out)), (std::vector<int>{1, 1}));
}

}  // namespace
