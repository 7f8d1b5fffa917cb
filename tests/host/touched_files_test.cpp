// Every file and folder a command touches, as the command itself names
// them: each command form runs once on its machine with KOV_TOUCHED_LOG set,
// the file layer records every path it reads, writes, makes, lists, locks or
// removes and every output, and each path under the machine root then gets
// trouble planted at it, one kind at a time: a FIFO, a folder where a file
// was (a file where a folder was), a dangling link, a link out of the root,
// an entry its non-root owner cannot read; and once a form, the whole root
// read-only. Each run must end as the run without the trouble did (its exit,
// standard output, outputs and machine), or fail with exit 3, its first line
// of trouble naming the path exactly with the reason of its kind, with every
// file of the machine (modes too), what its ports received, every output and
// everything outside the root as they were before it: a failed run may only
// take locks (a lock file, a named object's state) and append its failure to
// the installer's or the driver's log.
// How many paths each form's reference runs record, by how, is kept in
// touched_files.golden (KOV_TOUCHED_GOLDEN=update writes it), so a recorder
// that records less fails.
//
// The cases of a form: the rows pinned below (the troubles found by hand
// once, which must stay mended), the whole root read-only, every output with
// every kind (a full disk and a FIFO whose reader leaves among them: those
// fail when written, after the run may have changed the machine, which it
// then says; the reader leaves while the command is stopped right before
// its write), the file layer's own temporaries beside every store it
// writes (a live writer's and a dead one's: never trouble), standard output
// on a full disk, and a sample of the other paths: ten, spread evenly over
// the sorted paths, each with one kind, the kind turning from path to path
// and form to form (the kinds of a file or folder are the same five, so
// each kind meets about a fifth of them). The whole cross product of some
// 1,600 paths and five kinds takes hours; the sample keeps CI within its
// time, and CI moves it with a seed from the commit, so every run covers
// other rows. A row that cannot run here (no user the modes keep out, no
// mount namespace) is reported skipped; with CI=true it fails.
// Under the sanitizers, whose runs are several times slower, one form of
// each command runs (kSanitizedForms), with its pinned rows and the
// read-only root only: the memory errors a sanitizer finds are in the code
// every form shares, which the normal build's run covers in full.
// The table's own strictness (the path named exactly with its reason, exit
// 3 only, the whole machine with its modes, the summary) is held by a
// stand-in command that answers wrong on purpose (TouchedFilesChecker).
// KOV_TOUCHED_SEED=N moves the sample by N paths (and its kinds with it);
// KOV_TOUCHED_SAMPLE=0 takes every path with one kind, KOV_TOUCHED_ALL=1
// every path with every kind; KOV_TOUCHED_PATHS=TEXT only the paths holding
// TEXT.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"
#include "tests/host/run_together.h"
#include "tests/host/session_scripts.h"
#include "tests/support/as_user.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::Contents;
using host_test::KeptMachine;
using host_test::Outcome;
using host_test::Standing;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

// A command form: the program, its arguments ({M} the machine root, {O} the
// folder its outputs go to, {X} the examples folder) and the machine it
// starts from ("machine", "usb", "plain" or "empty": MakeBase below).
struct Form {
  const char* name;  // the test's name: the program, then the form
  const char* base;
  const std::string* program;
  const char* args;
};

