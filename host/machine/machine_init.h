// kovmachine init: a machine folder as a fresh Windows install has it.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/services/services.h"

namespace kovhost {

// Arguments after "init": --arch N, --wow64 0|1, --lang LANGID, --acp N,
// --os MAJOR.MINOR, --build N, --product 1|2|3, --spooler-start-delay MS,
// --spooler-stopped (the spooler is down until something starts it),
// --spooler-never-starts. Throws std::invalid_argument for an unknown option
// or one without its value, std::domain_error for a wrong value (the message
// names what is allowed).
// The root must be set (KOV_ROOT). ReadInitOptions then MakeMachine.
void InitMachine(const std::vector<std::string>& args);

// What init's arguments ask for, read and checked whole before anything is
// made (throws as InitMachine does).
struct InitOptions {
  kov::MachineSettings settings;
  kov::ServiceSettings spooler;
  bool stopped = false;
};
InitOptions ReadInitOptions(const std::vector<std::string>& args);
// Makes the machine in KOV_ROOT: its folders, files and stores, and its
// settings file (machine.ini) last, so a folder an init stopped in part-way
// is no machine. Throws std::runtime_error "cannot write PATH: why" naming
// the host path that could not be made.
void MakeMachine(const InitOptions& init);

// The exit code of every command but kovmachine init given a --root that is
// not a machine folder.
inline constexpr int kExitNotAMachine = 2;
// What each command but kovmachine init asks of its --root before it writes
// anything, so a mistyped root is never made into a machine: 0 when root is
// a machine folder (kovmachine init made it), else kExitNotAMachine after
// "PROGRAM: ROOT: not a machine folder (make one with kovmachine --root ROOT
// init)" on standard error. The run's outputs are then kept out of the
// machine's own entries (KeepOutputsOutOf).
int RefuseUnlessMachine(const char* program, const std::string& root);

// A cabinet whose one folder stores the files uncompressed (the form
// Windows' own tools make with compression off). files: name, content.
std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kovhost
