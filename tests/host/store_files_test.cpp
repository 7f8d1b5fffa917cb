// The machine's stored files and folders when something else stands at their
// names: a FIFO or a link to /dev/zero in place of machine.ini, a hive, a
// printer's files, a USB printer's record or a settings file to import; a
// folder link out of the machine in place of a folder a command lists,
// makes or removes from. Each command that touches one ends at once, names
// it and why, fails, and leaves it (and everything outside) as it was.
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
#include "tests/support/as_user.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

// Under AddressSanitizer every command runs several times slower: there each
// row's command meets one of the kinds planted (a different one row after
// row), so every row and every kind still runs, in a fifth of the time.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOneKindARow = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOneKindARow = true;
#else
constexpr bool kOneKindARow = false;
#endif
#else
constexpr bool kOneKindARow = false;
#endif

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

// What a row plants at a file or folder of the machine. "outside" is a
// folder beside the machine root that no command may reach; "was" is what
// stood at the name (moved aside), which a folder link out takes along.
struct Kind {
  const char* name;
  const char* why;   // how a command names what it found (one of the texts between "|")
  const char* hows;  // which ways of touching it the kind tries (see Entry)
  void (*plant)(const fs::path& at, const fs::path& outside, const fs::path& was);
  bool asUser = false;  // run by a user who is not root, the planted entry unreadable to them
};

void PlantFifo(const fs::path& f, const fs::path&, const fs::path&) { ::mkfifo(f.c_str(), 0600); }
void PlantZero(const fs::path& f, const fs::path&, const fs::path&) { fs::create_symlink("/dev/zero", f); }
void PlantOut(const fs::path& f, const fs::path& outside, const fs::path&) {
  fs::create_symlink(outside / "kept.txt", f);
}
void PlantDangling(const fs::path& f, const fs::path& outside, const fs::path&) {
  fs::create_symlink(outside / "missing", f);
}
void PlantFolder(const fs::path& f, const fs::path&, const fs::path&) { fs::create_directory(f); }
void PlantFile(const fs::path& f, const fs::path&, const fs::path&) {
  std::ofstream(f, std::ios::binary) << "A FILE";
}
// A file or folder its user cannot read (mode 000). The command runs as that
// user: permission bits stop no reader running as root. A folder is planted
// as one also where nothing stood (a folder the command makes).
void PlantUnreadable(const fs::path& f, const fs::path&, const fs::path&) {
  std::ofstream(f, std::ios::binary) << "UNREADABLE";
}
void PlantUnreadableFolder(const fs::path& f, const fs::path&, const fs::path&) { fs::create_directory(f); }
// The folder moved out of the machine with what it holds, a link to it in
// its place.
void PlantFolderOut(const fs::path& f, const fs::path& outside, const fs::path& was) {
  std::error_code ec;
  fs::create_directories(outside / "moved", ec);
  if (fs::is_directory(fs::symlink_status(was, ec))) fs::copy(was, outside / "moved", fs::copy_options::recursive, ec);
  fs::create_directory_symlink(outside / "moved", f);
}

// How an entry touches what it names: r read, a append, w write (replace or
// make), d remove, l list (a folder), m make (a folder).
const Kind kFileKinds[] = {
    {"FIFO", "not a regular file", "rawd", PlantFifo},
    {"link to /dev/zero", "a link", "raw", PlantZero},
    {"link out of the root", "a link", "rawd", PlantOut},
    {"dangling link out of the root", "a link", "rawd", PlantDangling},
    {"folder", "", "rawd", PlantFolder},
    {"file its user cannot read", "Permission denied", "ra", PlantUnreadable, true},
};
const Kind kFolderKinds[] = {
    {"folder link out of the root", "link|maps a folder outside the machine", "rlmd", PlantFolderOut},
    {"dangling link out of the root", "link|maps a folder outside the machine", "rlmd", PlantDangling},
    {"FIFO", "", "rlmd", PlantFifo},
    {"regular file", "", "rlmd", PlantFile},
    {"folder its user cannot read", "Permission denied", "rlmd", PlantUnreadableFolder, true},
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

// Every name under a folder with what it holds, links not followed: to see
// that nothing outside the machine changed.
std::string Inventory(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string line = fs::relative(it->path(), folder, ec).string() + " " + Standing(it->path());
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) line += " " + std::to_string(std::hash<std::string>{}(host_test::ReadFile(it->path())));
    names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + "\n";
  return all;
}

