// Stopping a running status monitor before its program is replaced or removed.
#pragma once

namespace setup {

// Asks a running status monitor to exit (the "EXIT_MONITOR" event) and waits
// up to waitMs for it to let go of its mutex. True when it has exited or none
// was running; false when it still runs after the wait.
bool StopStatusMonitor(unsigned waitMs);

}  // namespace setup
