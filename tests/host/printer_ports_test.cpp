// A printer kovprint keeps sits on a port the machine has, so it can print
// there; a port named in another case is the same port, with one sink; a
// printer another program removes while a job prints on it is said to have
// gone, not blamed on the job file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "host/print/job.h"
#include "host/sheets/ui_printer.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/store/stored_printer.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/services/services.h"
#include "platform/spooler/printer_list.h"
#include "platform/spooler/spooler.h"
#include "tests/host/host_commands.h"
#include "tests/host/kept_machine.h"

namespace fs = std::filesystem;

namespace {

using host_test::KeptMachine;
using host_test::kKovmachine;
using host_test::kKovprint;
using host_test::kKovsetup;
using host_test::Outcome;
using host_test::ReadFile;

constexpr char kLabel[] = "[Document]\nPaperWidthMm=50\nPaperLengthMm=30\n[Page1]\nText1=10,10,30,@1,HELLO\n";

// A printer kept from a job sits on the job's port, or on LPT1: for a job
// that names none, and prints there with --printer; a port the machine lacks
// is refused before any printer is made. A printer an earlier run left on a
// port no machine has (USB001:) moves to the job's port when kept again.
TEST(PrinterPorts, APrinterAJobKeepsPrintsOnItsPort) {
  const struct {
    const char* port;      // the job's Port=, "" for none
    bool oldPortLeft;      // the printer was kept on USB001: before the job
    int code;
    const char* listed;    // list printers after the job
    const char* said;      // on standard error
  } rows[] = {
      /*0*/ {"", false, 0, "Lab7\tTLX-R102(KOVZ)\tLPT1:\n", ""},
      /*1*/ {"LPT2:", false, 0, "Lab7\tTLX-R102(KOVZ)\tLPT2:\n", ""},
      /*2*/ {"lpt3:", false, 0, "Lab7\tTLX-R102(KOVZ)\tlpt3:\n", ""},
      /*3*/ {"USB009:", false, 2, "", "job.ini: [Printer] Port: no port 'USB009:' in the machine"},
      /*4*/ {"", true, 0, "Lab7\tTLX-R102(KOVZ)\tLPT1:\n", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    KeptMachine m;
    const std::string port = rows[i].port;
    const fs::path job = m.File("job.ini", "[Printer]\nName=Lab7\nDriver=TLX-R102(KOVZ)\n" +
                                               (port.empty() ? "" : "Port=" + port + "\n") + kLabel);
    if (rows[i].oldPortLeft) {
      ASSERT_EQ(m.Run(kKovprint, job.string() + " -o " + m.path + "/first.kovz").code, 0) << "row " << i;
      for (const auto& entry : fs::directory_iterator(fs::path(m.path) / "spool" / "printers")) {
        const fs::path record = entry.path() / "printer.ini";
        const std::string text = std::regex_replace(ReadFile(record), std::regex("\nPort=[^\n]*"), "\nPort=USB001:");
        std::ofstream(record, std::ios::binary) << text;
      }
      ASSERT_EQ(m.Run(kKovmachine, "list printers").out, "Lab7\tTLX-R102(KOVZ)\tUSB001:\n") << "row " << i;
    }
    Outcome r = m.Run(kKovprint, job.string() + " -o " + m.path + "/job.kovz");
    EXPECT_EQ(r.code, rows[i].code) << "row " << i << ": " << r.err;
    EXPECT_NE(r.err.find(rows[i].said), std::string::npos) << "row " << i << ": " << r.err;
    EXPECT_EQ(m.Run(kKovmachine, "list printers").out, rows[i].listed) << "row " << i;
    if (rows[i].code != 0) continue;
    r = m.Run(kKovprint, "--printer Lab7 " + job.string());
    ASSERT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    const std::string kept = port.empty() ? "LPT1:" : port;
    const std::string data = m.Run(kKovmachine, "port-data " + kept).out;
    EXPECT_EQ(data, ReadFile(fs::path(m.path) / "job.kovz")) << "row " << i;
    EXPECT_NE(data.find("HELLO"), std::string::npos) << "row " << i;
  }
}

// One port, one sink: the installer's TUIP_lab, and a printer kept on
// "tuip_LAB", print into the same port, and port-data of any spelling shows
// all it received. A machine whose jobs went to a sink of another spelling
// before keeps them readable there (the older sink's bytes first).
TEST(PrinterPorts, APortNamedInAnyCaseIsOnePortWithOneSink) {
  KeptMachine m;
  Outcome r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 -o " + m.path + "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path sinks = fs::path(m.path) / "spool" / "sinks";
  fs::create_directories(sinks);
  std::ofstream(sinks / "tuip_LAB.prn", std::ios::binary) << "EARLIER";
  fs::last_write_time(sinks / "tuip_LAB.prn", fs::file_time_type::clock::now() - std::chrono::hours(1));

  const fs::path label = m.File("label.ini", kLabel);
  r = m.Run(kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" " + label.string() + " -o " + m.path + "/a.kovz");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovprint, "--printer \"TLX-R102(KOVZ)(E)\" " + label.string());
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path job = m.File("job.ini", std::string("[Printer]\nName=Other\nDriver=TLX-R102(KOVA)\nPort=tuip_LAB\n") + kLabel);
  r = m.Run(kKovprint, job.string() + " -o " + m.path + "/b.kova");
  ASSERT_EQ(r.code, 0) << r.err;
  r = m.Run(kKovprint, "--printer Other " + job.string());
  ASSERT_EQ(r.code, 0) << r.err;

  const std::string received = ReadFile(fs::path(m.path) / "a.kovz") + ReadFile(fs::path(m.path) / "b.kova");
  EXPECT_EQ(ReadFile(sinks / "TUIP_lab.prn"), received);
  EXPECT_EQ(ReadFile(sinks / "tuip_LAB.prn"), "EARLIER");
  const char* spellings[] = {"TUIP_lab", "tuip_LAB", "Tuip_Lab"};
  for (std::size_t i = 0; i < std::size(spellings); ++i) {
    r = m.Run(kKovmachine, std::string("port-data ") + spellings[i]);
    EXPECT_EQ(r.code, 0) << "row " << i << ": " << r.err;
    EXPECT_EQ(r.out, "EARLIER" + received) << "row " << i;
  }
}

// The uninstaller's command line, run at the job's opening of its printer
// numbered g_removeAt (from 1).
std::string g_uninstall;
int g_opens = 0, g_removeAt = 1;

void UninstallAtAnOpening(const std::u16string&) {
  if (++g_opens < g_removeAt) return;
  kov::SetPrinterOpenedHook(nullptr);
  EXPECT_EQ(std::system(g_uninstall.c_str()), 0) << g_uninstall;
}

// An uninstaller removes the printer and its driver after the job read the
// printer's settings: as the job opens the printer to start (where the job
// would fail on the missing settings), or once its plug-in has it open
// (where the job would print a stream of a printer that is gone). Either
// way the job says the printer or its driver went away, a run failure
// (exit 3), not a fault of the job file, and gives no stream.
TEST(PrinterPorts, APrinterRemovedWhileTheJobPrintsIsSaidToHaveGone) {
  for (int opening : {1, 2}) {
    KeptMachine m;
    Outcome r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 -o " + m.path + "/setup.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    kovhost::JobContents job = kovhost::ParseJobText(kLabel, "job.ini", m.path, kovhost::ModelSource::kJobOrPrinter);
    kovhost::RunOptions options;
    options.runtimeDir = KOV_RUNTIME_DIR;
    options.machineRoot = m.path;
    kovhost::UseExistingPrinter(u"TLX-R102(KOVZ)(E)", &job, &options);
    g_uninstall = kKovsetup + " --root " + m.path + " --uninstall all >" + m.path + "/uninstall.txt 2>&1";
    g_opens = 0;
    g_removeAt = opening;
    kov::SetPrinterOpenedHook(&UninstallAtAnOpening);
    try {
      kovhost::RunJob(job, options);
      ADD_FAILURE() << "opening " << opening << ": the job printed";
    } catch (const kovhost::JobError& e) {
      ADD_FAILURE() << "opening " << opening << ": the job file was blamed: " << e.what();
    } catch (const kovhost::HostError& e) {
      EXPECT_EQ(std::string(e.what()),
                "the printer 'TLX-R102(KOVZ)(E)' or its driver 'TLX-R102(KOVZ)' went away while the job printed "
                "(another program removed it); nothing was printed")
          << "opening " << opening;
    }
    kov::SetPrinterOpenedHook(nullptr);
    ::unsetenv("KOV_ROOT");
    EXPECT_EQ(m.Run(kKovmachine, "list printers").out, "")
        << "opening " << opening << ": " << ReadFile(fs::path(m.path) / "uninstall.txt");
  }
}

// An uninstaller removes the printer and its driver at each opening of the
// printer by a command that finds it (kovui's printer, kovprint's --printer
// job): the command either goes on before the removal, finds no printer,
// or says the printer or its driver went away (trouble in the machine, not
// a wrong job or value). It never makes the printer or its driver again: the
// machine ends with neither, and nothing reaches LPT1:.
TEST(PrinterPorts, ACommandNeverMakesAgainThePrinterAnUninstallRemoves) {
  enum class Command { kUi, kJob };
  for (Command command : {Command::kUi, Command::kJob}) {
    for (int opening = 1; opening <= 4; ++opening) {
      const std::string row = std::string(command == Command::kUi ? "kovui" : "kovprint") + ", opening " +
                              std::to_string(opening);
      KeptMachine m;
      Outcome r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 -o " + m.path +
                                       "/setup.txt");
      ASSERT_EQ(r.code, 0) << r.err;
      ::setenv("KOV_ROOT", m.path.c_str(), 1);
      g_uninstall = kKovsetup + " --root " + m.path + " --uninstall all >" + m.path + "/uninstall.txt 2>&1";
      g_opens = 0;
      g_removeAt = opening;
      kovhost::NotePrinterInUse(u"", u"");  // none found yet
      kov::SetPrinterOpenedHook(&UninstallAtAnOpening);
      std::string said;
      try {
        if (command == Command::kUi) {
          kovhost::EnsureUiPrinter("TLX-R102(KOVZ)(E)", "", KOV_RUNTIME_DIR, m.path);
        } else {
          kovhost::JobContents job =
              kovhost::ParseJobText(kLabel, "job.ini", m.path, kovhost::ModelSource::kJobOrPrinter);
          kovhost::RunOptions options;
          options.runtimeDir = KOV_RUNTIME_DIR;
          options.machineRoot = m.path;
          kovhost::UseExistingPrinter(u"TLX-R102(KOVZ)(E)", &job, &options);
          kovhost::RunJob(job, options);
        }
      } catch (const std::exception& e) {
        // Said as the command says it: what it met, or that its printer went away.
        int code = 2;
        said = kovhost::FailureReason(e.what(), command == Command::kUi ? kovhost::kUiUsing : kovhost::kJobPrinting,
                                      &code);
        const bool noPrinter = said.rfind("no printer 'TLX-R102(KOVZ)(E)'", 0) == 0;
        EXPECT_TRUE(noPrinter ||
                    (code == 3 && said.rfind("the printer 'TLX-R102(KOVZ)(E)' or its driver 'TLX-R102(KOVZ)' went "
                                             "away while ",
                                             0) == 0))
            << row << ": exit " << code << ", " << said;
      }
      kov::SetPrinterOpenedHook(nullptr);
      if (g_opens < g_removeAt) {
        EXPECT_EQ(std::system(g_uninstall.c_str()), 0) << row;
      }
      ::unsetenv("KOV_ROOT");
      EXPECT_EQ(m.Run(kKovmachine, "list printers").out, "") << row << ": " << ReadFile(fs::path(m.path) / "uninstall.txt");
      EXPECT_EQ(m.Run(kKovmachine, "list drivers").out.find("TLX-R102(KOVZ)"), std::string::npos) << row;
      EXPECT_EQ(m.Run(kKovmachine, "port-data LPT1:").out, "") << row;
    }
  }
}

