// TuUsbInt, the library that reaches printers on the package's own USB
// driver: the exports and what their callers rely on.
//
// A device is found by its index on the driver (0 to 7) or by the internal id
// its printer keeps; a handle (1 and up, -1 for none) stands for one opened
// device. Writes go to the printer as they are; reads take what the printer
// has answered so far and never wait.
#pragma once

#include <cstdint>

// Handle of the device at that index; -1 when there is none.
using PFN_OpenDeviceX = int32_t (*)(int32_t index);
// Nonzero when the handle was open.
using PFN_CloseDevice = int32_t (*)(int32_t handle);
// pipe 0 (the bulk-out pipe). Bytes written; negative on failure.
using PFN_uWrite = int32_t (*)(int32_t handle, int32_t pipe, const void* data, int32_t count);
// Read and write timeouts in ms, kept per handle (reads never wait here).
using PFN_SetTimeouts = int32_t (*)(int32_t handle, int32_t readTimeout, int32_t writeTimeout);
// The printer's internal id; -1 when unknown.
using PFN_GetPrinterInternalID = int32_t (*)(int32_t handle);
// The 18-byte USB device descriptor into buffer (size bytes); bytes copied or -1.
using PFN_GetDescriptor = int32_t (*)(int32_t handle, void* buffer, int32_t size);
// pipe 1 (the bulk-in pipe). Bytes read; 0 nothing to read; -1 failure.
using PFN_uRead = int32_t (*)(int32_t handle, int32_t pipe, void* buffer, int32_t count);
// Handle of the device whose printer has that internal id; -1 when none.
using PFN_OpenDeviceByInternalID = int32_t (*)(int32_t internalId);
