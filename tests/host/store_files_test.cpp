// The machine's stored files and folders when something else stands at their
// names, in the cases a plant at a path a command touches does not make
// (touched_files_test.cpp plants at each of those): a printer's folder that
// is no folder, a damaged DEVMODE, a full disk, the plug-in's log, a host
// path in a printer's settings, an export out of the root, a store too
// large to read, a link at the installer's log and a file at a USB
// printer's folder. Each command names what it met and why, and leaves it
// (and everything outside) as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <span>
#include <thread>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"
#include "tests/support/as_user.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::MakeMachine;
using host_test::Outcome;
using host_test::Standing;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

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

// The commands the rows below run: a --get, an install beside the printer
// the machine has, a job with its own driver.
Command CommandOf(const KeptMachine& m, const std::string& key) {
  const std::string o = " -o " + m.path;
  if (key == "get") return {kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --get PIDX_iCopies"};
  if (key == "install") return {kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16" + o + "/setup2.txt"};
  return {kKovprint, m.path + "/job.ini" + o + "/out.kovz"};
}

}  // namespace

namespace {

// Something else than a folder (a FIFO, a file) where the spooler keeps the
// job's printer: the job names it and fails before it makes a printer beside
// it or prints; what stands there stays.
TEST(StoreFiles, APrinterFolderThatIsNoFolderStopsAJobBeforeAnotherPrinterIsMade) {
  KeptMachine m;
  const fs::path job = m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  const std::string out = m.path + "/out.kovz";
  Outcome r = m.Run(kKovprint, job.string() + " -o " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path printers = fs::path(m.path) / "spool/printers", folder = printers / "1";
  ASSERT_TRUE(fs::exists(folder / "printer.ini"));
  const struct {
    const char* kind;
    void (*plant)(const fs::path&, const fs::path&, const fs::path&);
    const char* standing;
    const char* said;  // after the folder's path
  } rows[] = {
      /*0*/ {"FIFO", host_test::plants::Fifo, "FIFO", " cannot be used: not a folder"},
      /*1*/ {"regular file", host_test::plants::File, "file of 6 bytes", " cannot be used: not a folder"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    fs::remove_all(folder);
    fs::remove(out);
    rows[i].plant(folder, {}, {});
    r = RunPatiently(m, {kKovprint, job.string() + " -o " + out});
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find(folder.string() + rows[i].said), std::string::npos)
        << "row " << i << "\n" << r.err;
    EXPECT_EQ(Standing(folder), rows[i].standing) << "row " << i;
    EXPECT_EQ(std::distance(fs::directory_iterator(printers), fs::directory_iterator()), 1) << "row " << i;
    EXPECT_FALSE(fs::exists(out)) << "row " << i;
  }
  // A file of another name beside the printers' folders is nobody's
  // printer: the job prints.
  fs::remove(folder);
  fs::create_directories(folder);
  std::ofstream(printers / "notes.txt") << "kept by hand";
  r = RunPatiently(m, {kKovprint, job.string() + " -o " + out});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
}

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
  EXPECT_EQ(host_test::SaidOnError(err), "kovui: the spooler refused the printer's settings: the disk is full\n");
  EXPECT_EQ(host_test::ReadFile(seen), host_test::ReadFile(backup + "/devmode_user.bin"));
  r = m.Run(kKovui, "--printer Kvz --get PIDX_iCopies");
  EXPECT_EQ(r.out, "7\n");
}

}  // namespace

namespace {

// The plug-in's log of a job with barcode fonts, which kovprint reads back
// for the fields left out: a FIFO or a device at its name does not hold the
// job up; it is named, and no label is written.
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
    // not use, its label not written.
    EXPECT_EQ(r.code, 3) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find(log.string() + ": " + p.why), std::string::npos) << p.name << "\n" << r.err;
    EXPECT_FALSE(fs::exists(out)) << p.name;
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

namespace {

// A settings export a session answers with a folder outside the machine's
// own: drive D: (it maps the installer package) and a folder link planted
// under C:\Users\Public. The export is refused and named, the session ends
// failed, and nothing lands outside the root.
TEST(StoreFiles, ASettingsExportToTheDriveDOrThroughAFolderLinkStaysInTheRoot) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path outside = m.Beside(".outside");
  fs::create_directories(outside);
  std::error_code ec;
  fs::remove(fs::path(m.path) / "d", ec);
  fs::create_directory_symlink(outside, fs::path(m.path) / "d");  // never the built package
  fs::create_directories(fs::path(m.path) / "c/Users/Public");
  const struct {
    const char* answer;  // the file dialog's answer
    std::string named;   // the file refused, on standard error
    std::string why;
  } rows[] = {
      /*0*/ {"D:\\exported", m.path + "/d/exported.drvs",
             "drive D: maps a folder outside the machine and is read-only"},
      // A link in the machine is met by the check before the session.
      /*1*/ {"C:\\Users\\Public\\link\\exported", m.path + "/c/Users/Public/link", "cannot be used: a link"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (i == 1) fs::create_directory_symlink(outside, fs::path(m.path) / "c/Users/Public/link");
    m.File("export.ini", std::string("[Printer]\nName=Kvz\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\n"
                                     "tab=Import/Export\n[Step2]\nfile=") +
                             rows[i].answer + "\n[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n");
    r = RunPatiently(m, {kKovui, m.path + "/export.ini -o " + m.path + "/transcript.txt"});
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find("kovui: " + std::string(i == 0 ? "did not write " : "nothing was changed: ") + rows[i].named),
              std::string::npos)
        << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find(rows[i].why), std::string::npos) << "row " << i << "\n" << r.err;
    EXPECT_TRUE(fs::is_empty(outside)) << "row " << i;
  }
  fs::remove_all(outside, ec);
}

