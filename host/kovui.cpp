// kovui: the UI plug-in's side of a printer, as Unidrv's UI side drives it.
//
//   kovui --printer NAME [--driver MODEL] --devcaps papernames|papersize|papers|maxextent|minextent
//   kovui --printer NAME --get PIDX_name|id [--index N]
//   kovui --printer NAME --set PIDX_name=value [--index N]
//   kovui SCRIPT.ini [-o transcript.txt] [--shots DIR]   (sheets/sheet_script.cpp)
//   kovui --printer NAME --render PAGE [--lang en|zh] -o page.png  (sheets/page_render.cpp)
//   kovui --render-template MODULE:ID [--lang en|zh] -o dialog.png
//   kovui --render-template MODULE --all [--lang en|zh] -o DIR   (kovui_render.cpp)
//   common options: --root DIR (the machine kovmachine init made in DIR), --runtime DIR
//
// A missing printer is created as kovprint creates it when --driver names its
// model. --set writes the value through the printer core into the printer's
// stored DEVMODE, which kovprint --printer prints with.
//
// Exit codes: 0 done; 1 usage; 2 a wrong script, printer, model, property or
// value (the message names what is allowed); 3 the run failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/host_io.h"
#include "core/printer/printer.h"
#include "core/property/property.h"
#include "host/machine/machine_lists.h"
#include "host/machine/unreadable_files.h"
#include "host/print/job.h"
#include "host/machine/machine_init.h"
#include "host/print/output_file.h"
#include "host/sheets/kovui_render.h"
#include "host/unidrv/store/installed_driver.h"
#include "host/unidrv/store/property_text.h"
#include "host/sheets/page_render.h"
#include "host/sheets/sheet_script.h"
#include "host/sheets/ui_printer.h"
#include "host/unidrv/job/job_machine.h"
#include "host/unidrv/unidrv_host.h"
#include "host/unidrv/ui/unidrv_ui_host.h"
#include "platform/base/strings.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitInput = 2;
constexpr int kExitRun = 3;

using kovhost::InputError;
using kovhost::PropertyId;
using kovhost::GetValue;
using kovhost::SetValue;

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kovui --root DIR --printer NAME [--driver MODEL] ACTION [options]\n"
               "       kovui SCRIPT.ini [-o TRANSCRIPT] [--shots DIR] [--root DIR]\n"
               "       kovui --render-template MODULE:ID [--lang en|zh] -o dialog.png\n"
               "       kovui --render-template MODULE --all [--lang en|zh] -o DIR\n"
               "actions (one):\n"
               "  --render PAGE -o page.png    a picture of the printing preferences on that page\n"
               "                               (a tab's title in either language, or the plug-in's\n"
               "                               page slot 0-9)\n"
               "  --devcaps papernames|papersize|papers|maxextent|minextent\n"
               "                               what the driver answers DeviceCapabilities\n"
               "  --get PIDX_name|id           print a setting of the printer's stored DEVMODE\n"
               "  --set PIDX_name=value        change it, checked as a job's [Settings] value is,\n"
               "                               and store the DEVMODE (needs --root)\n"
               "options:\n"
               "  --root DIR       the machine that keeps the printer, one kovmachine --root DIR\n"
               "                   init made (any other folder: exit 2; without --root a\n"
               "                   temporary one, gone when kovui ends)\n"
               "  --driver MODEL   the printer's model; creates the printer when it is missing\n"
               "                   (kovprint --models lists the models)\n"
               "  --index N        record index for table settings (barcode fonts, ...)\n"
               "  --lang en|zh     the language the sheet is drawn in (--render)\n"
               "  -o FILE          the picture (--render) or the transcript (a script); '-' or\n"
               "                   no -o: standard output (a picture only when it is no terminal)\n"
               "  --shots DIR      where a script's shot= pictures go\n"
               "  --runtime DIR    folder of the built libraries (default: the build's runtime)\n"
               "  -h, --help       this text\n"
               "script steps (the README lists them all):\n"
               "  tab=TITLE|N      a tab by its title in either language, or N (1 the first)\n"
               "  pick=ID,TEXT     a list's entry by its text (any case); ID,#N by its index\n"
               "                   from 0 (a number without # is a text: an entry no list\n"
               "                   has is refused with the entries)\n"
               "  ID,TEXT or ID:TEXT alike (pick, type); key=Enter|Esc|Tab|... in any case\n"
               "exit codes: 0 done; 1 usage; 2 a wrong script, printer, model, property or value\n"
               "(the message names what is allowed); 3 the run failed\n");
}