// A printer the command found (of the host's own driver: kovui's, or a
// job's) that is gone by the time its driver is brought up to date and the
// printer bound is not added again, nor its driver registered anew.
TEST(PrinterPorts, AFoundPrinterGoneMeanwhileIsNotAddedAgainNorItsDriver) {
  KeptMachine m;
  ::setenv("KOV_ROOT", m.path.c_str(), 1);
  kovhost::JobContents job = kovhost::ParseJobText(kLabel, "job.ini", m.path, kovhost::ModelSource::kJobOrPrinter);
  job.printerName = u"Label";
  job.model = job.driverName = u"TLX-R102(KOVZ)";
  job.portName = u"LPT1:";
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.machineRoot = m.path;
  options.printerFound = true;
  EXPECT_THROW(kovhost::InstallPrinter(job, options), kovhost::HostError);
  ::unsetenv("KOV_ROOT");
  EXPECT_EQ(m.Run(kKovmachine, "list printers").out, "");
  EXPECT_EQ(m.Run(kKovmachine, "list drivers").out.find("TLX-R102(KOVZ)"), std::string::npos);
  // Its driver registered, the printer gone: the printer is not added.
  ::setenv("KOV_ROOT", m.path.c_str(), 1);
  options.printerFound = false;
  kovhost::InstallPrinter(job, options);
  std::u16string name = u"Label";
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &admin));
  EXPECT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  options.printerFound = true;
  EXPECT_THROW(kovhost::InstallPrinter(job, options), kovhost::HostError);
  ::unsetenv("KOV_ROOT");
  EXPECT_EQ(m.Run(kKovmachine, "list printers").out, "");
}

