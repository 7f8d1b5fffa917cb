// Shell file operations (SHFileOperationW) and shell links (IShellLinkW
// with IPersistFile, made by CoCreateInstance of CLSID_ShellLink).
//
// A saved link is a small text file of the machine, not the shell's binary
// format: "[ShellLink]" with Path, Arguments, WorkingDirectory, Description,
// IconLocation, IconIndex and ShowCmd lines (UTF-8, CR LF), enough for a
// test or a user to see what the link starts.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/win_types.h"
#include "platform/com/com.h"

constexpr UINT FO_MOVE = 0x0001;
constexpr UINT FO_COPY = 0x0002;
constexpr UINT FO_DELETE = 0x0003;
constexpr UINT FO_RENAME = 0x0004;
using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // double-NUL list; the last component may hold * and ?
  LPCWSTR pTo;    // double-NUL list (one folder for FO_COPY / FO_MOVE)
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

// FO_DELETE removes matching files and (without FOF_FILESONLY) folders with
// their contents; FO_COPY and FO_MOVE put every match into the pTo folder
// (made when missing); FO_RENAME renames one item to pTo. Answers 0, or the
// error of the first item that failed (ERROR_FILE_NOT_FOUND when pFrom
// matches nothing); later items are not tried.
int SHFileOperationW(LPSHFILEOPSTRUCTW lpFileOp);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000,
                                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IShellLinkW = {0x000214F9, 0x0000, 0x0000,
                                        {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000,
                                         {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IShellLinkW : IUnknown {
  virtual HRESULT SetPath(LPCWSTR pszFile) = 0;
  virtual HRESULT GetPath(LPWSTR pszFile, int cch, void* pfd, DWORD fFlags) = 0;
  virtual HRESULT SetArguments(LPCWSTR pszArgs) = 0;
  virtual HRESULT GetArguments(LPWSTR pszArgs, int cch) = 0;
  virtual HRESULT SetDescription(LPCWSTR pszName) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR pszDir) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR pszIconPath, int iIcon) = 0;
  virtual HRESULT SetShowCmd(int iShowCmd) = 0;

 protected:
  ~IShellLinkW() = default;
};

struct IPersistFile : IUnknown {
  // Writes the link; fRemember is ignored.
  virtual HRESULT Save(LPCWSTR pszFileName, BOOL fRemember) = 0;

 protected:
  ~IPersistFile() = default;
};

// COM of one apartment: CoInitialize answers S_OK the first time on a
// thread and S_FALSE after. Only CLSID_ShellLink can be made.
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
