// Two commands of the README run at the same moment on one machine: neither
// fails or crashes for the other, and nothing either does is lost. Each row
// names a machine to start from, commands A and B, and what is compared
// afterwards (the lists and values commands give of the machine, files of
// the machine and the outputs, B's standard output): run together, the pair
// must end as it ends run one after the other, in one order or the other;
// a command whose printer the other removes may instead refuse, saying its
// printer went away, and the pair then ends as the removal before it.
// A row runs a few times started together (a race need not show each time)
// and, for each change it names to stop A at (right after it, or right
// before a store: between A's read and its write), once with A stopped there
// while B runs (to its end, or until it waits for a lock A holds), A let go
// then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/host/machine_plants.h"
#include "tests/host/run_together.h"
#include "tests/host/session_scripts.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::ImportExport;
using host_test::PaperSession;

enum class Program { kKovprint, kKovui, kKovsetup, kKovmachine };

struct Command {
  Program program;
  const char* args;  // {M} the machine root, {O} the folder outputs go to, {X} the examples
  int exit = 0;
  // Its exit run after the other command (-1: exit): a print or a setting
  // of a printer the other removed finds none.
  int exitAfter = -1;
  // Run together with the other, it may refuse with exit 3 saying one of
  // these ('|' between) on standard error (the other took its printer away
  // under it; null: it never may): the machine then ends as it ends with
  // the other first.
  const char* refusal = nullptr;
};

struct Row {
  const char* name;
  // The machine the pair starts from: "plain" (kovmachine init), "labels"
  // (two printers, Label A and Label B, of one driver, a job naming that
  // driver, a settings file to import with a paper the machine lacks, and a
  // job naming a printer it lacks), "machine" (host_test::MakeMachine) or
  // "other" (that machine and a printer Other of the driver
  // TLX-R112(203DPI)(KOVZ)).
  const char* base;
  Command a, b;
  // Where A is stopped, '|' between, a run each: "after TEXT" right after
  // its first change of a path holding TEXT, "before TEXT" right before its
  // first store of one (host_test::RunWithFirstPaused).
  const char* pauseAt;
  // What is compared afterwards, '|' between: commands ("kovmachine ...",
  // "kovui ..."), whose standard output is compared, and files ("{M}/...",
  // "{O}/...", a log without the time each line begins with).
  const char* compared;
  bool outB = false;  // B's standard output compared too
};