#define PRINTER "--printer \"TLX-R102(KOVZ)(E)\" "
const Form kForms[] = {
    {"kovprint_to_file", "machine", &kKovprint, PRINTER "{M}/printer_job.ini -o {O}/out.kovz"},
    {"kovprint_to_port", "machine", &kKovprint, PRINTER "{M}/printer_job.ini"},
    {"kovprint_preferences_to_port", "machine", &kKovprint, PRINTER "{X}/preferences_job.ini"},
    {"kovprint_preferences_to_file", "machine", &kKovprint, PRINTER "{X}/preferences_job.ini -o {O}/out.kovz"},
    {"kovprint_own_driver", "machine", &kKovprint, "{M}/job.ini -o {O}/out.kovz"},
    {"kovprint_log", "machine", &kKovprint, "--log 'C:\\logs' {M}/job.ini -o {O}/out.kovz"},
    {"kovprint_makes_its_printer", "machine", &kKovprint, "{M}/kept_job.ini -o {O}/out.kovz"},
    {"kovui_get", "machine", &kKovui, PRINTER "--get PIDX_iCopies"},
    {"kovui_set", "machine", &kKovui, PRINTER "--set PIDX_bDarkness=12"},
    {"kovui_sheet_ok", "machine", &kKovui, "{M}/ok.ini -o {O}/t.txt"},
    {"kovui_import", "machine", &kKovui, "{M}/import.ini -o {O}/t.txt"},
    {"kovui_export", "machine", &kKovui, "{M}/export.ini -o {O}/t.txt"},
    {"kovui_shots", "machine", &kKovui, "{M}/shots.ini -o {O}/t.txt --shots {O}/shots"},
    {"kovui_render", "machine", &kKovui, PRINTER "--render Advanced -o {O}/page.png"},
    {"kovui_new_printer_session", "machine", &kKovui, "{X}/ui_language_session.ini -o {O}/t.txt"},
    {"kovui_calibrate", "machine", &kKovui, "{X}/calibrate_session.ini -o {O}/t.txt"},
    {"kovui_paper_session", "machine", &kKovui, "{M}/paper.ini -o {O}/t.txt"},
    {"kovsetup_install", "machine", &kKovsetup,
     "--install \"TLX-R102(KOVA)\" --port TUIP_two --ip 192.0.2.16 -o {O}/s.txt --shots {O}/shots"},
    {"kovsetup_first_install", "plain", &kKovsetup,
     "--install \"TLX-R102(KOVZ)\" --port TUIP_two --ip 192.0.2.16 -o {O}/s.txt"},
    {"kovsetup_install_usb", "machine", &kKovsetup, "--install-usb -o {O}/s.txt"},
    {"kovsetup_wizard", "machine", &kKovsetup, "{X}/setup/auto_usb_install.ini -o {O}/s.txt --shots {O}/shots"},
    {"kovsetup_uninstall", "usb", &kKovsetup, "--uninstall all -o {O}/s.txt"},
    {"kovsetup_uninstall_list", "usb", &kKovsetup, "--uninstall-list"},
    {"kovsetup_uninstall_wizard", "usb", &kKovsetup, "{X}/setup/uninstall_printers.ini -o {O}/s.txt"},
    {"kovmachine_usb_add", "plain", &kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203"},
    {"kovmachine_usb_add_class", "plain", &kKovmachine, "usb add --model TLX-R102 --lang KOVZ --dpi 203 --class"},
    {"kovmachine_usb_remove", "machine", &kKovmachine, "usb remove 1"},
    {"kovmachine_list_printers", "machine", &kKovmachine, "list printers"},
    {"kovmachine_list_drivers", "machine", &kKovmachine, "list drivers"},
    {"kovmachine_list_ports", "machine", &kKovmachine, "list ports"},
    {"kovmachine_list_jobs", "machine", &kKovmachine, "list jobs"},
    {"kovmachine_list_forms", "machine", &kKovmachine, "list forms"},
    {"kovmachine_list_launches", "machine", &kKovmachine, "list launches"},
    {"kovmachine_usb_list", "machine", &kKovmachine, "usb list"},
    {"kovmachine_port_data", "machine", &kKovmachine, "port-data TUIP_lab"},
};
#undef PRINTER

// A kind of trouble: how it is planted, whether it stands at a file or a
// folder of the machine, and the reasons a command may give for it ('|'
// between them), after the planted path in its first line of trouble.
struct Kind {
  const char* name;
  void (*plant)(const fs::path& at, const fs::path& outside, const fs::path& was);
  const char* reasons;
  bool asUser = false;  // the command runs as a user who is not root, the entry unreadable to them
  bool atWrite = false;  // an output that fails when written, not when checked
  bool readerLeaves = false;  // a FIFO's reader is there at the check and gone before the write
};
#define NOT_REGULAR "not a regular file (a device, FIFO or socket)"
#define A_LINK "a link, and no link is followed in the machine|a link, and no link is followed out of the machine"
// A name the run only looked for may be one the machine keeps a folder at:
// a FIFO or a file there is then "not a folder".
const Kind kFileKinds[] = {
    {"FIFO", host_test::plants::Fifo, NOT_REGULAR "|not a folder"},
    {"folder", host_test::plants::Folder, "a folder, not a file"},
    {"dangling link", host_test::plants::Dangling, A_LINK},
    {"link out of the root", host_test::plants::LinkOut, A_LINK},
    {"file its user cannot read", host_test::plants::Unreadable, "Permission denied|not a folder", true},
};
const Kind kFolderKinds[] = {
    {"file", host_test::plants::File, "not a folder|Not a directory"},
    {"FIFO", host_test::plants::Fifo, "not a folder|Not a directory"},
    {"dangling link", host_test::plants::Dangling, "a link, not a folder|" A_LINK},
    {"folder link out of the root", host_test::plants::FolderOut, "a link, not a folder|" A_LINK},
    {"folder its user cannot read", host_test::plants::UnreadableFolder, "Permission denied", true},
};
static_assert(std::size(kFileKinds) == std::size(kFolderKinds));
// A lock file another process holds until the command says it waits for
// it (at most half a minute): the command says once which lock it waits
// for, then ends as without it.
constexpr const char* kHeld = "held by another process";

// Rows every run takes: a form, a path under the root (a name holding the
// text; each must be among the form's paths, but for a name ending in "!",
// planted at that name whether the run touches it or not; ending in "$",
// only the names that end with the text) and the kind
// planted there.
struct Pinned {
  const char* form;
  const char* path;
  const char* kind;
};
const Pinned kPinned[] = {
    {"kovsetup_install", "objects/n_kovsetup.lock", "FIFO"},
    {"kovsetup_first_install", "registry/HKLM.reg", "FIFO"},
    {"kovprint_log", "c/logs/TLX-R112(203DPI)(KOVZ)$", "file"},
    {"kovui_get", "x64/3/KOVZ.INI", "link out of the root"},
    {"kovui_get", "x64/3$", "folder its user cannot read"},
    // The same names where the machine's walk before the first change is
    // what meets them: it names the entry itself, not the folder it is in.
    {"kovui_set", "x64/3/KOVZ.INI", "link out of the root"},
    {"kovui_set", "x64/3/KOVZUI.DLL", "FIFO"},
    {"kovui_set", "x64/3$", "folder its user cannot read"},
    {"kovsetup_uninstall_list", "Program Files (x86)/TUMonitorService$", "file its user cannot read"},
    {"kovsetup_install", "launch.log", "folder"},
    {"kovsetup_install", "registry/HKCU.reg", "dangling link"},
    {"kovsetup_install", "services/Spooler.ini", "FIFO"},
    {"kovsetup_install", "spool/forms.txt", "folder"},
    {"kovsetup_install", "versions.ini", "link out of the root"},
    {"kovsetup_install", "x64/3/Zipwell.dll", "FIFO"},
    {"kovsetup_install_usb", "inuse/spooler-monitors.lst", "FIFO"},
    {"kovsetup_install_usb", "system32/TULANGMON.DLL", "folder"},
    {"kovsetup_wizard", "devices/usb/1/lock", "FIFO"},
    {"kovprint_preferences_to_port", "locks/forms.lock", "FIFO"},
    {"kovprint_preferences_to_file", "locks/forms.lock", "folder"},
    {"kovprint_preferences_to_file", "devmode_user.bin", "FIFO"},
    {"kovprint_preferences_to_port", "devmode_user.bin", "folder"},
    {"kovui_sheet_ok", "locks/forms.lock", "FIFO"},
    {"kovui_export", "locks/forms.lock", "folder"},
    {"kovui_export", "processes", "file"},
    {"kovui_import", "processes", "FIFO"},
    {"kovui_import", "locks/forms.lock", "dangling link"},
    {"kovmachine_usb_add_class", "locks/registry.lock", "FIFO"},
    {"kovmachine_usb_remove", "devices/usb/1/lock", "folder"},
    {"kovsetup_uninstall_wizard", "c/Windows/INF/oem7.inf!", "FIFO"},
    {"kovui_set", "locks/printer-", kHeld},
    {"kovmachine_list_printers", "locks/spooler.lock", kHeld},
    {"kovprint_to_port", "locks/spooler.lock", kHeld},
};
// At an output (a -o file, the --shots folder and its pictures), the kinds
// that make it unusable; a link there is the user's to follow.
void FullDisk(const fs::path& at, const fs::path&, const fs::path&) { fs::create_symlink("/dev/full", at); }
const Kind kOutputFileKinds[] = {
    {"FIFO no process reads", host_test::plants::Fifo, "no process reads the FIFO"},
    {"folder", host_test::plants::Folder, "a folder, not a file"},
    {"link to a full disk", FullDisk, "No space left on device", false, true},
    {"FIFO whose reader leaves", host_test::plants::Fifo, "Broken pipe", false, true, true},
};
const Kind kOutputFolderKinds[] = {
    {"file", host_test::plants::File, "not a folder"},
    {"FIFO", host_test::plants::Fifo, "not a folder"},
    {"dangling link", host_test::plants::Dangling, "does not exist|No such file or directory"},
    {"folder its user cannot write", host_test::plants::UnreadableFolder, "Permission denied", true},
};
#undef NOT_REGULAR
#undef A_LINK
// The exit of a command that cannot use its machine or its output.
constexpr int kTroubleExit = 3;
constexpr std::size_t kKinds = std::size(kFileKinds);
constexpr std::size_t kReadOnlyRoot = kKinds;  // the kind index of the read-only root
constexpr std::size_t kHeldLock = kKinds + 1;  // ... and of a lock held meanwhile
// The kinds planted once a form: the file layer's own temporaries beside
// every store it writes (of a live writer, of a dead one), which are never
// trouble; standard output on a full disk.
const Kind kOnceKinds[] = {
    {"temporaries of a live writer beside every store written", nullptr, ""},
    {"temporaries of a dead writer beside every store written", nullptr, ""},
    {"standard output on a full disk", nullptr, "No space left on device", false, true},
};
constexpr std::size_t kLiveTemporaries = kKinds + 2;
constexpr std::size_t kDeadTemporaries = kKinds + 3;
constexpr std::size_t kFullStdout = kKinds + 4;

// Whether a failed run said what it had changed before it failed.
bool SaysChanges(const std::string& err) {
  for (const char* verb : {" added and left: ", " removed: ", " stored: "})
    if (err.find(verb) != std::string::npos) return true;
  return false;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A worker's places: the machine root, the folder its outputs go to, a
// folder beside it no command may reach, where what stood at a planted
// name waits meanwhile, and where a read-only run's standard output and
// error go (all beside the machine, removed with it).
struct Places {
  KeptMachine machine;
  std::string root = machine.path, out = machine.Beside(".out"), outside = machine.Beside(".outside"),
              kept = machine.Beside(".kept"), said = machine.Beside(".stdout"), err = machine.Beside(".err");
};

std::string ArgsOf(const Form& form, const Places& p) {
  std::string args = Replaced(form.args, "{M}", p.root);
  args = Replaced(args, "{O}", p.out);
  return Replaced(args, "{X}", std::string(KOV_SOURCE_DIR) + "/examples");
}

// The root's entries that are the machine's: the paths trouble is planted
// at. The rest of the root folder (the scripts and jobs the tests keep
// there, the drive letters that map host folders such as the installer
// package) is compared as the machine is, but nothing is planted in it.
constexpr const char* kMachineEntries[] = {"machine.ini", "versions.ini", "launch.log", "c",         "registry",
                                           "spool",       "services",     "locks",      "objects",   "devices",
                                           "inuse",       "processes",    "shell"};

// Where a run's standard output and error are kept, in the root: never compared.
constexpr const char* kCaptures[] = {"cmd.out", "cmd.err"};

bool EndsWith(const std::string& name, std::string_view tail) {
  return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// A lock file, which holds nothing: a run may make one where it was missing.
bool LockFile(const std::string& name) {
  return name.rfind("locks/", 0) == 0 || EndsWith(name, ".lock") || EndsWith(name, "/lock");
}

// The logs a failed run may append its failure to: the installer's and the
// driver's (--log). The others record what happened (a program launched, a
// restart asked for, what a printer was sent) and stay as they were.
bool FailureLog(const std::string& name) { return EndsWith(name, "setup.log") || EndsWith(name, "/DrvLog.log"); }

using Files = std::map<std::string, std::string>;

// Every name under a folder with what stands there, its mode and (for a
// regular file) a digest of what it holds; a log also with what it holds,
// to see what was appended to it.
Files Listing(const std::string& folder) {
  Files all = Contents(folder);
  for (auto& [name, what] : all) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    char mode[16];
    std::snprintf(mode, sizeof mode, " mode %04o", static_cast<unsigned>(st.st_mode & 07777));
    what += mode;
    if (S_ISREG(st.st_mode) && EndsWith(name, ".log")) what += "\n" + host_test::ReadFile(path);
  }
  return all;
}

// The state of a named kernel object (a mutex, an event): what its last
// holder left, which no one reads once no process holds the name.
bool KernelObjectState(const std::string& name) { return name.rfind("objects/", 0) == 0 && EndsWith(name, ".state"); }

// What a failed run may leave changed at name: a lock file it made, a
// named object it held, and a failure log it appended to.
bool FailureMayChange(const std::string& name, const std::string* was, const std::string& is) {
  if (KernelObjectState(name)) return true;
  if (was == nullptr) return LockFile(name) && is.rfind("file of 0 bytes", 0) == 0;
  if (!FailureLog(name)) return false;
  const auto text = [](const std::string& what) { return what.substr(what.find('\n') + 1); };
  const auto mode = [](const std::string& what) { return what.substr(what.find(" mode "), 10); };
  return was->find('\n') != std::string::npos && is.find('\n') != std::string::npos && mode(*was) == mode(is) &&
         text(is).rfind(text(*was), 0) == 0;
}

// Whether two listings of a log hold the same lines with the same mode, in
// any order: the installer's threads (the search, the install's worker)
// write their lines as each gets on.
bool SameLines(const std::string& was, const std::string& is) {
  const std::size_t wasText = was.find('\n'), isText = is.find('\n');
  if (wasText == std::string::npos || isText == std::string::npos) return false;
  const auto mode = [](const std::string& what) { return what.substr(what.find(" mode "), 10); };
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::sort(all.begin(), all.end());
    return all;
  };
  return mode(was) == mode(is) && lines(was.substr(wasText + 1)) == lines(is.substr(isText + 1));
}

// What differs between two listings of a machine, but for the captures, the
// planted name and what is below it and (for names in loose) the content
// of files that are there in both; after a failed run, what it may change.
std::string Differences(const Files& was, const Files& is, const std::string& planted,
                        const std::set<std::string>& loose = {}, bool failed = false) {
  const auto skip = [&](const std::string& name) {
    return std::find(std::begin(kCaptures), std::end(kCaptures), name) != std::end(kCaptures) || name == planted ||
           name.rfind(planted + "/", 0) == 0;
  };
  std::string diff;
  for (const auto& [name, what] : was) {
    if (skip(name)) continue;
    const auto it = is.find(name);
    if (it == is.end())
      diff += "  gone: " + name + "\n";
    else if (it->second != what && !(loose.count(name) && it->second.rfind("file", 0) == 0) &&
             !SameLines(what, it->second) && !(failed && FailureMayChange(name, &what, it->second)))
    {
      diff += "  changed: " + name + " (" + what.substr(0, what.find('\n')) + " -> " +
              it->second.substr(0, it->second.find('\n')) + ")\n";
      // A log: what the run added to it.
      if (const std::size_t from = what.size(); what.find('\n') != std::string::npos && it->second.size() > from)
        diff += "    + " + it->second.substr(from, 300) + "\n";
    }
  }
  for (const auto& [name, what] : is)
    if (!skip(name) && !was.count(name) && !(failed && FailureMayChange(name, nullptr, what)))
      diff += "  new: " + name + "\n";
  return diff;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return s;
}

// Where line names the path exactly (not a name it begins, such as
// PATH.bak or a file in it), as the host's path or as the machine's Windows
// path ("C:\\Windows\\...", any case): the position after the name, or npos.
// With below, a name under the path counts too.
std::size_t NamedAt(const std::string& line, const std::string& path, const std::string& root, bool below = false) {
  const auto find = [&](const std::string& text, const std::string& name, char separator) {
    for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; ++at) {
      std::size_t end = at + name.size();
      if (below && end < text.size() && text[end] == separator)
        while (end < text.size() && text[end] != ':' && text[end] != ' ') ++end;
      if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) ||
                                  std::string_view("._-/\\").find(text[end]) != std::string_view::npos))
        return end;
    }
    return std::string::npos;
  };
  if (const std::size_t end = find(line, path, '/'); end != std::string::npos) return end;
  const std::string name = path.size() > root.size() + 2 ? path.substr(root.size() + 1) : "";
  if (name.size() < 2 || name[0] != 'c' || name[1] != '/') return std::string::npos;
  return find(Lower(line), Lower("c:\\" + Replaced(name.substr(2), "/", "\\")), '\\');
}