// A usage mistake: said on stderr with the usage text, exit code 1.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "kovui: %s\n", what.c_str());
  Usage(stderr);
  return kExitUsage;
}

// The output checked before the run changes or makes anything: 0, or exit
// code 3 with the reason said.
int CheckOutput(const std::string& out) {
  const std::string why = kovhost::CheckOutputFile(out);
  if (why.empty()) return 0;
  std::fprintf(stderr, "kovui: cannot write %s: %s\n", out.c_str(), why.c_str());
  return kExitRun;
}

// The folder a script's pictures go into (made when missing) and each of
// its pictures, checked as the output is.
int CheckShots(const std::string& shots, const std::string& script) {
  if (shots.empty()) return 0;
  const std::string why = kovhost::CheckPictures(shots, kovhost::ScriptPictures(script));
  if (why.empty()) return 0;
  std::fprintf(stderr, "kovui: %s\n", why.c_str());
  return kExitRun;
}

std::u16string U16(const std::string& s) { return kov::Utf8ToUtf16(s); }
std::string U8(const std::u16string& s) { return kov::Utf16ToUtf8(s); }

// The machine root for the run: DIR kept as it is, or a temporary one.
std::unique_ptr<kov::TestMachineRoot> UseMachine(const std::string& root) {
  if (root.empty()) return std::make_unique<kov::TestMachineRoot>();
  // Run checked that root is a machine folder.
  setenv("KOV_ROOT", kov::detail::AbsolutePath(root).c_str(), 1);
  const kov::MachineSettings settings = kov::ReadMachineSettings();
  for (const std::string& folder :
       {settings.windowsDirectory, settings.commonDocuments, settings.tempDirectory,
        settings.windowsDirectory + "\\system32\\spool\\drivers\\x64\\3",
        settings.windowsDirectory + "\\system32\\spool\\drivers\\w32x86\\3"})
    kov::EnsureWindowsDirectory(folder);
  return nullptr;
}

int DevCaps(kovhost::UnidrvUiHost& host, const std::string& what) {
  struct Row {
    const char* name;
    WORD capability;
  };
  constexpr Row kRows[] = {{"papernames", DC_PAPERNAMES}, {"papersize", DC_PAPERSIZE},
                           {"papers", DC_PAPERS},         {"maxextent", DC_MAXEXTENT},
                           {"minextent", DC_MINEXTENT}};
  for (const Row& row : kRows) {
    if (what != row.name) continue;
    std::vector<BYTE> out;
    const bool list = row.capability == DC_PAPERNAMES || row.capability == DC_PAPERSIZE ||
                      row.capability == DC_PAPERS;
    const LONG result = host.DeviceCapabilities(row.capability, list ? &out : nullptr);
    if (result < 0) throw kovhost::HostError("the plug-in does not answer " + what);
    if (!list) {  // width in the low word, length in the high word, 0.1 mm
      std::printf("%u x %u\n", static_cast<unsigned>(result & 0xFFFF),
                  static_cast<unsigned>(static_cast<DWORD>(result) >> 16));
      return 0;
    }
    for (LONG i = 0; i < result; ++i) {
      if (row.capability == DC_PAPERNAMES) {
        const auto* name = reinterpret_cast<const WCHAR*>(out.data() + i * kPaperNameChars * 2);
        std::printf("%s\n", U8(std::u16string(name, kov::U16LenBounded(name, kPaperNameChars))).c_str());
      } else if (row.capability == DC_PAPERSIZE) {
        LONG size[2];
        std::memcpy(size, out.data() + i * sizeof size, sizeof size);
        std::printf("%d x %d\n", size[0], size[1]);
      } else {
        WORD id;
        std::memcpy(&id, out.data() + i * sizeof id, sizeof id);
        std::printf("%u\n", id);
      }
    }
    return 0;
  }
  std::string names;
  for (const Row& row : kRows) names += std::string(names.empty() ? "" : ", ") + row.name;
  throw InputError("unknown capability '" + what + "' (" + names + ")");
}