// A store that is a regular file but cannot be read, also for a reader
// running as root whom no permission stops: one past the size any store is
// read to (sparse, so it takes no room). The command names it and fails,
// and the store is never written over: the hive a --get or an install reads,
// the driver map a job with its own driver reads.
TEST(StoreFiles, AStoreTooLargeToReadIsNamedAndNeverWrittenOver) {
  KeptMachine m;
  ASSERT_NO_FATAL_FAILURE(MakeMachine(m));
  const struct {
    std::string command;  // of CommandOf
    const char* file;
  } rows[] = {
      /*0*/ {"get", "registry/HKLM.reg"},
      /*1*/ {"install", "registry/HKLM.reg"},
      /*2*/ {"job", "c/Windows/system32/spool/drivers/x64/3/KOVLABEL.lbpm"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path file = fs::path(m.path) / rows[i].file, kept = m.path + "/kept.bin";
    fs::rename(file, kept);
    {
      std::ofstream(file, std::ios::binary) << "TOO LARGE";
    }
    fs::resize_file(file, 300u << 20);
    const auto before = fs::last_write_time(file);
    const Outcome r = RunPatiently(m, CommandOf(m, rows[i].command));
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find(file.string() + ": larger than "), std::string::npos) << "row " << i << "\n" << r.err;
    EXPECT_EQ(Standing(file), "file of " + std::to_string(300u << 20) + " bytes") << "row " << i;
    EXPECT_TRUE(fs::last_write_time(file) == before) << "row " << i;
    fs::remove(file);
    fs::rename(kept, file);
  }
}

// The installer's log where a link out of the root stands, to a file past
// the size the log turns over at (2 MiB): the install names the log and
// fails; the file the link names keeps every byte, and the link is neither
// moved to an older log's name nor cut.
TEST(StoreFiles, ALinkAtTheInstallersLogIsNeitherFollowedNorTurnedOver) {
  KeptMachine m;
  Outcome r = m.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path outside = m.Beside(".outside"), log = fs::path(m.path) / "c/TAVRSetupLog/setup.log";
  fs::create_directories(outside);
  fs::create_directories(log.parent_path());
  const std::string big(3u << 20, 'x');
  std::ofstream(outside / "big.log", std::ios::binary) << big;
  fs::create_symlink(outside / "big.log", log);
  r = RunPatiently(m, {kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 -o " + m.path +
                                      "/setup.txt"});
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find(log.string() + ": a link"), std::string::npos) << r.err;
  EXPECT_EQ(Standing(log), "link to " + (outside / "big.log").string());
  EXPECT_TRUE(host_test::ReadFile(outside / "big.log") == big);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(log.string() + ".1")));
  std::error_code ec;
  fs::remove_all(outside, ec);
}

}  // namespace

namespace {

// A file or FIFO where the plugged USB printer's folder should be: the USB
// install names it and fails, and does not send the user to plug in a
// printer that may well be plugged; with no printer plugged it still does.
TEST(StoreFiles, AFileAtAUsbPrintersFolderIsNamedNotTakenForNoPrinterPlugged) {
  const struct {
    const char* what;
    void (*plant)(const fs::path&);  // nullptr: the printer unplugged
    bool named;
  } rows[] = {
      /*0*/ {"FIFO", Fifo, true},
      /*1*/ {"regular file", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "A FILE"; }, true},
      /*2*/ {"no printer plugged", nullptr, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    Outcome r = m.Run(kKovmachine, "init --arch 9");
    ASSERT_EQ(r.code, 0) << r.err;
    r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path folder = fs::path(m.path) / "devices/usb/1";
    fs::remove_all(folder);
    if (rows[i].plant != nullptr) rows[i].plant(folder);
    const std::string planted = Standing(folder);
    r = RunPatiently(m, {kKovsetup, "--install-usb -o " + m.path + "/setup.txt"});
    EXPECT_EQ(r.code, 3) << "row " << i << " (" << rows[i].what << ")\n" << r.err;
    EXPECT_EQ(r.err.find("kovsetup: cannot read " + folder.string() + ": ") != std::string::npos, rows[i].named)
        << "row " << i << "\n" << r.err;
    EXPECT_EQ(r.err.find("no USB printer is plugged into the machine") != std::string::npos, !rows[i].named)
        << "row " << i << "\n" << r.err;
    EXPECT_EQ(Standing(folder), planted) << "row " << i;
  }
}

}  // namespace