// The first line of what a command said that names trouble: not a warning,
// not a wait for a lock.
std::string FirstTrouble(const std::string& err) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find(": warning: ") == std::string::npos &&
        line.find("waiting for the lock") == std::string::npos)
      return line;
  return "";
}

// "" when the first line naming trouble names the path exactly and, after
// it, one of the reasons ('|' between them); else what is wrong.
std::string TroubleSaid(const std::string& err, const std::string& path, const std::string& root,
                        const std::string& reasons, bool below = false) {
  const std::string line = FirstTrouble(err);
  const std::size_t end = NamedAt(line, path, root, below);
  if (end == std::string::npos) return "its first line of trouble does not name " + path + "; ";
  for (std::size_t at = 0, bar; at <= reasons.size(); at = bar + 1) {
    bar = std::min(reasons.find('|', at), reasons.size());
    if (line.find(reasons.substr(at, bar - at), end) != std::string::npos) return "";
  }
  return "its first line of trouble names " + path + " without the reason (" + reasons + "); ";
}

// What a run of a form gave.
struct Result {
  Outcome outcome;
  Files machine, outputs;
};

// The root's and the outputs' listings with the worker's own paths written
// as {M} and {O}, so runs on different workers compare.
Result Collect(const Places& p, Outcome outcome) {
  outcome.out = Replaced(Replaced(outcome.out, p.out, "{O}"), p.root, "{M}");
  return {outcome, Listing(p.root), Listing(p.out)};
}

