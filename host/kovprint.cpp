// kovprint: prints a job file through the rendering plug-in in a simulated
// machine and writes the printer command stream (or a listing of it).
//
//   kovprint JOB.ini [-o OUT] [--list] [--runtime DIR] [--root DIR] [--log DIR]
//                             [--banding] [--printer NAME]
//   kovprint --models
//
// Without -o the stream goes to standard output when that is not a terminal.
// Exit codes: 0 done (what the job asked for but did not get printed is one
// "kovprint: warning: " line each on standard error); 1 usage; 2 the job file
// is wrong; 3 the run failed. On failure nothing is written to OUT.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "host/job.h"
#include "host/model_names.h"
#include "host/stored_printer.h"
#include "host/unidrv_host.h"
#include "platform/base/strings.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitJob = 2;
constexpr int kExitRun = 3;

void Usage() {
  std::fprintf(stderr,
               "usage: kovprint JOB.ini [-o OUT] [options]\n"
               "       kovprint --models\n"
               "  -o OUT         write the printer stream to OUT ('-' for standard output;\n"
               "                 without -o: standard output when it is not a terminal)\n"
               "  --models       list the model names for [Printer] Driver= with their\n"
               "                 language (and resolution where the name carries one)\n"
               "  --list         write one line per spool write instead of the raw bytes\n"
               "  --runtime DIR  folder of KOVZUNI.dll and the sibling libraries\n"
               "                 (default: the build's runtime folder next to kovprint)\n"
               "  --root DIR     keep the simulated machine in DIR (default: a temporary one)\n"
               "  --log DIR      turn the plug-in's log on, writing under DIR (a Windows path\n"
               "                 in the machine, e.g. C:\\logs); use with --root to read it\n"
               "  --banding      Unidrv bands the page (StartBanding/NextBand) instead of\n"
               "                 SendPage\n"
               "  --printer NAME print on this existing printer of the --root machine, with\n"
               "                 its stored settings (the job's must not disagree with them)\n");
}

// Writes all bytes or nothing: a temporary file renamed over the target.
bool WriteOutput(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
  }
  std::string temp = path + ".kovprint-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string jobPath, outPath;
  bool listing = false;
  std::string printerName;
  kovhost::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovprint: %s needs a value\n", what);
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (arg == "-o") outPath = next("-o");
    else if (arg == "--list") listing = true;
    else if (arg == "--runtime") options.runtimeDir = next("--runtime");
    else if (arg == "--root") options.machineRoot = next("--root");
    else if (arg == "--log") options.logFolder = next("--log");
    else if (arg == "--banding") options.banding = true;
    else if (arg == "--models") {
      std::fputs(kovhost::FormatModelList().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : kExitRun;
    }
    else if (arg == "--printer") printerName = next("--printer");
    else if (arg == "-h" || arg == "--help") { Usage(); return 0; }
    else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      std::fprintf(stderr, "kovprint: unknown option %s\n", arg.c_str());
      Usage();
      return kExitUsage;
    } else if (jobPath.empty()) jobPath = arg;
    else {
      std::fprintf(stderr, "kovprint: more than one job file given\n");
      return kExitUsage;
    }
  }
  if (jobPath.empty()) {
    Usage();
    return kExitUsage;
  }
  if (outPath.empty()) {
    if (isatty(STDOUT_FILENO)) {
      std::fprintf(stderr,
                   "kovprint: -o is missing: name the output file (-o job.kovz), or send standard "
                   "output into a file or pipe\n");
      return kExitUsage;
    }
    outPath = "-";
  }
  if (options.runtimeDir.empty()) options.runtimeDir = kovhost::DefaultRuntimeDir();
  try {
    kovhost::KeepHeapWarm();
    kovhost::JobSpec job = kovhost::ParseJobFile(jobPath);
    if (!printerName.empty()) {
      if (options.machineRoot.empty()) {
        std::fprintf(stderr, "kovprint: --printer needs --root (the machine that has the printer)\n");
        return kExitUsage;
      }
      kovhost::UseExistingPrinter(kov::Utf8ToUtf16(printerName), &job, &options);
    }
    kovhost::JobResult result = kovhost::RunJob(job, options);
    for (const std::string& warning : result.warnings)
      std::fprintf(stderr, "kovprint: warning: %s\n", warning.c_str());
    std::string out = listing ? kovhost::FormatListing(result)
                              : std::string(result.bytes.begin(), result.bytes.end());
    if (!WriteOutput(outPath, out)) {
      std::fprintf(stderr, "kovprint: cannot write %s\n", outPath.c_str());
      return kExitRun;
    }
  } catch (const kovhost::JobError& e) {
    std::fprintf(stderr, "kovprint: %s\n", e.what());
    return kExitJob;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovprint: %s\n", e.what());
    return kExitRun;
  }
  return 0;
}