// A failure said on stderr, with its exit code: the printer the command used
// going away meanwhile (another program removing it) is said instead, with
// 3, never as a wrong script or value.
int Failed(const std::string& what, int code) {
  const std::string said = kovhost::FailureReason(what, kovhost::kUiUsing, &code);
  std::fprintf(stderr, "kovui: %s\n", said.c_str());
  return code;
}

// Runs a command's work and answers its exit code: a wrong script, printer,
// model, property or value is said on stderr with 2, any other failure with 3.
template <class Work>
int Reporting(Work work) {
  try {
    return work();
  } catch (const kovhost::ScriptError& e) {
    return Failed(e.what(), kExitInput);
  } catch (const InputError& e) {
    return Failed(e.what(), kExitInput);
  } catch (const kovhost::JobError& e) {
    return Failed(e.what(), kExitInput);
  } catch (const std::exception& e) {
    return Failed(e.what(), kExitRun);
  }
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  if (kovhost::IsRenderTemplateCommand(argc, argv)) return kovhost::RunRenderTemplate(argc, argv);
  std::string printer, driver, root, runtime, devcaps, get, set, script, render, lang, out, shots;
  int index = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kovui: %s needs a value\n", what);
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (arg == "--printer") printer = next("--printer");
    else if (arg == "--driver") driver = next("--driver");
    else if (arg == "--root") root = next("--root");
    else if (arg == "--runtime") runtime = next("--runtime");
    else if (arg == "--devcaps") devcaps = next("--devcaps");
    else if (arg == "--get") get = next("--get");
    else if (arg == "--set") set = next("--set");
    else if (arg == "--render") render = next("--render");
    else if (arg == "--lang") lang = next("--lang");
    else if (arg == "-o") out = next("-o");
    else if (arg == "--shots") shots = next("--shots");
    else if (arg == "--index") {
      const std::string v = next("--index");
      if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "kovui: --index: '%s' is not a record index (0 to 999)\n", v.c_str());
        return kExitInput;
      }
      index = std::atoi(v.c_str());
    } else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;  // standard output is checked as the command ends
    } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
      script = arg;
    } else {
      return UsageError("unknown argument " + arg);
    }
  }
  if (runtime.empty()) runtime = kovhost::DefaultRuntimeDir();
  // A root is a machine kovmachine init made: a mistyped one is refused
  // before anything is written, never made into a machine.
  if (!root.empty())
    if (const int code = kovhost::RefuseUnlessMachine("kovui", root); code != 0) return code;
  // The simulated programs reach no host file but the libraries' folder.
  kov::RestrictHostPaths({runtime});
  if (!script.empty()) {
    if (out.empty()) out = kovhost::DefaultOutput(false);
    if (!printer.empty() || !devcaps.empty() || !get.empty() || !set.empty() || !render.empty())
      return UsageError("a script names its printer and actions itself (no --printer or action with it)");
    // The script is read and checked before anything is written: one that
    // is missing or wrong writes no transcript and changes nothing.
    try {
      kovhost::CheckScriptFile(script);
    } catch (const kovhost::ScriptError& e) {
      std::fprintf(stderr, "kovui: %s\n", e.what());
      return kExitInput;
    }
    if (const int code = CheckOutput(out); code != 0) return code;
    if (const int code = CheckShots(shots, script); code != 0) return code;
    return Reporting([&] {
      auto machine = UseMachine(root);
      if (!kovhost::MachineChangeable("kovui")) return kExitRun;
      kovhost::ScriptOptions options{script, out, shots, runtime, root};
      const unsigned long lastJob = kovhost::LastJobId();
      kovhost::RunSheetScript(options);
      if (out != "-") std::printf("transcript: %s\n", out.c_str());
      // A job the sheet sent (Calibrate, a tool's command) that did not reach
      // the printer is this run's failure, though the sheet carried on.
      const std::vector<std::string> undelivered = kovhost::UndeliveredJobs(lastJob);
      for (const std::string& line : undelivered) std::fprintf(stderr, "kovui: %s\n", line.c_str());
      return undelivered.empty() ? 0 : kExitRun;
    });
  }
  const int actions = !devcaps.empty() + !get.empty() + !set.empty() + !render.empty();
  if (printer.empty()) return UsageError("--printer NAME is missing (or give a SCRIPT.ini)");
  if (actions != 1) return UsageError("one action: --render, --devcaps, --get or --set");
  if (!render.empty() && out.empty()) out = kovhost::DefaultOutput(true);
  if (!render.empty() && out.empty())
    return UsageError("--render needs -o page.png (or standard output into a file or pipe)");
  if (!lang.empty() && lang != "en" && lang != "zh") {
    std::fprintf(stderr, "kovui: --lang is en or zh, not '%s'\n", lang.c_str());
    return kExitInput;
  }
  if (!set.empty() && set.find('=') == std::string::npos) return UsageError("--set needs PIDX_name=value");
  if (!set.empty() && root.empty())
    return UsageError("--set needs --root DIR: without it the machine is a temporary one, and the setting would "
                      "be gone when kovui ends");
  if (!render.empty())
    if (const int code = CheckOutput(out); code != 0) return code;
  return Reporting([&] {
    kovhost::CheckPrinterName(U16(printer), "--printer");
    auto machine = UseMachine(root);
    const std::u16string name = U16(printer);
    // A --set holds the printer from the read of its DEVMODE to the write, as
    // a job on it does: two changes at once each keep the other's value.
    std::unique_ptr<kovhost::RootFileLock> changing;
    if (!set.empty()) changing = std::make_unique<kovhost::RootFileLock>(kovhost::NameLock("printer", name), false);
    if ((!set.empty() || !driver.empty()) && !kovhost::MachineChangeable("kovui")) return kExitRun;
    // A picture of a kept machine's printer is drawn from a machine it can read whole.
    if (!render.empty() && !root.empty() && !kovhost::MachineUsable("kovui", false)) return kExitRun;
    kovhost::EnsureUiPrinter(printer, driver, runtime, root);
    if (!render.empty()) {
      kovhost::RenderSheetPage({printer, render, lang, out, runtime});
      return 0;
    }

    kovhost::UiHostOptions uiOptions;
    uiOptions.runtimeDir = runtime;
    kovhost::UnidrvUiHost host(name, uiOptions);
    if (!devcaps.empty()) return DevCaps(host, devcaps);

    const std::string key = get.empty() ? set.substr(0, set.find('=')) : get;
    const int id = PropertyId(key, &index);
    std::vector<BYTE> dm = host.StoredDevMode();
    // Released on every way out, a store the disk refuses included.
    struct ReleasePlugin {
      void operator()(IPrintOemUI2* p) const { p->Release(); }
    };
    struct DeleteHandle {
      void operator()(CPrinter* p) const { DeletePrinterHandle(p); }
    };
    const std::unique_ptr<IPrintOemUI2, ReleasePlugin> plugin(host.CreatePlugin());
    kovhost::DocumentSheet sheet(host, plugin.get(), dm);
    sheet.Open();
    const std::unique_ptr<CPrinter, DeleteHandle> core(GetPrinterHandle(name.c_str(), host.DriverName().c_str()));
    core->InitDataPublicDM(sheet.PublicDM());
    if (sheet.PrivateDM() != nullptr) core->InitDataPrivateDM(sheet.PrivateDM());
    std::string failure;
    try {
      if (!get.empty()) {
        std::printf("%s\n", GetValue(core.get(), id, index).c_str());
      } else {
        SetValue(core.get(), host.Model(), id, index, set.substr(set.find('=') + 1));
        host.StoreDevMode(sheet.Image());
      }
    } catch (const InputError& e) {
      failure = (get.empty() ? "--set " + set + ": " : "") + e.what();
    }
    if (!failure.empty()) throw InputError(failure);
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  kovhost::StartCommand();
  return kovhost::EndCommand("kovui", Run(argc, argv));
}