void FreshOutputs(const Places& p) {
  std::error_code ec;
  fs::remove_all(p.out, ec);
  fs::create_directories(p.out, ec);
}

// Copies the base machine over the worker's.
bool CopyMachine(const std::string& from, const Places& p) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p.root, ec)) fs::remove_all(e.path(), ec);
  return std::system(("cp -a " + from + "/. " + p.root + "/").c_str()) == 0;
}

// A path the file layer recorded, as a name of the machine ("" when it is
// no path of the machine).
std::string UnderRoot(const std::string& path, const std::string& root) {
  if (path.rfind(root + "/", 0) != 0) return "";
  std::string name = fs::path(path.substr(root.size() + 1)).lexically_normal().string();
  if (!name.empty() && name.back() == '/') name.pop_back();
  const std::string top = name.substr(0, name.find('/'));
  if (std::find(std::begin(kMachineEntries), std::end(kMachineEntries), top) == std::end(kMachineEntries)) return "";
  return name;
}

void AddScripts(const KeptMachine& m) {
  // A sheet session that only presses OK, and one that applies darkness 20
  // and then takes a picture.
  m.File("ok.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n[Step1]\nok\n");
  m.File("shots.ini", "[Printer]\nName=TLX-R102(KOVZ)(E)\n[Sheet]\nKind=document\nLanguage=en\n"
                      "[Step1]\ntab=Advanced\n[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,20\n[Step3]\napply\n"
                      "[Step4]\nshot=after\n[Step5]\nok\n");
  // A session adding a paper (a form) and choosing it; a job whose
  // [Printer] names a printer the machine lacks, which kovprint makes and
  // keeps with its driver.
  m.File("paper.ini", host_test::PaperSession("TLX-R102(KOVZ)(E)", "PaperT", 54));
  m.File("kept_job.ini", "[Printer]\nName=Kept\nDriver=TLX-R114(600DPI)(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
}

// The machine a form starts from ("machine", "usb", "plain" or "empty": the
// folder kovmachine init makes a machine in; each test
// runs one form, in a process of its own): made by host_test's
// MakeMachine or MakeUsbMachine with the scripts above and a settings file
// to import (what an export of the printer writes), or only made by init.
void MakeBase(const KeptMachine& m, const std::string& name) {
  if (name == "empty") return;
  if (name == "plain") {
    const Outcome made = m.Run(kKovmachine, "init --arch 9");
    ASSERT_EQ(made.code, 0) << made.err;
    return;
  }
  if (name == "usb")
    ASSERT_NO_FATAL_FAILURE(host_test::MakeUsbMachine(m));
  else
    ASSERT_NO_FATAL_FAILURE(host_test::MakeMachine(m));
  AddScripts(m);
  const Outcome r = m.Run(kKovui, m.path + "/export.ini -o " + m.path + "/t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  fs::rename(m.path + "/c/Users/Public/b.drvs", m.path + "/c/Users/Public/a.drvs");
  fs::remove(m.path + "/t.txt");
}

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The forms run under the sanitizers: one of each command, with pinned rows.
constexpr const char* kSanitizedForms[] = {"kovprint_preferences_to_file", "kovui_export", "kovsetup_install_usb",
                                           "kovmachine_usb_add_class"};

// The golden summary of what each form's reference runs record: a line a
// form, "FORM: N paths (HOW N ...), N outputs (HOW N ...)", HOW as the file
// layer records it (r read, w written, l listed, k a lock file, ...), each
// counting the paths recorded that way.
const std::string kGolden = std::string(KOV_SOURCE_DIR) + "/tests/host/touched_files.golden";

std::string Summary(const std::map<std::string, std::string>& touched,
                    const std::map<std::string, std::string>& written) {
  const auto counts = [](const std::map<std::string, std::string>& paths) {
    std::map<char, std::size_t> by;
    for (const auto& [name, hows] : paths)
      for (const char how : std::set<char>(hows.begin(), hows.end())) ++by[how];
    std::string text = std::to_string(paths.size()) + " (";
    for (const auto& [how, n] : by) text += std::string(text.back() == '(' ? "" : " ") + how + " " + std::to_string(n);
    return text + ")";
  };
  return counts(touched) + " paths, " + counts(written) + " outputs";
}

std::string GoldenSummary(const std::string& form) {
  std::istringstream in(host_test::ReadFile(kGolden));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(form + ": ", 0) == 0) return line.substr(form.size() + 2);
  return "(none)";
}

// Writes the form's line, the others as they are (forms run at once, each
// in a process of its own: the file is locked meanwhile).
void WriteGoldenSummary(const std::string& form, const std::string& summary) {
  const int fd = ::open(kGolden.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    ADD_FAILURE() << "cannot write " << kGolden;
    if (fd >= 0) ::close(fd);
    return;
  }
  std::map<std::string, std::string> lines;
  std::istringstream in(host_test::ReadFile(kGolden));
  for (std::string line; std::getline(in, line);)
    if (const std::size_t colon = line.find(": "); colon != std::string::npos)
      lines[line.substr(0, colon)] = line.substr(colon + 2);
  lines[form] = summary;
  std::string text;
  for (const auto& [name, what] : lines) text += name + ": " + what + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    ADD_FAILURE() << "cannot write " << kGolden;
  ::close(fd);
}

// What the runs of a form without trouble gave: every path they touched
// (a name under the root -> how) and every output they wrote (a name under
// {O} -> how), what the first gave, and the files that differ between two
// such runs (a time or a count in them).
struct Reference {
  std::map<std::string, std::string> touched, written;
  Result result;
  std::set<std::string> loose, looseOutputs;
};

// Runs the form twice without trouble, each on a copy of base: "" with *ref
// filled, or why the runs could not be made.
std::string RunReference(const Form& form, const std::string& base, Reference* ref) {
  for (int run = 0; run < 2; ++run) {
    Places p;
    if (!CopyMachine(base, p)) return std::string(form.name) + ": the machine could not be copied";
    FreshOutputs(p);
    const std::string log = p.root + ".touched";
    const Outcome o = p.machine.Run("KOV_TOUCHED_LOG=" + log + " " + *form.program, ArgsOf(form, p));
    if (o.code != 0) return std::string(form.name) + ": exit " + std::to_string(o.code) + " without trouble\n" + o.err;
    const Result r = Collect(p, o);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.size() <= 2) continue;
      if (const std::string name = UnderRoot(line.substr(2), p.root); !name.empty())
        ref->touched[name] += line[0];
      else if (const std::string path = line.substr(2); path.rfind(p.out + "/", 0) == 0)
        ref->written[path.substr(p.out.size() + 1)] += line[0];
    }
    std::error_code ec;
    fs::remove(log, ec);
    if (run == 0) {
      ref->result = r;
      continue;
    }
    for (const auto& [name, what] : r.machine)
      if (const auto it = ref->result.machine.find(name); it != ref->result.machine.end() && it->second != what)
        ref->loose.insert(name);
    for (const auto& [name, what] : r.outputs)
      if (const auto it = ref->result.outputs.find(name); it != ref->result.outputs.end() && it->second != what)
        ref->looseOutputs.insert(name);
  }
  if (ref->touched.empty()) return std::string(form.name) + ": the file layer recorded nothing";
  return "";
}

