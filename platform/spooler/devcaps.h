// DeviceCapabilitiesW: the spooler hands the question to the printer
// driver's user-interface side (Unidrv's, which asks the driver's UI
// plug-in). Here the process that plays that side for a printer registers
// itself as the printer's handler; a printer without one cannot answer.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/win_types.h"
#include "platform/spooler/forms.h"

// pDevice: the printer's name; pPort is not used. With pOutput null the
// answer is the number of entries; otherwise pOutput must hold that many
// (DC_PAPERNAMES: 64 units a paper; DC_PAPERSIZE: a POINT a paper; DC_PAPERS:
// a WORD a paper). -1 with ERROR_INVALID_PRINTER_NAME when the printer has no
// handler, and -1 for what the handler cannot answer.
// The paper lists (those three) a thread fetches after its count query of
// one of them for that printer come from the spooler's forms as they were at
// that query, and none holds more entries than the count it was given: a
// form another process adds meanwhile waits for the thread's next count
// query, whoever answers for the printer.
int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                        const DEVMODEW* pDevMode);

namespace kov {

// A printer's answer to DeviceCapabilitiesW: the count, and with output
// non-null the entries too, laid out as DeviceCapabilitiesW lays them out,
// in a buffer the answer sizes itself. forms: for a paper list, the
// spooler's forms to answer from (null: as they are now).
using DeviceCapabilitiesHandler = std::function<int(WORD capability, std::vector<BYTE>* output,
                                                    const DEVMODEW* devMode, const std::vector<Form>* forms)>;
// Makes handler answer for the printer (names compare without regard to
// case) on behalf of owner, replacing owner's; an empty handler removes
// owner's. Two owners may answer for one printer, as two sheets of it open
// in one process each have Unidrv's UI side: the last registered answers,
// and when it leaves the one before answers again.
void SetDeviceCapabilitiesHandler(std::u16string_view printerName, DeviceCapabilitiesHandler handler,
                                  const void* owner = nullptr);

// What answers for a printer without a handler of its own: a process that
// loads the printers' drivers on demand (as the system loads a driver's UI
// side for any caller) sets it once; null removes it. Answers as a handler.
using DeviceCapabilitiesProvider = int (*)(std::u16string_view printerName, WORD capability,
                                           std::vector<BYTE>* output, const DEVMODEW* devMode,
                                           const std::vector<Form>* forms);
void SetDeviceCapabilitiesProvider(DeviceCapabilitiesProvider provider);

}  // namespace kov
