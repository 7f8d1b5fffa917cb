// A machine is made by kovmachine init alone, and every command refuses
// before it changes one: a wrong step of a script, a script that cannot be
// read, a drawing's temporary machine on a full or read-only disk, an
// output among the machine's own files, an init over a machine or into a
// folder it cannot use, a render's mistyped root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::ReadFile;

using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::kKovui;

// Every name under the folder with what it holds (a file's bytes hashed,
// links not followed), but the command's own standard output and error.
std::vector<std::string> State(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = fs::relative(it->path(), folder, ec).string();
    if (name == "cmd.out" || name == "cmd.err") continue;
    const fs::file_status st = it->symlink_status(ec);
    std::string line = name + (fs::is_symlink(st) ? " link" : fs::is_directory(st) ? " folder" : " ");
    if (fs::is_regular_file(st)) line += std::to_string(std::hash<std::string>{}(ReadFile(it->path())));
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A command line of the build as it is written (no --root added, no
// machine forgotten), its output and error captured beside the machine.
Outcome Plain(const KeptMachine& m, const std::string& program, const std::string& args) {
  const int status =
      std::system((program + " " + args + " >" + m.OutFile().string() + " 2>" + m.ErrFile().string()).c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(m.OutFile()), host_test::SaidOnError(m.ErrFile())};
}

// A step of a kovui script that names a wrong action, key, answer, file,
// picture or control form stops the run when the script is read: the steps
// before it (a darkness picked and applied) never run, and the printer the
// script names is not even made.
TEST(MachineRule, AWrongStepOfASheetScriptStopsItBeforeTheStepsAheadChangeAnything) {
  const struct {
    const char* step;
    const char* why;
  } rows[] = {
      /*0*/ {"shot=../x", "a picture's name is a plain file name"},
      /*1*/ {"key=Escape!", "unknown key (Enter, Esc"},
      /*2*/ {"answer=IDMAYBE", "IDOK, IDCANCEL, IDYES, IDNO, IDABORT or IDRETRY"},
      /*3*/ {"file=/tmp/settings.drvs", "not a path of the machine"},
      /*4*/ {"frob=1", "unknown action (tab, click, pick"},
      /*5*/ {"pick=1386", "write it as pick=ID,TEXT or pick=ID:TEXT"},
      /*6*/ {"click", "no control named"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const fs::path script = m.File("s.ini", std::string("[Printer]\nName=P\nDriver=TLX-R102(KOVZ)\n[Step1]\n"
                                                        "tab=Advanced\n[Step2]\npick=1386,20\n[Step3]\napply\n"
                                                        "[Step4]\n") + rows[i].step + "\n");
    Outcome r = m.Run(kKovui, script.string() + " -o " + m.path + "/t.txt --shots " + m.path + "/shots");
    EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("[Step4] ") + rows[i].step + ": " + rows[i].why), std::string::npos)
        << "row " << i << ": " << r.err;
    r = m.Run(kKovmachine, "list printers");
    EXPECT_EQ(r.out, "") << "row " << i;
  }
}

// A wizard script that is missing, no file or no script is named before
// the installer starts: its log is not written, nothing on the machine is.
TEST(MachineRule, AWizardScriptThatCannotBeReadLeavesTheMachineAsItWas) {
  KeptMachine m;
  fs::create_directory(fs::path(m.path) / "folder.ini");
  m.File("wrong.ini", "[Step1]\nfrob\n");
  const struct {
    const char* script;
    const char* said;
  } rows[] = {
      /*0*/ {"missing.ini", "missing.ini: cannot read the script: "},
      /*1*/ {"folder.ini", "folder.ini: cannot read the script: "},
      /*2*/ {"wrong.ini", "wrong.ini: line 2: unknown action 'frob'"},
  };
  const std::vector<std::string> before = State(m.path);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Outcome r = m.Run(kKovsetup, m.path + "/" + rows[i].script + " -o -");
    EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find(rows[i].said), std::string::npos) << "row " << i << ": " << r.err;
    EXPECT_EQ(State(m.path), before) << "row " << i;
  }
  EXPECT_FALSE(fs::exists(fs::path(m.path) / "c/TAVRSetupLog"));
}

