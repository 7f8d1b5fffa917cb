// The host's own calls on the simulated machine, for which Windows has no
// call: a host folder reached as a drive of the machine, and the check a
// program makes before its first change that every store of the machine it
// will touch can be used. On Windows the system keeps its registry, spooler
// and lock files whole by itself; here they are files under the machine root
// that something else may stand in for, and only this layer knows where
// they are.
#pragma once

#include <string>
#include <vector>

namespace kov::host {

// Reaches the host folder as a drive of the machine (the first free letter
// from D:, or the one that reaches it already): "D:\", or "" when no letter
// is free or there is no machine root.
std::u16string MountFolderAsDrive(const std::string& hostFolder);

// The stores of the machine, as bits of StoreCheck below.
enum Store : unsigned {
  kRegistry = 1u << 0,  // the hives
  kSpooler = 1u << 1,   // the printers, forms and ports (not what a port received)
  kDrivers = 1u << 2,   // the installed drivers
  kProfiles = 1u << 3,  // the settings (.ini) files
  kJobs = 1u << 4,      // the spooled jobs
  kServices = 1u << 5,  // the services and their states
  kInUse = 1u << 6,     // the files running processes hold
  kForms = 1u << 7,     // the forms users and drivers added
  kAllStores = (1u << 8) - 1,
};

// What a run will touch. Paths are the machine's (Windows) paths.
struct StoreCheck {
  unsigned readWhole = 0;  // stores read whole now (a lock has no content to read)
  unsigned locked = 0;     // stores whose lock the run takes
  // Files the run reads or appends to, folders it lists or writes into:
  // each may be missing (the run makes it), or must be one it can use.
  std::vector<std::u16string> files;
  std::vector<std::u16string> folders;
  // Folders whose files with this ending are read whole (e.g. ".inf").
  std::vector<std::u16string> filesBelow;
  std::u16string filesBelowEnding;
  // Also answer the stored files this process found unusable before.
  bool earlier = false;
};

struct StoreTrouble {
  std::u16string path;  // the Windows path (a host path when it has none)
  std::string why;
};

// What of the check cannot be used, first found first; empty when all can.
// A lock file must be a regular file this process may open to write (or
// missing, when the locks' folder is one), not a link, FIFO or folder; a file
// a regular file it may read; a folder one it may list, reached without a
// link. Each trouble is noted with the files that cannot be read, so the
// command names it again as it ends. Reads only: nothing is made or changed.
std::vector<StoreTrouble> UnusableStores(const StoreCheck& check);

// What of the machine itself a run that changes it could not use, first
// found first; empty when all of it can be used. The machine is every entry
// of its own under the root (the drive C:, the hives, the spooler, the
// locks, the services, the devices, the processes, the machine's settings
// and logs); files a user keeps beside it in the root folder and the drive
// letters that map host folders are not the machine's. Each entry must be a
// folder this process may list and write into, or a regular file it may
// read, of the kind the machine's layout keeps at its name (a folder of
// printers, a file of a hive); no link, FIFO, device or socket stands in
// it, and the root is writable (not on a read-only disk). So a run that
// asks this before its first change finds no store it would fail on
// halfway. Reads only, without following a link or opening a file; each
// trouble is noted with the files that cannot be read. toChange false asks
// for a run that only reads: a read-only root and folders it may not write
// into are no trouble then.
std::vector<StoreTrouble> UnusableMachine(bool toChange = true);

// Whether name, a path below a machine's root ("registry/HKLM.reg",
// "c/Users/x.txt"), is one of the machine's own entries or lies below one:
// its first name is one of the root's entries UnusableMachine looks at (the
// drive C:, the hives, the spooler, the locks, the settings and logs ...),
// in any case. Anything else in the root folder is the user's.
bool IsMachineEntry(const std::string& name);

// A change a run made on a machine and left so, as a failed run says it:
// verb "added and left", "removed" or "stored"; item what it names ("the
// printer "Lab"", "the form "PaperA"", "the file C:\Users\Public\b.drvs").
struct MachineChange {
  std::string verb;
  std::string item;
};
// Every change this process made on the machine in machineRoot that stands
// now, verbs in the order above, each item once: the paths the file layer
// changed (kov::detail::ChangedPaths) against what stands there now, and
// the items of the stores kept in one file (ChangedItems), each named by
// what the machine's layout keeps there. What lies below a folder the run
// made or removed goes with that folder; a printer's settings and record
// with a printer the run made; a driver's and a monitor's files with their
// driver and monitor; the machine's own records (locks, logs, what a port
// or a USB printer received) are no change. Anything else is named by its
// path, so no change goes unsaid.
std::vector<MachineChange> ChangesMadeIn(const std::string& machineRoot);

// Whether the host folder is a machine: kovmachine init made it, so its
// settings file (machine.ini) stands in it, whatever its kind (a run that
// changes the machine names something other than a file there, see
// UnusableMachine). Reads only, and follows no link at that name.
bool IsMachineFolder(const std::string& hostFolder);

}  // namespace kov::host
