// Kelvo, the package's printer-settings library: the printer core's printer
// API as thirteen plain C functions, for the installer (which does not link
// the core). A handle is a printer object of the core; 0 is none.
//
// Results: as the printer core's (0 done), -4 for a handle Kelvo did not
// hand out, -2 for a null pointer where one is needed.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

extern "C" {
// (null, 0): the length in wide characters, terminator included, of the list
// of supported model names, separated by ';'. (buffer, length): the list.
// -5 when the buffer is too small.
using PFN_Frame_GetSupportPrinters = int (*)(WCHAR* buffer, int length);
// A handle for the printer and its driver (the driver's ".lbpm" map names
// the model).
using PFN_Frame_GetPrinterHandle = void* (*)(const WCHAR* printerName, const WCHAR* driverName);
using PFN_Frame_DeletePrinterHandle = int (*)(void* handle);
using PFN_Frame_InitDataPublicDM = int (*)(void* handle, DEVMODEW* publicDM);
using PFN_Frame_InitDataPrivateDM = int (*)(void* handle, void* privateRecord);
using PFN_Frame_InitDataGetGPDIndex = int (*)(void* handle, void* context, void* callback);
using PFN_Frame_GetDevModeSize = int (*)(void* handle);
using PFN_Frame_SetDevDefault = int (*)(void* handle, void* privateRecord);
using PFN_Frame_ConvertDevMode = int (*)(void* handle, const DEVMODEW* publicIn, DEVMODEW* publicOut,
                                         const void* privateIn, void* privateOut);
using PFN_Frame_GetPropertyData = int (*)(void* handle, int id, void* value, int index);
using PFN_Frame_SetPropertyData = int (*)(void* handle, int id, void* value, int index);
using PFN_Frame_GetPropertyString = int (*)(void* handle, int id, void* buffer, int size, int index);
using PFN_Frame_SetPropertyString = int (*)(void* handle, int id, void* buffer, int size, int index);
}