// A drawing without --root makes its machine in the temporary folder: on a
// full disk it names the file it could not write and why, on a read-only
// one the folder, exits 3, and leaves no temporary machine behind.
TEST(MachineRule, ADrawingsTemporaryMachineOnAFullOrReadOnlyDiskIsNamedAndGone) {
  KeptMachine m;
  const fs::path tmp = fs::path(m.path) / "tmp";
  fs::create_directory(tmp);
  const std::string err = m.path + "/err.txt", left = m.path + "/left.txt";
  const struct {
    const char* form;
    bool full;  // else read-only
    std::string said;
  } rows[] = {
      /*0*/ {"--render intro", true, ": No space left on device\n"},
      /*1*/ {"--render-template 129", true, ": No space left on device\n"},
      /*2*/ {"--render intro", false, "kovsetup: cannot make a temporary folder in " + tmp.string() +
                                          ": Read-only file system\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string command = "TMPDIR=" + tmp.string() + " " + kKovsetup + " " + rows[i].form + " -o " + m.path +
                                "/page.png 2>" + err + "; code=$?; ls -A " + tmp.string() + " > " + left +
                                "; exit $code";
    const int code = rows[i].full ? small_disk::RunCommandOnSmallDisk(tmp.string(), 8192, command)
                                  : small_disk::RunCommandOnReadOnly(tmp.string(), command);
    if (code < 0) GTEST_SKIP() << "no small or read-only file system can be made here";
    const std::string said = host_test::SaidOnError(err);
    EXPECT_EQ(code, 3) << "row " << i << ": " << said;
    EXPECT_NE(said.find(rows[i].said), std::string::npos) << "row " << i << ": " << said;
    if (rows[i].full) {
      EXPECT_EQ(said.rfind("kovsetup: cannot make the drawing's machine in " + tmp.string() + "/kovsetup-render.", 0),
                0u)
          << "row " << i << ": " << said;
      EXPECT_NE(said.find(": cannot write " + tmp.string() + "/kovsetup-render."), std::string::npos)
          << "row " << i << ": " << said;
    }
    EXPECT_EQ(ReadFile(left), "") << "row " << i;
    EXPECT_FALSE(fs::exists(m.path + "/page.png")) << "row " << i;
  }
}

// An output among the machine's own files (a hive, its settings, a file of
// its drive, through a link too) is refused before the work, naming it,
// and the file stays; a file beside them in the root folder is the user's.
TEST(MachineRule, AnOutputAmongTheMachinesOwnFilesIsRefusedBeforeTheWork) {
  KeptMachine m;
  const std::string job =
      m.File("job.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Page1]\nText1=10,10,30,@1,HELLO\n").string();
  const std::string script = m.File("s.ini", "[Printer]\nName=P\nDriver=TLX-R102(KOVZ)\n[Step1]\nok\n").string();
  fs::create_directories(m.path + "/c/Users/Public");
  fs::create_symlink(m.path + "/registry/HKLM.reg", m.Beside(".link"));
  const struct {
    std::string program, args, output;
    const char* name;  // the machine's entry said; nullptr: written
  } rows[] = {
      /*0*/ {kKovprint, job + " -o ", m.path + "/registry/HKLM.reg", "registry/HKLM.reg"},
      /*1*/ {kKovprint, job + " -o ", m.path + ".link", "registry/HKLM.reg"},
      /*2*/ {kKovui, script + " -o ", m.path + "/machine.ini", "machine.ini"},
      /*3*/ {kKovui, "--render-template KOVZUI.dll:116 -o ", m.path + "/c/Users/Public/x.png", "c/Users/Public/x.png"},
      /*4*/ {kKovsetup, "--render intro -o ", m.path + "/spool/page.png", "spool/page.png"},
      /*5*/ {kKovui, script + " -o " + m.path + "/t.txt --shots ", m.path + "/locks", "locks"},
      /*6*/ {kKovprint, job + " -o ", m.path + "/label.kovz", nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::vector<std::string> before = State(m.path);
    const std::string hive = ReadFile(m.path + "/registry/HKLM.reg");
    const Outcome r = m.Run(rows[i].program, rows[i].args + rows[i].output);
    if (rows[i].name == nullptr) {
      EXPECT_EQ(r.code, 0) << "row " << i << ": " << r.err;
      EXPECT_NE(ReadFile(rows[i].output).find("^XA"), std::string::npos) << "row " << i;
      continue;
    }
    EXPECT_EQ(r.code, 3) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write " + rows[i].output + ": it is " + rows[i].name + " of the machine " + m.path),
              std::string::npos)
        << "row " << i << ": " << r.err;
    EXPECT_EQ(State(m.path), before) << "row " << i;
    EXPECT_EQ(ReadFile(m.path + "/registry/HKLM.reg"), hive) << "row " << i;
  }
  fs::remove(m.path + ".link");
}

// init makes a machine only where there is none: over a machine it changes
// nothing (a Chinese machine stays Chinese) and says how to start afresh.
TEST(MachineRule, InitOverAMachineIsRefusedAndChangesNothing) {
  KeptMachine m;
  Outcome r = m.Run(kKovmachine, "init --lang 2052 --acp 936");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> before = State(m.path);
  for (const char* args : {"init", "init --arch 0"}) {
    r = Plain(m, kKovmachine, m.Arg() + " " + args);
    EXPECT_EQ(r.code, 2) << args << ": " << r.err;
    EXPECT_EQ(r.err, "kovmachine: init: " + m.path + " is a machine already, and init changes no machine; to start "
                     "afresh, remove it (rm -rf " + m.path + ") and run init again\n")
        << args;
    EXPECT_EQ(State(m.path), before) << args;
  }
}

// A refused or failed init leaves no machine: its values are checked before
// the folder is made; a folder it cannot use (a link out of the root at a
// machine's entry, a read-only disk, a file for the root, a full disk) is
// named with why; and the settings file comes last, so the folder is no
// machine for the next command.
TEST(MachineRule, ARefusedOrFailedInitLeavesNoMachine) {
  KeptMachine m;
  const std::string outside = m.Beside(".outside"), root = m.path + "/new";
  const struct {
    const char* args;
    std::function<void()> plant;
    std::function<int(const std::string&)> run;  // nullptr: as it is
    int code;
    std::string said;  // ROOT the new folder
  } rows[] = {
      /*0*/ {"--arch 7", nullptr, nullptr, 2, "kovmachine: init: --arch 7: 0 (x86), 6 (Itanium) or 9 (x64)\n"},
      /*1*/ {"", [&] { fs::create_directories(root); fs::create_directory_symlink(outside, root + "/spool"); },
             nullptr, 3, "kovmachine: init: nothing was made: ROOT/spool cannot be used: a link"},
      /*2*/ {"", [&] { fs::create_directories(root); fs::create_symlink(outside + "/v.ini", root + "/versions.ini"); },
             nullptr, 3, "kovmachine: init: nothing was made: ROOT/versions.ini cannot be used: a link"},
      /*3*/ {"", [&] { std::ofstream(root) << "x"; }, nullptr, 3,
             "kovmachine: init: cannot make the machine in ROOT: not a folder\n"},
      /*4*/ {"", [&] { fs::create_directories(root); },
             [&](const std::string& c) { return small_disk::RunCommandOnReadOnly(root, c); }, 3,
             "kovmachine: init: nothing was made: ROOT cannot be used: Read-only file system\n"},
      /*5*/ {"", [&] { fs::create_directories(root); },
             [&](const std::string& c) { return small_disk::RunCommandOnSmallDisk(root, 8192, c + "; code=$?; ls " + root + " > " + m.path + "/ls.txt; exit $code"); },
             3, "kovmachine: init: cannot write ROOT/c/Windows/"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(outside, ec);
    fs::create_directories(outside);
    if (rows[i].plant) rows[i].plant();
    const std::string command = kKovmachine + " --root " + root + " init " + rows[i].args + " 2>" + m.path + "/err.txt";
    const int status = rows[i].run ? rows[i].run(command) : std::system(command.c_str());
    if (status < 0) {
      std::printf("row %zu skipped: no mount namespace here\n", i);
      continue;
    }
    const int code = rows[i].run ? status : WEXITSTATUS(status);
    std::string said = rows[i].said;
    for (std::size_t at; (at = said.find("ROOT")) != std::string::npos;) said.replace(at, 4, root);
    const std::string err = host_test::SaidOnError(m.path + "/err.txt");
    EXPECT_EQ(code, rows[i].code) << "row " << i << ": " << err;
    EXPECT_EQ(err.rfind(said, 0), 0u) << "row " << i << ": " << said << "\n" << err;
    if (i == 5) {
      EXPECT_NE(err.find(": No space left on device"), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(root + "/machine.ini")) << "row " << i;
    EXPECT_EQ(ReadFile(m.path + "/ls.txt").find("machine.ini"), std::string::npos) << "row " << i;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 0) << "row " << i;
    if (rows[i].code == 2) {
      EXPECT_FALSE(fs::exists(root)) << "row " << i;
    }
  }
  std::error_code ec;
  fs::remove_all(outside, ec);
}

// kovui --render-template with a mistyped root refuses it as every command
// does, and makes no folder.
TEST(MachineRule, ARenderTemplateOnAMistypedRootMakesNoFolder) {
  KeptMachine m;
  const std::string typo = m.path + "/typo";
  const Outcome r = Plain(m, kKovui, "--render-template KOVZUI.dll:116 --root " + typo + " -o " + m.path +
                                                   "/t.png");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err, "kovui: " + typo + ": not a machine folder (make one with kovmachine --root " + typo + " init)\n");
  EXPECT_FALSE(fs::exists(typo));
  EXPECT_FALSE(fs::exists(m.path + "/t.png"));
}

}  // namespace
