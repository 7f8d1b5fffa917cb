// kovprint: prints a job file through the rendering plug-in in a simulated
// machine and writes the printer command stream (or a listing of it).
//
//   kovprint JOB.ini [-o OUT] [--list] [--runtime DIR] [--root DIR] [--log DIR]
//                             [--banding] [--printer NAME]
//   kovprint --models
//
// Without -o the stream goes to the printer's port when --printer names an
// existing printer, else to standard output when that is not a terminal.
// Exit codes: 0 done (what the job asked for but did not get printed is one
// "kovprint: warning: " line each on standard error); 1 usage; 2 the job file
// is wrong (or names a printer the machine does not have); 3 the run failed
// (nothing is written to OUT), or a file of the machine, such as the plug-in's
// log, could not be read or written (named on standard error; the stream may
// have been written).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>

#include <unistd.h>

#include "platform/base/host_io.h"
#include "host/machine/unreadable_files.h"
#include "host/print/job.h"
#include "host/print/model_names.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/ports.h"
#include "host/machine/machine_init.h"
#include "host/print/output_file.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/store/stored_printer.h"
#include "host/unidrv/unidrv_host.h"
#include "platform/base/errors.h"
#include "platform/base/strings.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitJob = 2;
constexpr int kExitRun = 3;

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kovprint JOB.ini [-o OUT] [options]\n"
               "       kovprint JOB.ini --root DIR --printer NAME [-o OUT] [options]\n"
               "       kovprint --models\n"
               "  -o OUT         write the printer stream to OUT ('-' for standard output;\n"
               "                 without -o: the printer's port with --printer, else\n"
               "                 standard output when it is not a terminal)\n"
               "  --models       list the model names for [Printer] Driver= with their\n"
               "                 language (and resolution where the name carries one)\n"
               "  --list         write one line per spool write instead of the raw bytes\n"
               "  --runtime DIR  folder of KOVZUNI.dll and the sibling libraries\n"
               "                 (default: the build's runtime folder next to kovprint)\n"
               "  --root DIR     the machine's folder, one kovmachine --root DIR init made\n"
               "                 (default: a temporary machine); any other folder: exit 2\n"
               "  --log DIR      turn the plug-in's log on, writing under DIR (a Windows path\n"
               "                 in the machine, e.g. C:\\logs); use with --root to read it\n"
               "  --banding      Unidrv bands the page (StartBanding/NextBand) instead of\n"
               "                 SendPage\n"
               "  --printer NAME print on this existing printer of the --root machine, with\n"
               "                 its model and stored settings ([Printer] Driver= may be left\n"
               "                 out); without -o the stream goes to the printer's port, as a\n"
               "                 spooler sends it (the port's sink under the root)\n"
               "  -h, --help     this text\n"
               "exit codes: 0 done (what the job asked for but did not get printed is one\n"
               "\"kovprint: warning: \" line each on standard error); 1 usage; 2 the job file is\n"
               "wrong (the message names the file, section and key, and what is allowed); 3 the\n"
               "run failed (nothing is written to OUT), or a file of the machine (the plug-in's\n"
               "log, a store) could not be read or written: it is named, and OUT may be written;\n"
               "a run that fails after it changed the machine (the printer [Printer] Name=\n"
               "named, made and kept) says what it left\n");
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "kovprint: %s\n", what.c_str());
  Usage(stderr);
  return kExitUsage;
}

// What kovprint is doing, for a message when memory runs out.
enum class Stage { kReading, kPrinting, kWriting };

// What was too large for the memory, by what kovprint was doing.
std::string TooLarge(Stage stage, const kovhost::JobContents& job, size_t streamBytes) {
  switch (stage) {
    case Stage::kReading:
      return "the job file or one of its images is too large to read";
    case Stage::kPrinting: {
      int32_t widest = 0, tallest = 0;
      for (const kovhost::PageContents& page : job.pages)
        if (page.hasImage) {
          widest = std::max(widest, page.image.width);
          tallest = std::max(tallest, page.image.height);
        }
      std::string what = "the page of " + std::to_string(job.PaperWidthDots()) + " x " +
                         std::to_string(job.PaperLengthDots()) + " dots";
      if (widest > 0)
        what += " with images up to " + std::to_string(widest) + " x " + std::to_string(tallest) +
                " dots";
      return what + " is too large to print";
    }
    case Stage::kWriting:
      break;
  }
  return "the printer stream of " + std::to_string(streamBytes) + " bytes is too large to write";
}

}  // namespace

