// What Unidrv's user-interface side and a UI plug-in exchange: the plug-in
// interface (IPrintOemUI2), the two helper interfaces Unidrv publishes to it
// (IPrintCoreHelper for the printer's features and options, IPrintOemDriverUI
// for the UI services), the common-UI records of the property sheets (OPTITEM,
// OPTTYPE, OPTPARAM) and the parameter records of DevMode and CommonUIProp.
// The host (host/) plays Unidrv's UI side over these same records.
#pragma once

#include "platform/com/com.h"
#include "platform/ddk/gdi_records.h"
#include "platform/ddk/unidrv.h"
#include "platform/base/win_types.h"

// Unidrv's UI object of one call; the plug-in only passes it back.
using POEMUIOBJ = void*;

// ---- Common-UI records (the items Unidrv shows on its own pages) ----------

// One option of an item: its text (or a resource id when the pointer's high
// word is zero).
struct OPTPARAM {
  WORD cbSize;
  BYTE Flags;
  BYTE Style;
  LPWSTR pData;
  ULONG_PTR IconID;
  LONG_PTR lParam;
  ULONG_PTR dwReserved[2];
};
using POPTPARAM = OPTPARAM*;

// The kind of an item and its options.
struct OPTTYPE {
  WORD cbSize;
  BYTE Type;
  BYTE Flags;
  WORD Count;
  WORD BegCtrlID;
  POPTPARAM pOptParam;
  WORD Style;
  WORD wReserved[3];
  ULONG_PTR dwReserved[3];
};
using POPTTYPE = OPTTYPE*;

// One item of a property sheet's tree.
struct OPTITEM {
  WORD cbSize;
  BYTE Level;
  BYTE DlgPageIdx;
  DWORD Flags;
  ULONG_PTR UserData;
  LPWSTR pName;
  union {
    LONG Sel;
    LPWSTR pSel;
  };
  void* pExtChkBox;
  POPTTYPE pOptType;
  DWORD HelpIndex;
  BYTE DMPubID;
  BYTE UserItemID;
  WORD wReserved;
  void* pOIExt;
  ULONG_PTR dwReserved[3];
};
using POPTITEM = OPTITEM*;

constexpr BYTE TVOT_2STATES = 0;
constexpr BYTE TVOT_3STATES = 1;
constexpr BYTE TVOT_UDARROW = 2;
constexpr BYTE TVOT_TRACKBAR = 3;
constexpr BYTE TVOT_SCROLLBAR = 4;
constexpr BYTE TVOT_LISTBOX = 5;
constexpr BYTE TVOT_COMBOBOX = 6;
constexpr DWORD OPTIF_CHANGED = 0x00000008;
constexpr BYTE OPTTF_TYPE_DISABLED = 0x01;
constexpr BYTE DMPUB_ORIENTATION = 1;

// ---- Parameter records -----------------------------------------------------

using PFN_OEMCUIPCallback = LONG (*)(void* pCPSUICBParam, void* pOEMCUIPParam);

// What CommonUIProp hands over: the sheet's DEVMODE buffers and Unidrv's own
// items (pDrvOptItems) beside the plug-in's (pOEMOptItems).
struct OEMCUIPPARAM {
  DWORD cbSize;
  POEMUIOBJ poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  PVOID pOEMDM;
  DWORD dwFlags;
  POPTITEM pDrvOptItems;
  DWORD cDrvOptItems;
  POPTITEM pOEMOptItems;
  DWORD cOEMOptItems;
  PVOID pOEMUserData;
  PFN_OEMCUIPCallback OEMCUIPCallback;
};
using POEMCUIPPARAM = OEMCUIPPARAM*;

constexpr DWORD OEMCUIP_DOCPROP = 1;
constexpr DWORD OEMCUIP_PRNPROP = 2;

constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
// Bits of the requested-helper answer.
constexpr DWORD OEMPUBLISH_IPRINTCOREHELPER = 0x00000001;

// QueryColorProfile.
constexpr ULONG QCP_DEVICEPROFILE = 0;
constexpr FLONG QCP_PROFILEDISK = 2;

// Device capabilities the plug-in is asked about.
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_PAPERNAMES = 16;
constexpr SHORT DMPAPER_USER = 256;
// A paper name slot of DC_PAPERNAMES, in UTF-16 units.
constexpr int kPaperNameChars = 64;

struct PROPSHEETUI_INFO;
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;
struct DEVQUERYPRINT_INFO;
using PDEVQUERYPRINT_INFO = DEVQUERYPRINT_INFO*;

