// The printer a kovui command works on: found in the machine, or created as
// kovprint creates it (driver with the UI plug-in installed, printer added)
// when a model is named.
#pragma once

#include <string>

namespace kovhost {

// Makes sure the printer exists with its driver installed; driver may be
// empty for an existing printer; port: a new printer's port (empty: "LPT1:",
// a local port every machine has, whose jobs kovmachine port-data LPT1:
// shows); driverWhere: where the user gave the model,
// for the message on an unknown one ("--driver"). Throws InputError (no such
// printer and no model; a printer of another model; an unknown model), and
// HostError for a printer that stands but whose driver another program is
// removing: an existing printer is never made again, nor its driver. The
// printer is noted as the one in use (NotePrinterInUse).
void EnsureUiPrinter(const std::string& printer, const std::string& driver, const std::string& runtimeDir,
                     const std::string& machineRoot, const std::string& port = std::string(),
                     const std::string& driverWhere = "--driver");

}  // namespace kovhost