#define KVZ "--printer \"TLX-R102(KOVZ)(E)\" "
#define INSTALL_KOVA "--install \"TLX-R102(KOVA)\" --port TUIP_two --ip 192.0.2.16 -o {O}/setup.txt"
#define LOG_A "{M}/c/logs1/TLX-R102(KOVZ)/DrvLog.log"
#define LOG_B "{M}/c/logs2/TLX-R112(203DPI)(KOVZ)/DrvLog.log"
#define UNINSTALL "--uninstall \"TLX-R102(KOVZ)(E)\" -o {O}/uninstall.txt"
#define WENT_AWAY "the print spooler of the machine is|the printer 'TLX-R102(KOVZ)(E)' or its driver 'TLX-R102(KOVZ)' went away while"
#define LOG_R102(n) "{M}/c/logs" n "/TLX-R102(KOVZ)/"
constexpr Row kRows[] = {
    // Two sessions each adding a custom paper (a form) and choosing it.
    {"two_sessions_add_papers", "labels", {Program::kKovui, "{M}/paper_a.ini -o {O}/a.txt"},
     {Program::kKovui, "{M}/paper_b.ini -o {O}/b.txt"}, "before spool/forms.txt|after devmode",
     "kovmachine list forms|kovui --printer \"Label A\" --get PIDX_strFormName|"
     "kovui --printer \"Label B\" --get PIDX_strFormName"},
    // An import adding the file's paper while a session adds another.
    {"import_and_paper_session", "labels", {Program::kKovui, "{M}/import.ini -o {O}/a.txt"},
     {Program::kKovui, "{M}/paper_b.ini -o {O}/b.txt"}, "before spool/forms.txt|after devmode",
     "kovmachine list forms|kovui --printer \"Label A\" --get PIDX_strFormName|"
     "kovui --printer \"Label B\" --get PIDX_strFormName"},
    // Two logged jobs on two printers: the log settings are the machine's,
    // one job logs at a time, each into its own folder.
    {"two_logged_jobs", "machine", {Program::kKovprint, "--log 'C:\\logs1' " KVZ "{M}/printer_job.ini -o {O}/a.kovz"},
     {Program::kKovprint, "--log 'C:\\logs2' {M}/job.ini -o {O}/b.kovz"}, "after DrvLogSet.ini",
     "{O}/a.kovz|{O}/b.kovz|" LOG_A "|" LOG_B "|{M}/c/Users/Public/Documents/DrvLogSet/DrvLogSet.ini"},
    // Two logged jobs on two printers of one driver: a job's log settings
    // stay its own from when it writes them until its log is done, though
    // the other job comes to its own log meanwhile.
    {"two_logged_jobs_one_driver", "labels",
     {Program::kKovprint, "--log 'C:\\logs1' {M}/logged_job.ini -o {O}/a.kovz"},
     {Program::kKovprint, "--log 'C:\\logs2' --printer \"Label B\" {X}/printer_job.ini -o {O}/b.kovz"},
     "after DrvLogSet.ini",
     "{O}/a.kovz|{O}/b.kovz|" LOG_R102("1") "DrvLog.log|" LOG_R102("2") "DrvLog.log|" LOG_R102("1") "BmpSet.ini|"
     LOG_R102("2") "BmpSet.ini|{M}/c/Users/Public/Documents/DrvLogSet/DrvLogSet.ini"},
    // Two printers of one model plugged in for the class driver: a device,
    // a port number and a printer name each.
    {"two_usb_adds", "plain", {Program::kKovmachine, "usb add --model TLX-R105 --lang KOVA --dpi 300 --class"},
     {Program::kKovmachine, "usb add --model TLX-R105 --lang KOVA --dpi 203 --class"}, "before devices/usb|after registry",
     "kovmachine usb list|kovmachine list ports|kovmachine list printers"},
    // A job to a file while another printer is installed.
    {"print_during_install", "machine", {Program::kKovsetup, INSTALL_KOVA},
     {Program::kKovprint, KVZ "{M}/printer_job.ini -o {O}/b.kovz"}, "after x64/3/UNIDRV.DLL|after printers/2/devmode.bin",
     "{O}/b.kovz|kovmachine list printers|kovmachine list drivers|kovmachine list ports"},
    // A job to the printer's port while another printer is installed.
    {"print_to_port_during_install", "machine", {Program::kKovsetup, INSTALL_KOVA},
     {Program::kKovprint, KVZ "{M}/printer_job.ini"}, "after x64/3/UNIDRV.DLL|after printers/2/devmode.bin",
     "kovmachine port-data TUIP_lab|kovmachine list printers|kovmachine list ports"},
    // A setting of one printer while another is installed.
    {"set_during_install", "machine", {Program::kKovsetup, INSTALL_KOVA},
     {Program::kKovui, KVZ "--set PIDX_bDarkness=12"}, "after printers/2/devmode.bin",
     "kovui " KVZ "--get PIDX_bDarkness|kovui " KVZ "--get PIDX_iCopies|kovmachine list printers"},
    // The printers listed while one is installed: the list before it or after.
    {"list_printers_during_install", "machine", {Program::kKovsetup, INSTALL_KOVA},
     {Program::kKovmachine, "list printers"},
     "after x64/3/UNIDRV.DLL|before printers/2/printer.ini|after printers/2/devmode.bin", "kovmachine list printers",
     true},
    // A job whose printer is made (with its driver) while a session adds a
    // paper and chooses it.
    {"job_making_its_printer_during_paper_session", "labels", {Program::kKovprint, "{M}/kept_job.ini -o {O}/a.kovz"},
     {Program::kKovui, "{M}/paper_b.ini -o {O}/b.txt"}, "after spool/printers/|before registry",
     "{O}/a.kovz|kovmachine list printers|kovmachine list forms|kovui --printer \"Label B\" --get PIDX_strFormName"},
    // Two jobs naming one printer the machine lacks: one makes it, the
    // other prints on it.
    {"two_jobs_making_one_printer", "labels", {Program::kKovprint, "{M}/kept_job.ini -o {O}/a.kovz"},
     {Program::kKovprint, "{M}/kept_job.ini -o {O}/b.kovz"}, "after spool/printers/|before registry",
     "{O}/a.kovz|{O}/b.kovz|kovmachine list printers|kovmachine list drivers"},
    // A job while a printer is plugged in.
    {"print_during_usb_add", "machine", {Program::kKovmachine, "usb add --model TLX-R105 --lang KOVA --dpi 300"},
     {Program::kKovprint, KVZ "{X}/preferences_job.ini -o {O}/b.kovz"}, "after devices/usb",
     "{O}/b.kovz|kovmachine usb list|kovmachine list printers"},
    // A printer installed while a session adds a paper (a form) the new
    // printer's paper list then counts and fetches.
    {"install_beside_paper_session", "plain", {Program::kKovsetup, INSTALL_KOVA},
     {Program::kKovui, "{X}/paper_stock_session.ini -o {O}/b.txt"}, "after printers/1/devmode.bin|after forms",
     "kovmachine list printers|kovmachine list forms|kovui --printer \"Label 1\" --get PIDX_strFormName"},
    // A job to the printer's port while the printer is uninstalled: printed
    // before the removal, or refused as gone, never to a printer made again.
    {"print_beside_uninstall", "machine", {Program::kKovsetup, UNINSTALL},
     {Program::kKovprint, KVZ "{M}/printer_job.ini", 0, 2, WENT_AWAY " the job printed"},
     "after spool/printers/1|after x64/3/UNIDRV.DLL",
     "kovmachine list printers|kovmachine list drivers|kovmachine list ports|kovmachine port-data TUIP_lab|"
     "kovmachine port-data LPT1:"},
    // A setting of the printer while it is uninstalled, stopped before its
    // store: stored before the removal, or refused as gone.
    {"set_beside_uninstall", "machine", {Program::kKovui, KVZ "--set PIDX_bDarkness=12", 0, 2, WENT_AWAY " kovui used it"},
     {Program::kKovsetup, UNINSTALL}, "before devmode",
     "kovmachine list printers|kovmachine list drivers|kovmachine list ports"},
    // A job on a printer of another driver while the installed printer is
    // uninstalled: the uninstall's restarts of the spooler are waited out,
    // and the files the job's driver names stay.
    {"print_on_other_driver_during_uninstall", "other",
     {Program::kKovsetup, "--uninstall \"TLX-R102(KOVZ)(E)\" -o {O}/setup.txt"},
     {Program::kKovprint, "--printer Other {M}/printer_job.ini -o {O}/b.kovz"},
     "after services/Spooler|after x64/3/UNIDRV.DLL",
     "{O}/b.kovz|kovmachine list printers|kovmachine list drivers"},
};
#undef KVZ
#undef INSTALL_KOVA
#undef LOG_A
#undef LOG_B
#undef UNINSTALL
#undef WENT_AWAY
#undef LOG_R102

