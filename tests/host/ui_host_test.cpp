// Unidrv's UI side with the real KOVZUI.dll loaded by path, and the commands
// kovui, kovmachine and kovprint --printer on one kept machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/printer/printer.h"
#include "core/property/pidx.h"
#include "host/print/job.h"
#include "host/unidrv/unidrv_host.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"
#include "tests/host/kept_machine.h"
#include "tests/host/runtime_printer.h"
#include "tests/support/on_terminal.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::Outcome;
using host_test::ReadFile;

// Runs a command line of the build with stdout and stderr captured.
Outcome Command(const std::string& program, const std::string& args) {
  const fs::path folder = test_support::NewTempFolder("ui_host");
  const fs::path base = folder / "command";
  const std::string command = program + " " + args + " >" + base.string() + ".out 2>" +
                              base.string() + ".err";
  const int status = std::system(command.c_str());
  Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(base.string() + ".out"),
              host_test::SaidOnError(base.string() + ".err")};
  fs::remove_all(folder);
  return run;
}

const std::string kKovui = KOVUI_PATH;
const std::string kKovprint = KOVPRINT_PATH;
const std::string kKovmachine = KOVMACHINE_PATH;

TEST(Kovui, DevcapsListTheDataFilesPapersThenTheUserPaper) {
  KeptMachine m;
  Outcome r = Command(kKovui, m.Arg() + " --printer 'Label 1' --driver 'TLX-R102(KOVZ)' --devcaps papernames");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "50x25mm");
  EXPECT_EQ(names.back(), "User defined");
  r = Command(kKovui, m.Arg() + " --printer 'Label 1' --devcaps papers");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "256\n");
  r = Command(kKovui, m.Arg() + " --printer 'Label 1' --devcaps maxextent");
  EXPECT_EQ(r.out, "1040 x 10100\n");
  r = Command(kKovmachine, m.Arg() + " list printers");
  ASSERT_EQ(r.code, 0) << r.err;
  // On a port the machine has: kovprint --printer without -o sends the job there.
  EXPECT_EQ(r.out, "Label 1\tTLX-R102(KOVZ)\tLPT1:\n");
  const std::string job = m.File("job.ini", "[Page1]\nText1=10,10,30,@1,HELLO\n").string();
  r = Command(kKovprint, m.Arg() + " --printer 'Label 1' " + job);
  ASSERT_EQ(r.code, 0) << r.err;
  r = Command(kKovmachine, m.Arg() + " port-data LPT1:");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("^FDHELLO"), std::string::npos) << r.out;
  r = Command(kKovmachine, m.Arg() + " list launches");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  r = Command(kKovmachine, m.Arg() + " list tables");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("kovmachine: list tables: no such list (printers, drivers, ", 0), 0u) << r.err;
}

