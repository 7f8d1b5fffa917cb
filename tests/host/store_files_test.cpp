// The machine's stored files when something else stands at their names: a
// FIFO or a link to /dev/zero in place of machine.ini, a hive, a printer's
// files, a USB printer's record or a settings file to import. Each command
// that reads one ends at once, names the file and why, and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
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
const std::string kKovsetup = KOVSETUP_PATH;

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

// What a row plants at a file of the machine. "outside" is a folder beside
// the machine root that no command may reach.
struct Kind {
  const char* name;
  const char* why;  // how a command names what it found
  void (*plant)(const fs::path& file, const fs::path& outside);
};

void PlantFifo(const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }
void PlantZero(const fs::path& f, const fs::path&) { fs::create_symlink("/dev/zero", f); }
void PlantOut(const fs::path& f, const fs::path& outside) { fs::create_symlink(outside / "kept.txt", f); }
void PlantDangling(const fs::path& f, const fs::path& outside) { fs::create_symlink(outside / "missing", f); }
// A file the user cannot read. Permission bits stop no reader running as
// root, so there a folder stands in its place instead: it cannot be read as a
// file either.
void PlantUnreadable(const fs::path& f, const fs::path&) {
  if (::geteuid() == 0) {
    fs::create_directory(f);
  } else {
    std::ofstream(f, std::ios::binary) << "UNREADABLE";
    fs::permissions(f, fs::perms::none);
  }
}

const Kind kKinds[] = {
    {"FIFO", "not a regular file", PlantFifo},
    {"link to /dev/zero", "a link", PlantZero},
    {"link out of the root", "a link", PlantOut},
    {"dangling link out of the root", "a link", PlantDangling},
    {"unreadable file", "", PlantUnreadable},
};

// What stands at a path, to see that a planted file is left as it was.
std::string Standing(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(p, ec).string();
  if (fs::is_fifo(st)) return "FIFO";
  if (fs::is_directory(st)) return fs::is_empty(p, ec) ? "empty folder" : "folder with files";
  if (fs::is_regular_file(st)) return "file of " + std::to_string(fs::file_size(p, ec)) + " bytes";
  return "nothing";
}

// A row of store_files.list.
struct Row {
  std::string command, file;
  std::vector<int> codes;
};

std::vector<Row> ListedFiles() {
  std::vector<Row> rows;
  std::ifstream in(STORE_FILES_LIST);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    std::string codes;
    fields >> row.command >> row.file >> codes;
    if (row.file.compare(0, 4, "DRV/") == 0) row.file = "c/Windows/system32/spool/drivers/x64/3" + row.file.substr(3);
    if (codes.empty()) codes = "3";
    for (std::size_t at = 0; at < codes.size(); at = codes.find(',', at) + 1) {
      row.codes.push_back(std::atoi(codes.c_str() + at));
      if (codes.find(',', at) == std::string::npos) break;
    }
    rows.push_back(row);
  }
  return rows;
}

// One machine as the README makes it (a printer installed on a TCP/IP port,
// a setting changed), a USB printer plugged, a print of a job naming its
// driver: every file of the list is there.
void MakeMachine(const KeptMachine& m) {
  Outcome r = m.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 --default -o " + m.path +
                           "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovui, "--printer \"TLX-R102(KOVZ)(E)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203");
  ASSERT_EQ(r.code, 0) << r.err;
  // Another model than the installed printer's, so the job's own driver
  // leaves the installed one as the installer made it.
  m.File("job.ini", "[Printer]\nDriver=TLX-R112(203DPI)(KOVZ)\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                    "[Page1]\nText1=10,10,40,#CODE128,OK123\n");
  m.File("printer_job.ini", "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  m.File("import.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n"
                       "[Step1]\ntab=Import/Export\n[Step2]\nanswer=IDOK\n[Step3]\nfile=C:\\Users\\Public\\a.drvs\n"
                       "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n");
  m.File("export.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n"
                       "[Step1]\ntab=Import/Export\n[Step2]\nfile=C:\\Users\\Public\\b\n"
                       "[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n");
  r = m.Run(kKovprint, m.path + "/job.ini -o " + m.path + "/job.kovz");
  ASSERT_EQ(r.code, 0) << r.err;
  m.File("c/Users/Public/a.drvs", "");
}

