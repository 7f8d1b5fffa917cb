// What the installer checks before its first change on the machine: that the
// files of the package a run reads can be read, and that every store of the
// machine it touches (the registry, the spooler, the drivers and their
// staging folder, the settings files, the services, the setup log, and the
// locks each takes) can be used. A run that finds one that cannot stops
// there with nothing changed, naming it, instead of failing half-way.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/kernel/host_machine.h"

namespace setup {

// The package files (Windows paths) that are there and cannot be read, each
// with why; a missing one is the run's own case to answer.
std::vector<kov::host::StoreTrouble> UnreadablePackageFiles(const std::vector<std::u16string>& files);

// The stores of the machine an installation or (removal) an uninstall run
// touches that cannot be used, first found first. The uninstaller reads
// the stores whole now (the registry, the spooler's records, the services,
// the in-use lists, the INF files), so it never acts as though one it could
// not read were empty, and answers the stored files this process found
// unreadable before too.
std::vector<kov::host::StoreTrouble> UnusableMachineStores(bool removal);

// The whole file at path (a file of the package) of at most maxBytes, read
// through the file calls; false, *out empty, when it cannot be read (one
// that is there is then named as the command ends).
bool ReadPackageFile(const std::u16string& path, DWORD maxBytes, std::string* out);

}  // namespace setup