// Times a row runs started together.
constexpr int kTrials = 3;

const std::string& PathOf(Program p) {
  switch (p) {
    case Program::kKovprint: return host_test::kKovprint;
    case Program::kKovui: return host_test::kKovui;
    case Program::kKovsetup: return host_test::kKovsetup;
    case Program::kKovmachine: break;
  }
  return host_test::kKovmachine;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  for (std::size_t at = 0, end; at <= text.size(); at = end + 1) {
    end = std::min(text.find(by, at), text.size());
    if (end > at) parts.push_back(text.substr(at, end - at));
  }
  return parts;
}

// A machine a pair runs on, a copy of the base, and the folder its outputs
// go to beside it.
struct Trial {
  explicit Trial(const KeptMachine& base) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m.path, ec)) fs::remove_all(e.path(), ec);
    copied = std::system(("cp -a " + base.path + "/. " + m.path + "/").c_str()) == 0;
    fs::create_directories(out, ec);
  }
  ~Trial() {
    std::error_code ec;
    fs::remove_all(out, ec);
  }
  std::string Expand(const std::string& text) const {
    return Replaced(Replaced(Replaced(text, "{M}", m.path), "{O}", out), "{X}",
                    std::string(KOV_SOURCE_DIR) + "/examples");
  }
  // The shell line of a command, its standard output and error kept as
  // NAME.out and NAME.err in the outputs' folder.
  std::string Line(const Command& c, const std::string& name) const {
    return PathOf(c.program) + " " + m.Arg() + " " + Expand(c.args) + " >" + out + "/" + name + ".out 2>" + out +
           "/" + name + ".err";
  }
  std::string Said(const std::string& name) const { return host_test::ReadFile(out + "/" + name + ".err"); }

  KeptMachine m;
  std::string out = m.Beside(".out");
  bool copied = false;
};

