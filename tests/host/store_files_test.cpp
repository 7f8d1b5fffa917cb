// The machine's stored files when something else stands at their names: a
// FIFO or a link to /dev/zero in place of machine.ini, a hive, a printer's
// files, a USB printer's record or a settings file to import. Each command
// that reads one ends at once, names the file and why, and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/kept_machine.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

const std::string kKovui = KOVUI_PATH;
const std::string kKovprint = KOVPRINT_PATH;
const std::string kKovmachine = KOVMACHINE_PATH;

// A command line on the machine, stopped when it runs past a minute (exit
// 124): one that waits for a FIFO's writer or reads a device without end
// fails its row instead of holding the test up.
struct Command {
  std::string program, args;
};

Outcome RunPatiently(const KeptMachine& m, const Command& c) { return m.Run("timeout 60 " + c.program, c.args); }

struct Planted {
  const char* name;
  void (*plant)(const fs::path&);
  const char* why;  // how a command names what it found there
};

void Fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }
void ZeroLink(const fs::path& p) { fs::create_symlink("/dev/zero", p); }

TEST(StoreFiles, AFifoOrADeviceAtAStoredFilesNameIsNamedByEachCommandThatReadsIt) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  const fs::path import = m.File("import.ini",
                                 "[Printer]\nName=Kvz\n[Sheet]\nKind=document\nLanguage=en\n"
                                 "[Step1]\ntab=Import/Export\n[Step2]\nanswer=IDOK\n"
                                 "[Step3]\nfile=C:\\Users\\Public\\a.drvs\n"
                                 "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n");
  fs::create_directories(fs::path(m.path) / "c/Users/Public");
  const Command list{kKovmachine, "list printers"}, usb{kKovmachine, "usb list"}, forms{kKovmachine, "list forms"},
      get{kKovui, "--printer Kvz --get PIDX_iCopies"}, set{kKovui, "--printer Kvz --set PIDX_iCopies=3"},
      print{kKovprint, "--printer Kvz " + job.string() + " -o " + m.path + "/out.kovz"},
      importing{kKovui, import.string() + " -o " + m.path + "/transcript.txt"};
  const struct {
    const char* file;  // under the machine folder
    std::vector<Command> commands;
  } rows[] = {
      /*0*/ {"machine.ini", {get, set, print}},
      /*1*/ {"registry/HKLM.reg", {get, set, print}},
      /*2*/ {"spool/printers/1/printer.ini", {list, get, set, print}},
      /*3*/ {"spool/printers/1/devmode.bin", {list, get, set, print}},
      /*4*/ {"spool/printers/1/devmode_user.bin", {list, get, set, print}},
      /*5*/ {"spool/forms.txt", {forms}},
      /*6*/ {"devices/usb/1/device.ini", {usb}},
      /*7*/ {"c/Users/Public/a.drvs", {importing}},
  };
  const Planted planted[] = {{"FIFO", Fifo, "not a regular file"}, {"link to /dev/zero", ZeroLink, "a link"}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path file = fs::path(m.path) / rows[i].file, kept = file.string() + ".kept";
    std::error_code ec;
    fs::rename(file, kept, ec);  // the file as it was, put back after the row
    for (const Planted& p : planted) {
      for (const Command& command : rows[i].commands) {
        fs::remove(file, ec);
        p.plant(file);
        r = RunPatiently(m, command);
        const std::string where = "row " + std::to_string(i) + " (" + p.name + "): " + command.args;
        EXPECT_TRUE(r.code == 2 || r.code == 3) << where << ": exit " << r.code << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot read " + file.string() + ": " + p.why), std::string::npos)
            << where << "\n" << r.err;
      }
    }
    fs::remove(file, ec);
    if (fs::exists(fs::symlink_status(kept))) fs::rename(kept, file);
  }
}

}  // namespace

namespace {

// A printer's stored DEVMODE files that cannot be taken (damaged: their
// sizes disagree with their length; or a FIFO): a command that changes the
// printer's settings names the file and leaves it as it is, so nothing of it
// is lost to a save that had no new one for it.
TEST(StoreFiles, APrintersDevmodeThatCannotBeTakenIsNamedAndKept) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path file = fs::path(m.path) / "spool/printers/1/devmode.bin";
  const std::string damaged = std::string("\x01\x02\x03\x04") + " not a DEVMODE";
  const struct {
    bool fifo;
    const char* why;
  } rows[] = {
      /*0*/ {false, "the stored DEVMODE is damaged"},
      /*1*/ {true, "not a regular file"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::error_code ec;
    fs::remove(file, ec);
    if (rows[i].fifo)
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      m.File("spool/printers/1/devmode.bin", damaged);
    r = m.Run(kKovui, "--printer Kvz --set PIDX_iCopies=3");
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot read " + file.string() + ": " + rows[i].why), std::string::npos)
        << "row " << i << "\n" << r.err;
    if (rows[i].fifo)
      EXPECT_TRUE(fs::is_fifo(file)) << "row " << i;
    else
      EXPECT_EQ(host_test::ReadFile(file), damaged) << "row " << i;
  }
}

}  // namespace