// The machine's files with what they hold, but for the lock files and what
// the test and the commands write beside the stores (their output, standard
// output and error).
std::string MachineFiles(const fs::path& machine) {
  std::istringstream all(Inventory(machine));
  std::string kept;
  for (std::string line; std::getline(all, line);) {
    const std::string name = line.substr(0, line.find(' '));
    const bool output = name == "cmd.out" || name == "cmd.err" || name == "kept.bin" || name == "out.kovz" ||
                        name == "transcript.txt" || name == "dialog.png" || name.rfind("setup", 0) == 0;
    if (name.rfind("locks", 0) == 0 || output) continue;
    kept += line + "\n";
  }
  return kept;
}

// Whether text holds one of the alternatives of why (separated by "|").
bool Says(const std::string& text, const std::string& why) {
  std::istringstream alternatives(why);
  for (std::string one; std::getline(alternatives, one, '|');)
    if (text.find(one) != std::string::npos) return true;
  return why.empty();
}

// A row of store_files.list: a file or folder (its path ends in "/") of the
// machine, the entries the test runs and the other commands that touch it.
struct Entry {
  std::string command, how;
  std::vector<int> codes;
};
struct Row {
  std::string path;
  bool folder = false;
  std::vector<Entry> run, also;
};

Entry ParseEntry(const std::string& token) {
  Entry e;
  const std::size_t colon = token.find(':'), equals = token.find('=');
  e.command = token.substr(0, colon);
  e.how = token.substr(colon + 1, equals == std::string::npos ? std::string::npos : equals - colon - 1);
  const std::string codes = equals == std::string::npos ? "3" : token.substr(equals + 1);
  std::istringstream list(codes);
  for (std::string code; std::getline(list, code, ',');) e.codes.push_back(std::atoi(code.c_str()));
  return e;
}

std::vector<Row> ListedRows() {
  std::vector<Row> rows;
  std::ifstream in(STORE_FILES_LIST);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Row row;
    const std::size_t gap = line.find("  ");
    if (gap == std::string::npos) ADD_FAILURE() << "no two spaces between the path and the entries: " << line;
    row.path = line.substr(0, gap);
    for (const auto& [alias, folder] : {std::pair{"DRV/", "c/Windows/system32/spool/drivers/x64/3/"},
                                        std::pair{"STAGE/", "c/Windows/system32/spool/drivers/x64/"}})
      if (row.path.rfind(alias, 0) == 0) row.path = folder + row.path.substr(std::string(alias).size());
    if (row.path.back() == '/') {
      row.folder = true;
      row.path.pop_back();
    }
    std::istringstream tokens(gap == std::string::npos ? "" : line.substr(gap));
    bool also = false;
    for (std::string token; tokens >> token;) {
      if (token == "|")
        also = true;
      else
        (also ? row.also : row.run).push_back(ParseEntry(token));
    }
    rows.push_back(row);
  }
  return rows;
}

