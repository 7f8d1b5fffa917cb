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
// 2 a wrong value (the message names what is allowed) or a root that is not a
// machine folder; 3 port-data of a port the machine does not have (or a usb
// command that failed, or standard output that cannot be written).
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
  const std::u16string name = kov::Utf8ToUtf16(port);
  if (kov::PortMonitorOf(name).empty()) {
    std::fprintf(stderr, "kovmachine: no port '%s' in the machine (kovmachine list ports)\n", port.c_str());
    return kExitUnknownPort;
  }
  std::string data;
  kov::detail::ReadWholeFile(kov::PortSinkPath(name), &data);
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
               "       kovmachine --root DIR usb add --model NAME --lang KOVZ|KOVA --dpi 203|300\n"
               "                                     [--name TEXT] [--api|--class] [--id N]\n"
               "                                     [--vid HEX] [--pid HEX]\n"
               "       kovmachine --root DIR usb list | usb remove ID...\n"
               "       kovmachine --root DIR init [--arch 0|6|9] [--wow64 0|1] [--lang LANGID] [--acp N]\n"
               "                                  [--os MAJOR.MINOR] [--build N] [--product N]\n"
               "                                  [--spooler-start-delay MS] [--spooler-stopped] [--spooler-never-starts]\n"
               "  list NAME   what the machine holds, one item a line, fields separated by tabs\n"
               "  port-data   the bytes a port received, as they are\n"
               "  usb         plug simulated USB printers in, list them, unplug them\n"
               "  init        make DIR a fresh machine (--arch 9: 64-bit, the default)\n"
               "  -h, --help  this text\n"
               "exit codes: 0 done; 1 usage; 2 a wrong value (the message names what is\n"
               "allowed) or a root that is not a machine folder; 3 port-data of a port the\n"
               "machine does not have, a usb command that failed, or standard output that\n"
               "cannot be written\n",
               ListNames("|").c_str());
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "kovmachine: %s\n", what.c_str());
  Usage(stderr);
  return kExitUsage;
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
  std::error_code ec;
  if (init) {
    std::filesystem::create_directories(root, ec);
    setenv("KOV_ROOT", kov::detail::AbsolutePath(root).c_str(), 1);
    try {
      kovhost::InitMachine(initArgs);
    } catch (const std::invalid_argument& e) {
      return UsageError(std::string("init: ") + e.what());
    } catch (const std::domain_error& e) {
      std::fprintf(stderr, "kovmachine: init: %s\n", e.what());
      return kExitValue;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kovmachine: init: %s\n", e.what());
      return kExitRoot;
    }
    return 0;
  }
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