// What a pair left: the exits, what each said on standard error (but for
// its waits for a lock the other held), and what the row compares.
struct Result {
  std::vector<int> codes;
  std::string errA, errB;
  std::vector<std::string> compared;
};

std::string WithoutWaits(const std::string& said) {
  std::string kept;
  for (const std::string& line : Split(said, '\n'))
    if (line.find("waiting for the lock") == std::string::npos) kept += line + "\n";
  return kept;
}

// A log's lines without the time each begins with ("2026-01-02 10:11:12.345 ").
std::string WithoutTimes(const std::string& log) {
  std::string kept;
  for (const std::string& line : Split(log, '\n')) kept += (line.size() > 24 && line[4] == '-' ? line.substr(24) : line) + "\n";
  return kept;
}

Result Collect(const Row& row, const Trial& t, std::vector<int> codes) {
  Result r{std::move(codes), WithoutWaits(t.Said("a")), WithoutWaits(t.Said("b")), {}};
  for (const std::string& what : Split(row.compared, '|')) {
    if (what.rfind("{", 0) == 0) {
      const std::string file = t.Expand(what);
      const std::string held = fs::exists(file) ? host_test::ReadFile(file) : "(no file)";
      r.compared.push_back(what + ":\n" + (what.size() > 4 && what.substr(what.size() - 4) == ".log" ? WithoutTimes(held) : held));
      continue;
    }
    const std::size_t space = what.find(' ');
    const std::string program = what.substr(0, space);
    const Outcome o = t.m.Run(program == "kovui" ? host_test::kKovui : host_test::kKovmachine, what.substr(space + 1));
    r.compared.push_back(what + " (exit " + std::to_string(o.code) + "):\n" + o.out);
  }
  if (row.outB) r.compared.push_back("B's standard output:\n" + host_test::ReadFile(t.out + "/b.out"));
  for (std::string& text : r.compared) text = Replaced(Replaced(text, t.out, "{O}"), t.m.path, "{M}");
  r.errA = Replaced(Replaced(r.errA, t.out, "{O}"), t.m.path, "{M}");
  r.errB = Replaced(Replaced(r.errB, t.out, "{O}"), t.m.path, "{M}");
  return r;
}

// The pair one after the other: A then B, or B then A.
Result OneAfterTheOther(const Row& row, const KeptMachine& base, bool aFirst) {
  Trial t(base);
  EXPECT_TRUE(t.copied);
  const std::string lineA = t.Line(row.a, "a"), lineB = t.Line(row.b, "b");
  int codeA, codeB;
  if (aFirst) {
    codeA = host_test::RunTogether({lineA})[0];
    codeB = host_test::RunTogether({lineB})[0];
  } else {
    codeB = host_test::RunTogether({lineB})[0];
    codeA = host_test::RunTogether({lineA})[0];
  }
  return Collect(row, t, {codeA, codeB});
}

