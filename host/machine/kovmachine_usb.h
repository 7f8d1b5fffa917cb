// kovmachine's "usb" command: plugging simulated USB printers into the
// machine under --root, listing them with what they received, unplugging
// them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after "usb" (the root is already set in KOV_ROOT):
//   add --model NAME --lang KOVZ|KOVA --dpi 203|300 [--name TEXT] [--api|--class]
//       [--id N] [--vid HEX] [--pid HEX]
//                      plugs a printer in (the package's USB driver unless
//                      --class; the ids default to the maker's own)
//   list               one device a line
//   remove ID...       unplugs devices
// Exit codes: 0 done; 1 usage; 2 a wrong value (the message names what is
// allowed); 3 the command failed.
int RunUsbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
