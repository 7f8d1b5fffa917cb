// kovmachine: shows what a simulated machine holds.
//
//   kovmachine --root DIR list printers|drivers|ports|monitors|forms|jobs|launches
//   kovmachine --root DIR port-data PORT    (the bytes the port received, as they are)
//   kovmachine --root DIR init [--arch 9] [--wow64 1] [--lang 2052] [--acp 936]
//                              [--os 10.0] [--build N] [--product 1]
//                              [--spooler-start-delay MS] [--spooler-stopped]
//                              [--spooler-never-starts]
//   kovmachine --root DIR usb add|list|remove ...   (see kovmachine_usb.h)
//
// One item a line, fields separated by tabs. Exit codes: 0 done; 1 usage;
// 2 a wrong value (the message names what is allowed), a root that is not a
// machine folder, or (init) one that is; 3 port-data of a port the machine
// does not have (or a usb command that failed, an init that could not make
// the machine, or standard output that cannot be written).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/machine/unreadable_files.h"
#include "host/machine/kovmachine_usb.h"
#include "host/machine/machine_init.h"
#include "host/machine/machine_lists.h"
#include "host/print/output_file.h"
#include "platform/base/host_io.h"
#include "platform/base/strings.h"
#include "platform/kernel/host_machine.h"
#include "platform/kernel/machine.h"
#include "platform/spooler/ports.h"
#include <iostream>

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitRoot = 2;
constexpr int kExitValue = 2;
constexpr int kExitUnknownPort = 3;
constexpr int kExitMachine = 3;  // the machine cannot answer (its spooler is down)
constexpr int kExitOutput = 3;   // standard output cannot be written

// Writes what the port's sink holds to standard output (nothing when no job
// reached the port yet).
int PrintPortData(const std::string& port) {
  std::string data;
  if (!kov::ReadPortData(kov::Utf8ToUtf16(port), &data)) {
    // A store the look-up could not read is why the port was not found:
    // that file is named, not a port the machine may well have.
    if (const std::string trouble = kovhost::StoreTrouble(); !trouble.empty()) {
      std::fprintf(stderr, "kovmachine: port-data %s: the machine's ports could not be looked at%s\n", port.c_str(),
                   trouble.c_str());
      return kExitMachine;
    }
    std::fprintf(stderr, "kovmachine: no port '%s' in the machine (kovmachine list ports)\n", port.c_str());
    return kExitUnknownPort;
  }
  // Any size, written whole with the reason of a failure.
  if (const std::string why = kovhost::WriteOutputFile("-", data); !why.empty()) {
    std::fprintf(stderr, "kovmachine: cannot write standard output: %s\n", why.c_str());
    return kExitOutput;
  }
  return 0;
}

std::string ListNames(const char* separator) {
  std::string lists;
  for (const std::string& name : kovhost::MachineListNames()) lists += (lists.empty() ? "" : separator) + name;
  return lists;
}

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kovmachine --root DIR list %s\n"
               "       kovmachine --root DIR port-data PORT\n"
               "%s"
               "       kovmachine --root DIR init [--arch 0|6|9] [--wow64 0|1] [--lang LANGID] [--acp N]\n"
               "                                  [--os MAJOR.MINOR] [--build N] [--product N]\n"
               "                                  [--spooler-start-delay MS] [--spooler-stopped] [--spooler-never-starts]\n"
               "  list NAME   what the machine holds, one item a line, fields separated by tabs\n"
               "  port-data   the bytes a port received, as they are\n"
               "  usb         plug simulated USB printers in, list them, unplug them\n"
               "  init        make DIR a fresh machine (--arch 9: 64-bit, the default); a folder\n"
               "              that is a machine already is refused\n"
               "  -h, --help  this text\n"
               "exit codes: 0 done; 1 usage; 2 a wrong value (the message names what is\n"
               "allowed), a root that is not a machine folder, or one init is given that is;\n"
               "3 port-data of a port the machine does not have, a usb command that failed,\n"
               "an init that could not make the machine, or standard output that cannot be\n"
               "written\n",
               ListNames("|").c_str(), UsbUsageLines().c_str());
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "kovmachine: %s\n", what.c_str());
  Usage(stderr);
  return kExitUsage;
}

