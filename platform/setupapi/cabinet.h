// Cabinet files (SetupIterateCabinetW), read with libmspack.
//
// For each file of the cabinet the handler gets SPFILENOTIFY_FILEINCABINET
// with a FILE_IN_CABINET_INFO_W (Param1) and the cabinet's path (Param2); it
// answers FILEOP_DOIT after filling FullTargetName (a Windows path) to have
// the file extracted there, FILEOP_SKIP to pass it over, or FILEOP_ABORT to
// stop (the call then fails with the handler's last error, or
// ERROR_CANCELLED). After an extraction it gets SPFILENOTIFY_FILEEXTRACTED
// with a FILEPATHS_W; a non-zero answer stops the walk with that error.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/win_types.h"

constexpr UINT SPFILENOTIFY_FILEINCABINET = 0x00000011;
constexpr UINT SPFILENOTIFY_NEEDNEWCABINET = 0x00000012;
constexpr UINT SPFILENOTIFY_FILEEXTRACTED = 0x00000013;
constexpr UINT FILEOP_ABORT = 0;
constexpr UINT FILEOP_DOIT = 1;
constexpr UINT FILEOP_SKIP = 2;
constexpr LONG ERROR_CANCELLED = 1223;
constexpr LONG ERROR_INVALID_DATA_CAB = 13;

using PSP_FILE_CALLBACK_W = UINT (*)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

struct FILE_IN_CABINET_INFO_W {
  LPCWSTR NameInCabinet;
  DWORD FileSize;
  DWORD Win32Error;
  WORD DosDate;
  WORD DosTime;
  WORD DosAttribs;
  WCHAR FullTargetName[MAX_PATH];
};

struct FILEPATHS_W {
  LPCWSTR Target;
  LPCWSTR Source;
  UINT Win32Error;
  DWORD Flags;
};

// A file that is no cabinet (or cannot be read): FALSE with
// ERROR_INVALID_DATA; a missing one: ERROR_FILE_NOT_FOUND.
BOOL SetupIterateCabinetW(LPCWSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_W MsgHandler,
                          PVOID Context);
