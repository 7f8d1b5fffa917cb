// Version information of files: the version resource of a module built here
// (compiled from its resource script's VERSIONINFO), or, for package files
// that are not built here (installer payloads, other makers' libraries), a
// table of the simulated machine:
//
//   $KOV_ROOT/versions.ini
//     [C:\Windows\System32\spool\drivers\x64\3\OTHER.DLL]   a full Windows path,
//     [OTHER.DLL]                                           or a file name alone
//     FileVersion=1.2.3.4         the fixed file version (four 16-bit parts)
//     ProductVersion=1.2.3.4      the fixed product version
//     CompanyName=...             any other key: a string of the "040904b0" table
//
// A full path's section wins over a file-name section. The file itself must
// exist for either source.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/win_types.h"
#include "platform/resources/res_format.h"

constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND_VER = 1813;

// Size of the version block, 0 (ERROR_RESOURCE_TYPE_NOT_FOUND, or
// ERROR_FILE_NOT_FOUND when the file is missing) when there is none.
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the block, cut to dwLen bytes.
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\\" answers the VS_FIXEDFILEINFO; "\\StringFileInfo\\040904b0\\Name" a
// text (puLen in characters with the terminator); "\\VarFileInfo\\Translation"
// the translation pairs (puLen in bytes). Every step is checked against the
// block's own lengths.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
