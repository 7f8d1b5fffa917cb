// Raw jobs: the short command documents the plug-in sends straight to the
// printer through the spooler (the Tools page, the Calibrate buttons of the
// advanced pages). Each is one document named "Calibrate" of data type "RAW"
// on the printer handle Unidrv handed over with the sheet; the handle is
// neither opened nor closed here.
#pragma once

#include <functional>

#include "platform/base/win_types.h"

// The job frame: StartDocPrinterW (level 1, "Calibrate", no output file,
// "RAW"); when StartPagePrinter succeeds, the write step and EndPagePrinter;
// then EndDocPrinter. Answers EndDocPrinter's result, or 0 when the document
// could not be started (then nothing else is called).
BOOL RunRawPrinterJob(HANDLE printer, const std::function<void(HANDLE printer)>& write);

// The frame around one WritePrinter of count bytes (its result and the
// written count are not checked; nothing is written for 0 bytes).
BOOL SendRawPrinterJob(HANDLE printer, const void* bytes, DWORD count);

// The write step for a file: the whole file, read into memory first, in one
// WritePrinter call. path is ANSI text (the system's code page), as the file
// calls of the ANSI family take it. A file that cannot be opened, sized,
// held in memory or read whole writes nothing.
void SendFileToPrinter(HANDLE printer, const char* path);
