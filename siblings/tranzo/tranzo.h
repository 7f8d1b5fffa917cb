// Tranzo, the library that reaches printers on the system's USB printer
// class driver: the exports and what their callers rely on.
//
// A device is named by its entry in the class printer list (the printer's
// model text and its number among the printers of that model, e.g.
// "TLX-R102(KOVZ)(USB) 1"); a handle (1 and up, -1 for none) stands for
// one opened device. Reads take what the printer has answered so far and
// never wait.
#pragma once

#include <cstdint>

// The present class printers as ANSI entries, each followed by "@", the whole
// list zero-terminated, into buffer (size bytes). Number of entries; -1 bad
// arguments; -2 the list does not fit (the buffer then holds an empty text).
using PFN_EnumUSBPrinter = int32_t (*)(char* buffer, int32_t size);
// Handle of the named device; -1 when there is none.
using PFN_OpenUSBPrinter = int32_t (*)(const char* deviceName);
// Nonzero on success, with the bytes written in *written.
using PFN_WriteUSBPrinter = int32_t (*)(int32_t handle, const void* data, int32_t count,
                                        int32_t* written);
// Nonzero when the handle was open.
using PFN_CloseUSBPrinter = int32_t (*)(int32_t handle);
// Read and write timeouts in ms for every handle (reads never wait here).
using PFN_SetTimeout = int32_t (*)(int32_t readTimeout, int32_t writeTimeout);
// Nonzero when at least one byte was read (count in *read); 0 when nothing
// was there or the handle is not open.
using PFN_ReadUSBPrinter = int32_t (*)(int32_t handle, void* buffer, int32_t count,
                                       int32_t* read);
// Split mode of the handle's status answers (the installer sets 0; a handle
// opens with 1). Kept; this library hands the printer's answers in order in
// either mode.
using PFN_SetSplitASB = int32_t (*)(int32_t handle, int32_t mode);
// The stand-in's own inspection export (tests, kovmachine): the handle's
// split mode, -1 when the handle is not open.
using PFN_TranzoSplitMode = int32_t (*)(int32_t handle);
