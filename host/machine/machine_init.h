// kovmachine init: a machine folder as a fresh Windows install has it.
#pragma once

#include <string>
#include <vector>

namespace kovhost {

// Arguments after "init": --arch N, --wow64 0|1, --lang LANGID, --acp N,
// --os MAJOR.MINOR, --build N, --product 1|2|3, --spooler-start-delay MS,
// --spooler-stopped (the spooler is down until something starts it),
// --spooler-never-starts. Throws std::invalid_argument for an unknown option
// or one without its value, std::domain_error for a wrong value (the message
// names what is allowed).
// The root must be set (KOV_ROOT).
void InitMachine(const std::vector<std::string>& args);

// The exit code of every command but kovmachine init given a --root that is
// not a machine folder.
inline constexpr int kExitNotAMachine = 2;
// What each command but kovmachine init asks of its --root before it writes
// anything, so a mistyped root is never made into a machine: 0 when root is
// a machine folder (kovmachine init made it), else kExitNotAMachine after
// "PROGRAM: ROOT: not a machine folder (make one with kovmachine --root ROOT
// init)" on standard error.
int RefuseUnlessMachine(const char* program, const std::string& root);

// A cabinet whose one folder stores the files uncompressed (the form
// Windows' own tools make with compression off). files: name, content.
std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kovhost
