// What a simulated machine holds, as lists of lines for kovmachine: one item
// a line, fields separated by tabs, so people read them and scripts cut them.
#pragma once

#include <string>
#include <vector>

namespace kovhost {

// The list's lines; false when the list name is unknown. *failure says why
// a known list cannot be given (the spooler that answers it is down).
bool MachineList(const std::string& list, std::vector<std::string>* lines, std::string* failure = nullptr);
// The list names kovmachine knows, in the order its usage shows them.
const std::vector<std::string>& MachineListNames();

// The highest job id of the machine (0: no job yet).
unsigned long LastJobId();
// Each ended job of an id above `after` whose bytes did not reach its port or
// file, as "job N ('DOCUMENT' on 'PRINTER', port P) was not printed: REASON", so
// a command that sent it does not end as if it had printed.
std::vector<std::string> UndeliveredJobs(unsigned long after);

}  // namespace kovhost
