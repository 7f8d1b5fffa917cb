// The common dialogs the pages call (file open and save), scripted: no
// window opens, the answer comes from kov::ui::SetFileDialogScript and every
// call is logged (user.h). UxTheme's few calls are recorded only.
#pragma once

#include "platform/user/user.h"

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_CREATEPROMPT = 0x2000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_LONGNAMES = 0x200000;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// FALSE on cancel (CommDlgExtendedError 0), when the chosen path is no drive
// path of the machine (FNERR_INVALIDFILENAME) and when it does not fit the
// buffer (FNERR_BUFFERTOOSMALL, the needed size in the buffer's first WORD as
// the platform does).
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
DWORD CommDlgExtendedError();

namespace kov::ui {
// Whether a file dialog takes path as its answer: a drive path of the
// machine ("C:\..."). A host path ("/home/...") or a share would take the
// program's file out of the machine (FNERR_INVALIDFILENAME).
bool IsMachineFilePath(std::u16string_view path);
}  // namespace kov::ui

using HTHEME = void*;
HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList);
HRESULT CloseThemeData(HTHEME hTheme);
BOOL IsAppThemed();
BOOL IsThemeActive();
HRESULT EnableThemeDialogTexture(HWND hwnd, DWORD dwFlags);