namespace {

// What the command line asks for.
struct Command {
  std::string jobPath, outPath;
  bool listing = false;
  std::string printerName;
  bool models = false;
  kovhost::RunOptions options;
};

constexpr int kGoOn = -1;

// Reads the arguments into *cmd; kGoOn, or the exit code of a command that
// ends here (help, the model list, a usage error).
int ReadArguments(int argc, char** argv, Command* cmd) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovprint: %s needs a value\n", what);
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (arg == "-o") cmd->outPath = next("-o");
    else if (arg == "--list") cmd->listing = true;
    else if (arg == "--runtime") cmd->options.runtimeDir = next("--runtime");
    else if (arg == "--root") cmd->options.machineRoot = next("--root");
    else if (arg == "--log") cmd->options.logFolder = next("--log");
    else if (arg == "--banding") cmd->options.banding = true;
    else if (arg == "--printer") cmd->printerName = next("--printer");
    else if (arg == "--models") cmd->models = true;
    else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;  // standard output is checked as the command ends
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      return UsageError("unknown option " + arg);
    } else if (cmd->jobPath.empty()) cmd->jobPath = arg;
    else {
      return UsageError("more than one job file given");
    }
  }
  if (cmd->models) {
    if (!cmd->jobPath.empty()) return UsageError("--models lists the models and prints no job");
    std::fputs(kovhost::FormatModelList().c_str(), stdout);
    return 0;  // standard output is checked as the command ends
  }
  return kGoOn;
}

// The job file and the output are given (on an existing printer without -o
// the job goes to the printer's port); kGoOn or the usage error's code.
int CheckJobAndOutput(Command* cmd) {
  if (cmd->jobPath.empty()) return UsageError("the job file is missing");
  if (cmd->outPath.empty() && cmd->printerName.empty()) {
    cmd->outPath = kovhost::DefaultOutput(true);
    if (cmd->outPath.empty()) {
      std::fprintf(stderr,
                   "kovprint: -o is missing: name the output file (-o job.kovz), or send standard "
                   "output into a file or pipe\n");
      return kExitUsage;
    }
  }
  return kGoOn;
}

// A failure said on standard error, with its exit code: the printer the job
// used going away meanwhile (another program removing it) is said instead,
// trouble in the machine.
int Failed(const std::string& what, int code) {
  const std::string said = kovhost::FailureReason(what, kovhost::kJobPrinting, &code);
  std::fprintf(stderr, "kovprint: %s\n", said.c_str());
  return code;
}

// The printer stream (or its listing) into the output file or the printer's port.
int Deliver(const Command& cmd, const kovhost::JobResult& result) {
  std::string out = cmd.listing ? kovhost::FormatListing(result)
                                : std::string(result.bytes.begin(), result.bytes.end());
  if (cmd.outPath.empty()) {
    if (!kov::SendToPrinter(kov::Utf8ToUtf16(cmd.printerName), out.data(), out.size()))
      return Failed("cannot send the job to the port of '" + cmd.printerName + "': " +
                        kov::ErrorReason(GetLastError()) + " (kovmachine --root " + cmd.options.machineRoot +
                        " list printers shows the machine's printers and their ports)",
                    kExitRun);
    return 0;
  }
  std::string failure = kovhost::WriteOutputFile(cmd.outPath, out);
  if (!failure.empty()) {
    std::fprintf(stderr, "kovprint: cannot write %s: %s\n", kovhost::OutputName(cmd.outPath).c_str(), failure.c_str());
    return kExitRun;
  }
  return 0;
}