namespace {

// A setting changed on a full disk (the printer's folder a small file system
// of its own, already full): kovui says the disk is full and fails, and the
// stored DEVMODE is the one from before, whole.
TEST(StoreFiles, ASettingAFullDiskKeepsFromThePrinterSaysSoAndKeepsTheOldOne) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string printer = m.path + "/spool/printers/1", backup = m.path + "/backup",
                    err = m.path + "/err.txt", seen = m.path + "/seen.bin";
  fs::copy(printer, backup);
  // The printer's files are copied onto the small file system, the rest of
  // its room taken; what the DEVMODE file holds afterwards is copied out.
  const int code = small_disk::RunCommandOnSmallDisk(
      printer, 64 << 10,
      "cp -a " + backup + "/. " + printer + "/ && { cat /dev/zero > " + printer + "/fill 2>/dev/null; true; } && " +
          kKovui + " --root " + m.path + " --printer Kvz --set PIDX_iCopies=3 >/dev/null 2>" + err +
          "; code=$?; cp " + printer + "/devmode_user.bin " + seen + "; exit $code");
  if (code < 0) GTEST_SKIP() << "no small file system can be made here";
  EXPECT_EQ(code, 3);
  // A leak-checking build adds its report of the suppressions it used.
  std::string said = host_test::ReadFile(err);
  said = said.substr(0, said.find("-----------------------------------------------------\nSuppressions used:"));
  EXPECT_EQ(said, "kovui: the spooler refused the printer's settings: the disk is full\n");
  EXPECT_EQ(host_test::ReadFile(seen), host_test::ReadFile(backup + "/devmode_user.bin"));
  r = m.Run(kKovui, "--printer Kvz --get PIDX_iCopies");
  EXPECT_EQ(r.out, "7\n");
}

}  // namespace

namespace {

// The plug-in's log of a job with barcode fonts, which kovprint reads back
// for the fields left out: a FIFO or a device at its name neither holds the
// job up nor changes what it prints; it is named.
TEST(StoreFiles, AFifoOrADeviceAtThePluginsLogLeavesABarcodeJobAsItWas) {
  KeptMachine m;
  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,40,#CODE128,OK123\n");
  const std::string plain = m.path + "/plain.kovz", out = m.path + "/out.kovz";
  Outcome r = m.Run(kKovprint, job.string() + " -o " + plain);
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path log = fs::path(m.path) / "c/kovprint/barcode-log/TLX-R102(KOVZ)/DrvLog.log";
  const Planted planted[] = {{"FIFO", Fifo, "not a regular file"}, {"link to /dev/zero", ZeroLink, "a link"}};
  for (const Planted& p : planted) {
    std::error_code ec;
    fs::remove(log, ec);
    p.plant(log);
    r = RunPatiently(m, {kKovprint, job.string() + " -o " + out});
    // The log is named, and the run ends failed as for any store it could
    // not use.
    EXPECT_EQ(r.code, 3) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find("did not write " + log.string() + ": " + p.why), std::string::npos) << p.name << "\n" << r.err;
    EXPECT_EQ(host_test::ReadFile(out), host_test::ReadFile(plain)) << p.name;
  }
}

}  // namespace

namespace {

// A file a printer's settings name by a host path ("/...") or by a relative
// name, the command run from the host folder that holds it: the driver reads
// the machine's file of that name, never the host's.
TEST(StoreFiles, AHostPathInThePrintersSettingsNamesAFileOfTheMachine) {
  KeptMachine m;
  char name[] = "/tmp/kov_outside.XXXXXX";
  const std::string outside = ::mkdtemp(name);
  std::ofstream(outside + "/cmd.txt", std::ios::binary) << "OUTSIDE-MARKER";
  const struct {
    std::string named;   // as the printer's settings name it
    std::string inside;  // the machine's file it is, under the root
  } rows[] = {
      /*0*/ {outside + "/cmd.txt", "/c" + outside + "/cmd.txt"},
      /*1*/ {"cmd.txt", "/c/cmd.txt"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\nPIDX_bDocStart=1\n"
                                           "PIDX_cDocStartCommand=" + rows[i].named + "\\x00\n[Document]\n"
                                           "PaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
    const std::string out = m.path + "/out.kovz";
    const std::string run = "cd " + outside + " && " + std::string(kKovprint);
    Outcome r = m.Run(run, job.string() + " -o " + out);
    ASSERT_EQ(r.code, 0) << "row " << i << "\n" << r.err;
    EXPECT_EQ(host_test::ReadFile(out).find("OUTSIDE-MARKER"), std::string::npos) << "row " << i;
    // The same name on the machine is the file the driver reads.
    const fs::path inside = m.path + rows[i].inside;
    fs::create_directories(inside.parent_path());
    std::ofstream(inside, std::ios::binary) << "INSIDE-MARKER";
    r = m.Run(run, job.string() + " -o " + out);
    ASSERT_EQ(r.code, 0) << "row " << i << "\n" << r.err;
    EXPECT_NE(host_test::ReadFile(out).find("INSIDE-MARKER"), std::string::npos) << "row " << i;
    fs::remove(inside);
  }
  fs::remove_all(outside);
}

}  // namespace