// kovmachine init: the values checked first, then the folder (never one
// that is a machine already, nor one holding a machine's entry it could
// not use), then the machine made, its settings last.
int Init(const std::string& root, const std::vector<std::string>& args) {
  kovhost::InitOptions options;
  try {
    options = kovhost::ReadInitOptions(args);
  } catch (const std::invalid_argument& e) {
    return UsageError(std::string("init: ") + e.what());
  } catch (const std::domain_error& e) {
    std::fprintf(stderr, "kovmachine: init: %s\n", e.what());
    return kExitValue;
  }
  if (kov::host::IsMachineFolder(root)) {
    std::fprintf(stderr,
                 "kovmachine: init: %s is a machine already, and init changes no machine; to start afresh, "
                 "remove it (rm -rf %s) and run init again\n",
                 root.c_str(), root.c_str());
    return kExitValue;
  }
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(root, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    std::fprintf(stderr, "kovmachine: init: cannot make the machine in %s: not a folder\n", root.c_str());
    return kExitMachine;
  }
  if (!std::filesystem::exists(status) && !std::filesystem::create_directories(root, ec)) {
    std::fprintf(stderr, "kovmachine: init: cannot make the folder %s: %s\n", root.c_str(),
                 (ec ? ec.message() : std::string("not made")).c_str());
    return kExitMachine;
  }
  setenv("KOV_ROOT", kov::detail::AbsolutePath(root).c_str(), 1);
  // What a folder already holds at the machine's own names (left by an init
  // that stopped, or planted) must be of the kind the machine keeps there.
  if (const std::vector<kov::host::StoreTrouble> troubles = kov::host::UnusableMachine(true); !troubles.empty()) {
    std::fprintf(stderr, "kovmachine: init: nothing was made: %s cannot be used: %s\n",
                 kov::Utf16ToUtf8(troubles.front().path).c_str(), troubles.front().why.c_str());
    return kExitMachine;
  }
  try {
    kovhost::MakeMachine(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovmachine: init: %s (the folder is no machine: remove it and run init again)\n",
                 e.what());
    return kExitMachine;
  }
  return 0;
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
  kov::RestrictHostPaths({});  // the machine's own files only
  std::string root, list, port;
  bool listing = false, portData = false;
  std::vector<std::string> usbArgs, initArgs;
  bool usb = false, init = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "list" && !listing && i + 1 == argc) {
      return UsageError("list needs the list's name: " + ListNames(", "));
    } else if (arg == "list" && !listing) {
      listing = true;
      list = argv[++i];
    } else if (arg == "port-data" && i + 1 < argc && !listing && !portData) {
      portData = true;
      port = argv[++i];
    } else if (arg == "usb" && !listing && !usb) {
      usb = true;
      for (++i; i < argc; ++i) usbArgs.push_back(argv[i]);
    } else if (arg == "init" && !listing && !usb && !init) {
      init = true;
      for (++i; i < argc; ++i) initArgs.push_back(argv[i]);
    } else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;  // standard output is checked as the command ends
    } else {
      return UsageError("unexpected argument '" + arg + "'");
    }
  }
  if (root.empty()) return UsageError("--root DIR is missing (the machine's folder)");
  if ((!listing && !usb && !init && !portData) || (listing && portData))
    return UsageError("one command: list, port-data, usb or init");
  if (init) return Init(root, initArgs);
  if (const int code = kovhost::RefuseUnlessMachine("kovmachine", root); code != 0) return code;
  setenv("KOV_ROOT", kov::detail::AbsolutePath(root).c_str(), 1);
  if (usb) return RunUsbCommand(usbArgs, std::cout, std::cerr);
  if (portData) return PrintPortData(port);
  std::vector<std::string> lines;
  std::string failure;
  if (!kovhost::MachineList(list, &lines, &failure)) {
    std::fprintf(stderr, "kovmachine: list %s: no such list (%s)\n", list.c_str(), ListNames(", ").c_str());
    return kExitValue;
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "kovmachine: list %s: %s\n", list.c_str(), failure.c_str());
    return kExitMachine;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kovhost::StartCommand();
  return kovhost::EndCommand("kovmachine", Run(argc, argv));
}