// Reads the job, prints it and delivers the stream; the exit code.
int PrintJob(Command& cmd) {
  Stage stage = Stage::kReading;
  kovhost::JobContents job;
  size_t streamBytes = 0;
  try {
    kovhost::KeepHeapWarm();
    if (!cmd.printerName.empty() && cmd.options.machineRoot.empty())
      return UsageError("--printer needs --root DIR (the machine that has the printer)");
    job = kovhost::ParseJobFile(cmd.jobPath, cmd.printerName.empty() ? kovhost::ModelSource::kJob
                                                                     : kovhost::ModelSource::kJobOrPrinter);
    if (!cmd.printerName.empty())
      kovhost::UseExistingPrinter(kov::Utf8ToUtf16(cmd.printerName), &job, &cmd.options);
    kovhost::SettleResolution(&job, cmd.options);
    stage = Stage::kPrinting;
    kovhost::JobResult result = kovhost::RunJob(job, cmd.options);
    for (const std::string& warning : result.warnings)
      std::fprintf(stderr, "kovprint: warning: %s\n", warning.c_str());
    // A library the driver could not load leaves out what it draws: that
    // stream is not the job's, and it is not written. A library the removal
    // of the printer's driver took is that removal's doing.
    if (!result.unloadedLibraries.empty())
      if (const std::string gone = kovhost::PrinterInUseGone(kovhost::kJobPrinting); !gone.empty()) {
        std::fprintf(stderr, "kovprint: %s\n", gone.c_str());
        return kExitRun;
      }
    for (const std::string& library : result.unloadedLibraries)
      std::fprintf(stderr, "kovprint: the driver could not load %s\n", library.c_str());
    if (!result.unloadedLibraries.empty()) {
      std::fprintf(stderr, "kovprint: nothing was written: the stream would lack what %s draws\n",
                   result.unloadedLibraries.size() == 1 ? "that library" : "those libraries");
      return kExitRun;
    }
    // A run that met a store it could not use fails as it ends: its label
    // is not delivered, so a retry once the store is mended prints it once.
    if (const std::string trouble = kovhost::StoreTrouble(); !trouble.empty()) {
      std::fprintf(stderr, "kovprint: nothing was written: the job met a store it could not use%s\n",
                   trouble.c_str());
      return kExitRun;
    }
    stage = Stage::kWriting;
    streamBytes = result.bytes.size();
    return Deliver(cmd, result);
  } catch (const kovhost::JobError& e) {
    return Failed(e.what(), kExitJob);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kovprint: %s: not enough memory: %s\n", cmd.jobPath.c_str(),
                 TooLarge(stage, job, streamBytes).c_str());
    return kExitRun;
  } catch (const std::exception& e) {
    return Failed(e.what(), kExitRun);
  }
}

int Run(int argc, char** argv) {
  Command cmd;
  if (int code = ReadArguments(argc, argv, &cmd); code != kGoOn) return code;
  // A root is a machine kovmachine init made: a mistyped one is refused
  // before anything is written, never made into a machine.
  if (!cmd.options.machineRoot.empty())
    if (const int code = kovhost::RefuseUnlessMachine("kovprint", cmd.options.machineRoot); code != 0) return code;
  if (int code = CheckJobAndOutput(&cmd); code != kGoOn) return code;
  // The output is checked before the job runs: a printer's port is written
  // only when the stream can be delivered.
  if (const std::string why = cmd.outPath.empty() ? "" : kovhost::CheckOutputFile(cmd.outPath); !why.empty()) {
    std::fprintf(stderr, "kovprint: cannot write %s: %s\n", cmd.outPath.c_str(), why.c_str());
    return kExitRun;
  }
  if (cmd.options.runtimeDir.empty()) cmd.options.runtimeDir = kovhost::DefaultRuntimeDir();
  // The simulated programs reach no host file but the libraries' folder.
  kov::RestrictHostPaths({cmd.options.runtimeDir});
  // A job on a kept machine records itself there (and may install its
  // driver): every store it could touch is usable before anything is sent.
  // A job of an existing printer into -o only reads the machine (a root it
  // may not write included); where it installs the host's own driver, that
  // install checks the machine for a change (UseExistingPrinter).
  if (!cmd.options.machineRoot.empty()) {
    setenv("KOV_ROOT", kov::detail::AbsolutePath(cmd.options.machineRoot).c_str(), 1);
    const bool onlyReads = !cmd.printerName.empty() && !cmd.outPath.empty();
    if (!kovhost::MachineUsable("kovprint", !onlyReads)) return kExitRun;
  }
  return PrintJob(cmd);
}

}  // namespace

int main(int argc, char** argv) {
  kovhost::StartCommand();
  return kovhost::EndCommand("kovprint", Run(argc, argv));
}