// The machines the commands start from. "machine": as the README makes it (a
// printer installed on a TCP/IP port and printed to, a setting changed), a USB
// printer plugged, a print of a job naming its driver. "usb": that machine
// with the USB printer installed too, for the uninstaller. "plain": a
// machine just made, nothing installed or plugged. "empty": no machine yet,
// for init.
void MakeMachine(const KeptMachine& m, bool withJob = true) {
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
  if (withJob) {
    r = m.Run(kKovprint, m.path + "/job.ini -o " + m.path + "/job.kovz");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  r = m.Run(kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" " + m.path + "/printer_job.ini");
  ASSERT_EQ(r.code, 0) << r.err;
  m.File("c/Users/Public/a.drvs", "");
}

// Without the job's own printer: its driver would keep the files the
// installed one shares with it from the uninstaller.
void MakeUsbMachine(const KeptMachine& m) {
  ASSERT_NO_FATAL_FAILURE(MakeMachine(m, false));
  const Outcome r = m.Run(kKovsetup, "--install-usb -o " + m.path + "/setup3.txt");
  ASSERT_EQ(r.code, 0) << r.err;
}

// The commands of the table: what each runs, from which machine, and
// whether it changes that machine so much that each run starts from a copy
// of it afresh.
struct CommandSpec {
  Command command;
  const char* base;
  bool changes;
};

CommandSpec CommandOf(const KeptMachine& m, const std::string& key) {
  const std::string printer = "--printer \"TLX-R102(KOVZ)(E)\" ";
  const std::string examples = std::string(KOV_SOURCE_DIR) + "/examples/";
  const std::string o = " -o " + m.path;
  if (key == "get") return {{kKovui, printer + "--get PIDX_iCopies"}, "machine", false};
  if (key == "set") return {{kKovui, printer + "--set PIDX_iCopies=3"}, "machine", false};
  if (key == "print") return {{kKovprint, printer + m.path + "/printer_job.ini" + o + "/out.kovz"}, "machine", false};
  // into the printer's TCP/IP port, stored as what the port received
  if (key == "port") return {{kKovprint, printer + m.path + "/printer_job.ini"}, "machine", false};
  if (key == "portdata") return {{kKovmachine, "port-data TUIP_lab"}, "machine", false};
  // (the plug-in's log counts its pictures: each run starts from the same count)
  if (key == "job") return {{kKovprint, m.path + "/job.ini" + o + "/out.kovz"}, "machine", true};
  if (key == "log") return {{kKovprint, "--log 'C:\\logs' " + m.path + "/job.ini" + o + "/out.kovz"}, "machine", true};
  if (key == "install")
    return {{kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16" + o + "/setup2.txt"},
            "machine", true};
  if (key == "firstinstall")
    return {{kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16" + o + "/setup2.txt"},
            "plain", true};
  if (key == "usbsetup") return {{kKovsetup, "--install-usb" + o + "/setup3.txt"}, "machine", true};
  if (key == "autousb")
    return {{kKovsetup, examples + "setup/auto_usb_install.ini" + o + "/setup4.txt"}, "machine", true};
  if (key == "uninstall") return {{kKovsetup, "--uninstall all" + o + "/setup5.txt"}, "usb", true};
  if (key == "unlist") return {{kKovsetup, "--uninstall-list"}, "usb", false};
  // the uninstall page's script, answered "Restart now"
  if (key == "reboot")
    return {{kKovsetup, examples + "setup/uninstall_printers.ini" + o + "/setup6.txt"}, "usb", true};
  if (key == "init") return {{kKovmachine, "init --arch 9"}, "empty", true};
  if (key == "usbadd") return {{kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203"}, "plain", true};
  if (key == "list") return {{kKovmachine, "list printers"}, "machine", false};
  if (key == "forms") return {{kKovmachine, "list forms"}, "machine", false};
  if (key == "drivers") return {{kKovmachine, "list drivers"}, "machine", false};
  if (key == "launches") return {{kKovmachine, "list launches"}, "machine", false};
  if (key == "jobs") return {{kKovmachine, "list jobs"}, "machine", false};
  if (key == "usb") return {{kKovmachine, "usb list"}, "machine", false};
  if (key == "import") return {{kKovui, m.path + "/import.ini" + o + "/transcript.txt"}, "machine", false};
  if (key == "export") return {{kKovui, m.path + "/export.ini" + o + "/transcript.txt"}, "machine", false};
  if (key == "session")
    return {{kKovui, examples + "ui_language_session.ini" + o + "/transcript.txt"}, "machine", true};
  if (key == "calibrate")
    return {{kKovui, examples + "calibrate_session.ini" + o + "/transcript.txt"}, "machine", true};
  if (key == "render") return {{kKovui, "--render-template KOVZUI.dll:103" + o + "/dialog.png"}, "machine", false};
  return {{"false", ""}, "machine", false};
}

// One run of the table: a row, the entry run and the kind planted.
struct Case {
  std::size_t row, entry;
  const Kind* kind;
};

// Runs the cases (rows of the table with a kind planted at each) on four
// machines at once. Each ends within its bound, reaches nothing outside the
// root, leaves the planted file as it was, names the file and ends with the
// code its help gives; a failure names the row, its path, command and kind.
void RunCases(const std::vector<Row>& rows, std::vector<Case> cases, const as_user::User& user) {
  if (::geteuid() == 0) std::printf("running as root\n");
  KeptMachine empty, plain, machine, usb;
  const Outcome made = plain.Run(kKovmachine, "init --arch 9");
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_NO_FATAL_FAILURE(MakeMachine(machine));
  ASSERT_NO_FATAL_FAILURE(MakeUsbMachine(usb));
  const auto baseOf = [&](const std::string& name) -> const KeptMachine& {
    return name == "usb" ? usb : name == "empty" ? empty : name == "plain" ? plain : machine;
  };
  // The slow commands go first, so no machine is left with one of them when
  // the others are done.
  const auto slow = [&](const Case& c) {
    const std::string& command = rows[c.row].run[c.entry].command;
    return command == "install" || command == "usbsetup" || command == "uninstall" || command == "import" ||
           command == "calibrate" || command == "autousb";
  };
  std::stable_partition(cases.begin(), cases.end(), slow);
  constexpr int kMachines = 4;
  std::vector<std::string> failures[kMachines];
  std::atomic<std::size_t> next{0};
  auto work = [&](int w) {
    // Each worker's own machine, and the folder beside it no command may touch.
    KeptMachine m;
    const fs::path outside = m.path + ".outside";
    std::string base;
    for (std::size_t c; (c = next.fetch_add(1)) < cases.size();) {
      const Row& row = rows[cases[c].row];
      const Entry& entry = row.run[cases[c].entry];
      const Kind& kind = *cases[c].kind;
      const CommandSpec spec = CommandOf(m, entry.command);
      std::error_code ec;
      // A command may have changed the registry on its way (a print
      // records its job, a failed one may take back less than it did): each
      // case starts from its machine's registry.
      if (spec.changes || base != spec.base ||
          Inventory(fs::path(m.path) / "registry") != Inventory(fs::path(baseOf(spec.base).path) / "registry")) {
        for (const auto& e : fs::directory_iterator(m.path, ec)) fs::remove_all(e.path(), ec);
        if (std::system(("cp -a " + baseOf(spec.base).path + "/. " + m.path + "/").c_str()) != 0) {
          failures[w].push_back("cannot copy the machine");
          return;
        }
        base = spec.base;
      }
      fs::remove_all(outside, ec);
      fs::create_directories(outside);
      std::ofstream(outside / "kept.txt", std::ios::binary) << "OUTSIDE";
      const fs::path at = fs::path(m.path) / row.path, kept = m.path + "/kept.bin";
      const std::string where = "row " + std::to_string(cases[c].row) + " " + row.path + (row.folder ? "/" : "") +
                                " (" + entry.command + ":" + entry.how + ", " + kind.name + "): ";
      fs::remove_all(kept, ec);
      if (fs::exists(fs::symlink_status(at, ec))) fs::rename(at, kept, ec);
      fs::create_directories(at.parent_path(), ec);
      kind.plant(at, outside, kept);
      const std::string planted = Standing(at), before = Inventory(outside);
      // A lock that cannot be taken stops the command before its first
      // change: the machine's files stay as they were (the lock files and
      // the command's own output aside).
      const bool lock = row.path.rfind("locks/", 0) == 0;
      const std::string machineBefore = lock ? MachineFiles(m.path) : "";
      Outcome r;
      if (kind.asUser) {
        as_user::GiveTree(m.path, user);
        as_user::GiveTree(outside, user);
        fs::permissions(at, fs::perms::none, ec);
        r = m.RunAs(user, "timeout 60 " + spec.command.program, spec.command.args);
      } else {
        r = RunPatiently(m, spec.command);
      }
      std::string wrong;
      if (r.code == 124) wrong += "did not end within its bound; ";
      if (std::find(entry.codes.begin(), entry.codes.end(), r.code) == entry.codes.end())
        wrong += "exit " + std::to_string(r.code) + "; ";
      // A regular file its user cannot read is removed as any file is by a
      // command that removes it, and a folder as the printer's folder that
      // holds it is.
      const bool removable = (kind.asUser || std::string(kind.name) == "folder") && !row.folder &&
                             entry.how.find('d') != std::string::npos;
      if (Standing(at) != planted && !(removable && Standing(at) == "nothing"))
        wrong += "the planted " + std::string(kind.name) + " is now " + Standing(at) + "; ";
      if (r.err.find(at.string() + (row.folder ? "" : ": ")) == std::string::npos || !Says(r.err, kind.why))
        wrong += "the " + std::string(row.folder ? "folder" : "file") + " is not named with why; ";
      if (Inventory(outside) != before) wrong += "a file outside the root changed; ";
      if (lock && MachineFiles(m.path) != machineBefore) wrong += "the machine changed; ";
      if (!wrong.empty()) failures[w].push_back(where + wrong + "\n" + r.err);
      fs::permissions(at, fs::perms::owner_all, ec);
      fs::remove_all(at, ec);
      if (fs::exists(fs::symlink_status(kept, ec))) fs::rename(kept, at, ec);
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

// The cases of the table whose row and entry pass the filter: each with
// every kind that tries the entry's ways of touching it (the user's own
// unreadable kinds only when asUser).
// STORE_FILES_ROWS="3,51" in the environment runs only those rows,
// KOV_STORE_ROWS=TEXT only the rows whose path holds TEXT.
std::vector<Case> CasesOf(const std::vector<Row>& rows, const std::function<bool(const Row&, const Entry&)>& take,
                          bool asUser) {
  std::vector<Case> cases;
  const char* only = std::getenv("STORE_FILES_ROWS");
  const char* like = std::getenv("KOV_STORE_ROWS");
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t e = 0; e < rows[i].run.size(); ++e) {
      if (only != nullptr && ("," + std::string(only) + ",").find("," + std::to_string(i) + ",") == std::string::npos)
        continue;
      if (like != nullptr && rows[i].path.find(like) == std::string::npos) continue;
      const Entry& entry = rows[i].run[e];
      if (!take(rows[i], entry)) continue;
      // A file read or appended to meets the kinds of a read; one only
      // written or removed those of a write.
      const char how = rows[i].folder ? 'l'
                       : entry.how.find_first_of("ra") != std::string::npos ? 'r'
                       : entry.how.find('w') != std::string::npos ? 'w'
                                                                   : 'd';
      std::vector<const Kind*> kinds;
      for (const Kind& k : rows[i].folder ? std::span<const Kind>(kFolderKinds) : std::span<const Kind>(kFileKinds))
        if (k.asUser == asUser && std::string(k.hows).find(how) != std::string::npos) kinds.push_back(&k);
      if (kinds.empty()) continue;
      // A write or removal meets a link the one way whatever it leads to (it
      // is not followed): there one of the three links plants, row after row
      // another, which keeps the installer's and uninstaller's forty driver
      // files within CI's time.
      if (how == 'w' || how == 'd') {
        std::vector<const Kind*> links, others;
        for (const Kind* k : kinds) (std::string(k->why) == "a link" ? links : others).push_back(k);
        if (!links.empty()) others.push_back(links[(i + e) % links.size()]);
        kinds = others;
      }
      if (kOneKindARow && !asUser) kinds = {kinds[(i + e) % kinds.size()]};
      for (const Kind* k : kinds) cases.push_back({i, e, k});
    }
  return cases;
}

bool Reads(const Entry& e) { return e.how.find_first_of("ra") != std::string::npos; }

// Every file of the list a command reads or appends to, with a FIFO, a link
// (to /dev/zero, out of the root, dangling) and a folder planted at it.
TEST(StoreFiles, EachFileOfTheMachineWithSomethingElseAtItsNameIsNamedAndLeftAsItWas) {
  const std::vector<Row> rows = ListedRows();
  ASSERT_GE(rows.size(), 100u) << STORE_FILES_LIST;
  RunCases(rows, CasesOf(rows, [](const Row& r, const Entry& e) { return !r.folder && Reads(e); }, false), {});
}

// Every file of the list a command only writes or removes, with the same
// planted at it: the write or removal stops there, named, and leaves it.
TEST(StoreFiles, EachFileTheCommandsWriteOrRemoveWithSomethingElseAtItsNameIsNamedAndLeftAsItWas) {
  const std::vector<Row> rows = ListedRows();
  ASSERT_GE(rows.size(), 100u) << STORE_FILES_LIST;
  RunCases(rows, CasesOf(rows, [](const Row& r, const Entry& e) { return !r.folder && !Reads(e); }, false), {});
}

// Every folder of the list a command lists, makes, reads from or removes
// from, with a link to a copy of it out of the root, a dangling link, a FIFO
// or a file at its name: nothing outside changes, and the folder is named.
TEST(StoreFiles, EachFolderOfTheMachineWithALinkOrAFileAtItsNameIsNamedAndLeftAsItWas) {
  const std::vector<Row> rows = ListedRows();
  ASSERT_GE(rows.size(), 100u) << STORE_FILES_LIST;
  RunCases(rows, CasesOf(rows, [](const Row& r, const Entry&) { return r.folder; }, false), {});
}

// Every file of the list a command reads and every folder, unreadable to the
// user who runs the command (mode 000, the machine that user's): run as
// that user, the command names it and fails, and never writes over it.
TEST(StoreFiles, EachFileAndFolderOfTheMachineTheUserCannotReadIsNamedAndLeftAsItWas) {
  const std::vector<Row> rows = ListedRows();
  ASSERT_GE(rows.size(), 100u) << STORE_FILES_LIST;
  const as_user::User user = as_user::Unprivileged({kKovmachine, kKovsetup});
  if (!user.none.empty()) GTEST_SKIP() << user.none;
  RunCases(rows, CasesOf(rows, [](const Row&, const Entry&) { return true; }, true), user);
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
  } rows[] = {
      /*0*/ {"FIFO", PlantFifo, "FIFO"},
      /*1*/ {"regular file", PlantFile, "file of 6 bytes"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    fs::remove_all(folder);
    fs::remove(out);
    rows[i].plant(folder, {}, {});
    r = RunPatiently(m, {kKovprint, job.string() + " -o " + out});
    EXPECT_EQ(r.code, 3) << "row " << i << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot read " + folder.string() + ": not a folder"), std::string::npos)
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
    const Outcome r = RunPatiently(m, CommandOf(m, rows[i].command).command);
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
