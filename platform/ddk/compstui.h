// The common property sheet UI's records: how Unidrv's UI side and a UI
// plug-in build a printer's property sheets together. The sheet's owner
// calls the plug-in's DocumentPropertySheets / DevicePropertySheets with a
// PROPSHEETUI_INFO for each reason; the plug-in adds its pages through the
// sheet's function (pfnComPropSheet) with the CPSFUNC_* codes.
#pragma once

#include "platform/ddk/unidrv_ui.h"
#include "platform/user/user_types.h"

// The sheet's function: (sheet handle, function, lParam1, lParam2) -> answer.
using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                     LPARAM lParam2);

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPCWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
};

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};

// What INIT hands the plug-in as lParamInit.
struct OEMUIPSPARAM {
  DWORD cbSize;
  POEMUIOBJ poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  PVOID pOEMDM;
  PVOID pOEMUserData;
  DWORD dwFlags;
  PVOID pOemEntry;
};

constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;

constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_REASON_BEFORE_INIT = 4;

constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_SET_RESULT = 9;

constexpr LRESULT CPSUI_CANCEL = 0;
constexpr LRESULT CPSUI_OK = 1;