// How many paths the reference runs recorded, by how, against the form's
// golden summary: "" when they are the same, else what differs. A recorder
// that records less (or a command that touches more) shows here first.
std::string AgainstGolden(const Form& form, const Reference& ref, const std::string& golden) {
  const std::string is = Summary(ref.touched, ref.written);
  if (is == golden) return "";
  return std::string(form.name) + ": the reference runs recorded\n  " + is + "\nnot, as " + kGolden +
         " has it,\n  " + golden + "\n(KOV_TOUCHED_GOLDEN=update writes what they recorded there)";
}

// A case of a form: a path with a kind of trouble (a folder's kinds where
// a folder stands before or after the run), or one of the kinds planted
// once a form (the read-only root, the temporaries, ...).
struct Case {
  std::string name;  // "" for the read-only root
  std::size_t kind;
  bool folder;
  bool output = false;  // name is under the outputs' folder
};

// Whether a name the run touched (how) is a folder: one standing in
// folders (lower case) before or after the run, or one it listed or made.
bool IsFolder(const std::set<std::string>& folders, const std::string& name, const std::string& hows) {
  return folders.count(Lower(name)) || hows.find_first_of("lmO") != std::string::npos;
}

// What every case of a form is run with and judged against.
struct Setting {
  Setting(const Form& f, const std::string& machine) : form(f), base(machine) {}
  const Form& form;
  std::string base;  // the machine each case starts from
  Files baseFiles;
  Reference ref;
  std::set<std::string> folders;  // IsFolder's
  as_user::User user;             // a user the modes keep out (none: user.none says why)
};

// The reference runs of the setting's form, the listing of its base and
// the names of folders: "" or why the runs could not be made.
std::string Prepare(Setting* s) {
  if (std::string why = RunReference(s->form, s->base, &s->ref); !why.empty()) return why;
  s->baseFiles = Listing(s->base);
  // A folder's name in any case: the machine's names are matched so, and a
  // name the run looked for in another case than the folder's is a folder.
  for (const Files* files : {&std::as_const(s->baseFiles), &std::as_const(s->ref.result.machine)})
    for (const auto& [name, what] : *files)
      if (what.rfind("folder", 0) == 0) s->folders.insert(Lower(name));
  return "";
}

// The text of the file kept outside the root, which no run may change.
constexpr const char* kOutsideText = "OUTSIDE";

