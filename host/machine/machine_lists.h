// What a simulated machine holds, as lists of lines for kovmachine: one item
// a line, fields separated by tabs, so people read them and scripts cut them.
#pragma once

#include <string>
#include <vector>

namespace kovhost {

// The list's lines; false when the list name is unknown.
bool MachineList(const std::string& list, std::vector<std::string>* lines);
// The list names kovmachine knows, in the order its usage shows them.
const std::vector<std::string>& MachineListNames();

}  // namespace kovhost