// Commands whose file is only written, never read first: a file the user
// cannot read is replaced there as any file is, so a folder stands in its
// place for them as it does for root.
bool WritesOnly(const std::string& key) { return key == "export" || key == "render"; }

Command CommandOf(const KeptMachine& m, const std::string& key) {
  const std::string printer = "--printer \"TLX-R102(KOVZ)(E)\" ";
  if (key == "get") return {kKovui, printer + "--get PIDX_iCopies"};
  if (key == "set") return {kKovui, printer + "--set PIDX_iCopies=3"};
  if (key == "print") return {kKovprint, printer + m.path + "/printer_job.ini -o " + m.path + "/out.kovz"};
  if (key == "job") return {kKovprint, m.path + "/job.ini -o " + m.path + "/out.kovz"};
  if (key == "install")
    return {kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16 -o " + m.path + "/setup2.txt"};
  if (key == "usbsetup") return {kKovsetup, "--install-usb -o " + m.path + "/setup3.txt"};
  if (key == "list") return {kKovmachine, "list printers"};
  if (key == "forms") return {kKovmachine, "list forms"};
  if (key == "usb") return {kKovmachine, "usb list"};
  if (key == "import") return {kKovui, m.path + "/import.ini -o " + m.path + "/transcript.txt"};
  if (key == "export") return {kKovui, m.path + "/export.ini -o " + m.path + "/transcript.txt"};
  if (key == "render") return {kKovui, "--render-template KOVZUI.dll:103 -o " + m.path + "/dialog.png"};
  return {"false", ""};
}

// Every file of the list with each kind planted at it, the command that
// touches it run: it ends within its bound, reaches nothing outside the
// root, leaves the planted file as it was, names the file and ends with the
// code its help gives. The rows run on four machines at once.
TEST(StoreFiles, EachFileOfTheMachineWithSomethingElseAtItsNameIsNamedAndLeftAsItWas) {
  const std::vector<Row> rows = ListedFiles();
  ASSERT_GE(rows.size(), 20u) << STORE_FILES_LIST;
  if (::geteuid() == 0) std::printf("running as root: the unreadable file is a folder in its place\n");
  KeptMachine first;
  ASSERT_NO_FATAL_FAILURE(MakeMachine(first));
  struct Case {
    std::size_t row, kind;
  };
  std::vector<Case> cases;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t k = 0; k < std::size(kKinds); ++k) cases.push_back({i, k});
  // The installs and the sessions take the longest: they go first, so no
  // machine is left with one of them when the others are done.
  const auto slow = [&](const Case& c) {
    const std::string& command = rows[c.row].command;
    return command == "install" || command == "usbsetup" || command == "import";
  };
  std::stable_partition(cases.begin(), cases.end(), slow);
  constexpr int kMachines = 4;
  std::vector<std::string> failures[kMachines];
  std::atomic<std::size_t> next{0};
  auto work = [&](int w) {
    // Each worker's own machine, and the folder beside it no command may touch.
    KeptMachine m;
    std::string& said = failures[w].emplace_back();
    if (std::system(("cp -a " + first.path + "/. " + m.path + "/").c_str()) != 0) {
      said = "cannot copy the machine";
      return;
    }
    const fs::path outside = m.path + ".outside";
    fs::create_directories(outside);
    std::ofstream(outside / "kept.txt", std::ios::binary) << "OUTSIDE";
    for (std::size_t c; (c = next.fetch_add(1)) < cases.size();) {
      const Row& row = rows[cases[c].row];
      const Kind& kind = kKinds[cases[c].kind];
      const fs::path file = fs::path(m.path) / row.file, kept = m.path + "/kept.bin";
      const std::string where = "row " + std::to_string(cases[c].row) + " " + row.command + " " + row.file + " (" +
                                kind.name + "): ";
      std::error_code ec;
      // A USB port takes one printer of a model: the installed one goes
      // (the stores it changed taken back from the first machine), so each
      // row's install runs as far as the first.
      if (row.command == "usbsetup")
        for (const char* store : {"registry", "spool", "devices", "launch.log"}) {
          fs::remove_all(fs::path(m.path) / store, ec);
          fs::copy(fs::path(first.path) / store, fs::path(m.path) / store, fs::copy_options::recursive, ec);
        }
      fs::remove_all(kept, ec);
      if (fs::exists(fs::symlink_status(file, ec))) fs::rename(file, kept, ec);
      fs::create_directories(file.parent_path(), ec);
      const bool unreadable = *kind.why == 0, folderInstead = unreadable && (::geteuid() == 0 || WritesOnly(row.command));
      if (unreadable && folderInstead)
        fs::create_directory(file, ec);
      else
        kind.plant(file, outside);
      const std::string planted = Standing(file);
      const Outcome r = RunPatiently(m, CommandOf(m, row.command));
      std::string wrong;
      if (r.code == 124) wrong += "did not end within its bound; ";
      if (std::find(row.codes.begin(), row.codes.end(), r.code) == row.codes.end())
        wrong += "exit " + std::to_string(r.code) + "; ";
      if (Standing(file) != planted) wrong += "the planted file is now " + Standing(file) + "; ";
      const std::string why = !unreadable ? kind.why : folderInstead ? "a folder" : "Permission denied";
      if (r.err.find(file.string() + ": ") == std::string::npos || r.err.find(why) == std::string::npos)
        wrong += "the file is not named; ";
      if (host_test::ReadFile(outside / "kept.txt") != "OUTSIDE" || fs::exists(outside / "missing") ||
          std::distance(fs::directory_iterator(outside), fs::directory_iterator()) != 1)
        wrong += "a file outside the root changed; ";
      if (!wrong.empty()) failures[w].push_back(where + wrong + "\n" + r.err);
      fs::permissions(file, fs::perms::owner_all, ec);
      fs::remove_all(file, ec);
      if (fs::exists(fs::symlink_status(kept, ec))) fs::rename(kept, file, ec);
    }
    std::error_code ec;
    fs::remove_all(outside, ec);
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kMachines; ++w) threads.emplace_back(work, w);
  for (std::thread& t : threads) t.join();
  for (const auto& list : failures)
    for (const std::string& f : list)
      if (!f.empty()) ADD_FAILURE() << f;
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

namespace {

// A settings export a session answers with a folder outside the machine's
// own: drive D: (it maps the installer package) and a folder link planted
// under C:\Users\Public. The export is refused and named, the session ends
// failed, and nothing lands outside the root.
TEST(StoreFiles, ASettingsExportToTheDriveDOrThroughAFolderLinkStaysInTheRoot) {
  KeptMachine m;
  Outcome r = m.Run(kKovui, "--printer Kvz --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path outside = m.path + ".outside";
  fs::create_directories(outside);
  std::error_code ec;
  fs::remove(fs::path(m.path) / "d", ec);
  fs::create_directory_symlink(outside, fs::path(m.path) / "d");  // never the built package
  fs::create_directories(fs::path(m.path) / "c/Users/Public");
  fs::create_directory_symlink(outside, fs::path(m.path) / "c/Users/Public/link");
  const struct {
    const char* answer;  // the file dialog's answer
    std::string named;   // the file refused, on standard error
    std::string why;
  } rows[] = {
      /*0*/ {"D:\\exported", m.path + "/d/exported.drvs",
             "drive D: maps a folder outside the machine and is read-only"},
      /*1*/ {"C:\\Users\\Public\\link\\exported", m.path + "/c/Users/Public/link/exported.drvs",
             "the folder " + m.path + "/c/Users/Public/link is a link"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    m.File("export.ini", std::string("[Printer]\nName=Kvz\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\n"
                                     "tab=Import/Export\n[Step2]\nfile=") +
                             rows[i].answer + "\n[Step3]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step4]\nok\n");
    r = RunPatiently(m, {kKovui, m.path + "/export.ini -o " + m.path + "/transcript.txt"});
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find("kovui: did not write " + rows[i].named), std::string::npos) << "row " << i << "\n" << r.err;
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
  const fs::path outside = m.path + ".outside", log = fs::path(m.path) / "c/TAVRSetupLog/setup.log";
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