// One case on a worker's places: the trouble planted, the form run, what
// it gave judged, the plant taken away again. Answers what was wrong with
// the run ("" when the row holds); a case that cannot run here is added to
// *skipped. *fresh: whether the worker's machine is still base's (else it
// is copied first); set for the next case.
std::string RunCase(const Setting& s, const Case& cs, Places& p, bool* fresh, std::vector<std::string>* skipped) {
  const bool readOnly = cs.kind == kReadOnlyRoot;
  const bool held = cs.kind == kHeldLock;
  const bool temporaries = cs.kind == kLiveTemporaries || cs.kind == kDeadTemporaries;
  const bool fullStdout = cs.kind == kFullStdout;
  const bool once = cs.kind >= kLiveTemporaries;
  static const Kind kHeldKind{kHeld, nullptr, ""};
  const Kind& kind = held ? kHeldKind
                     : once ? kOnceKinds[cs.kind - kLiveTemporaries]
                     : cs.output ? (cs.folder ? kOutputFolderKinds[cs.kind] : kOutputFileKinds[cs.kind])
                     : cs.folder ? kFolderKinds[cs.kind % kKinds]
                                 : kFileKinds[cs.kind % kKinds];
  const std::string where = std::string(s.form.name) + ": " +
                            (readOnly ? "the root read-only"
                             : once   ? kind.name
                                      : (cs.output ? "{O}/" : "") + cs.name + (cs.folder ? "/" : "") + " (" +
                                            kind.name + ")");
  if (!readOnly && kind.asUser && !s.user.none.empty()) {
    skipped->push_back(where + ": " + s.user.none);
    return "";
  }
  if (!*fresh && !CopyMachine(s.base, p)) {
    return where + ": the machine could not be copied";
  }
  FreshOutputs(p);
  std::error_code ec;
  fs::remove_all(p.outside, ec);
  fs::create_directories(p.outside, ec);
  std::ofstream(fs::path(p.outside) / "kept.txt", std::ios::binary) << kOutsideText;
  fs::remove_all(p.kept, ec);
  const std::string& home = cs.output ? p.out : p.root;
  const fs::path at = fs::path(home) / cs.name;
  // The plant is the name and the folders made for it: the first one on
  // the way that is missing.
  std::string plantedName = readOnly ? "" : cs.name;
  std::vector<std::string> temps;
  if (held) {
    // The holder takes the lock (making its file where it is missing)
    // before the command starts, and lets it go once the command has
    // said it waits.
    const std::string err = p.machine.ErrFile().string();
    fs::remove(err, ec);
    std::system(("flock -x '" + at.string() + "' timeout 30 sh -c 'until grep -qs \"waiting for the lock\" \"" + err +
                 "\"; do sleep 0.05; done' >/dev/null 2>&1 &")
                    .c_str());
    for (int i = 0; i < 200 && std::system(("flock -n '" + at.string() + "' true 2>/dev/null").c_str()) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else if (temporaries) {
    // NAME.tmpPID_0 as the layer names its own, a regular file.
    pid_t pid = ::getpid();
    if (cs.kind == kDeadTemporaries) {
      pid = ::fork();
      if (pid == 0) ::_exit(0);
      ::waitpid(pid, nullptr, 0);
    }
    for (const auto& [name, hows] : s.ref.touched) {
      if (hows.find('w') == std::string::npos || IsFolder(s.folders, name, hows) ||
          !fs::is_directory(fs::symlink_status((fs::path(p.root) / name).parent_path(), ec)))
        continue;
      temps.push_back(name + ".tmp" + std::to_string(pid) + "_0");
      std::ofstream(fs::path(p.root) / temps.back(), std::ios::binary) << "TEMPORARY";
    }
  } else if (!readOnly && !once) {
    if (fs::exists(fs::symlink_status(at, ec))) fs::rename(at, p.kept, ec);
    for (fs::path up = at.parent_path(); up.string().size() > home.size() && !fs::exists(fs::symlink_status(up, ec));
         up = up.parent_path())
      plantedName = up.lexically_relative(home).string();
    fs::create_directories(at.parent_path(), ec);
    kind.plant(at, p.outside, p.kept);
  }
  const std::string planted = readOnly || once ? "" : Standing(at);
  const Files before = Listing(p.root);
  const std::string outsideBefore = host_test::Inventory(p.outside);
  const std::string line = *s.form.program + " " + p.machine.Arg() + " " + ArgsOf(s.form, p);
  Outcome o;
  std::string readerWrong;
  if (readOnly) {
    const std::string& err = p.err;
    const int code = small_disk::RunCommandOnReadOnly(
        p.root, "timeout 60 " + line + " >" + p.said + " 2>" + err);
    if (code < 0) {
      skipped->push_back(where + ": no mount namespace can be made here");
      return "";
    }
    o = {code, host_test::ReadFile(p.said), host_test::ReadFile(err)};
    fs::remove(p.said, ec);
    fs::remove(err, ec);
  } else if (kind.asUser) {
    for (const std::string& tree : {p.root, p.out, p.outside}) as_user::GiveTree(tree, s.user);
    fs::permissions(at, fs::perms::none, ec);
    o = p.machine.RunAs(s.user, "timeout 60 " + *s.form.program, ArgsOf(s.form, p));
    fs::permissions(at, fs::perms::owner_all, ec);
    // The trees back to the test's own user, whom the next case's
    // commands run as.
    as_user::User self;
    self.drop = true;
    self.uid = ::getuid();
    self.gid = ::getgid();
    for (const std::string& tree : {p.root, p.out, p.outside}) as_user::GiveTree(tree, self);
  } else if (fullStdout) {
    const int status = std::system(("timeout 60 " + line + " >/dev/full 2>" + p.machine.ErrFile().string()).c_str());
    o = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", host_test::SaidOnError(p.machine.ErrFile())};
  } else if (kind.readerLeaves) {
    // The reader is there when the command checks the FIFO and leaves
    // while the command is stopped right before it writes there.
    const int code =
        host_test::RunWithFifoReaderLeaving(p.machine.Line(*s.form.program, ArgsOf(s.form, p)), at, &readerWrong, 60);
    o = {code, host_test::ReadFile(p.machine.OutFile()), host_test::SaidOnError(p.machine.ErrFile())};
  } else {
    o = p.machine.Run("timeout 60 " + *s.form.program, ArgsOf(s.form, p));
  }
  Result r = Collect(p, o);
  // The temporaries: a live writer's as they were, a dead writer's as
  // they were or gone; the rest compared as without them.
  std::string temporariesWrong;
  for (const std::string& temp : temps) {
    const auto it = r.machine.find(temp);
    if (it == r.machine.end() ? cs.kind == kLiveTemporaries : it->second.rfind("file of 9 bytes", 0) != 0)
      temporariesWrong += "  " + temp + ": " + (it == r.machine.end() ? "gone" : it->second) + "\n";
    if (it != r.machine.end()) r.machine.erase(it);
    fs::remove(fs::path(p.root) / temp, ec);
  }
  // An output's plant is compared as the machine's is: left out.
  const std::string plantedMachine = cs.output ? "{none}" : plantedName;
  if (cs.output)
    for (auto it = r.outputs.begin(); it != r.outputs.end();)
      it = it->first == plantedName || it->first.rfind(plantedName + "/", 0) == 0 ? r.outputs.erase(it)
                                                                               : std::next(it);
  std::string wrong = readerWrong.empty() ? "" : readerWrong + "; ";
  // The same result: exit, standard output, outputs and machine as the
  // run without trouble left them. An output that fails when written with
  // bytes to take never ends so: its bytes would be lost unsaid.
  const auto written = s.ref.result.outputs.find(cs.name);
  const bool lost = cs.output && kind.atWrite && written != s.ref.result.outputs.end() &&
                    written->second.rfind("file of 0 bytes", 0) != 0;
  const bool same = !lost && o.code == s.ref.result.outcome.code && r.outcome.out == s.ref.result.outcome.out &&
                    Differences(s.ref.result.outputs, r.outputs, cs.output ? plantedName : "{none}", s.ref.looseOutputs)
                        .empty() &&
                    Differences(s.ref.result.machine, r.machine, plantedMachine, s.ref.loose).empty();
  if (temporaries) {
    if (!temporariesWrong.empty()) wrong += "a live writer's temporary was not left as it was:\n" + temporariesWrong;
    if (!same)
      wrong += "not as without them: exit " + std::to_string(o.code) + " (" +
               std::to_string(s.ref.result.outcome.code) + " without), machine:\n" +
               Differences(s.ref.result.machine, r.machine, "{none}", s.ref.loose) + "outputs:\n" +
               Differences(s.ref.result.outputs, r.outputs, "{none}", s.ref.looseOutputs);
  } else if (held) {
    if (!same) wrong += "not as without the lock held: exit, output or machine differ; ";
    if (o.err.find("waiting for the lock " + at.string()) == std::string::npos)
      wrong += "did not say which lock it waited for; ";
    for (int i = 0; i < 500 && std::system(("flock -n '" + at.string() + "' true 2>/dev/null").c_str()) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else if (!same) {
    if (o.code == 0 && lost)
      wrong += "exit 0, though its output failed when written; ";
    else if (o.code == 0)
      wrong += "exit 0, but not as without the trouble:\n" +
               Differences(s.ref.result.machine, r.machine, plantedMachine, s.ref.loose) +
               Differences(s.ref.result.outputs, r.outputs, cs.output ? plantedName : "{none}", s.ref.looseOutputs);
    if (o.code == 124) wrong += "did not end within a minute; ";
    else if (o.code != 0 && o.code != kTroubleExit)
      wrong += "exit " + std::to_string(o.code) + ", not " + std::to_string(kTroubleExit) + "; ";
    if (o.code != 0)
      wrong += readOnly ? TroubleSaid(o.err, p.root, p.root, "Read-only file system", true)
                        : TroubleSaid(o.err, fullStdout ? "standard output" : at.string(), p.root, kind.reasons,
                                      // a folder its user cannot enter: the first file below it met
                                      kind.plant == host_test::plants::UnreadableFolder);
    if (o.code != 0) {
      // An output that fails when written may fail after the run's
      // changes: the run then says what it changed.
      const std::string changed = Differences(before, r.machine, plantedMachine, {}, true);
      if (!changed.empty() && !(kind.atWrite && SaysChanges(o.err)))
        wrong += std::string("failed, and the machine changed") + (kind.atWrite ? " without saying so" : "") +
                 ":\n" + changed;
      if (!r.outputs.empty() && !kind.atWrite) wrong += "failed, and an output was written; ";
    }
    if (!readOnly && !once && Standing(at) != planted) wrong += "the planted " + std::string(kind.name) + " is now " + Standing(at) + "; ";
  }
  if (host_test::Inventory(p.outside) != outsideBefore) wrong += "a file outside the root changed; ";
  const std::string failure =
      wrong.empty() ? "" : where + ": exit " + std::to_string(o.code) + ": " + wrong + "\n" + o.err.substr(0, 600);
  // Back as it was: the planted entry out, what stood there in again; a
  // machine that changed elsewhere is copied afresh for the next case.
  if (!readOnly && !held && !once) {
    fs::remove_all(fs::path(home) / plantedName, ec);
    if (fs::exists(fs::symlink_status(p.kept, ec))) fs::rename(p.kept, at, ec);
  }
  // (What stood at the planted name waited outside the root.)
  *fresh = Differences(s.baseFiles, r.machine, plantedMachine).empty();
  return failure;
}
class TouchedFiles : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TouchedFiles, TroubleAtAnyPathTheCommandTouchesEndsAsWithoutItOrFailsNamingItChangingNothing) {
  const std::size_t formIndex = GetParam();
  const Form& form = kForms[formIndex];
  if (SanitizedBuild() && std::getenv("KOV_TOUCHED_ALL") == nullptr && std::getenv("KOV_TOUCHED_SAMPLE") == nullptr &&
      std::find_if(std::begin(kSanitizedForms), std::end(kSanitizedForms),
                   [&](const char* name) { return name == std::string(form.name); }) == std::end(kSanitizedForms))
    GTEST_SKIP() << form.name << ": the normal build runs this form (one form of each command under the sanitizers)";
  const KeptMachine baseMachine;
  ASSERT_NO_FATAL_FAILURE(MakeBase(baseMachine, form.base));
  Setting s{form, baseMachine.path};
  s.user = as_user::Unprivileged({kKovmachine, kKovsetup, kKovprint, kKovui});
  if (const std::string why = Prepare(&s); !why.empty()) FAIL() << why;
  if (const std::string differs = AgainstGolden(form, s.ref, GoldenSummary(form.name)); !differs.empty()) {
    if (std::getenv("KOV_TOUCHED_GOLDEN") != nullptr && std::string(std::getenv("KOV_TOUCHED_GOLDEN")) == "update")
      WriteGoldenSummary(form.name, Summary(s.ref.touched, s.ref.written));
    else
      ADD_FAILURE() << differs;
  }
  // The pinned rows may add a name the run does not touch.
  std::map<std::string, std::string> touched = s.ref.touched;

  // The cases: each path with its kinds (a folder's kinds where a folder
  // stands before or after the run), and the read-only root.
  std::vector<Case> cases;
  const bool all = std::getenv("KOV_TOUCHED_ALL") != nullptr;
  const char* only = std::getenv("KOV_TOUCHED_PATHS");
  const std::size_t seed = std::getenv("KOV_TOUCHED_SEED") ? std::strtoul(std::getenv("KOV_TOUCHED_SEED"), nullptr, 10) : 0;
  const std::size_t sample =
      all                                ? 0
      : std::getenv("KOV_TOUCHED_SAMPLE") ? std::strtoul(std::getenv("KOV_TOUCHED_SAMPLE"), nullptr, 10)
                                          : 10;
  const bool pinnedOnly = SanitizedBuild() && !all && std::getenv("KOV_TOUCHED_SAMPLE") == nullptr;
  std::set<std::string> pinned;
  for (const Pinned& pin : kPinned) {
    if (pin.form != std::string(form.name)) continue;
    std::string want = pin.path;
    if (want.back() == '!') {
      want.pop_back();
      touched.emplace(want, "");
    }
    const bool atEnd = want.back() == '$';
    if (atEnd) want.pop_back();
    bool found = false;
    for (const auto& [name, hows] : touched) {
      if ((atEnd ? !EndsWith(name, want) : name.find(want) == std::string::npos) ||
          (only != nullptr && name.find(only) == std::string::npos))
        continue;
      found = true;
      pinned.insert(name);
      const bool folder = IsFolder(s.folders, name, hows);
      const Kind* kinds = folder ? kFolderKinds : kFileKinds;
      std::size_t k = pin.kind == std::string(kHeld) ? kHeldLock : kKinds;
      for (std::size_t i = 0; i < kKinds && k == kKinds; ++i)
        if (kinds[i].name == std::string(pin.kind)) k = i;
      if (k == kKinds)
        ADD_FAILURE() << form.name << ": no kind " << pin.kind << " at " << (folder ? "a folder" : "a file");
      else
        cases.push_back({name, k, folder});
    }
    if (!found && only == nullptr) ADD_FAILURE() << form.name << ": the run no longer touches " << pin.path;
  }
  std::vector<std::string> others;
  for (const auto& [name, hows] : touched)
    if (!pinnedOnly && !pinned.count(name) && (only == nullptr || name.find(only) != std::string::npos))
      others.push_back(name);
  const std::size_t step = sample == 0 || others.size() <= sample ? 1 : others.size() / sample;
  for (std::size_t index = 0; index < others.size(); ++index) {
    if ((index + seed) % step != 0 || (step > 1 && (index + seed) % others.size() / step >= sample)) continue;
    const std::string& name = others[index];
    const bool folder = IsFolder(s.folders, name, touched[name]);
    for (std::size_t k = 0; k < kKinds; ++k)
      if (all || k == (index + formIndex + seed) % kKinds) cases.push_back({name, k, folder});
  }
  if (only == nullptr) cases.push_back({"", kReadOnlyRoot, true});
  if (only == nullptr && !pinnedOnly) {
    cases.push_back({"", kLiveTemporaries, false});
    cases.push_back({"", kDeadTemporaries, false});
    if (!s.ref.result.outcome.out.empty()) cases.push_back({"", kFullStdout, false});
  }
  // Every output with every kind: an output is checked before the work, so
  // each of them fails the run at its start.
  for (const auto& [name, hows] : s.ref.written) {
    if (pinnedOnly || (only != nullptr && name.find(only) == std::string::npos)) continue;
    const bool folder = hows.find('O') != std::string::npos;
    for (std::size_t k = 0; k < (folder ? std::size(kOutputFolderKinds) : std::size(kOutputFileKinds)); ++k)
      cases.push_back({name, k, folder, true});
  }

  std::mutex failuresLock;
  std::vector<std::string> failures, skipped;
  std::atomic<std::size_t> next{0};
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const unsigned workers = std::min<unsigned>(SanitizedBuild() ? 2 : cores / 2, cases.size());
  auto work = [&] {
    Places p;
    bool fresh = false;
    for (std::size_t c; (c = next.fetch_add(1)) < cases.size();) {
      std::vector<std::string> notRun;
      const std::string failure = RunCase(s, cases[c], p, &fresh, &notRun);
      std::lock_guard<std::mutex> hold(failuresLock);
      if (!failure.empty()) failures.push_back(failure);
      skipped.insert(skipped.end(), notRun.begin(), notRun.end());
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  std::printf("%s: %zu paths, %zu outputs, %zu cases, sample seed %zu\n", form.name, touched.size(), s.ref.written.size(),
              cases.size(), seed);
  for (const std::string& f : failures) ADD_FAILURE() << f << "\n(again: KOV_TOUCHED_SEED=" << seed << ")";
  // A row that could not run here is said; CI's machine runs every row.
  std::string notRun;
  for (const std::string& s : skipped) notRun += "\n  " + s;
  if (!notRun.empty() && std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true")
    ADD_FAILURE() << form.name << ": rows that did not run on CI:" << notRun;
  else if (!notRun.empty())
    GTEST_SKIP() << form.name << ": rows that did not run here:" << notRun;
}

INSTANTIATE_TEST_SUITE_P(Forms, TouchedFiles, ::testing::Range<std::size_t>(0, std::size(kForms)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(kForms[info.param].name);
                         });

// The table's own strictness, held by a stand-in command that answers
// wrong on purpose: it reads two stores of a plain machine (recording them
// as the file layer does) and, where one is no regular file, says so. Right,
// it names the planted path exactly with the reason of its kind and exits 3,
// changing nothing; each wrong answer must fail the row (or, recording less,
// the form's summary), and the right one must pass it.
constexpr const char* kStandIn = R"SH(root=$2
paths="$root/services/Spooler.ini $root/registry/HKLM.reg"
if [ -n "$KOV_TOUCHED_LOG" ]; then
  for p in $paths; do
    echo "r $p" >>"$KOV_TOUCHED_LOG"
    [ "$WRONG" = fewer ] && break
  done
fi
for p in $paths; do
  if [ -L "$p" ]; then why="a link, and no link is followed in the machine"
  elif [ -p "$p" ]; then why="not a regular file (a device, FIFO or socket)"
  elif [ -d "$p" ]; then why="a folder, not a file"
  else continue
  fi
  named=$p
  case "$WRONG" in
    above) named=${p%/*} ;;
    bak) named=$p.bak ;;
    reason) why="Permission denied" ;;
    launch) echo "ShellExecuteW	standin.exe" >>"$root/launch.log" ;;
    mode) chmod 600 "$root/machine.ini" ;;
  esac
  echo "standin: cannot read $named: $why" >&2
  case "$WRONG" in exit*) exit "${WRONG#exit}" ;; esac
  exit 3
done
echo "the spooler's and the registry's stores read"
)SH";

TEST(TouchedFilesChecker, EveryWrongAnswerOfAStandInCommandFailsItsRow) {
  const KeptMachine baseMachine;
  ASSERT_NO_FATAL_FAILURE(MakeBase(baseMachine, "plain"));
  baseMachine.File("launch.log", "ShellExecuteW\tsetup.exe\n");
  const std::string script = baseMachine.Beside(".standin.sh");
  std::ofstream(script, std::ios::binary) << kStandIn;
  // Two paths read, no output.
  const std::string golden = "2 (r 2) paths, 0 () outputs";
  const std::size_t fifo = 0, danglingLink = 2;
  ASSERT_EQ(kFileKinds[fifo].name, std::string("FIFO"));
  ASSERT_EQ(kFileKinds[danglingLink].name, std::string("dangling link"));
  const struct {
    const char* wrong;  // "": the right answer
    std::size_t kind;
    bool holds;
  } rows[] = {
      /* 0*/ {"", fifo, true},
      /* 1*/ {"", danglingLink, true},
      /* 2*/ {"above", fifo, false},
      /* 3*/ {"above", danglingLink, false},
      /* 4*/ {"bak", fifo, false},
      /* 5*/ {"reason", fifo, false},
      /* 6*/ {"exit1", fifo, false},
      /* 7*/ {"exit2", fifo, false},
      /* 8*/ {"exit124", fifo, false},
      /* 9*/ {"exit134", fifo, false},
      /*10*/ {"launch", fifo, false},
      /*11*/ {"mode", fifo, false},
      /*12*/ {"fewer", fifo, false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string program = std::string("env WRONG=") + rows[i].wrong + " sh " + script;
    const Form form{"standin", "plain", &program, ""};
    Setting s(form, baseMachine.path);
    ASSERT_EQ(Prepare(&s), "") << "row " << i;
    Places p;
    bool fresh = false;
    std::vector<std::string> skipped;
    const std::string failure =
        AgainstGolden(form, s.ref, golden) + RunCase(s, {"services/Spooler.ini", rows[i].kind, false}, p, &fresh, &skipped);
    EXPECT_EQ(skipped, std::vector<std::string>()) << "row " << i;
    if (rows[i].holds)
      EXPECT_EQ(failure, "") << "row " << i;
    else
      EXPECT_NE(failure, "") << "row " << i << ": " << rows[i].wrong << " passed";
  }
  std::error_code ec;
  fs::remove(script, ec);
}

}  // namespace