// ---- Unidrv's helper interfaces --------------------------------------------

// A feature/option pair for IPrintCoreHelper::SetOptions.
struct PRINT_FEATURE_OPTION {
  PCSTR pszFeature;
  PCSTR pszOption;
};

// The printer's features and options from its data file. The texts answered
// stay Unidrv's: GetOption answers the very pointer its EnumOptions list holds.
struct IPrintCoreHelper : IUnknown {
  virtual HRESULT GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                            PCSTR* ppszOption) = 0;
  virtual HRESULT SetOptions(DEVMODEW* pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                             const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs,
                             PDWORD pcPairsWritten, PDWORD pdwResult) = 0;
  virtual HRESULT EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) = 0;
  virtual HRESULT EnumOptions(PCSTR pszFeature, PCSTR** pOptionList, DWORD* pdwNumOptions) = 0;

 protected:
  ~IPrintCoreHelper() = default;
};

// Unidrv's UI services of one sheet, called with the UI object of the call.
struct IPrintOemDriverUI : IUnknown {
  // The current option of a feature as an ANSI keyword into pOutput; the
  // size it needs (with its NUL) in *pcbNeeded.
  virtual BOOL DrvGetDriverSetting(POEMUIOBJ pci, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                   PDWORD pcbNeeded, PDWORD pdwOptionsReturned) = 0;
  virtual BOOL DrvUpgradeRegistrySetting(HANDLE hPrinter, PCSTR pFeature, PCSTR pOption) = 0;
  // An OPTITEM the plug-in changed; Unidrv takes its new selection.
  virtual BOOL DrvUpdateUISetting(POEMUIOBJ pci, PVOID pOptItem, DWORD dwPreviousSelection,
                                  DWORD dwMode) = 0;

 protected:
  ~IPrintOemDriverUI() = default;
};

inline constexpr IID IID_IPrintCoreHelper = {
    0xA89EC53E, 0x3905, 0x49C6, {0x9C, 0x1A, 0xC0, 0xA8, 0x81, 0x17, 0xFD, 0xB6}};
inline constexpr IID IID_IPrintOemDriverUI = {
    0x92B05D50, 0x78BC, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// ---- The UI plug-in interface ------------------------------------------------

// The class Unidrv's UI side asks a UI plug-in's DllGetClassObject for.
inline constexpr CLSID CLSID_OEMUI = {
    0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
inline constexpr IID IID_IPrintOemUI = {
    0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemUI2 = {
    0x292515F9, 0xB54B, 0x489B, {0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21, 0x39, 0x5E}};

// Methods in vtable order.
struct IPrintOemUI2 : IUnknown {
  virtual HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* pIUnknown) = 0;
  virtual HRESULT CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) = 0;
  virtual HRESULT DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) = 0;
  virtual HRESULT DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LONG_PTR lParam) = 0;
  virtual HRESULT DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo,
                                  DEVMODEW* pPublicDM, PVOID pOEMDM) = 0;
  virtual HRESULT DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                     WORD wCapability, PVOID pOutput, DEVMODEW* pPublicDM,
                                     PVOID pOEMDM, DWORD dwOld, DWORD* dwResult) = 0;
  virtual HRESULT UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) = 0;
  virtual HRESULT PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                               LONG_PTR lParam) = 0;
  virtual HRESULT DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                              LONG_PTR lParam) = 0;
  virtual HRESULT QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, DEVMODEW* pPublicDM,
                                    PVOID pOEMDM, ULONG ulQueryMode, void* pvProfileData,
                                    ULONG* pcbProfileData, FLONG* pflProfileData) = 0;
  virtual HRESULT FontInstallerDlgProc(HWND hWnd, UINT usMsg, ULONG_PTR wParam,
                                       LONG_PTR lParam) = 0;
  virtual HRESULT UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) = 0;
  virtual HRESULT QueryJobAttributes(HANDLE hPrinter, DEVMODEW* pDevmode, DWORD dwLevel,
                                     LPBYTE lpAttributeInfo) = 0;
  virtual HRESULT HideStandardUI(DWORD dwMode) = 0;
  virtual HRESULT DocumentEvent(HANDLE hPrinter, HANDLE hdc, INT iEsc, ULONG cbIn, PVOID pbIn,
                                ULONG cbOut, PVOID pbOut, INT* piResult) = 0;

 protected:
  ~IPrintOemUI2() = default;
};