// A text as a failure shows it: its first 300 bytes, its size and a digest.
std::string Shown(const std::string& text) {
  return text.substr(0, 300) + (text.size() > 300 ? "..." : "") + " (" + std::to_string(text.size()) +
         " bytes, digest " + std::to_string(std::hash<std::string>{}(text)) + ")\n";
}

std::string Described(const Result& r) {
  std::string text = "exits " + std::to_string(r.codes[0]) + ", " + std::to_string(r.codes[1]) + "\nA said: " +
                     Shown(r.errA) + "B said: " + Shown(r.errB);
  for (const std::string& c : r.compared) text += Shown(c);
  return text;
}

// The exits a pair run one after the other must end with: A's then B's.
std::vector<int> SerialExits(const Row& row, bool aFirst) {
  const auto after = [](const Command& c) { return c.exitAfter >= 0 ? c.exitAfter : c.exit; };
  return aFirst ? std::vector<int>{row.a.exit, after(row.b)} : std::vector<int>{after(row.a), row.b.exit};
}

// "" when the pair run together ended as it does one after the other (in
// either order: exits, standard errors, what the row compares), or with a
// command that may refuse refused, the rest as with the other first; and
// with no crash. Else what differs.
std::string Judged(const Row& row, const Result& got, const Result& ab, const Result& ba) {
  std::string wrong;
  for (const char* crash : {"terminate", "Sanitizer", "runtime error", "Assertion", "Segmentation", "Aborted"})
    if (got.errA.find(crash) != std::string::npos || got.errB.find(crash) != std::string::npos)
      wrong += std::string("\"") + crash + "\" on standard error\n";
  // What differs from serial, with command `refused` (0 A, 1 B, -1 none)
  // refused instead of running as it did there.
  const auto differences = [&](const Result& serial, int refused) {
    std::string which;
    for (int i = 0; i < 2; ++i) {
      const Command& c = i == 0 ? row.a : row.b;
      const std::string& said = i == 0 ? got.errA : got.errB;
      const char* who = i == 0 ? " A's" : " B's";
      if (got.codes[i] != (i == refused ? 3 : serial.codes[i])) which += who + std::string(" exit;");
      const auto refusedSo = [&] {
        for (const std::string& text : Split(c.refusal, '|'))
          if (said.find(text) != std::string::npos) return true;
        return false;
      };
      if (i == refused ? !refusedSo() : said != (i == 0 ? serial.errA : serial.errB))
        which += who + std::string(" standard error;");
    }
    for (std::size_t i = 0; i < got.compared.size() && i < serial.compared.size(); ++i)
      if (got.compared[i] != serial.compared[i]) which += " " + got.compared[i].substr(0, got.compared[i].find('\n')) + ";";
    return which;
  };
  struct Way {
    const char* name;
    const Result& serial;
    int refused;
  };
  std::vector<Way> ways = {{"A, then B", ab, -1}, {"B, then A", ba, -1}};
  if (row.a.refusal != nullptr) ways.push_back({"A refused, as B, then A", ba, 0});
  if (row.b.refusal != nullptr) ways.push_back({"B refused, as A, then B", ab, 1});
  std::string otherwise;
  for (const Way& way : ways) {
    const std::string which = differences(way.serial, way.refused);
    if (which.empty()) {
      otherwise.clear();
      break;
    }
    otherwise += std::string(otherwise.empty() ? "" : ";") + " from " + way.name + " in" + which;
  }
  if (!otherwise.empty()) wrong += "ended otherwise than one command after the other: differs" + otherwise + "\n";
  if (wrong.empty()) return "";
  return wrong + "--- together:\n" + Described(got) + "--- A, then B:\n" + Described(ab) + "--- B, then A:\n" +
         Described(ba);
}

