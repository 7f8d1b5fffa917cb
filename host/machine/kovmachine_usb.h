// kovmachine's "usb" command: plugging simulated USB printers into the
// machine under --root, listing them with what they received, unplugging
// them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after "usb" (the root is already set in KOV_ROOT):
//   add --model NAME [--lang L] [--dpi D] [--name TEXT] [--api|--class]
//       [--id N] [--vid HEX] [--pid HEX]
//                      plugs a printer in (the package's USB driver unless
//                      --class; the ids default to the maker's own); --lang
//                      and --dpi take the languages and resolutions of the
//                      package's models, and are needed only with a name
//                      a printer reports (TLX-R102), not a model's whole
//   list               one device a line
//   remove ID...       unplugs devices
// Exit codes: 0 done; 1 usage; 2 a wrong value (the message names what is
// allowed); 3 the command failed.
int RunUsbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage of the usb command, a line each of its forms, each line
// beginning with seven spaces (where "usage: " stands before the first):
// the --lang and --dpi values are the ones add takes, from the models.
std::string UsbUsageLines();