// The README's two example jobs on printers whose preferences chose a
// paper: examples/preferences_job.ini prints on that paper,
// examples/printer_job.ini on its own 50 x 30 mm, each at the printer's own
// resolution, which its stored settings hold.
TEST(Kovui, TheExampleJobsPrintOnTheirPaperOrThePreferencesAtThePrintersResolution) {
  KeptMachine m;
  const struct {
    const char* model;
    const char* stored;  // PIDX_iYResolution
    const char* job;
    const char* width;
    const char* length;
  } rows[] = {
      /*0*/ {"TLX-R102(KOVZ)", "203\n", "preferences_job.ini", "^PW480", "^LL0320"},
      /*1*/ {"TLX-R102(KOVZ)", "203\n", "printer_job.ini", "^PW400", "^LL0240"},
      /*2*/ {"TLX-R114(300DPI)(KOVZ)", "300\n", "preferences_job.ini", "^PW709", "^LL0472"},
      /*3*/ {"TLX-R114(300DPI)(KOVZ)", "300\n", "printer_job.ini", "^PW591", "^LL0354"},
      /*4*/ {"TLX-R114(600DPI)(KOVZ)", "600\n", "preferences_job.ini", "^PW1417", "^LL0945"},
      /*5*/ {"TLX-R114(600DPI)(KOVZ)", "600\n", "printer_job.ini", "^PW1181", "^LL0709"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string printer = "'" + std::string(rows[i].model) + "'";
    Outcome r = Command(kKovui, m.Arg() + " --printer " + printer + " --driver " + printer +
                                    " --set PIDX_strFormName=60x40mm");
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    r = Command(kKovui, m.Arg() + " --printer " + printer + " --get PIDX_iYResolution");
    EXPECT_EQ(r.out, rows[i].stored) << "row " << i;
    const fs::path out = fs::path(m.path) / "job.kovz";
    r = Command(kKovprint, m.Arg() + " --printer " + printer + " " + std::string(KOV_SOURCE_DIR) + "/examples/" +
                               rows[i].job + " -o " + out.string());
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    const std::string stream = ReadFile(out);
    EXPECT_NE(stream.find(rows[i].width), std::string::npos) << "row " << i;
    EXPECT_NE(stream.find(rows[i].length), std::string::npos) << "row " << i;
  }
}

// A resolution other than the printer's model's is refused wherever it is
// given, as [Document] Resolution= is: the DEVMODE's two resolutions in
// kovui --set (nothing stored) and in a job's [Settings], on the printer or
// naming the model (exit 2, naming the model's resolution). The model's own
// passes, and the job prints at it.
TEST(Kovui, AResolutionOtherThanTheModelsIsRefusedInSetAndSettings) {
  KeptMachine m;
  const std::string p600 = "'TLX-R114(600DPI)(KOVZ)'", p203 = "'TLX-R102(KOVZ)'";
  for (const std::string& printer : {p600, p203}) {
    const Outcome r = Command(kKovui, m.Arg() + " --printer " + printer + " --driver " + printer + " --set PIDX_iCopies=1");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const fs::path job = fs::path(m.path) / "job.ini", out = fs::path(m.path) / "job.kovz";
  enum class Place { kSet, kSettingsOnPrinter, kSettingsNamingModel };
  const struct {
    Place place;
    const std::string& printer;
    const char* setting;
    const char* refusal;  // "": passes
  } rows[] = {
      /*0*/ {Place::kSet, p600, "PIDX_iYResolution=300", "allowed: 600, the resolution of the model TLX-R114(600DPI)(KOVZ)"},
      /*1*/ {Place::kSet, p600, "PIDX_iPrintQuality=300", "allowed: 600, the resolution of the model TLX-R114(600DPI)(KOVZ)"},
      /*2*/ {Place::kSet, p600, "PIDX_iPrintQuality=-4", "allowed: 600, the resolution of the model TLX-R114(600DPI)(KOVZ)"},
      /*3*/ {Place::kSet, p203, "PIDX_iYResolution=300", "allowed: 203, the resolution of the model TLX-R102(KOVZ)"},
      /*4*/ {Place::kSet, p600, "PIDX_iYResolution=600", ""},
      /*5*/ {Place::kSettingsOnPrinter, p600, "PIDX_iYResolution=300",
             "[Settings] PIDX_iYResolution: '300' is not allowed (allowed: 600, the resolution of the model "
             "TLX-R114(600DPI)(KOVZ))"},
      /*6*/ {Place::kSettingsOnPrinter, p600, "PIDX_iPrintQuality=300",
             "[Settings] PIDX_iPrintQuality: '300' is not allowed (allowed: 600, the resolution of the model "
             "TLX-R114(600DPI)(KOVZ))"},
      /*7*/ {Place::kSettingsNamingModel, p600, "PIDX_iYResolution=300",
             "[Settings] PIDX_iYResolution: '300' is not allowed (allowed: 600, the resolution of the model "
             "TLX-R114(600DPI)(KOVZ))"},
      /*8*/ {Place::kSettingsOnPrinter, p600, "PIDX_iPrintQuality=600", ""},
      /*9*/ {Place::kSettingsNamingModel, p600, "PIDX_iYResolution=600", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string& printer = rows[i].printer;
    const std::string key = std::string(rows[i].setting).substr(0, std::string(rows[i].setting).find('='));
    Outcome r;
    if (rows[i].place == Place::kSet) {
      r = Command(kKovui, m.Arg() + " --printer " + printer + " --set " + rows[i].setting);
    } else {
      std::ofstream(job) << (rows[i].place == Place::kSettingsNamingModel ? "[Printer]\nDriver=TLX-R114(600DPI)(KOVZ)\n" : "")
                         << "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Settings]\n" << rows[i].setting
                         << "\n[Page1]\nText1=10,10,30,@1,HELLO\n";
      fs::remove(out);
      r = Command(kKovprint, (rows[i].place == Place::kSettingsNamingModel ? "" : m.Arg() + " --printer " + printer) +
                                 " " + job.string() + " -o " + out.string());
    }
    if (*rows[i].refusal == '\0') {
      EXPECT_EQ(r.code, 0) << "row " << i << ": " << r.err;
      if (rows[i].place != Place::kSet) {
        EXPECT_NE(ReadFile(out).find("^PW1181"), std::string::npos) << "row " << i;
      }
    } else {
      EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
      EXPECT_NE(r.err.find(rows[i].refusal), std::string::npos) << "row " << i << ": " << r.err;
      EXPECT_FALSE(fs::exists(out)) << "row " << i;
    }
    // Nothing other than the model's is ever stored.
    r = Command(kKovui, m.Arg() + " --printer " + printer + " --get " + key);
    EXPECT_EQ(r.out, printer == p600 ? "600\n" : "203\n") << "row " << i;
  }
}

// A setting changed with kovui reaches the stream kovprint sends.
TEST(Kovui, SetDarknessThenPrintOnThePrinter) {
  KeptMachine m;
  const fs::path job = fs::path(m.path) / "job.ini";
  std::ofstream(job) << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                        "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n";
  Outcome r = Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)' --set PIDX_bDarkness=12");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Command(kKovui, m.Arg() + " --printer P --get 2002");
  EXPECT_EQ(r.out, "12\n");
  const fs::path out = fs::path(m.path) / "job.kovz";
  r = Command(kKovprint, m.Arg() + " --printer P " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(out).find("~SD12"), std::string::npos);

  // The job's own [Settings] are that job's: it prints with them, the
  // printer keeps what is stored; a value outside its rule prints nothing.
  std::ofstream(job, std::ios::app) << "[Settings]\nPIDX_bDarkness=20\nPIDX_bZip=0\n";
  r = Command(kKovprint, m.Arg() + " --printer P " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(out).find("~SD20"), std::string::npos);
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get PIDX_bDarkness").out, "12\n");
  std::ofstream(job, std::ios::app) << "PIDX_iCopies=0\n";
  fs::remove(out);
  r = Command(kKovprint, m.Arg() + " --printer P " + job.string() + " -o " + out.string());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("[Settings] PIDX_iCopies: '0' is not allowed (allowed: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get PIDX_bDarkness").out, "12\n");
}

// The rendering side sends text in the machine's ANSI code page: UTF-8 as
// always on a machine without the setting, GBK on a Chinese one.
TEST(Kovprint, TextFieldsInTheMachinesCodePage) {
  const struct {
    const char* setting;
    std::string bytes;
  } rows[] = {{"", "^FD\xE4\xB8\xAD\xE6\x96\x87"}, {"AnsiCodePage=936\n", "^FD\xD6\xD0\xCE\xC4"}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    if (rows[i].setting[0] != 0) std::ofstream(fs::path(m.path) / "machine.ini") << "[Machine]\n" << rows[i].setting;
    const fs::path job = fs::path(m.path) / "job.ini";
    std::ofstream(job) << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                          "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,\xE4\xB8\xAD\xE6\x96\x87\n";
    const fs::path out = fs::path(m.path) / "job.kovz";
    Outcome r = Command(kKovprint, m.Arg() + " " + job.string() + " -o " + out.string());
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    EXPECT_NE(ReadFile(out).find(rows[i].bytes), std::string::npos) << "row " << i;
  }
}

// The plug-in's log is in the machine's ANSI code page too, its lines and the
// log file's path alike: a job named in Chinese, logged under a Chinese folder
// name, on a machine made with code page 936 and on one without the setting.
TEST(Kovprint, TheLogIsInTheMachinesCodePage) {
  const struct {
    const char* init;
    std::string name;  // the document's name as the log holds it
  } rows[] = {{"init", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE7\xAD\xBE"},
              {"init --acp 936", "\xD6\xD0\xCE\xC4\xB1\xEA\xC7\xA9"}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_EQ(Command(kKovmachine, m.ForInit() + " " + rows[i].init).code, 0) << "row " << i;
    const fs::path job = fs::path(m.path) / "job.ini";
    // "中文标签" (Chinese label) as the job file's UTF-8.
    std::ofstream(job) << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nName=\xE4\xB8\xAD\xE6\x96\x87"
                          "\xE6\xA0\x87\xE7\xAD\xBE\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\n"
                          "Text1=10,10,30,@1,A\n";
    const fs::path out = fs::path(m.path) / "job.kovz";
    // The log folder "C:\日志" (logs).
    Outcome r = Command(kKovprint, m.Arg() + " " + job.string() + " -o " + out.string() +
                                       " --log 'C:\\\xE6\x97\xA5\xE5\xBF\x97'");
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    const fs::path log = fs::path(m.path) / "c" / "\xE6\x97\xA5\xE5\xBF\x97" / "TLX-R102(KOVZ)" / "DrvLog.log";
    ASSERT_TRUE(fs::is_regular_file(log)) << "row " << i;
    EXPECT_NE(ReadFile(log).find("[OEMStartDoc] Printer Driver Doc Name = " + rows[i].name),
              std::string::npos)
        << "row " << i << ": " << ReadFile(log);
  }
}

// The plug-in loads the log library by its path in the machine's ANSI code
// page, as LoadLibraryA takes it. Under a public documents folder named in
// Chinese, a 936 machine (and a UTF-8 one) loads it and logs; a 1252 machine
// cannot hold the folder's name, so the library is not found, and the job
// prints all the same, without a log.
TEST(Kovprint, TheLogLibraryLoadsByItsPathInTheMachinesCodePage) {
  const struct {
    const char* codePage;
    bool logs;
  } rows[] = {{"936", true}, {"65001", true}, {"1252", false}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    ASSERT_EQ(Command(kKovmachine, m.ForInit() + " init --acp " + rows[i].codePage).code, 0) << "row " << i;
    // "C:\Users\Public\文档" (documents).
    std::ofstream(fs::path(m.path) / "machine.ini", std::ios::app)
        << "CommonDocuments=C:\\Users\\Public\\\xE6\x96\x87\xE6\xA1\xA3\n";
    const fs::path job = fs::path(m.path) / "job.ini";
    std::ofstream(job) << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nName=Doc\nPaperWidthMm=50\n"
                          "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,A\n";
    const fs::path out = fs::path(m.path) / "job.kovz";
    Outcome r = Command(kKovprint, m.Arg() + " " + job.string() + " -o " + out.string() + " --log 'C:\\logs'");
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    EXPECT_NE(ReadFile(out).find("^FDA^FS"), std::string::npos) << "row " << i;
    const fs::path installed = fs::path(m.path) / "c" / "Users" / "Public" / "\xE6\x96\x87\xE6\xA1\xA3" /
                               "DrvLogSet" / "x64" / "Quillet.dll";
    EXPECT_TRUE(fs::is_regular_file(installed)) << "row " << i;
    const fs::path log = fs::path(m.path) / "c" / "logs" / "TLX-R102(KOVZ)" / "DrvLog.log";
    EXPECT_EQ(fs::is_regular_file(log), rows[i].logs) << "row " << i;
    if (rows[i].logs) {
      EXPECT_NE(ReadFile(log).find("[OEMStartDoc] Printer Driver Doc Name = Doc"), std::string::npos)
          << "row " << i << ": " << ReadFile(log);
    }
  }
}

TEST(Kovui, WrongInputAnswersAClearError) {
  const std::string kNameRule = "\nkovui: --printer: a printer name may not hold ',', '\\', '/', '!' or control "
                                "characters and has at most 220 characters\n";
  KeptMachine m;
  ASSERT_EQ(Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVA)' --get PIDX_bSpeed").code, 0);
  const struct {
    std::string args;
    int code;
    std::string message;
  } rows[] = {
      /* 0*/ {"--printer Q --get PIDX_bSpeed", 2, "no printer 'Q' in the machine (kovmachine --root "},
      /* 1*/ {"--printer P --get PIDX_bNothing", 2, "kovui: PIDX_bNothing: unknown property name 'PIDX_bNothing'"},
      /* 2*/ {"--printer P --set PIDX_bDarkness=300", 2, "'300' does not fit the property's 8 bits"},
      /* 3*/ {"--printer P --set PIDX_bDarkness=dark", 2, "'dark' is not a number"},
      /* 4*/ {"--printer P --set PIDX_bDarkness", 1, "kovui: --set needs PIDX_name=value\nusage: kovui"},
      /* 5*/ {"--printer P --get 2035", 2, "property 2035: the printer core refused it"},  // KOVZ-only id
      /* 6*/ {"--printer P --driver 'TLX-R102(KOVZ)' --get 2002", 2, "is a TLX-R102(KOVA), not a TLX-R102(KOVZ)"},
      /* 7*/ {"--printer P --devcaps bins", 2,
              "kovui: unknown capability 'bins' (papernames, papersize, papers, maxextent, minextent)\n"},
      /* 8*/ {"--printer P", 1, "kovui: one action: --render, --devcaps, --get or --set\nusage: kovui"},
      /* 9*/ {"--printer P --get 2002 --index x", 2, "kovui: --index: 'x' is not a record index (0 to 999)\n"},
      /*10*/ {"--printer Q --driver 'TLX-NONE(KOVZ)' --get 2002", 2, "\nkovui: --driver: unknown model 'TLX-NONE(KOVZ)'"},
      // Each value is checked by the rule a job's [Settings] value is checked by.
      /*11*/ {"--printer P --set PIDX_bDarkness=99", 2,
              "kovui: --set PIDX_bDarkness=99: '99' is not allowed (allowed: 255 (the printer's setting) or 0 to 30)\n"},
      // A mistyped name is answered as a job file's is; a record index in the
      // name as a job file writes it, given once.
      /*12*/ {"--printer P --get PIDX_bDarknes", 2, "unknown property name 'PIDX_bDarknes'; did you mean 'PIDX_bDarkness'"},
      /*13*/ {"--printer P --set PIDX_bDarknes=12", 2, "; did you mean 'PIDX_bDarkness'"},
      /*14*/ {"--printer P --index 3 --get PIDX_strBarCodeFontName[8]", 2,
              "kovui: PIDX_strBarCodeFontName[8]: the record index is given twice (--index 3)\n"},
      /*15*/ {"--printer P --get PIDX_strBarCodeFontName[8", 2, "kovui: PIDX_strBarCodeFontName[8: malformed table index\n"},
      // A name the spooler would not take is refused before the printer is
      // made: a control character, a backslash, more than 220 characters.
      /*16*/ {"--printer 'Q\x01R' --driver 'TLX-R102(KOVZ)' --get 2002", 2, kNameRule},
      /*17*/ {"--printer 'Back\\Office' --driver 'TLX-R102(KOVZ)' --get 2002", 2, kNameRule},
      /*18*/ {"--printer " + std::string(221, 'n') + " --driver 'TLX-R102(KOVZ)' --get 2002", 2, kNameRule},
      // A record index outside its table names the table's own records.
      /*19*/ {"--printer P --get 'PIDX_strBarCodeFontName[99]'", 2,
              "kovui: PIDX_strBarCodeFontName[99] (the index of a record of the barcode-font table): 99 is out of "
              "range (0 to 11)\n"},
      /*20*/ {"--printer P --get 'PIDX_strBarCodeFontName[-1]'", 2,
              "(the index of a record of the barcode-font table): -1 is out of range (0 to 11)\n"},
      /*21*/ {"--printer P --index 12 --get PIDX_strCMDFontName", 2,
              "kovui: --index 12 (the index of a record of the command-font table): 12 is out of range (0 to 11)\n"},
      /*22*/ {"--printer P --set 'PIDX_iHalftoneMethod[8]=1'", 2,
              "(the index of a record of the halftone-preset table): 8 is out of range (0 to 7)\n"},
      /*23*/ {"--printer P --get 'PIDX_bDarkness[1001]'", 2, "kovui: PIDX_bDarkness[1001] (index): 1001 is out of range (0 to 1000)\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    Outcome r = Command(kKovui, m.Arg() + " " + rows[i].args);
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    EXPECT_NE(("\n" + r.err).find(rows[i].message), std::string::npos) << "row " << i << ": " << r.err;
    EXPECT_EQ(r.err.find("kovui: kovui:"), std::string::npos) << "row " << i << ": " << r.err;
  }
  // Nothing refused was stored.
  const std::string darkness = Command(kKovui, m.Arg() + " --printer P --get PIDX_bDarkness").out;
  EXPECT_TRUE(darkness != "99\n" && darkness != "44\n") << darkness;
}

// Help goes to standard output and names every option and the exit codes;
// what needs a kept machine says so.
TEST(Kovui, HelpAndUsageMistakes) {
  Outcome r = Command(kKovui, "--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  for (const char* option : {"--root", "--printer", "--driver", "--render", "--devcaps", "--get", "--set", "--index",
                             "--lang", "-o", "--shots", "--runtime", "--render-template", "exit codes: 0 done; 1 usage"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_EQ(Command(kKovui, "-h").out, r.out);
  r = Command(kKovui, "--printer P --driver 'TLX-R102(KOVZ)' --set PIDX_bDarkness=12");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("kovui: --set needs --root DIR", 0), 0u) << r.err;
  r = Command(kKovui, "--printer 'Label 1' --get PIDX_bDarkness");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("without --root DIR the machine is a temporary one"), std::string::npos) << r.err;
}

// Every command: help on standard output naming its exit codes; a usage
// mistake exits 1 naming what is allowed; a printer that is gone points to
// the list of printers.
TEST(Commands, HelpAndMistakesAsAUserMeetsThem) {
  KeptMachine m;
  ASSERT_EQ(m.Run(kKovmachine, "init --arch 9").code, 0);
  const std::string job = m.File("job.ini", "[Page1]\nText1=10,10,30,@1,HELLO\n").string();
  const std::string kKovzview = KOVZVIEW_PATH;
  const struct {
    std::string command;
    int code;
    bool onStdout;
    std::string says;
  } rows[] = {
      /* 0*/ {kKovprint + " --help", 0, true, "exit codes: 0 done"},
      /* 1*/ {kKovmachine + " -h", 0, true, "exit codes: 0 done"},
      /* 2*/ {kKovzview + " --help", 0, true, "exit codes: 0 every graphic decoded"},
      /* 3*/ {kKovmachine + " " + m.Arg() + " list", 1, false,
              "kovmachine: list needs the list's name: printers, drivers"},
      /* 4*/ {kKovmachine + " " + m.Arg() + " init --arch 7", 2, false,
              "kovmachine: init: --arch 7: 0 (x86), 6 (Itanium) or 9 (x64)\n"},
      /* 5*/ {kKovprint + " --printer P " + job, 1, false, "kovprint: --printer needs --root DIR"},
      /* 6*/ {kKovprint + " " + m.Arg() + " --printer Gone " + job + " -o " + m.path + "/x", 2, false,
              "no printer 'Gone' in the machine " + m.path + " (kovmachine --root " + m.path + " list printers"},
      /* 7*/ {kKovprint + " " + job + " -o " + m.path + "/x", 2, false,
              "[Printer] Driver: missing (the model name; kovprint --models lists them)"},
      /* 8*/ {kKovzview + " --bogus", 1, false, "kovzview: unknown option --bogus\nusage: kovzview"},
      /* 9*/ {kKovui + " --help", 0, true, "exit codes: 0 done; 1 usage; 2 a wrong"},
      /*10*/ {kKovui + " --render-template KOVZUI.dll:1 --help", 0, true, "usage: kovui --render-template"},
      /*11*/ {kKovprint + " --bogus", 1, false, "kovprint: unknown option --bogus\nusage: kovprint"},
      /*12*/ {kKovui + " --printer P --bogus", 1, false, "kovui: unknown argument --bogus\nusage: kovui"},
      /*13*/ {kKovui + " --printer P --get 2002 --lang fr", 2, false, "kovui: --lang is en or zh, not 'fr'\n"},
      /*14*/ {kKovui + " --render-template KOVZUI.dll:x -o " + m.path + "/t.png", 2, false,
              "kovui: the template id must be a number from 1 to 65535, not \"x\"\n"},
      /*15*/ {kKovui + " --render-template KOVZUI.dll:1 --lang fr -o " + m.path + "/t.png", 2, false,
              "kovui: --lang is en or zh, not 'fr'\n"},
      /*16*/ {kKovmachine + " " + m.Arg() + " init --bogus", 1, false, "kovmachine: init: unknown option --bogus\nusage:"},
      /*17*/ {kKovmachine + " " + m.Arg() + " init --wow64", 1, false, "kovmachine: init: --wow64 needs a value\n"},
      /*18*/ {kKovmachine + " " + m.Arg() + " init --wow64 2", 2, false,
              "kovmachine: init: --wow64 2: a number from 0 to 1\n"},
      /*19*/ {kKovmachine + " " + m.Arg() + " init --product 4", 2, false,
              "kovmachine: init: --product 4: a number from 1 to 3\n"},
      /*20*/ {kKovmachine + " " + m.Arg() + " init --lang 65536", 2, false,
              "kovmachine: init: --lang 65536: a number from 1 to 65535\n"},
      /*21*/ {kKovmachine + " " + m.Arg() + " init --build -1", 2, false,
              "kovmachine: init: --build -1: a number from 0 to 4294967295\n"},
      /*22*/ {kKovmachine + " " + m.Arg() + " list tables", 2, false, "kovmachine: list tables: no such list ("},
      /*23*/ {kKovmachine + " " + m.Arg() + " usb add --model TLX-R102 --lang KOVZ --dpi 400", 2, false,
              "kovmachine usb: --dpi takes 203, 300 or 600, not \"400\"\n"},
      /*24*/ {kKovmachine + " " + m.Arg() + " lists", 1, false, "kovmachine: unexpected argument 'lists'\nusage:"},
      /*25*/ {kKovprint + " --models --bogus", 1, false, "kovprint: unknown option --bogus\nusage: kovprint"},
      /*26*/ {kKovprint + " --models " + job, 1, false, "kovprint: --models lists the models and prints no job\n"},
      /*27*/ {kKovprint + " --models", 0, true, "TLX-R102(KOVZ)"},
      // A mistyped model is answered with the closest names, as kovprint's.
      /*28*/ {kKovmachine + " " + m.Arg() + " usb add --model TLX-R1O2 --lang KOVZ --dpi 203", 2, false,
              "models; did you mean 'TLX-R102', "},
      /*29*/ {kKovprint + " " + m.File("index.ini", "[Printer]\nDriver=TLX-R102(KOVZ)\n[Settings]\n"
                                                    "PIDX_strBarCodeFontName[12]=QR\n").string() + " -o " + m.path + "/x",
              2, false, "[Settings] PIDX_strBarCodeFontName[12] (the index of a record of the barcode-font table): "
                        "12 is out of range (0 to 11)\n"},
      // --index takes up to three digits: the table's range judges them.
      /*30*/ {kKovui + " --printer P --driver \"TLX-R102(KOVZ)\" --index 100 --get PIDX_strBarCodeFontName", 2, false,
              "kovui: --index 100 (the index of a record of the barcode-font table): 100 is out of range (0 to 11)\n"},
      /*31*/ {kKovui + " --printer P --index 1000 --get PIDX_strBarCodeFontName", 2, false,
              "kovui: --index: '1000' is not a record index (0 to 999)\n"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Outcome r = Command(rows[i].command, "");
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    EXPECT_NE((rows[i].onStdout ? r.out : r.err).find(rows[i].says), std::string::npos)
        << "row " << i << ": " << r.out << r.err;
    if (rows[i].onStdout) {
      EXPECT_EQ(r.err, "") << "row " << i;
    }
  }
}

// kovmachine's help names the languages and resolutions usb add takes: each
// value it lists is taken (with a name a printer reports, which needs both),
// as is a model's whole name without either; a value next to them is
// refused naming the same values.
TEST(Commands, KovmachineHelpNamesWhatUsbAddTakes) {
  KeptMachine m;
  ASSERT_EQ(m.Run(kKovmachine, "init --arch 9").code, 0);
  const std::string help = Command(kKovmachine, "--help").out;
  const auto listed = [&](const std::string& option) {
    const std::size_t at = help.find("[" + option + " ");
    EXPECT_NE(at, std::string::npos) << option << " is not in the help:\n" << help;
    if (at == std::string::npos) return std::vector<std::string>();
    const std::size_t from = at + option.size() + 2;
    std::vector<std::string> values;
    std::istringstream in(help.substr(from, help.find(']', from) - from));
    for (std::string v; std::getline(in, v, '|');) values.push_back(v);
    return values;
  };
  const std::vector<std::string> languages = listed("--lang"), dpis = listed("--dpi");
  ASSERT_FALSE(languages.empty());
  ASSERT_FALSE(dpis.empty());
  const auto prose = [](const std::vector<std::string>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
      text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
    return text;
  };
  for (const std::string& language : languages)
    for (const std::string& dpi : dpis) {
      const Outcome r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang " + language + " --dpi " + dpi);
      EXPECT_EQ(r.code, 0) << language << " " << dpi << ": " << r.err;
    }
  Outcome r = m.Run(kKovmachine, "usb add --model 'TLX-R114(600DPI)(KOVZ)'");
  EXPECT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang KOVX --dpi " + dpis.front());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "kovmachine usb: --lang takes " + prose(languages) + ", not \"KOVX\"\n");
  for (const char* dpi : {"150", "1200"}) {
    r = m.Run(kKovmachine, "usb add --model TLX-R102 --lang " + languages.front() + " --dpi " + dpi);
    EXPECT_EQ(r.code, 2) << dpi;
    EXPECT_EQ(r.err, "kovmachine usb: --dpi takes " + prose(dpis) + ", not \"" + dpi + "\"\n");
  }
}

// A QR barcode font defined as the README shows it, record indexes written
// as a job file's [Settings] writes them, and a job printing with it.
TEST(Kovui, BarcodeFontDefinedWithRecordIndexesInTheNames) {
  KeptMachine m;
  const std::string printer = m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)'";
  for (const char* setting : {"PIDX_bBarCodeFontNumber=9", "PIDX_bBarcodeType[8]=24", "PIDX_bXDimensions[8]=5",
                              "PIDX_strBarCodeFontName[8]=QR"}) {
    const Outcome r = Command(kKovui, printer + " --set '" + setting + "'");
    ASSERT_EQ(r.code, 0) << setting << ": " << r.err;
  }
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get 'PIDX_strBarCodeFontName[8]'").out, "QR\n");
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --index 8 --get PIDX_bBarcodeType").out, "24\n");
  const std::string job = m.File("qr.ini", "[Page1]\nText1=20,20,100,#QR,HELLO\n").string();
  const Outcome r = Command(kKovprint, m.Arg() + " --printer P " + job + " -o -");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("^BQ"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HELLO"), std::string::npos) << r.out;
}

// ---- Scripted sessions (kovui SCRIPT.ini) ----------------------------------------

std::string Script(const KeptMachine& m, const std::string& name, const std::string& steps,
                   const std::string& sheet = "Kind=document\nHost=explorer.exe\nHelper=core\n",
                   const std::string& model = "TLX-R102(KOVZ)") {
  const fs::path path = fs::path(m.path) / (name + ".ini");
  std::ofstream(path) << "[Printer]\nName=P\nDriver=" << model << "\n[Sheet]\n" << sheet << steps;
  return path.string();
}

// On a Chinese machine the sheet's frame is Windows' own in Chinese: its
// caption (the printer's name, then 打印首选项 or 属性) and its buttons,
// whatever language the driver's pages are in.
TEST(KovuiScript, AChineseMachineFramesTheSheetInChinese) {
  const struct {
    const char* kind;
    const char* caption;
  } rows[] = {
      {"document", "sheet \"P 打印首选项\" (explorer.exe"},
      {"device", "sheet \"P 属性\" (explorer.exe"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    Outcome r = Command(kKovmachine, m.ForInit() + " init --lang 2052 --acp 936");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string script =
        Script(m, "frame", "[Step1]\nclick=?\n",
               std::string("Kind=") + rows[i].kind + "\nHost=explorer.exe\nHelper=core\n");
    const fs::path transcript = fs::path(m.path) / "frame.txt";
    r = Command(kKovui, script + " " + m.Arg() + " -o " + transcript.string());
    const std::string t = ReadFile(transcript) + r.out + r.err;
    EXPECT_NE(t.find(rows[i].caption), std::string::npos) << "row " << i << "\n" << t;
  }
}

// A session switches the driver's pages to Chinese and applies; the stored
// DEVMODE keeps every other setting, and kovprint prints with it.
TEST(KovuiScript, ASessionAppliesAndKovprintPrintsWithTheStoredSettings) {
  KeptMachine m;
  Outcome r = Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)' --set PIDX_bDarkness=12");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string script = Script(m, "switch",
                                    "[Step1]\ntab=Language\n[Step2]\npick=IDC_LANGUAGE_COMBO_SETTING,Chinese\n"
                                    "[Step3]\napply\n[Step4]\nshot=after\n[Step5]\nok\n");
  const fs::path transcript = fs::path(m.path) / "switch.txt";
  r = Command(kKovui, script + " " + m.Arg() + " -o " + transcript.string() + " --shots " + m.path + "/shots");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(transcript);
  const char* expected[] = {
      "sheet \"P Printing Preferences\" (explorer.exe, helper core): Page Setup | Advanced | Dithering | "
      "Barcode Fonts | Custom Commands | Command Fonts | Import/Export | Tools | Language | Version",
      "[Step2] pick=IDC_LANGUAGE_COMBO_SETTING,Chinese\n  property written PIDX_bLanguage (2014): 1 -> 0\n"
      "  PSM_CHANGED (page 9)\n[Step3] apply\n",
      // Each write as it is made, one that changes nothing too.
      "  property written PIDX_iPaperSize (3001): 264 -> 264\n",
      "  SET_RESULT to the plug-in: CPSUI_OK, its answer 1\n  Apply: the DEVMODE stored as the user's (level 9)\n",
      "[Step5] ok\n",
      "  document sheet DESTROY\n",
      "stored DEVMODE (the user's, level 9): ",
      "  PIDX_bDarkness (2002): 12 (default ",
      "  PIDX_bLanguage (2014): 0 (default 1)\n",
  };
  for (const char* line : expected) EXPECT_NE(t.find(line), std::string::npos) << line << "\n---\n" << t;
  EXPECT_TRUE(fs::exists(fs::path(m.path) / "shots" / "after.png"));
  r = Command(kKovui, m.Arg() + " --printer P --get PIDX_bLanguage");
  EXPECT_EQ(r.out, "0\n");

  const fs::path job = fs::path(m.path) / "job.ini";
  std::ofstream(job) << "[Printer]\nDriver=TLX-R102(KOVZ)\n[Document]\nPaperWidthMm=50\n"
                        "PaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n";
  const fs::path out = fs::path(m.path) / "job.kovz";
  r = Command(kKovprint, m.Arg() + " --printer P " + job.string() + " -o " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(out).find("~SD12"), std::string::npos);
}

// A write is one line as it is made: the DEVMODE comparison that follows
// does not list it a second time, neither a setting outside the tables
// written with index 1 (through Unidrv's core helper, as kovui publishes
// it) nor a table's record written with its own index.
TEST(KovuiScript, AWriteIsListedOnce) {
  const struct {
    const char* steps;
    std::vector<std::string> written;
  } rows[] = {
      /* 0*/ {"[Step1]\ntab=Dithering\n[Step2]\npick=IDC_DITHER_LIST_PRESUPPORT,Curve Chart\n",
              {"PIDX_bColorMode (2009): 0 -> 2\n", "PIDX_strPresetName[3] (44012):  -> Curve Chart\n"}},
      /* 1*/ {"[Step1]\npick=IDC_STOCKS_COMBO_ORIENTATION,#1\n", {"PIDX_iOrientation (3000): 1 -> 2\n"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script = Script(m, "helper", rows[i].steps);
    Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    const std::string t = ReadFile(fs::path(m.path) / "t.txt");
    for (const std::string& change : rows[i].written) {
      EXPECT_NE(t.find("  property written " + change), std::string::npos) << "row " << i << ":\n" << t;
      EXPECT_EQ(t.find("  property " + change), std::string::npos) << "row " << i << ":\n" << t;
    }
  }
}

// A scripted click is a click: the focus moves to the button first, so the
// copies typed on the KOVA advanced page (stored when the field is left)
// are written before the click acts, and the next job prints them.
TEST(KovuiScript, AClickMovesTheFocusFirst) {
  struct Row {
    const char* steps;
    const char* step;   // the step the copies are written in
    const char* after;  // what comes after the write
  };
  const Row rows[] = {
      /* 0*/ {"[Step3]\napply\n", "[Step3] apply\n", "Apply: the DEVMODE stored"},
      /* 1*/ {"[Step3]\nok\n", "[Step3] ok\n", "OK: the DEVMODE stored"},
      /* 2*/ {"[Step3]\nclick=1241\n[Step4]\napply\n", "[Step3] click=1241\n", "[Step4] apply\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script = Script(m, "copies", std::string("[Step1]\ntab=Advanced\n[Step2]\ntype=1380,3\n") +
                                      rows[i].steps, "Kind=document\n", "TLX-R102(KOVA)");
    Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    const std::string t = ReadFile(fs::path(m.path) / "t.txt");
    const std::size_t step = t.find(rows[i].step);
    const std::size_t write = t.find("  property written PIDX_iCopies (3005): 1 -> 3\n");
    ASSERT_NE(write, std::string::npos) << "row " << i << ":\n" << t;
    EXPECT_LT(step, write) << "row " << i << ":\n" << t;
    EXPECT_LT(write, t.find(rows[i].after, step)) << "row " << i << ":\n" << t;
    EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get PIDX_iCopies").out, "3\n") << "row " << i;
    // The job names no model: it prints on the printer's.
    const fs::path job = m.File("job.ini", "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n"
                                           "[Page1]\nText1=10,10,30,@1,HELLO\n");
    const fs::path out = fs::path(m.path) / "job.kova";
    r = Command(kKovprint, m.Arg() + " --printer P " + job.string() + " -o " + out.string());
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    EXPECT_NE(ReadFile(out).find("Q0003"), std::string::npos) << "row " << i;
  }
}

// Controls inside a dialog's sub-page are reachable by id: the ratio list
// of the barcode font dialog's 1D parameters.
TEST(KovuiScript, AControlOnADialogsSubPageIsReachable) {
  KeptMachine m;
  const std::string script = Script(m, "nested",
                                    "[Step1]\ntab=Barcode Fonts\n[Step2]\nclick=1194\n[Step3]\npick=1141,CODE39\n"
                                    "[Step4]\npick=1161,#1\n[Step5]\ncancel\n[Step6]\ncancel\n");
  Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(fs::path(m.path) / "t.txt");
  EXPECT_NE(t.find("  dialog \"Define Barcode Font\" opens\n[Step3] pick=1141,CODE39\n[Step4] pick=1161,#1\n"
                   "[Step5] cancel\n"),
            std::string::npos)
      << t;
}

TEST(KovuiScript, CancelLeavesTheStoredDevModeAsItWas) {
  KeptMachine m;
  Outcome r = Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)' --set PIDX_bDarkness=7");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path user = fs::path(m.path);
  const std::string script = Script(m, "cancel",
                                    "[Step1]\ntab=Language\n[Step2]\npick=IDC_LANGUAGE_COMBO_SETTING,#1\n"
                                    "[Step3]\npick=IDC_LANGUAGE_COMBO_SETTING,#0\n[Step4]\ncancel\n");
  const fs::path transcript = user / "cancel.txt";
  r = Command(kKovui, script + " " + m.Arg() + " -o " + transcript.string());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(transcript);
  EXPECT_NE(t.find("[Step4] cancel\n  cancelled: nothing stored\n  document sheet DESTROY\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("stored as"), std::string::npos) << t;
  EXPECT_NE(t.find("  PIDX_bDarkness (2002): 7 (default "), std::string::npos) << t;
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get PIDX_bLanguage").out, "1\n");
  EXPECT_EQ(Command(kKovui, m.Arg() + " --printer P --get PIDX_bDarkness").out, "7\n");
}

// A step the script's text, or the plug-in the printer would be made with,
// shows cannot be done is refused before anything is made: no transcript,
// no printer. One that needs the open sheet to be judged fails as it comes,
// the transcript ending with its error and the run saying what it made.
TEST(KovuiScript, AStepThatCannotBeDoneIsNamed) {
  struct Row {
    const char* steps;
    const char* model;
    const char* message;
    bool beforeAnyChange;
  };
  const Row rows[] = {
      /* 0*/ {"[Step1]\nclick=9999\n", "TLX-R102(KOVZ)", "[Step1] click=9999: no control 9999 on the page \"Page Setup\"",
              false},
      /* 1*/ {"[Step1]\nclick=IDC_NO_SUCH\n", "TLX-R102(KOVZ)",
              "[Step1] click=IDC_NO_SUCH: no page or dialog of the printer's sheets has a control \"IDC_NO_SUCH\"", true},
      /* 2*/ {"[Step1]\ntab=Paper\n", "TLX-R102(KOVZ)",
              "[Step1] tab=Paper: no sheet of the printer has a tab \"Paper\"; did you mean 'Custom Paper' or "
              "'Paper/Quality'? (nothing was made)\n",
              true},
      /* 3*/ {"[Step1]\njump\n", "TLX-R102(KOVZ)", "[Step1] jump: unknown action", true},
      /* 4*/ {"[Step1]\napply\n[Step3]\nok\n", "TLX-R102(KOVZ)", "[Step3]: steps are numbered from Step1 without gaps", true},
      /* 5*/ {"[Step1]\ntab=Language\n[Step2]\npick=IDC_LANGUAGE_COMBO_SETTING,Klingon\n", "TLX-R102(KOVZ)",
              "the list has no entry \"Klingon\" (entries: \"Chinese\", \"English\"; by index #0 to #1)", false},
      /* 6*/ {"[Step1]\ntab=Version\n[Step2]\nclick=IDC_VERSION_STATIC_VER7\n", "RQ301",
              "[Step2] click=IDC_VERSION_STATIC_VER7: the control is hidden", false},
      /* 7*/ {"[Step1]\nkey=F13\n", "TLX-R102(KOVZ)", "[Step1] key=F13: unknown key", true},
      /* 8*/ {"[Step1]\nfile=/tmp/lab.drvs\n", "TLX-R102(KOVZ)",
              "[Step1] file=/tmp/lab.drvs: not a path of the machine: file dialogs take machine paths (a drive "
              "path such as C:\\Users\\Public\\settings.drvs)",
              true},
      /* 9*/ {"[Step1]\nfile=lab.drvs,1\n", "TLX-R102(KOVZ)", "[Step1] file=lab.drvs,1: not a path of the machine", true},
      // A tab some sheet has, not this one (Unidrv's own, which the plug-in
      // hides), and a value out of a list: judged on the sheet.
      /*10*/ {"[Step1]\ntab=Paper/Quality\n", "TLX-R102(KOVZ)",
              "[Step1] tab=Paper/Quality: the sheet has no tab \"Paper/Quality\" (tabs: \"Page Setup\", \"Advanced\", "
              "\"Dithering\", \"Barcode Fonts\", \"Custom Commands\", \"Command Fonts\", \"Import/Export\", \"Tools\", "
              "\"Language\", \"Version\")",
              false},
      /*11*/ {"[Step1]\ntab=Advanced\n[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,31\n", "TLX-R102(KOVZ)",
              "[Step2] pick=IDC_ADVANCED_COMBO_DARKNESS,31: the list has no entry \"31\"", false},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script = Script(m, "bad", rows[i].steps, "Kind=document\n", rows[i].model);
    Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find(rows[i].message), std::string::npos) << "row " << i << ": " << r.err;
    const std::string made = "kovui: the failed run added and left: the printer \"P\", the printer driver \"" +
                             std::string(rows[i].model) + "\"\n";
    if (rows[i].beforeAnyChange) {
      EXPECT_FALSE(fs::exists(fs::path(m.path) / "t.txt")) << "row " << i;
      EXPECT_EQ(Command(kKovmachine, m.Arg() + " list printers").out, "") << "row " << i;
      EXPECT_EQ(r.err.find("the failed run"), std::string::npos) << "row " << i << ": " << r.err;
    } else {
      EXPECT_NE(ReadFile(fs::path(m.path) / "t.txt").find("error: "), std::string::npos) << "row " << i;
      EXPECT_NE(r.err.find(made), std::string::npos) << "row " << i << ": " << r.err;
    }
  }
}

// A script that is not there is said on standard error alone, before the
// output is looked at: no transcript is written (standard output stays
// empty), and an output no process reads does not hide the reason.
TEST(KovuiScript, AMissingScriptWritesNothing) {
  KeptMachine m;
  const std::string missing = m.path + "/nofile.ini";
  ASSERT_EQ(::mkfifo((m.path + "/fifo").c_str(), 0600), 0);
  for (const std::string& output : {" -o " + m.path + "/t.txt", std::string(), " -o " + m.path + "/fifo"}) {
    const Outcome r = Command(kKovui, missing + " " + m.Arg() + output);
    EXPECT_EQ(r.code, 2) << output << ": " << r.err;
    EXPECT_EQ(r.err, "kovui: " + missing + ": no such script file\n") << output;
    EXPECT_EQ(r.out, "") << output;
    EXPECT_FALSE(fs::exists(m.path + "/t.txt")) << output;
  }
}

// A misspelt key of [Printer] or [Sheet] is refused with the closest key
// before anything is changed: no printer is made, nothing is stored.
TEST(KovuiScript, AnUnknownKeyIsRefusedWithTheClosestBeforeAnyChange) {
  const struct {
    const char* printer;
    const char* sheet;
    const char* message;
  } rows[] = {
      /* 0*/ {"Name=P\nDriver=TLX-R102(KOVZ)\n", "Knd=device\n", "bad.ini [Sheet] Knd: unknown key; did you mean 'Kind'?"},
      /* 1*/ {"Name=P\nDriver=TLX-R102(KOVZ)\n", "Langauge=zh\n",
              "bad.ini [Sheet] Langauge: unknown key; did you mean 'Language'?"},
      /* 2*/ {"Name=P\nDrver=TLX-R102(KOVZ)\n", "", "bad.ini [Printer] Drver: unknown key; did you mean 'Driver'?"},
      /* 3*/ {"Name=P\nDriver=TLX-R102(KOVZ)\nColour=red\n", "",
              "bad.ini [Printer] Colour: unknown key (the keys are Name, Driver, Port)"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const fs::path script = fs::path(m.path) / "bad.ini";
    std::ofstream(script) << "[printer]\n" << rows[i].printer << "[SHEET]\n" << rows[i].sheet << "[Step1]\napply\n";
    const Outcome r = Command(kKovui, script.string() + " " + m.Arg() + " -o " + m.path + "/t.txt");
    EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find(rows[i].message), std::string::npos) << "row " << i << ": " << r.err;
    EXPECT_EQ(Command(kKovmachine, m.Arg() + " list printers").out, "") << "row " << i;
  }
}

// A pick names an entry by its text (in any case), or by its index only as
// "#N": a number is a text like any other, so "31" in the darkness list
// (entries "Default", "0" ... "30") is refused with the entries, never taken
// as the 32nd entry, and nothing is written. Either script form, ID,TEXT or
// ID:TEXT, and key names in any case.
TEST(KovuiScript, APickNamesAnEntryByItsTextOrAsHashN) {
  const struct {
    const char* steps;
    int code;
    const char* said;  // in the transcript, or on standard error for exit 2
  } rows[] = {
      /* 0*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,31\n", 2,
              "[Step2] pick=IDC_ADVANCED_COMBO_DARKNESS,31: the list has no entry \"31\" (entries: \"Default\", \"0\", "
              "\"1\", "},
      /* 1*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,31\n", 2, "\"29\", \"30\"; by index #0 to #31)\n"},
      /* 2*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS:#31\n", 0, "PIDX_bDarkness (2002): 255 -> 30\n"},
      /* 3*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS:12\n", 0, "PIDX_bDarkness (2002): 255 -> 12\n"},
      /* 4*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,#0\n", 0, "every driver setting is the printer's default\n"},
      /* 5*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,#32\n", 2, "the list has no entry \"#32\" (entries: "},
      /* 6*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,#-1\n", 2, "the list has no entry \"#-1\" (entries: "},
      /* 7*/ {"[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS\n", 2, "write it as pick=ID,TEXT or pick=ID:TEXT"},
      /* 8*/ {"[Step2]\ntab=Language\n[Step3]\npick=IDC_LANGUAGE_COMBO_SETTING:chinese\n", 0,
              "PIDX_bLanguage (2014): 1 -> 0\n"},
      /* 9*/ {"[Step2]\ntype=IDC_ADVANCED_EDIT_COPY:3\n[Step3]\nok\n", 0, ", copies 3\n"},
      /*10*/ {"[Step2]\ntype=IDC_ADVANCED_EDIT_COPY,3\n[Step3]\nkey=esc\n", 0, ", copies 1\n"},
      /*11*/ {"[Step2]\nkey=ESCAPE\n", 0, "  document sheet DESTROY\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script = Script(m, "pick", std::string("[Step1]\ntab=Advanced\n") + rows[i].steps);
    const Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    const std::string said = rows[i].code == 0 ? ReadFile(fs::path(m.path) / "t.txt") : r.err;
    EXPECT_NE(said.find(rows[i].said), std::string::npos) << "row " << i << ":\n" << said;
    if (rows[i].code != 0) {
      EXPECT_EQ(ReadFile(fs::path(m.path) / "t.txt").find("property written"), std::string::npos) << "row " << i;
    }
  }
}

// A tab's title in either language names the page, as --render takes it, so
// a script runs on a machine of the other language; the sheet looked at
// aside for the other language's titles leaves nothing in the transcript.
TEST(KovuiScript, ATabByItsTitleInEitherLanguage) {
  const struct {
    const char* language;
    const char* steps;
    int code;
    const char* said;
  } rows[] = {
      /* 0*/ {"zh", "[Step1]\ntab=Tools\n[Step2]\ntab=Version\n", 0,
              "[Step1] tab=Tools\n  tab 8 \"工具\"\n[Step2] tab=Version\n  tab 10 \"版本\"\nend of script"},
      /* 1*/ {"en", "[Step1]\ntab=语言\n[Step2]\npick=IDC_LANGUAGE_COMBO_SETTING,Chinese\n", 0,
              "[Step1] tab=语言\n  tab 9 \"Language\"\n[Step2] pick=IDC_LANGUAGE_COMBO_SETTING,Chinese\n"
              "  property written PIDX_bLanguage (2014): 1 -> 0\n  PSM_CHANGED (page 9)\nend of script"},
      /* 2*/ {"zh", "[Step1]\ntab=tools\n", 0, "[Step1] tab=tools\n  tab 8 \"工具\"\n"},
      /* 3*/ {"zh", "[Step1]\ntab=Paper/Quality\n", 2,
              "[Step1] tab=Paper/Quality: the sheet has no tab \"Paper/Quality\" (tabs: \"页面设置\", "},
      // The sheet looked at aside leaves this one's paper list whole.
      /* 4*/ {"zh", "[Step1]\ntab=Tools\n[Step2]\ntab=1\n[Step3]\npick=IDC_STOCKS_COMBO_STOCKNAME,50x30mm\n", 0,
              "[Step3] pick=IDC_STOCKS_COMBO_STOCKNAME,50x30mm\n  PSM_CHANGED (page 1)\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script =
        Script(m, "tabs", rows[i].steps, std::string("Kind=document\nLanguage=") + rows[i].language + "\n");
    const Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    const std::string t = ReadFile(fs::path(m.path) / "t.txt");
    EXPECT_NE(t.find(rows[i].said), std::string::npos) << "row " << i << ":\n" << t;
    if (rows[i].code == 0) {
      EXPECT_EQ(testsupport::Occurrences(t, "document sheet DESTROY"), 1) << "row " << i << ":\n" << t;
    }
  }
}

// Without -o on a terminal the transcript and standard error share the
// screen: a failed step is said once, on standard error (into a file or a
// pipe the transcript keeps its "error:" line, as the test above checks).
TEST(KovuiScript, AFailedStepOnATerminalIsSaidOnce) {
  KeptMachine m;
  const std::string script = Script(m, "bad", "[Step1]\nclick=9999\n");
  const testsupport::Screen screen = testsupport::OnTerminal(kKovui + " " + script + " " + m.Arg());
  EXPECT_EQ(screen.code, 2) << screen.text;
  EXPECT_EQ(testsupport::Occurrences(screen.text, "click=9999: no control 9999"), 1) << screen.text;
  EXPECT_NE(screen.text.find("kovui: "), std::string::npos) << screen.text;
  EXPECT_NE(screen.text.find("[Step1] click=9999\r\n"), std::string::npos) << screen.text;
}

// A control is named as the page's texts name it, also where its template
// numbers it without a name (the darkness list 1386 beside the label
// IDC_ADVANCED_STATIC_DARKNESS); a name the page does not have (another
// page's) is answered with the page's controls. The transcript goes to
// standard output with "-o -" and without -o.
TEST(KovuiScript, ControlsByTheNamesTheirTextsGive) {
  const std::string steps = "[Step1]\ntab=Advanced\n[Step2]\npick=IDC_ADVANCED_COMBO_DARKNESS,13\n"
                            "[Step3]\ntype=IDC_ADVANCED_EDIT_COPY,3\n[Step4]\nclick=IDC_STOCKS_BUTTON_ADDFORM\n";
  for (const char* output : {" -o -", ""}) {
    KeptMachine m;
    const std::string script = Script(m, "names", steps);
    const Outcome r = Command("cd " + m.path + " && " + kKovui, script + " " + m.Arg() + output);
    EXPECT_EQ(r.code, 2) << output << ": " << r.err;
    EXPECT_NE(r.out.find("[Step2] pick=IDC_ADVANCED_COMBO_DARKNESS,13\n  property written PIDX_bDarkness (2002): 255 -> 13\n"),
              std::string::npos) << output << ":\n" << r.out;
    EXPECT_NE(r.out.find("[Step4] click=IDC_STOCKS_BUTTON_ADDFORM\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(fs::path(m.path) / "-")) << output;
    for (const char* line : {"[Step4] click=IDC_STOCKS_BUTTON_ADDFORM: no control IDC_STOCKS_BUTTON_ADDFORM on the page "
                             "\"Advanced\"; its controls (id, name, kind, text):\n",
                             "\n  1386  IDC_ADVANCED_COMBO_DARKNESS  ComboBox  \"13\"\n",
                             "\n  1380  IDC_ADVANCED_EDIT_COPY  Edit  \"3\"\n",
                             "\n  1381  -  msctls_updown32  \"\" (hidden)\n",
                             "\n  1385  IDC_ADVANCED_STATIC_DARKNESS  Static  \"Darkness:\"\n"})
      EXPECT_NE(r.err.find(line), std::string::npos) << output << ": " << line << "\n" << r.err;
  }
}

// A field or list the string table leaves unnamed is named from the label on
// its left (IDC_X_STATIC_Y: IDC_X_EDIT_Y, IDC_X_COMBO_Y), so changing the
// paper or an offset takes no number; a table name is of a control only
// when its kind word, as a word, is the control's kind (the custom paper
// dialog's IDC_EDIT_STOCKS_BUTTON_SAVE is a button, not an edit).
TEST(KovuiScript, ControlsAreNamedFromTheirLabels) {
  const struct {
    const char* steps;  // the last one lists the window's controls
    std::vector<const char*> lines;
  } rows[] = {
      /* 0*/ {"[Step1]\npick=IDC_STOCKS_COMBO_STOCKNAME,User defined\n[Step2]\ntype=IDC_STOCKS_EDIT_WIDTH,50\n"
              "[Step3]\nclick=?\n",
              {"\n  1333  IDC_STOCKS_COMBO_STOCKNAME  ComboBox  \"User defined\"\n",
               "\n  1089  IDC_STOCKS_EDIT_WIDTH  Edit  \"50\"\n", "\n  1026  IDC_STOCKS_EDIT_HEIGHT  Edit  ",
               "\n  1130  IDC_STOCKS_EDIT_LEFT  Edit  \"0.00\" (disabled)\n", "\n  1133  IDC_STOCKS_EDIT_RIGHT  Edit  ",
               "\n  1136  IDC_STOCKS_EDIT_TOP  Edit  ", "\n  1137  IDC_STOCKS_EDIT_BOTTOM  Edit  ",
               "\n  1363  IDC_STOCKS_BUTTON_EDITFORM  Button  "}},
      /* 1*/ {"[Step1]\ntab=Advanced\n[Step2]\ntype=IDC_ADVANCED_EDIT_TOP,1.5\n[Step3]\nclick=?\n",
              {"\n  1055  IDC_ADVANCED_EDIT_TOP  Edit  \"1.5\"\n", "\n  1056  IDC_ADVANCED_EDIT_TEAROFF  Edit  \"0.00\"\n",
               "\n  1057  IDC_ADVANCED_EDIT_LEFTPOSITION  Edit  \"0.00\"\n",
               "\n  1241  IDC_ADVANCED_CHECK_TOP  Button  \"Default\"\n"}},
      /* 2*/ {"[Step1]\nclick=IDC_STOCKS_BUTTON_ADDFORM\n[Step2]\ntype=IDC_EDIT_STOCKS_EDIT_FORMNAME,Tag\n"
              "[Step3]\nclick=?\n",
              {"\n  1340  IDC_EDIT_STOCKS_EDIT_FORMNAME  Edit  \"Tag\"\n",
               "\n  1365  IDC_EDIT_STOCKS_BUTTON_SAVE  Button  \"Save\"\n",
               "\n  1366  IDC_EDIT_STOCKS_BUTTON_CANCEL  Button  \"Cancel\"\n"}},
      // A table name with no kind word among its words ("STATIC1" is none)
      // is the control's whatever its kind.
      /* 3*/ {"[Step1]\ntab=Import/Export\n[Step2]\nclick=?\n",
              {"\n  1216  IDC_IMPORT_STATIC1  Static  \"Export Settings\"\n",
               "\n  1172  IDC_IMPORT_STATIC6  Static  \"A settings file holds ",
               "\n  1218  IDC_IMPORT_BUTTON_EXPORT  Button  \"Export\"\n"}},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string script = Script(m, "labels", rows[i].steps);
    const Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
    EXPECT_EQ(r.code, 2) << "row " << i << ": " << r.err;
    for (const char* line : rows[i].lines)
      EXPECT_NE(r.err.find(line), std::string::npos) << "row " << i << ": " << line << "\n" << r.err;
  }
}

// Keys reach the focused control and the sheet: Down moves the list on,
// Enter presses OK.
TEST(KovuiScript, KeysDriveTheSheetAsAPersonWould) {
  KeptMachine m;
  const std::string script = Script(m, "keys",
                                    "[Step1]\ntab=9\n[Step2]\nfocus=IDC_LANGUAGE_COMBO_SETTING\n[Step3]\nkey=Down\n"
                                    "[Step4]\nkey=Enter\n",
                                    "Language=zh\n");
  Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(fs::path(m.path) / "t.txt");
  // Enter applies every page: the paper-stock page reports its result and
  // its paper first.
  EXPECT_NE(t.find("[Step3] key=Down\n  property written PIDX_bLanguage (2014): 0 -> 1\n  PSM_CHANGED (page 9)\n"
                   "[Step4] key=Enter\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  SET_RESULT to the plug-in: CPSUI_OK, its answer 1\n"
                   "  OK: the DEVMODE stored as the user's (level 9)\n  document sheet DESTROY\n"),
            std::string::npos)
      << t;
}

// A disabled control takes no focus: the step fails naming why (the paper
// page's left margin is disabled on its default paper).
TEST(KovuiScript, ADisabledControlTakesNoFocus) {
  KeptMachine m;
  const std::string script = Script(m, "focus", "[Step1]\nfocus=IDC_STOCKS_EDIT_LEFT\n[Step2]\nok\n");
  const Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("focus=IDC_STOCKS_EDIT_LEFT: the control cannot take the focus"), std::string::npos) << r.err;
}

// The version page's link opens the address through the shell: the launch
// is recorded, never run.
TEST(KovuiScript, ClickingTheLinkOpensTheAddress) {
  KeptMachine m;
  const std::string script = Script(m, "link", "[Step1]\ntab=Version\n[Step2]\nclick=IDC_VERSION_STATIC_VER7\n");
  Outcome r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(fs::path(m.path) / "t.txt");
  EXPECT_NE(t.find("[Step2] click=IDC_VERSION_STATIC_VER7\n  launch ShellExecuteW\thttps://"), std::string::npos) << t;
  EXPECT_NE(t.find("end of script: the sheet is closed without storing (Cancel)"), std::string::npos) << t;
}

// A page by its title in either language or by its slot: the same page
// draws the same picture whichever way it is named.
// --lang draws the page in that language; without it the page is in the
// language the printer's stored settings choose.
TEST(KovuiRender, APageInTheLanguageAskedOrTheStoredOne) {
  KeptMachine m;
  const auto render = [&](const std::string& name, const std::string& lang) {
    const std::string png = m.path + "/" + name + ".png";
    const Outcome r = Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)' --render Language" +
                                          (lang.empty() ? "" : " --lang " + lang) + " -o " + png);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    return ReadFile(png);
  };
  const std::string en = render("en", "en"), zh = render("zh", "zh");
  ASSERT_FALSE(en.empty());
  EXPECT_NE(en, zh);
  EXPECT_EQ(render("stored_en", ""), en);
  const Outcome r = Command(kKovui, m.Arg() + " --printer P --set PIDX_bLanguage=0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(render("stored_zh", ""), zh);
  EXPECT_EQ(render("zh_again", "zh"), zh);
  EXPECT_EQ(render("en_again", "en"), en);
}

// A picture that cannot be written where -o says is refused before any is
// drawn, with why.
TEST(KovuiRender, AnOutputThatCannotBeWrittenIsNamed) {
  KeptMachine m;
  const std::string out = m.path + "/missing/x.png";
  const Outcome r = Command(kKovui, "--render-template KOVZUI.dll:116 -o " + out);
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(r.err, "kovui: cannot write " + out + ": the folder " + m.path + "/missing does not exist\n");
  EXPECT_FALSE(fs::exists(out));
}

// Without -o a picture goes to standard output only when that is a file or
// a pipe: on a terminal kovui asks for -o and draws nothing.
TEST(KovuiRender, APictureIsNeverWrittenOntoATerminal) {
  const testsupport::Screen screen = testsupport::OnTerminal(kKovui + " --render-template KOVZUI.dll:116");
  EXPECT_EQ(screen.code, 1) << screen.text;  // a usage mistake
  EXPECT_EQ(screen.text.rfind("kovui: -o is missing: the picture's file (or standard output into a file or pipe)", 0),
            0u)
      << screen.text;
  EXPECT_EQ(screen.text.find("PNG"), std::string::npos) << screen.text;
}

TEST(KovuiRender, APageOfTheDocumentSheetByTitleOrSlot) {
  KeptMachine m;
  struct Row {
    const char* page;
    const char* lang;
    int code;
    int sameAs;  // the row whose picture this one equals, or -1
  };
  const Row rows[] = {
      /* 0*/ {"Version", "en", 0, -1}, /* 1*/ {"9", "zh", 0, -1},      /* 2*/ {"8", "en", 0, -1},
      /* 3*/ {"语言", "zh", 0, -1},    /* 4*/ {"Nope", "en", 2, -1},   /* 5*/ {"Barcode Fonts", "en", 0, -1},
      /* 6*/ {"3", "en", 0, 5},        /* 7*/ {"Version", "zh", 0, 1}, /* 8*/ {"语言", "en", 0, 2},
      /* 9*/ {"9", "en", 0, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string png = m.path + "/page" + std::to_string(i) + ".png";
    Outcome r = Command(kKovui, m.Arg() + " --printer P --driver 'TLX-R102(KOVZ)' --render '" + rows[i].page +
                                    "' --lang " + rows[i].lang + " -o " + png);
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    EXPECT_EQ(fs::exists(png), rows[i].code == 0) << "row " << i;
    if (rows[i].code != 0) {
      EXPECT_NE(r.err.find("has no page"), std::string::npos) << "row " << i << ": " << r.err;
    }
    if (rows[i].sameAs >= 0) {
      const std::string other = m.path + "/page" + std::to_string(rows[i].sameAs) + ".png";
      EXPECT_TRUE(ReadFile(png) == ReadFile(other)) << "row " << i << " differs from row " << rows[i].sameAs;
    }
  }
  // Without -o (standard output a file here) and with -o -: the same picture.
  for (const char* output : {"", " -o -"}) {
    const Outcome r = Command("cd " + m.path + " && " + kKovui, m.Arg() + " --printer P --render Version --lang en" + output);
    EXPECT_EQ(r.code, 0) << output << ": " << r.err;
    EXPECT_TRUE(r.out == ReadFile(m.path + "/page0.png")) << output << ": " << r.out.size() << " bytes";
    EXPECT_FALSE(fs::exists(fs::path(m.path) / "-")) << output;
  }
}

TEST(KovuiScript, TheSampleSessionRuns) {
  KeptMachine m;
  Outcome r = Command(kKovui, std::string(KOV_SOURCE_DIR) + "/examples/ui_language_session.ini " + m.Arg() +
                                  " -o " + m.path + "/t.txt --shots " + m.path + "/shots");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* shot : {"language-before", "language-english", "version-english"})
    EXPECT_TRUE(fs::exists(fs::path(m.path) / "shots" / (std::string(shot) + ".png"))) << shot;
  EXPECT_NE(ReadFile(fs::path(m.path) / "t.txt").find("property written PIDX_bLanguage (2014): 0 -> 1"), std::string::npos);
}

// A whole transcript, byte for byte, with each helper the sheet is opened
// with: the sheet's own lines as it opens (and nothing the session looks
// at before its first step), the header naming the helper, each step with
// what it did, a shot without --shots said and not written, and what is
// stored at the end.
TEST(KovuiScript, ATranscriptSaysTheSessionLineByLine) {
  const struct {
    const char* helper;
    bool hidden;  // Unidrv's own tabs hidden by the plug-in
  } rows[] = {{"driverui", false}, {"none", false}, {"core", true}};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    Outcome r = Command(kKovmachine, m.ForInit() + " init");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string script =
        Script(m, "lines", "[Step1]\nshot=first\n[Step2]\ntab=page setup\n[Step3]\ncancel\n",
               std::string("Kind=document\nHost=explorer.exe\nHelper=") + rows[i].helper + "\n");
    const fs::path transcript = fs::path(m.path) / "lines.txt";
    r = Command(kKovui, script + " " + m.Arg() + " -o " + transcript.string());
    ASSERT_EQ(r.code, 0) << "row " << i << "\n" << r.err;
    const std::string own = rows[i].hidden ? "" : "Layout | Paper/Quality | ";
    EXPECT_EQ(ReadFile(transcript),
              "script " + script + "\n"
              "printer \"P\" (TLX-R102(KOVZ))\n"
              "ADD_PAGE 1 \"Page Setup\"\nADD_PAGE 2 \"Advanced\"\nADD_PAGE 3 \"Dithering\"\n"
              "ADD_PAGE 4 \"Barcode Fonts\"\nADD_PAGE 5 \"Custom Commands\"\nADD_PAGE 6 \"Command Fonts\"\n"
              "ADD_PAGE 7 \"Import/Export\"\nADD_PAGE 8 \"Tools\"\nADD_PAGE 9 \"Language\"\nADD_PAGE 10 \"Version\"\n"
              "document sheet INIT: 10 pages added" + std::string(rows[i].hidden ? ", Unidrv's tabs hidden" : "") + "\n"
              "GET_INFO_HEADER: \"OEM UI Page\"\n"
              "sheet \"P Printing Preferences\" (explorer.exe, helper " + rows[i].helper + "): " + own +
              "Page Setup | Advanced | Dithering | Barcode Fonts | Custom Commands | Command Fonts | Import/Export | "
              "Tools | Language | Version\n"
              "[Step1] shot=first\n"
              "  shot first (no --shots folder: not written)\n"
              "[Step2] tab=page setup\n"
              "  tab " + (rows[i].hidden ? "1" : "3") + " \"Page Setup\"\n"
              "[Step3] cancel\n"
              "  cancelled: nothing stored\n"
              "  document sheet DESTROY\n"
              "stored DEVMODE (the user's, level 9): 21540 bytes, orientation 1, paper 264, copies 1\n"
              "  every driver setting is the printer's default\n")
        << "row " << i;
    EXPECT_FALSE(fs::exists(fs::path(m.path) / "first.png"));
  }
}

// Apply after a change, with the Dithering page visited: each page's
// result, the writes the paper page makes, the Dithering page telling the
// sheet it has nothing unsaved, then the plug-in's answer and the store,
// in the order they happened.
TEST(KovuiScript, AnApplyIsSaidInTheOrderItHappened) {
  KeptMachine m;
  Outcome r = Command(kKovmachine, m.ForInit() + " init");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string script = Script(m, "apply",
                                    "[Step1]\ntab=Dithering\n[Step2]\ntab=Advanced\n"
                                    "[Step3]\npick=IDC_ADVANCED_COMBO_DARKNESS,#3\n[Step4]\napply\n[Step5]\ncancel\n");
  r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(fs::path(m.path) / "t.txt");
  const std::size_t from = t.find("[Step3]"), to = t.find("[Step5]");
  ASSERT_NE(to, std::string::npos) << t;
  EXPECT_EQ(t.substr(from, to - from),
            "[Step3] pick=IDC_ADVANCED_COMBO_DARKNESS,#3\n"
            "  property written PIDX_bDarkness (2002): 255 -> 2\n"
            "  PSM_CHANGED (page 2)\n"
            "[Step4] apply\n"
            "  SET_RESULT page 1 result 1\n"
            "  property written PIDX_strFormName (44001): 4x6in -> 4x6in\n"
            "  property written PIDX_iPaperSize (3001): 264 -> 264\n"
            "  property written PIDX_iPaperLength (3002): 1524 -> 1524\n"
            "  property written PIDX_iPaperWidth (3003): 1016 -> 1016\n"
            "  property written PIDX_dwFields (34009): 75023 -> 75011\n"
            "  SET_RESULT page 1 result 1\n"
            "  property written PIDX_dwFields (34009): 75011 -> 75011\n"
            "  SET_RESULT page 1 result 1\n"
            "  PSM_UNCHANGED (page 3)\n"
            "  SET_RESULT to the plug-in: CPSUI_OK, its answer 1\n"
            "  Apply: the DEVMODE stored as the user's (level 9)\n");
}

// A shot once the sheet is closed (by OK) has nothing to picture: the step
// says so and no picture is made.
TEST(KovuiScript, AShotAfterTheSheetClosedIsRefused) {
  KeptMachine m;
  Outcome r = Command(kKovmachine, m.ForInit() + " init");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string script = Script(m, "late", "[Step1]\nok\n[Step2]\nshot=after\n");
  r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt --shots " + m.path + "/shots");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err, "kovui: " + script + " [Step2] shot=after: nothing is open to take a picture of\n"
                   "kovui: the failed run added and left: the printer \"P\", the printer driver \"TLX-R102(KOVZ)\"\n");
  EXPECT_FALSE(fs::exists(fs::path(m.path) / "shots" / "after.png"));
}

// A shot named out of the pictures folder ("../x") is refused at its step;
// what stands at that name outside the folder (a FIFO no process reads) is
// never opened, before the run or during it.
TEST(KovuiScript, AShotNamedOutOfItsFolderIsRefusedAndWhatStandsThereUntouched) {
  KeptMachine m;
  Outcome r = Command(kKovmachine, m.ForInit() + " init");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path fifo = fs::path(m.path) / "outside.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(fs::path(m.path) / "shots");
  const std::string script = Script(m, "away", "[Step1]\nshot=../outside\n");
  r = Command(kKovui, script + " " + m.Arg() + " -o " + m.path + "/t.txt --shots " + m.path + "/shots");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("shot=../outside: a picture's name is a plain file name"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A settings file carries its custom paper to another machine: the import
// adds the form and chooses it, with no visit to the paper-stock page after
// it, and the next label prints on it (62.5 mm wide: ^PW500 at 203 dpi, where
// the model's default 4x6in prints ^PW812 and the user paper ^PW639).
TEST(KovuiScript, AnImportedCustomPaperIsThePaperPrinted) {
  KeptMachine a, b;
  const std::string exporting =
      Script(a, "export",
             "[Step1]\npick=IDC_STOCKS_COMBO_UNITS,mm\n[Step2]\nclick=IDC_STOCKS_BUTTON_ADDFORM\n"
             "[Step3]\ntype=1340,Tag62x100\n[Step4]\ntype=1342,62.5\n[Step5]\ntype=1344,100\n"
             "[Step6]\nclick=IDC_EDIT_STOCKS_BUTTON_SAVE\n[Step7]\nclick=IDC_EDIT_STOCKS_BUTTON_CANCEL\n"
             "[Step8]\npick=IDC_STOCKS_COMBO_STOCKNAME,Tag62x100\n[Step9]\napply\n[Step10]\ntab=Import/Export\n"
             "[Step11]\nfile=C:\\Users\\Public\\tag\n[Step12]\nclick=IDC_IMPORT_BUTTON_EXPORT\n[Step13]\nok\n");
  Outcome r = Command(kKovui, exporting + " " + a.Arg() + " -o " + a.path + "/export.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path job = a.File("job.ini", "[Page1]\nText1=20,20,24,@9,TAG\n");
  r = Command(kKovprint, a.Arg() + " --printer P " + job.string() + " -o -");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("^PW500"), std::string::npos) << r.out;

  r = Command(kKovmachine, b.ForInit() + " init");
  ASSERT_EQ(r.code, 0) << r.err;
  fs::copy_file(fs::path(a.path) / "c/Users/Public/tag.drvs", fs::path(b.path) / "c/Users/Public/tag.drvs");
  const std::string importing =
      Script(b, "import",
             "[Step1]\ntab=Import/Export\n[Step2]\nfile=C:\\Users\\Public\\tag.drvs\n[Step3]\nanswer=IDOK\n"
             "[Step4]\nclick=IDC_IMPORT_BUTTON_IMPORT\n[Step5]\nok\n");
  r = Command(kKovui, importing + " " + b.Arg() + " -o " + b.path + "/import.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string t = ReadFile(fs::path(b.path) / "import.txt");
  EXPECT_NE(t.find("  form Tag62x100\t62500\t100000\tuser\n"), std::string::npos) << t;
  EXPECT_NE(t.find("  property written PIDX_strFormName (44001): 4x6in -> Tag62x100\n"), std::string::npos) << t;
  // The lines in the order things happened: the form is added while the
  // file's settings are written, after its halftone presets, before its
  // paper settings.
  const std::size_t box = t.find("  message box \"Information\": \"This action will override the current settings! "
                                 "Are you sure you want to go next?\" -> IDOK\n");
  EXPECT_NE(box, std::string::npos) << t;
  EXPECT_LT(box, t.find("  file dialog (open, filter \"Config Files (*.drvs)|*.drvs|Other Files (*.ds)|*.ds\") -> "
                        "C:\\Users\\Public\\tag.drvs\n")) << t;
  EXPECT_EQ(t.find("message box", box + 3), std::string::npos) << t;  // said once
  EXPECT_LT(t.find("  property written PIDX_strPresetName[7] (44012)"), t.find("  form Tag62x100\t")) << t;
  EXPECT_LT(t.find("  form Tag62x100\t"), t.find("  property written PIDX_bSpeedUnit (2001)")) << t;
  r = Command(kKovprint, b.Arg() + " --printer P " + job.string() + " -o -");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("^PW500"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("^LL0799"), std::string::npos) << r.out;
}

// In process: the plug-in from the driver folder, each DEVMODE buffer freed
// after its call (AddressSanitizer catches a plug-in that keeps one).
class UIHost : public ::testing::Test {
 protected:
  void SetUp() override { host_test::InstallRuntimePrinter(u"P", u"TLX-R120(KOVZ)"); }
  kov::TestMachineRoot root;
};

TEST_F(UIHost, DeviceCapabilitiesAndTheStoredDevMode) {
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  ASSERT_NE(host.DataFile(), nullptr);
  const size_t papers = host.DataFile()->Papers().size();
  std::vector<BYTE> out;
  EXPECT_EQ(host.DeviceCapabilities(DC_PAPERSIZE, &out), static_cast<LONG>(papers + 1));
  ASSERT_EQ(out.size(), (papers + 1) * 8);
  LONG user[2];
  std::memcpy(user, out.data() + papers * 8, sizeof user);
  EXPECT_EQ(user[0], 480);  // the two-inch model's user paper
  EXPECT_EQ(user[1], 800);
  EXPECT_EQ(host.DeviceCapabilities(DC_PAPERNAMES, nullptr), static_cast<LONG>(papers + 1));
  EXPECT_EQ(host.DeviceCapabilities(DC_BINS, nullptr), -1);

  // A fresh printer: Unidrv's defaults with the plug-in's record.
  std::vector<BYTE> dm = host.StoredDevMode();
  ASSERT_EQ(kovhost::PrivateSize(dm), 21320u);
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  EXPECT_EQ(pub->dmPaperSize, static_cast<SHORT>(host.DataFile()->DefaultPaper().id));

  // A record cut short by an older driver is brought up to date by MERGE.
  CPrinter* core = GetPrinterHandle(u"P", u"TLX-R120(KOVZ)");
  core->InitDataPublicDM(reinterpret_cast<DEVMODEW*>(dm.data()));
  core->InitDataPrivateDM(dm.data() + sizeof(DEVMODEW));
  BYTE darkness = 9;
  ASSERT_EQ(core->SetPropertyData(PIDX_bDarkness, &darkness, 0), 0);
  DeletePrinterHandle(core);
  host.StoreDevMode(dm);
  std::vector<BYTE> again = host.StoredDevMode();
  EXPECT_EQ(again, dm);
}

TEST_F(UIHost, DocumentSheetBindsTheBuffersAndBridgesTheFeatures) {
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  kovhost::UnidrvUiHost host(u"P", options);
  IPrintOemUI2* plugin = host.CreatePlugin();
  EXPECT_EQ(plugin->HideStandardUI(OEMCUIP_DOCPROP), S_OK);  // the core helper was published
  kovhost::DocumentSheet sheet(host, plugin, host.StoredDevMode());
  EXPECT_EQ(sheet.Open(), S_OK);
  // Every DevMode mode on fresh buffers.
  std::vector<BYTE> dm = sheet.Image();
  DWORD size = 0;
  EXPECT_EQ(host.DevMode(plugin, OEMDM_SIZE, nullptr, &size), S_OK);
  EXPECT_EQ(size, 21320u);
  for (DWORD mode : {OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE})
    EXPECT_EQ(host.DevMode(plugin, mode, &dm), S_OK) << "mode " << mode;
  plugin->Release();
}

TEST_F(UIHost, OnlyTheUIServicesPublished) {
  kovhost::UiHostOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.publishCoreHelper = false;
  kovhost::UnidrvUiHost host(u"P", options);
  IPrintOemUI2* plugin = host.CreatePlugin();
  EXPECT_EQ(plugin->HideStandardUI(OEMCUIP_DOCPROP), E_NOTIMPL);
  kovhost::DocumentSheet sheet(host, plugin, host.StoredDevMode());
  EXPECT_EQ(sheet.Open(OEMCUIP_PRNPROP), S_OK);
  plugin->Release();
}

}  // namespace
