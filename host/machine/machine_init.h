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

// A cabinet whose one folder stores the files uncompressed (the form
// Windows' own tools make with compression off). files: name, content.
std::string StoredCabinet(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kovhost