void MakeBase(const KeptMachine& m, const std::string& name) {
  if (name == "machine" || name == "other") {
    ASSERT_NO_FATAL_FAILURE(host_test::MakeMachine(m, false));
    // "other": the printer Other beside it, of another model's driver.
    if (name == "other") {
      const Outcome r =
          m.Run(host_test::kKovui, "--printer Other --driver \"TLX-R112(203DPI)(KOVZ)\" --set PIDX_iCopies=1");
      ASSERT_EQ(r.code, 0) << r.err;
    }
    return;
  }
  Outcome r = m.Run(host_test::kKovmachine, "init --arch 9");
  ASSERT_EQ(r.code, 0) << r.err;
  if (name == "plain") return;
  for (const char* printer : {"Label A", "Label B"}) {
    r = m.Run(host_test::kKovui, std::string("--printer \"") + printer + "\" --driver \"TLX-R102(KOVZ)\" --set PIDX_iCopies=1");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // A job on a printer of its own, of the labels' driver.
  m.File("logged_job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                           "[Page1]\nText1=20,20,30,@1,LOGGED\n");
  m.File("paper_a.ini", PaperSession("Label A", "PaperA", 51));
  m.File("paper_b.ini", PaperSession("Label B", "PaperB", 52));
  m.File("import.ini", ImportExport("Label A", true, "C:\\Users\\Public\\i.drvs"));
  // A job naming a printer the machine lacks, of a model it has no driver for.
  m.File("kept_job.ini", "[Printer]\nName=Kept\nDriver=TLX-R114(600DPI)(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                         "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n");
  // The settings file to import, saved on another machine by a printer on
  // a paper this one lacks.
  const KeptMachine other;
  other.File("paper_i.ini", PaperSession("Label I", "PaperI", 53));
  other.File("export.ini", ImportExport("Label I", false, "C:\\Users\\Public\\i"));
  for (const char* session : {"paper_i.ini", "export.ini"}) {
    r = other.Run(host_test::kKovui, other.path + "/" + session + " -o " + other.path + "/t.txt");
    ASSERT_EQ(r.code, 0) << session << "\n" << r.err;
  }
  fs::copy_file(other.path + "/c/Users/Public/i.drvs", m.path + "/c/Users/Public/i.drvs");
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class CommandsTogether : public testing::TestWithParam<Row> {};

TEST_P(CommandsTogether, EndAsOneAfterTheOther) {
  const Row& row = GetParam();
  const KeptMachine base;
  ASSERT_NO_FATAL_FAILURE(MakeBase(base, row.base));
  const Result ab = OneAfterTheOther(row, base, true), ba = OneAfterTheOther(row, base, false);
  ASSERT_EQ(ab.codes, SerialExits(row, true)) << "A, then B:\n" << Described(ab);
  ASSERT_EQ(ba.codes, SerialExits(row, false)) << "B, then A:\n" << Described(ba);
  for (int trial = 0; trial < kTrials; ++trial) {
    Trial t(base);
    ASSERT_TRUE(t.copied);
    const std::vector<int> codes = host_test::RunTogether({t.Line(row.a, "a"), t.Line(row.b, "b")});
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(Judged(row, Collect(row, t, codes), ab, ba), "") << row.name << ", started together, trial " << trial;
  }
  for (const std::string& pauseAt : Split(row.pauseAt, '|')) {
    Trial t(base);
    ASSERT_TRUE(t.copied);
    bool paused = false;
    const std::vector<int> codes = host_test::RunWithFirstPaused(
        t.Line(row.a, "a"), t.Line(row.b, "b"), pauseAt,
        [&] { return t.Said("b").find("waiting for the lock") != std::string::npos; }, &paused);
    EXPECT_TRUE(paused) << row.name << ": A never stopped " << pauseAt;
    EXPECT_EQ(Judged(row, Collect(row, t, codes), ab, ba), "") << row.name << ", A stopped "
                                                               << pauseAt;
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, CommandsTogether, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::to_string(info.index) + "_" + info.param.name;
                         });

}  // namespace