// A failed step of a command whose printer another program removed, or
// whose spooler an uninstall stopped, is said as that, exit 3; while the
// printer stands the failure is said as it is.
TEST(PrinterPorts, AFailureOfACommandWhosePrinterWentAwayIsSaidAsThat) {
  KeptMachine m;
  Outcome r = m.Run(kKovsetup, "--install \"TLX-R102(KOVZ)\" --port TUIP_lab --ip 192.0.2.15 -o " + m.path +
                                   "/setup.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  ::setenv("KOV_ROOT", m.path.c_str(), 1);
  kovhost::NotePrinterInUse(u"TLX-R102(KOVZ)(E)", u"TLX-R102(KOVZ)");
  const std::string refused = "--set PIDX_bRote180=1: the printer core refused it (code -1)";
  int code = 2;
  EXPECT_EQ(kovhost::FailureReason(refused, kovhost::kUiUsing, &code), refused);
  EXPECT_EQ(code, 2);
  // The spooler an uninstall stopped and (here) nobody starts again.
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_STOPPED));
  EXPECT_EQ(kovhost::FailureReason(refused, kovhost::kUiUsing, &code),
            "the printer 'TLX-R102(KOVZ)(E)' or its driver 'TLX-R102(KOVZ)' may be being removed by another program: " +
                kov::SpoolerDownReason());
  EXPECT_EQ(code, 3);
  // Nor is the job file blamed for a spooler that is down.
  kovhost::JobContents job = kovhost::ParseJobText(kLabel, "job.ini", m.path, kovhost::ModelSource::kJobOrPrinter);
  kovhost::RunOptions options;
  options.runtimeDir = KOV_RUNTIME_DIR;
  options.machineRoot = m.path;
  EXPECT_THROW(kovhost::UseExistingPrinter(u"TLX-R102(KOVZ)(E)", &job, &options), kovhost::HostError);
  ASSERT_TRUE(kov::SetServiceState(kov::kSpoolerService, SERVICE_RUNNING));
  ASSERT_EQ(std::system((kKovsetup + " --root " + m.path + " --uninstall all >/dev/null 2>&1").c_str()), 0);
  code = 2;
  EXPECT_EQ(kovhost::FailureReason(refused, kovhost::kUiUsing, &code),
            "the printer 'TLX-R102(KOVZ)(E)' or its driver 'TLX-R102(KOVZ)' went away while kovui used it (another "
            "program removed it)");
  EXPECT_EQ(code, 3);
  kovhost::NotePrinterInUse(u"", u"");
  ::unsetenv("KOV_ROOT");
}

}  // namespace
