// What a command says about the stored files it could not read.
#pragma once

#include <string>

namespace kovhost {

// Names on stderr, after "<command>: ", each stored file of the machine or
// package this process found there but could not read (a FIFO, a device, a
// file larger than its bound) and why, and each one it would have written and
// the file rule refused (a link, a FIFO, a read-only drive, a file it could
// not read), and, for a run that would end with 0, each one a program of
// the machine wrote and the disk did not take (a full disk:
// kov::detail::FailedWrites; a run that failed has said why); a run that
// would end with 0 then ends with 3, since it acted without what the file
// holds or left one unwritten. Returns the exit code.
int ExitNamingUnreadable(const char* command, int code);
// Why a store of the machine could not be used, as ExitNamingUnreadable
// says it: ": cannot read PATH: WHY" for the first file this process could
// not read, else ": did not write PATH: WHY" for the first write the file
// rule refused, else "". A step that failed over it says so.
std::string StoreTrouble();
// Why a change of a store failed: StoreTrouble, else ": cannot write PATH:
// WHY" for the first write the disk did not take (a full disk), else "".
// Only for a message: a run's writes the disk failed are not a store it
// could not use (ThrowIfAWriteFailed names them).
std::string ChangeTrouble();
// Whether a run may start changing the machine: every entry of the machine
// can be used (kov::host::UnusableMachine). Otherwise says once
// "<command>: nothing was changed: PATH cannot be used: WHY" and the run
// stops before its first change (exit 3; the trouble is named again as the
// command ends).
bool MachineChangeable(const char* command);
// The same for a run that only reads (toChange false: a listing, a
// picture): a root or folder it may not write is no trouble, and the
// message says "<command>: PATH cannot be used: WHY".
bool MachineUsable(const char* command, bool toChange);

}  // namespace kovhost
